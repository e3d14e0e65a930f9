"""The frame's extents as the window manager tells them: the window starts at the template's outer
size, centred, also where they come only after the map (KWin announces them only once the window
is shown); and extents that any X client may set on the window, however large, are clamped."""

import ctypes
import unittest

from bench.desktop import shared_desktop, wait_for
from bench.service import StandInService
from bench.tavrino import PIN_BOX, PLAYER_VIEW, START_CONTROLS, START_OUTER, Tavrino

desktop = None
REQUEST = "_NET_REQUEST_FRAME_EXTENTS"
GEOMETRY_LIMIT = 32627


def setUpModule():
    global desktop
    desktop = shared_desktop()


def supported_hints():
    out = desktop.run(["xprop", "-root", "-notype", "_NET_SUPPORTED"])
    return [atom.strip() for atom in out.split("=", 1)[1].split(",")]


def announce_hints(names):
    """Rewrites the list of hints the window manager (openbox) says it supports: a client asks
    only for what is listed there. (xprop would write a list of atoms as one atom.)"""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                    ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(desktop.env["DISPLAY"].encode())
    atoms = (ctypes.c_ulong * len(names))(
        *(x11.XInternAtom(display, name.encode(), 0) for name in names))
    xa_atom, replace = 4, 0
    x11.XChangeProperty(display, x11.XDefaultRootWindow(display),
                        x11.XInternAtom(display, b"_NET_SUPPORTED", 0), xa_atom, 32, replace,
                        atoms, len(names))
    x11.XCloseDisplay(display)  # flushes


class StartGeometry(unittest.TestCase):
    def test_outer_size_and_corner_whether_or_not_the_extents_are_told_ahead(self):
        all_hints = supported_hints()
        self.assertIn(REQUEST, all_hints)
        for answers in (True, False):
            if not answers:
                self.addCleanup(announce_hints, all_hints)
                announce_hints([hint for hint in all_hints if hint != REQUEST])
                self.assertEqual(supported_hints(), [h for h in all_hints if h != REQUEST])
            with self.subTest(answers_request=answers), Tavrino(desktop) as tavrino:
                # The frame is real: openbox draws one of a few pixels, whatever it was asked.
                self.assertNotEqual(desktop.frame_extents(tavrino.window), (0, 0, 0, 0))
                wait_for(lambda: tavrino.outer_geometry() == START_OUTER,
                         message=f"outer {START_OUTER} (now {tavrino.outer_geometry()})")
                state = tavrino.state()
                self.assertEqual(state["outer"], [810, 694])
                self.assertEqual(state["controls"], START_CONTROLS)
                # Corrected once only: a size the user gives the window afterwards stays.
                desktop.run(["xdotool", "windowsize", "--sync", str(tavrino.window), "600",
                             "400"])
                left, right, top, bottom = desktop.frame_extents(tavrino.window)
                outer = [600 + left + right, 400 + top + bottom]
                wait_for(lambda: tavrino.state()["outer"] == outer, message=f"outer {outer}")
                desktop.run(["xdotool", "sleep", "0.3"])
                self.assertEqual(tavrino.outer_geometry()[2:], tuple(outer))
                self.assertEqual(tavrino.state()["controls"][PIN_BOX][0], outer[0] - 80)



class HugeExtents(unittest.TestCase):
    def test_huge_extents_are_clamped_before_they_are_added(self):
        # Left, right, top, bottom as set; each counts as at most the geometry limit.
        cases = [
            (4294967295, 2147483647, 40000, 4294967295),
            (1, 2, 3, 4),
            (2147483648, 0, 65535, 32627),
        ]
        with StandInService(), Tavrino(desktop) as tavrino:
            _, _, width, height = desktop.client_geometry(tavrino.window)
            for extents in cases:
                with self.subTest(extents=extents):
                    desktop.run(["xprop", "-id", str(tavrino.window), "-f", "_NET_FRAME_EXTENTS",
                                 "32c", "-set", "_NET_FRAME_EXTENTS",
                                 ",".join(map(str, extents))])
                    left, right, top, bottom = (min(v, GEOMETRY_LIMIT) for v in extents)
                    outer = [width + left + right, height + top + bottom]
                    wait_for(lambda: tavrino.state()["outer"] == outer,
                             message=f"outer size {outer} (now {tavrino.state()['outer']})")
                    player = tavrino.state()["controls"][PLAYER_VIEW]
                    self.assertEqual(player[2], min(outer[0] + 5, GEOMETRY_LIMIT))
            self.assertIsNone(tavrino.process.poll())


if __name__ == "__main__":
    unittest.main()
