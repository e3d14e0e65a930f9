"""The pick-up against clipboard owners that are not xclip: Tavrino itself, owners that never
finish, stay silent or kill the reader's connection."""

import json
import os
import select
import subprocess
import time
import unittest

from bench.clipboard import Clipboard
from bench.desktop import shared_desktop, wait_for
from bench.service import PREFIX, StandInService
from bench.tavrino import ADDRESS_BOX, PIN_BOX, PLAYER_VIEW, Tavrino, executable

desktop = None
clipboard = None

# The bounds a read keeps whatever the owner does, and what a loaded machine may add to them.
STALL_BOUND = 0.25
READ_BOUND = 2.0
SLACK = 1.0
# What a read gathers at most before it gives up (the reader's own cap).
BYTE_CAP = 4 << 20

# The text is selected once the view has the focus: a selection in the page takes X's primary
# selection, and the address box then loses its own selection, as any two X clients would.
PAGE_WITH_SELECTED_TEXT = """<!doctype html><html><body>
<p><span id="text">https://v.example/from-the-page</span></p>
<script>
addEventListener('focus', () => {
  const range = document.createRange();
  range.selectNodeContents(document.getElementById('text'));
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  fetch('/report/selected');
});
fetch('/report/ready');
</script></body></html>"""


def setUpModule():
    global desktop, clipboard
    desktop = shared_desktop()
    clipboard = Clipboard(desktop)


def read_line(stream, timeout):
    """One line from a pipe, or None when none comes within `timeout` seconds."""
    if not select.select([stream], [], [], timeout)[0]:
        return None
    return stream.readline().rstrip("\n")


class Owner:
    """tests/support/misbehaving_clipboard_owner in one of its modes, owning the clipboard."""

    def __init__(self, *argv):
        self.process = desktop.start([executable("misbehaving-clipboard-owner"), *map(str, argv)],
                                     stdout=subprocess.PIPE)
        self._pending = b""
        if self.line(10) != "ready":
            raise RuntimeError("the owner did not take the clipboard")

    def line(self, timeout):
        """Its next line, or None when it says nothing more within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                return None
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line.decode()

    def lines(self, until, timeout=10):
        """Its lines up to and including the first that starts with `until`."""
        lines = []
        while not lines or not lines[-1].startswith(until):
            line = self.line(timeout)
            if line is None:
                raise AssertionError(f"the owner said {lines}, then nothing")
            lines.append(line)
        return lines

    def stop(self):
        self.process.kill()
        self.process.wait()


class ClipboardFaults(unittest.TestCase):
    def setUp(self):
        clipboard.clear()
        self.service = self.enterContext(StandInService())
        self.tavrino = self.enterContext(Tavrino(desktop))

    def navigations(self):
        return [r.v for r in self.service.player_requests()]

    def clipboard_text(self):
        return desktop.run(["xclip", "-selection", "clipboard", "-o"], check=False)

    def state_within(self, timeout):
        """The probe's answer, or None when the window is still blocked after `timeout`."""
        process = self.tavrino.process
        process.stdin.write("state\n")
        process.stdin.flush()
        line = read_line(process.stdout, timeout)
        return json.loads(line) if line is not None else None

    def pick_up_from_the_pin_box(self):
        """Moves the focus from the pin box back into the address box; returns the state once
        the window answers and the seconds it took."""
        self.tavrino.wait_for_focus(PIN_BOX)
        self.service.clear()
        started = time.monotonic()
        desktop.key("shift+Tab")
        state = self.state_within(3 * READ_BOUND)
        return state, time.monotonic() - started

    def assert_picks_up_normally_again(self):
        clipboard.offer("https://v.example/next")
        desktop.key("Tab")
        state, _ = self.pick_up_from_the_pin_box()
        self.assertIsNotNone(state)
        wait_for(lambda: self.tavrino.focused() == ADDRESS_BOX)
        self.assertEqual(self.tavrino.box_text(), "https://v.example/next")

    def test_tavrinos_own_copies_are_read_at_once(self):
        self.service.serve(PAGE_WITH_SELECTED_TEXT)
        clipboard.offer("https://v.example/theirs")
        desktop.key("Tab")
        self.tavrino.wait_for_focus(ADDRESS_BOX)
        desktop.key("ctrl+a")
        desktop.type("https://v.example/mine")
        wait_for(lambda: self.tavrino.box_text() == "https://v.example/mine",
                 message="the typed text")
        desktop.key("ctrl+a", "ctrl+c")
        wait_for(lambda: self.clipboard_text() == "https://v.example/mine",
                 message=f"the box's copy on the clipboard (now {self.clipboard_text()!r})")
        desktop.key("Tab")
        state, _ = self.pick_up_from_the_pin_box()
        self.assertEqual(state["box"], "https://v.example/mine")
        wait_for(lambda: self.navigations(), message="the navigation")
        self.assertEqual(self.navigations(), ["https://v.example/mine"])

        # Copied in the page with the user's own Ctrl+C.
        wait_for(lambda: self.service.reports("ready"), message="the page")
        desktop.key("shift+Tab")
        self.tavrino.wait_for_focus(PLAYER_VIEW)
        wait_for(lambda: self.service.reports("selected"), message="the page's selection")
        desktop.key("ctrl+c")
        wait_for(lambda: self.clipboard_text() == "https://v.example/from-the-page",
                 message=f"the page's copy on the clipboard (now {self.clipboard_text()!r})")
        self.service.clear()
        desktop.key("Tab")
        self.tavrino.wait_for_focus(ADDRESS_BOX)
        self.assertEqual(self.tavrino.box_text(), "https://v.example/from-the-page")
        wait_for(lambda: self.navigations(), message="the navigation")
        self.assertEqual(self.navigations(), ["https://v.example/from-the-page"])

    def test_a_silent_owner_costs_one_wait(self):
        owner = Owner("silent")
        self.addCleanup(owner.stop)
        desktop.key("shift+Tab")
        state, _ = self.pick_up_from_the_pin_box()
        self.assertEqual(state["box"], "")
        self.assertEqual(state["url"], PREFIX)
        lines = owner.lines(until="gone")
        self.assertEqual(lines[:-1], ["request UTF8_STRING"])
        held_ms = int(lines[-1].split()[1])
        self.assertLess(held_ms, (STALL_BOUND + SLACK) * 1000)
        # Nothing more is asked of it.
        self.assertIsNone(owner.line(0.5))

    def test_owners_that_never_finish_are_cut_off_within_the_bounds(self):
        # Mode and arguments, the longest the read may take and what it may take of the text.
        cases = [
            (("endless-incr", 1024, 100), READ_BOUND, BYTE_CAP),
            (("endless-incr", 1 << 20, 20), READ_BOUND, BYTE_CAP + (1 << 20)),
            (("endless-append", BYTE_CAP + (1 << 20), 1 << 16, 1), READ_BOUND, None),
            (("stalling-incr", 50), STALL_BOUND, None),
        ]
        desktop.key("shift+Tab")
        for argv, bound, byte_bound in cases:
            with self.subTest(argv=argv):
                owner = Owner(*argv)
                self.addCleanup(owner.stop)
                state, seconds = self.pick_up_from_the_pin_box()
                if state is None:
                    self.tavrino.process.kill()  # the rest would wait on it for ever
                    self.fail("the window is still blocked")
                self.assertLess(seconds, bound + SLACK)
                self.assertEqual(state["box"], "")
                gone = owner.lines(until="gone")[-1].split()
                self.assertLess(int(gone[1]), (bound + SLACK) * 1000)
                if byte_bound is not None:
                    self.assertLessEqual(int(gone[2]), byte_bound)
                owner.stop()
                self.assert_picks_up_normally_again()
                desktop.key("Tab")

    def test_an_owner_that_kills_the_readers_connection_leaves_the_program_running(self):
        owner = Owner("kill-requestor")
        self.addCleanup(owner.stop)
        desktop.key("shift+Tab")
        state, _ = self.pick_up_from_the_pin_box()
        self.assertEqual(owner.lines(until="killed"), ["request UTF8_STRING", "killed"])
        self.assertIsNotNone(state)
        time.sleep(0.5)
        self.assertIsNone(self.tavrino.process.poll())
        self.assertEqual(self.tavrino.box_text(), "")
        owner.stop()
        self.assert_picks_up_normally_again()


if __name__ == "__main__":
    unittest.main()
