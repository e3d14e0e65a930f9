"""Drops on the player view, through a real XDND drag: a link or text is picked up into the
address box, a file does nothing, and the view never goes where a drop points."""

import time
import unittest

from bench.clipboard import Clipboard
from bench.desktop import shared_desktop, wait_for
from bench.service import PREFIX, StandInService
from bench.tavrino import ADDRESS_BOX, PLAYER_VIEW, Tavrino, executable

desktop = None
clipboard = None


def setUpModule():
    global desktop, clipboard
    desktop = shared_desktop()
    clipboard = Clipboard(desktop)


class Drops(unittest.TestCase):
    def setUp(self):
        self.service = self.enterContext(StandInService())
        self.tavrino = self.enterContext(Tavrino(desktop))

    def open_first_page(self):
        """A page in the view, so that leaving it shows."""
        clipboard.offer("https://v.example/before")
        self.tavrino.click_control(ADDRESS_BOX)
        self.tavrino.wait_for_focus(ADDRESS_BOX)
        # The stand-in page reports its viewport once loaded.
        wait_for(lambda: self.service.reports("viewport"), message="the first page")
        self.assertEqual(self.tavrino.state()["uri"], PREFIX + "https://v.example/before")
        self.service.clear()

    def drop(self, target, data):
        """Drags `data` offered as `target` from another program onto the middle of the view;
        returns what the drag source was told."""
        left, top, width, height = self.tavrino.placed_geometry(PLAYER_VIEW)
        x, y = self.tavrino.client_to_screen(left + width // 2, top + height // 2)
        return desktop.run([executable("xdnd-drag"), str(self.tavrino.window), str(x), str(y),
                            target, data]).split("\n")

    def navigations(self):
        return [r.v for r in self.service.player_requests()]

    def test_a_dropped_link_or_text_is_picked_up_and_plays_through_the_service(self):
        self.open_first_page()
        cases = [
            ("text/uri-list", "https://v.example/dropped\r\n", "https://v.example/dropped"),
            ("UTF8_STRING", "  https://v.example/as text\u3000", "https://v.example/as text"),
        ]
        for target, data, expected in cases:
            with self.subTest(target=target):
                self.service.clear()
                self.assertIn("finished success", self.drop(target, data))
                wait_for(lambda: self.navigations(), message="the navigation")
                time.sleep(0.5)
                self.assertEqual(self.navigations(), [expected.replace(" ", "%20")])
                state = self.tavrino.state()
                self.assertEqual(state["box"], expected)
                self.assertEqual(state["url"], PREFIX + expected)
                self.assertTrue(state["uri"].startswith(PREFIX), state["uri"])

    def test_a_dropped_file_does_nothing(self):
        # On the blank view and on a page.
        for open_page in (lambda: None, self.open_first_page):
            open_page()
            before = self.tavrino.state()
            self.drop("text/uri-list", "file:///etc/hostname\r\n")
            time.sleep(1)
            after = self.tavrino.state()
            self.assertEqual(self.service.requests, [])
            self.assertEqual((after["box"], after["url"], after["uri"]),
                             (before["box"], before["url"], before["uri"]))


if __name__ == "__main__":
    unittest.main()
