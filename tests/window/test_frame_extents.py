"""Frame extents that any X client may set on the window, however large."""

import unittest

from bench.desktop import shared_desktop, wait_for
from bench.service import StandInService
from bench.tavrino import PLAYER_VIEW, Tavrino

desktop = None

GEOMETRY_LIMIT = 32627


def setUpModule():
    global desktop
    desktop = shared_desktop()


class FrameExtents(unittest.TestCase):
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
