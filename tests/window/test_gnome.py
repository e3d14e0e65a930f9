"""On GNOME: Tavrino through XWayland under GNOME's compositor, mutter, headless."""

import unittest

from bench.compositor import Mutter
from xwayland_cases import XWaylandCases


class GnomeXWayland(XWaylandCases, unittest.TestCase):
    @classmethod
    def start_desktop(cls):
        return Mutter(xwayland=True)

    def wait_for_frame(self):
        # Mutter tells the frame's extents ahead, when asked.
        self.assertNotEqual(self.desktop.frame_extents(self.tavrino.window), (0, 0, 0, 0))

    def copy_from_wayland(self, text):
        self.desktop.copy(text, self.tavrino)


if __name__ == "__main__":
    unittest.main()
