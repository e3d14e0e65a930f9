"""The player view against pages that misbehave on purpose: fullscreen, popups, downloads,
permissions, storage, the sandbox, a dying web process and a service that goes away."""

import os
import time
import unittest

from bench.clipboard import Clipboard
from bench.desktop import shared_desktop, wait_for
from bench.home import TemporaryHome
from bench.service import StandInService
from bench.tavrino import ADDRESS_BOX, PIN_BOX, PLAYER_VIEW, Tavrino

desktop = None

FULLSCREEN_PAGE = """<!doctype html><html><body style="margin:0">
<div id="player" style="width:100vw;height:100vh;background:#c03030"></div>
<script>
const player = document.getElementById('player');
player.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen(); else player.requestFullscreen();
});
document.addEventListener('fullscreenchange', () =>
    fetch('/report/fullscreen?on=' + (document.fullscreenElement ? 1 : 0)));
fetch('/report/ready');
</script></body></html>"""

POPUP_PAGE = """<!doctype html><html><body style="margin:0">
<a id="link" href="/popup/link" target="_blank"
   style="display:block;width:100vw;height:100vh">open</a>
<script>
fetch('/report/unasked?opened=' + (window.open('/popup/unasked') !== null));
document.getElementById('link').addEventListener('click', () => {
  fetch('/report/clicked?opened=' + (window.open('/popup/clicked', '_blank') !== null));
});
fetch('/report/ready');
</script></body></html>"""

PERMISSIONS_PAGE = """<!doctype html><html><body style="margin:0">
<div id="all" style="width:100vw;height:100vh">ask</div>
<script>
const report = (what, outcome) => fetch('/report/' + what + '?' + encodeURIComponent(outcome));
const ask = (what, request) => {
  try {
    Promise.resolve(request()).then(() => report(what, 'granted'),
                                    e => report(what, 'refused ' + (e && e.name)));
  } catch (e) {
    report(what, 'refused ' + e.name);
  }
};
ask('geolocation', () => new Promise((granted, refused) =>
    navigator.geolocation.getCurrentPosition(granted, e => refused({name: 'code' + e.code}))));
ask('notification', () => Notification.requestPermission().then(
    p => p === 'granted' ? p : Promise.reject({name: p})));
ask('camera', () => navigator.mediaDevices.getUserMedia({video: true, audio: true}));
document.getElementById('all').addEventListener('click', () => {
  ask('screen', () => navigator.mediaDevices.getDisplayMedia({video: true}));
  ask('clipboard', () => navigator.clipboard.writeText('written by the page'));
  const range = document.createRange();
  range.selectNodeContents(document.getElementById('all'));
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  ask('copy', () => document.execCommand('copy') ? 'copied' : Promise.reject({name: 'no'}));
});
fetch('/report/ready');
</script></body></html>"""

STORAGE_PAGE = """<!doctype html><html><body><script>
const before = 'cookie=' + document.cookie + '&local=' + localStorage.getItem('kept');
document.cookie = 'script=1; max-age=86400';
localStorage.setItem('kept', 'yes');
const db = indexedDB.open('kept', 1);
db.onupgradeneeded = () => db.result.createObjectStore('things');
db.onsuccess = () => fetch('/cookie').then(() => fetch('/report/stored?' + before));
</script></body></html>"""


def setUpModule():
    global desktop
    desktop = shared_desktop()


class Fullscreen(unittest.TestCase):
    def test_page_fullscreen_fills_the_screen_and_leaving_gives_the_window_back(self):
        with StandInService() as service, Tavrino(desktop) as tavrino:
            service.serve(FULLSCREEN_PAGE)
            desktop.run(["xdotool", "windowsize", "--sync", str(tavrino.window), "700", "560"])
            desktop.run(["xdotool", "windowmove", "--sync", str(tavrino.window), "90", "70"])
            tavrino.click_control(PIN_BOX)
            wait_for(lambda: "ABOVE" in desktop.property(tavrino.window, "_NET_WM_STATE"),
                     message="the pin")
            tavrino.open_page(service)
            before_outer = tavrino.outer_geometry()
            before = tavrino.state()
            # Left by the key, by the page's own button and by the death of the page's process.
            for leave in (lambda: desktop.key("Escape"), tavrino.click_page, tavrino.kill_page):
                service.clear()
                tavrino.click_page()
                wait_for(lambda: tavrino.state()["fullscreen"], message="fullscreen")
                self.assertIn("_NET_WM_STATE_FULLSCREEN",
                              desktop.property(tavrino.window, "_NET_WM_STATE"))
                screen = [0, 0, desktop.width, desktop.height]
                wait_for(lambda: tavrino.state()["player_allocation"] == screen,
                         message="the player view filling the screen")
                self.assertEqual(service.report_values("fullscreen"), ["on=1"])
                for corner in ((2, 2), (desktop.width - 3, desktop.height - 3)):
                    self.assertEqual(desktop.pixel(*corner), "#c03030")

                leave()
                wait_for(lambda: not tavrino.state()["fullscreen"], message="leaving fullscreen")
                wait_for(lambda: tavrino.outer_geometry() == before_outer,
                         message=f"the window as before (now {tavrino.outer_geometry()})")
                self.assertIsNone(tavrino.process.poll())
                wait_for(lambda: tavrino.state()["controls"] == before["controls"],
                         message=f"the layout as before (now {tavrino.state()['controls']})")
                after = tavrino.state()
                self.assertEqual(after["player_allocation"], before["player_allocation"])
                self.assertEqual(after["focus"], PLAYER_VIEW)
                self.assertTrue(after["pin"])
                self.assertIn("_NET_WM_STATE_ABOVE",
                              desktop.property(tavrino.window, "_NET_WM_STATE"))
            desktop.key("Escape")
            self.assertEqual(tavrino.wait_for_exit(), 0)


class Popups(unittest.TestCase):
    def test_no_window_opens_and_no_popup_address_loads(self):
        with StandInService() as service, Tavrino(desktop) as tavrino:
            service.serve(POPUP_PAGE)
            tavrino.open_page(service)
            uri = tavrino.state()["uri"]
            tavrino.click_page()
            wait_for(lambda: service.reports("clicked"), message="the click")
            time.sleep(1)
            self.assertEqual([r.path for r in service.requests if r.route.startswith("/popup/")],
                             [])
            self.assertEqual(service.report_values("clicked"), ["opened=false"])
            self.assertEqual(tavrino.state()["uri"], uri)
            self.assertEqual(tavrino.windows(), [tavrino.window])


class Downloads(unittest.TestCase):
    def test_nothing_reaches_the_disk_and_the_page_stays(self):
        served = {
            "/files/attached.bin": ("application/octet-stream",
                                    {"Content-Disposition": 'attachment; filename="a.bin"'}),
            "/files/attached.txt": ("text/plain",
                                    {"Content-Disposition": 'attachment; filename="a.txt"'}),
            "/files/unshowable.bin": ("application/x-tavrino-unknown", {}),
            "/files/linked.txt": ("text/plain", {}),
        }
        # What the page does, and whether the file's request must reach the service: a cancelled
        # download may stop before its request is sent.
        cases = [
            ("location = '/files/attached.bin'", True),
            ("location = '/files/attached.txt'", True),
            ("location = '/files/unshowable.bin'", True),
            ("const a = document.createElement('a'); a.href = '/files/linked.txt';"
             "a.download = 'linked.txt'; document.body.append(a); a.click()", False),
        ]
        with (TemporaryHome() as home, StandInService() as service,
              Tavrino(desktop, env={"HOME": home.path}) as tavrino):
            for route, (content_type, headers) in served.items():
                service.pages[route] = (content_type, b"downloaded\n", headers)
            tavrino.click_control(ADDRESS_BOX)
            tavrino.wait_for_focus(ADDRESS_BOX)
            for text, (action, requested) in zip("abcd", cases):
                with self.subTest(action=action):
                    # Reported again and again: under load, a report sent while the refused
                    # file's load is being stopped can be lost with it.
                    service.serve("<body><script>setTimeout(() => setInterval("
                                  "() => fetch('/report/settled'), 300), 800);"
                                  f"{action}</script></body>")
                    service.clear()
                    desktop.type(text)
                    wait_for(lambda: service.reports("settled"), message="the page, still there")
                    if requested:
                        self.assertTrue([r for r in service.requests
                                         if r.route.startswith("/files/")])
                    self.assertTrue(tavrino.state()["uri"].endswith(text))
            self.assertEqual(home.files(), [])
            self.assertIsNone(tavrino.process.poll())


class Permissions(unittest.TestCase):
    def test_every_request_is_refused_without_a_question(self):
        clipboard = Clipboard(desktop)
        clipboard.offer("the user's text")
        self.addCleanup(clipboard.clear)
        with StandInService() as service, Tavrino(desktop) as tavrino:
            service.serve(PERMISSIONS_PAGE)
            tavrino.open_page(service)
            tavrino.click_page()
            asked = ("geolocation", "notification", "camera", "screen", "clipboard", "copy")
            wait_for(lambda: all(service.reports(name) for name in asked), timeout=15,
                     message=f"every answer (have {[r.route for r in service.requests]})")
            for name in asked:
                with self.subTest(name):
                    self.assertTrue(service.report_values(name)[0].startswith("refused"),
                                    service.report_values(name))
            self.assertEqual(desktop.run(["xclip", "-selection", "clipboard", "-o"]),
                             "the user's text")
            self.assertEqual(tavrino.windows(), [tavrino.window])


class NothingPersisted(unittest.TestCase):
    def test_cookies_and_storage_end_with_the_run_and_leave_no_file(self):
        with TemporaryHome() as home, StandInService() as service:
            service.serve(STORAGE_PAGE)
            service.pages["/cookie"] = ("text/plain", b"", {"Set-Cookie": "header=1; Max-Age=86400"})
            for run in range(2):
                with Tavrino(desktop, env={"HOME": home.path}) as tavrino:
                    service.clear()
                    tavrino.click_control(ADDRESS_BOX)
                    wait_for(lambda: service.reports("stored"), message="the page's storage")
                    # Each run starts with nothing the previous one stored.
                    self.assertEqual(service.report_values("stored"), ["cookie=&local=null"])
                    desktop.key("Escape")
                    self.assertEqual(tavrino.wait_for_exit(), 0)
                self.assertEqual(home.files(), [])


class Sandbox(unittest.TestCase):
    def test_the_web_process_runs_in_bubblewrap(self):
        with StandInService() as service, Tavrino(desktop) as tavrino:
            service.serve("<script>fetch('/report/ready')</script>")
            tavrino.open_page(service)
            wrapped = [argv for argv in tavrino.command_lines()
                       if argv[0].endswith(b"/bwrap") and b"--" in argv
                       and argv[argv.index(b"--") + 1].endswith(b"/WebKitWebProcess")]
            self.assertTrue(wrapped, tavrino.command_lines())
            for pid in tavrino.web_processes():
                self.assertNotEqual(os.readlink(f"/proc/{pid}/ns/pid"), os.readlink("/proc/self/ns/pid"))
            self.assertNotIn("sandbox", tavrino.error_output())

    def test_without_bubblewrap_pages_still_show_and_it_is_said_once(self):
        broken = ["unshare", "--mount", "sh", "-c",
                  'mount --bind /bin/false /usr/bin/bwrap && exec "$0"']
        with StandInService() as service, Tavrino(desktop, wrapper=broken) as tavrino:
            service.serve("<script>fetch('/report/ready')</script>")
            tavrino.open_page(service)
            service.clear()
            tavrino.click_control(ADDRESS_BOX)
            wait_for(lambda: service.reports("ready"), message="the page again")
            lines = [l for l in tavrino.error_output().splitlines() if "sandbox" in l]
            self.assertEqual(lines, ["tavrino: the web sandbox (bubblewrap) cannot start here; "
                                     "pages run without it"])


class Recovery(unittest.TestCase):
    def test_after_the_web_process_dies_the_next_navigation_works(self):
        with StandInService() as service, Tavrino(desktop) as tavrino:
            service.serve("<body style='background:#3060c0'><script>fetch('/report/ready')"
                          "</script></body>")
            tavrino.click_control(ADDRESS_BOX)
            wait_for(lambda: service.reports("ready"), message="the page")
            # Typing, then a focus gain of the box.
            for navigate in (lambda: desktop.type("y"),
                             lambda: (tavrino.click_control(PIN_BOX),
                                      tavrino.click_control(ADDRESS_BOX))):
                tavrino.kill_page()
                wait_for(lambda: tavrino.state()["uri"] == "about:blank", message="a blank view")
                x, y = tavrino.client_to_screen(400, 300)
                wait_for(lambda: desktop.pixel(x, y) == "#ffffff", message="the blank page")
                service.clear()
                navigate()
                wait_for(lambda: service.reports("ready"), message="the page once more")
                wait_for(lambda: desktop.pixel(x, y) == "#3060c0", message="the page shown")

    def test_a_stopped_service_shows_an_error_and_works_again_once_back(self):
        page = "<script>fetch('/report/ready')</script>"
        service = StandInService().__enter__()
        try:
            service.serve(page)
            with Tavrino(desktop) as tavrino:
                tavrino.click_control(ADDRESS_BOX)
                wait_for(lambda: service.reports("ready"), message="the page")
                service.__exit__(None, None, None)
                service = None
                desktop.type("g")
                wait_for(lambda: "Connection refused" in tavrino.shown_text(),
                         message="the engine's error page")
                service = StandInService().__enter__()
                service.serve(page)
                desktop.type("b")
                wait_for(lambda: service.reports("ready"), message="the page once back")
                self.assertTrue(service.player_requests()[-1].v.endswith("gb"))
        finally:
            if service:
                service.__exit__(None, None, None)


if __name__ == "__main__":
    unittest.main()
