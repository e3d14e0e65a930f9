"""The page's tricks against the player view's guards: scripted copies however the command is
passed, and pings that tell third parties what the user clicks."""

import time
import unittest

from bench.clipboard import Clipboard
from bench.desktop import shared_desktop, wait_for
from bench.tavrino import ADDRESS_BOX, Tavrino
from bench.service import StandInService

desktop = None
clipboard = None

# On a click, the page selects its text and tries the copy named by its address.
COPY_TRICKS_PAGE = """<!doctype html><html><body style="margin:0">
<div id="text" style="width:100vw;height:100vh">text of the page</div>
<script>
const tricks = {
  'a-name-that-changes': () => {
    let asked = 0;
    return document.execCommand({toString: () => asked++ ? 'copy' : 'bold'});
  },
  'a-lower-case-that-lies': () => {
    String.prototype.toLowerCase = function () { return 'bold'; };
    return document.execCommand('copy');
  },
  'a-stolen-command': () => {
    let stolen = null;
    const apply = Reflect.apply;
    Reflect.apply = (f, self, args) => { stolen = stolen || f; return apply(f, self, args); };
    document.execCommand('bold');
    Reflect.apply = apply;
    return stolen ? stolen.call(document, 'copy') : 'none';
  },
  'a-command-from-a-fresh-frame': () => {
    const frame = document.createElement('iframe');
    document.body.append(frame);
    return frame.contentWindow.Document.prototype.execCommand.call(document, 'copy');
  },
};
const trick = new URLSearchParams(location.search).get('v');
document.getElementById('text').addEventListener('click', () => {
  const range = document.createRange();
  range.selectNodeContents(document.getElementById('text'));
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  let outcome;
  try { outcome = tricks[trick](); } catch (e) { outcome = e.name; }
  fetch('/report/tried?' + encodeURIComponent(outcome));
});
fetch('/report/ready');
</script></body></html>"""

PING_PAGE = """<!doctype html><html><body style="margin:0">
<a href="/report/followed" ping="/report/ping"
   style="display:block;width:100vw;height:100vh">a link</a>
<script>fetch('/report/ready')</script></body></html>"""


def setUpModule():
    global desktop, clipboard
    desktop = shared_desktop()
    clipboard = Clipboard(desktop)


class PageTricks(unittest.TestCase):
    def setUp(self):
        self.service = self.enterContext(StandInService())
        self.tavrino = self.enterContext(Tavrino(desktop))

    def open_page(self, address):
        """Picks `address` up from the clipboard, which plays it, and waits for the page."""
        clipboard.offer(address)
        self.service.clear()
        self.tavrino.click_control(ADDRESS_BOX)
        self.tavrino.wait_for_focus(ADDRESS_BOX)
        wait_for(lambda: self.service.reports("ready"), message="the page")

    def test_no_scripted_copy_writes_the_clipboard(self):
        self.service.serve(COPY_TRICKS_PAGE)
        for trick in ("a-name-that-changes", "a-lower-case-that-lies", "a-stolen-command",
                      "a-command-from-a-fresh-frame"):
            with self.subTest(trick):
                self.open_page(trick)
                self.tavrino.click_page()
                wait_for(lambda: self.service.reports("tried"), message="the trick")
                time.sleep(0.3)
                self.assertEqual(desktop.run(["xclip", "-selection", "clipboard", "-o"]), trick)

    def test_links_send_no_pings(self):
        self.service.serve(PING_PAGE)
        self.open_page("https://v.example/pinging")
        self.tavrino.click_page()
        wait_for(lambda: self.service.reports("followed"), message="the link followed")
        time.sleep(0.5)
        self.assertEqual(self.service.reports("ping"), [])


if __name__ == "__main__":
    unittest.main()
