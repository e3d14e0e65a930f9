"""On KDE: Tavrino through XWayland under KDE's compositor, kwin_wayland, headless, with the
Breeze decoration. KWin announces the frame's extents only once the window is shown."""

import subprocess
import unittest

from bench.compositor import KWin
from bench.desktop import wait_for
from xwayland_cases import XWaylandCases


class KdeXWayland(XWaylandCases, unittest.TestCase):
    @classmethod
    def start_desktop(cls):
        return KWin()

    def wait_for_frame(self):
        self.assertNotIn("_NET_REQUEST_FRAME_EXTENTS",
                         self.desktop.run(["xprop", "-root", "_NET_SUPPORTED"]))
        wait_for(lambda: self.desktop.frame_extents(self.tavrino.window) != (0, 0, 0, 0),
                 message="Breeze's frame")

    def copy_from_wayland(self, text):
        # KWin lets wl-copy set the clipboard without the focus.
        subprocess.run(["wl-copy", text], env=self.desktop.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    unittest.main()
