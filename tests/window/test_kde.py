"""On KDE: Tavrino through XWayland under KDE's compositor, kwin_wayland, headless, with the
Breeze decoration. KWin announces the frame's extents only once the window is shown."""

import subprocess
import unittest

from bench.clipboard import Clipboard
from bench.compositor import KWin
from bench.desktop import wait_for
from bench.tavrino import ADDRESS_BOX, ADDRESS_LABEL, PIN_BOX, PLAYER_VIEW, Tavrino

desktop = None


def setUpModule():
    global desktop
    desktop = KWin().__enter__()


def tearDownModule():
    desktop.__exit__(None, None, None)


class KdeXWayland(unittest.TestCase):
    def setUp(self):
        self.tavrino = self.enterContext(Tavrino(desktop))

    def test_starts_centred_at_the_template_outer_size(self):
        self.assertNotIn("_NET_REQUEST_FRAME_EXTENTS",
                         desktop.run(["xprop", "-root", "_NET_SUPPORTED"]))
        wait_for(lambda: desktop.frame_extents(self.tavrino.window) != (0, 0, 0, 0),
                 message="Breeze's frame")
        centred = ((1280 - 810) // 2, (1024 - 694) // 2, 810, 694)
        wait_for(lambda: self.tavrino.outer_geometry() == centred,
                 message=f"outer {centred} (now {self.tavrino.outer_geometry()})")
        state = self.tavrino.state()
        self.assertEqual(state["outer"], [810, 694])
        self.assertEqual(state["controls"], {
            PIN_BOX: [730, 16, 56, 24],
            ADDRESS_LABEL: [16, 8, 72, 32],
            ADDRESS_BOX: [100, 12, 610, 32],
            PLAYER_VIEW: [0, 50, 815, 620],
        })

    def test_pinned_window_stays_above_a_program_activated_later(self):
        desktop.key("shift+Tab")
        self.tavrino.wait_for_focus(PIN_BOX)
        desktop.key("space")
        wait_for(lambda: "_NET_WM_STATE_ABOVE" in desktop.property(self.tavrino.window,
                                                                    "_NET_WM_STATE"),
                 message="the window kept above")
        other = desktop.start(["xmessage", "-geometry", "600x400+300+300", "another program"])
        self.addCleanup(other.kill)
        window = wait_for(lambda: desktop.windows_named("^xmessage$"), message="xmessage")[0]
        desktop.run(["xdotool", "windowactivate", "--sync", str(window)])
        wait_for(lambda: desktop.active_window() == window, message="the other window active")
        stacking = desktop.stacking()
        self.assertGreater(stacking.index(self.tavrino.window), stacking.index(window))

    def test_clipboard_of_a_wayland_program_and_of_an_x_program(self):
        # KWin lets wl-copy set the clipboard without the focus.
        subprocess.run(["wl-copy", "  https://v.example/from-wayland "], env=desktop.env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.key("Tab")
        self.tavrino.wait_for_focus(ADDRESS_BOX)
        self.assertEqual(self.tavrino.box_text(), "https://v.example/from-wayland")
        desktop.key("Tab")
        self.tavrino.wait_for_focus(PIN_BOX)
        Clipboard(desktop).offer("https://v.example/from-x11 ")
        desktop.key("shift+Tab")
        self.tavrino.wait_for_focus(ADDRESS_BOX)
        self.assertEqual(self.tavrino.box_text(), "https://v.example/from-x11")


if __name__ == "__main__":
    unittest.main()
