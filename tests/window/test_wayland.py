"""On Wayland itself (GTK falls back to it where there is no XWayland), under GNOME's mutter:
the layout reads the window's visible size with its title bar, the pin box toggles, and the
clipboard read is bounded."""

import json
import select
import signal
import unittest

from bench.compositor import Mutter, WaylandTavrino
from bench.desktop import wait_for
from bench.tavrino import ADDRESS_BOX, ADDRESS_LABEL, PIN_BOX, START_CONTROLS

desktop = None


def setUpModule():
    global desktop
    desktop = Mutter(xwayland=False).__enter__()


def tearDownModule():
    desktop.__exit__(None, None, None)


class NativeWayland(unittest.TestCase):
    def setUp(self):
        self.tavrino = self.enterContext(WaylandTavrino(desktop))

    def test_layout_reads_the_visible_window_with_its_title_bar(self):
        state = self.tavrino.state()
        self.assertEqual(state["outer"], [810, 694])
        client = state["drawing"]["client"]
        self.assertEqual(client[2], 810)
        self.assertLess(client[3], 694)  # the title bar takes the rest
        for name in (PIN_BOX, ADDRESS_LABEL, ADDRESS_BOX):
            left, top, width, height = state["drawing"]["controls"][name]["clip"]
            self.assertLessEqual(left + width, client[2], name)
        self.assertEqual(state["controls"][PIN_BOX], START_CONTROLS[PIN_BOX])

    def test_pin_box_toggles(self):
        desktop.key("shift+Tab")
        self.tavrino.wait_for_focus(PIN_BOX)
        for pinned in (True, False):
            desktop.key("space")
            wait_for(lambda: self.tavrino.state()["pin"] == pinned, message=f"pin {pinned}")

    def test_clipboard_of_a_wayland_program_and_of_a_silent_one(self):
        desktop.copy("  https://v.example/watch?id=1 ", self.tavrino)
        self.pick_up_until("https://v.example/watch?id=1")
        # Away from the box, so that nothing reads the owner before it is stopped (GTK keeps
        # what an owner once sent); each read of it then ends within the bound.
        desktop.key("Tab")
        self.wait_for_focus_within(PIN_BOX)
        owner = desktop.copy_silently(self.tavrino)
        self.pick_up_until("")
        owner.send_signal(signal.SIGKILL)
        desktop.copy("https://v.example/next", self.tavrino)
        self.pick_up_until("https://v.example/next")

    def pick_up_until(self, text):
        """Gives the address box the focus again until it picks `text` up. A Wayland client
        learns of a new clipboard owner only when it has the focus back, so the first read may
        still meet the previous owner."""
        for _ in range(5):
            if self.answer_within(2.0)["focus"] == ADDRESS_BOX:
                desktop.key("Tab")
                self.wait_for_focus_within(PIN_BOX)
            desktop.key("shift+Tab" if self.answer_within(2.0)["focus"] == PIN_BOX else "Tab")
            self.wait_for_focus_within(ADDRESS_BOX)
            # GTK's read runs the main loop, so the probe answers while it waits.
            try:
                return wait_for(lambda: self.answer_within(2.0)["box"] == text, timeout=1.5)
            except AssertionError:
                pass
        self.fail(f"the address box never picked up {text!r}")

    def wait_for_focus_within(self, name):
        wait_for(lambda: self.answer_within(2.0)["focus"] == name, timeout=10,
                 message=f"focus on {name}")

    def answer_within(self, seconds):
        """The probe's answer; a program stuck in a read fails the test instead of hanging it."""
        self.tavrino.process.stdin.write("state\n")
        self.tavrino.process.stdin.flush()
        ready, _, _ = select.select([self.tavrino.process.stdout], [], [], seconds)
        if not ready:
            self.tavrino.process.kill()
            raise AssertionError(f"tavrino did not answer within {seconds} s")
        return json.loads(self.tavrino.process.stdout.readline())


if __name__ == "__main__":
    unittest.main()
