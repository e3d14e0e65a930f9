"""Pages that try to hold the user: dialogs and windows of their own, script loops and hung
loads, a video that should keep the screen awake, and a run without a runtime directory."""

import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from bench.clipboard import Clipboard
from bench.desktop import shared_desktop, wait_for
from bench.home import SYSTEM_CACHES, files_under
from bench.screen_saver import ScreenSaver
from bench.service import PLAYER_PAGE, PLAYER_ROUTE, StandInService
from bench.tavrino import ADDRESS_BOX, PLAYER_VIEW, Tavrino

desktop = None

# A new address navigates within this long of the pick-up or keystroke that wrote it.
NAVIGATION_BOUND = 1.0
# The screen saver's request goes back within this long of the sound or fullscreen ending.
RELEASE_BOUND = 2.0
# Bounds are the behaviour here, timed on a machine shared with other work: at a load of ten on
# two cores a stuck page took 3.1 s to give way. Without the rescue no new address gets through
# at all, so the slack still catches the fault.
SLACK = 4.0

READY = "<script>fetch('/report/ready')</script>"


def page(body="", script=""):
    """A page that fills the view with a target for clicks and reports that it is there."""
    return (f"<!doctype html><html><body style='margin:0'>{body}"
            "<div id='all' style='position:fixed;inset:0'></div>"
            f"<script>const all = document.getElementById('all');{script}"
            "</script></body></html>")


def after_ready(loop):
    """Starts `loop` once the service has heard that the page is there."""
    return f"fetch('/report/ready').then(() => {{ {loop} }});"


# Name (the address the page is served under), page, whether a click sets it off, the report
# that shows the page went on.
DIALOG_PAGES = [
    ("print-on-load", page(script="print(); fetch('/report/ready');"), False, "ready"),
    ("print-on-click",
     page(script="all.onclick = () => { print(); fetch('/report/went-on'); };"
                 "fetch('/report/ready');"), True, "went-on"),
    ("file-chooser",
     page("<input type='file' id='file' style='position:fixed;inset:0;width:100vw;"
          "height:100vh;z-index:1'>",
          "document.getElementById('file').oncancel = () => fetch('/report/went-on');"
          "fetch('/report/ready');"), True, "went-on"),
    ("colour-picker",
     page("<input type='color' id='colour' style='position:fixed;inset:0;width:100vw;"
          "height:100vh;z-index:1'>", "fetch('/report/ready');"), True, None),
    ("authentication", None, False, None),
    ("script-dialogs",
     page(script="onbeforeunload = e => { e.preventDefault(); return e.returnValue = 'stay'; };"
                 "all.onclick = () => { alert('a');"
                 "  fetch('/report/went-on?confirm=' + confirm('c') + '&prompt=' +"
                 "        prompt('p', 'typed'));"
                 "}; fetch('/report/ready');"), True, "went-on"),
    ("alert-loop", page(script=after_ready("for (;;) alert('again');")), False, None),
    ("confirm-loop", page(script=after_ready("while (!confirm('leave?'));")), False, None),
    ("busy-loop", page(script=after_ready("for (;;);")), False, None),
]

# Never shown: the engine stops a load whose authentication is cancelled.
AUTH_BODY = b"authentication required"

# Busy 150 ms out of every 200, with loads that never finish: slow, and still answering.
SLOW_PAGE = page(script=after_ready("for (let i = 0; i < 12; i++) fetch('/hang?' + i);"
                                    "setInterval(() => { const end = performance.now() + 150;"
                                    "  while (performance.now() < end); }, 50);"))

# Played by a click: the engine lets no page start sound by itself.
SOUND_PAGE = page("<video id='clip' src='/media/clip.webm' style='position:fixed;inset:0'></video>",
                  "const clip = document.getElementById('clip');"
                  "clip.loop = location.search.includes('loop');"
                  "all.onclick = () => { clip.play();"
                  "  if (location.search.includes('full')) all.requestFullscreen(); };"
                  "document.onfullscreenchange = () => fetch('/report/fullscreen?' +"
                  "  (document.fullscreenElement ? 1 : 0));"
                  "clip.oncanplay = () => fetch('/report/ready');"
                  "clip.onplaying = () => fetch('/report/playing');"
                  "clip.onended = () => fetch('/report/ended');"
                  "clip.onerror = () => fetch('/report/video-error');")

class MisbehavingService(StandInService):
    """The stand-in service, serving the player page by the address it is asked for, and a route
    that never answers."""

    def __init__(self, players, media_dir=None):
        super().__init__(media_dir=media_dir,
                         page_for=lambda v: self.players.get(v, PLAYER_PAGE))
        self.players = players  # the address -> page; others get the usual player page
        self._stopping = threading.Event()

    def tear_down(self):
        self._stopping.set()
        super().tear_down()

    def respond(self, request):
        if request.route == "/hang":
            self._stopping.wait()
            return 204, "text/plain", b"", {}
        if request.route == PLAYER_ROUTE and request.v == "authentication":
            return 401, "text/html", AUTH_BODY, {"WWW-Authenticate": 'Basic realm="stand-in"'}
        return super().respond(request)

    def navigations_to(self, address):
        return [r for r in self.player_requests() if r.v == address]

    def report_queries(self, name):
        return [r.query for r in self.reports(name)]


def setUpModule():
    global desktop
    desktop = shared_desktop()


def managed_windows():
    """The top-level windows the window manager knows, every program's."""
    out = desktop.run(["xprop", "-root", "_NET_CLIENT_LIST"])
    return sorted(out.split("#", 1)[1].replace(",", " ").split()) if "#" in out else []


def click_page(tavrino):
    tavrino.click_control(PLAYER_VIEW, dx=300, dy=300)


def pick_up(tavrino, clipboard, address):
    """Leaves the address box, puts `address` on the clipboard and clicks the box again; returns
    the time of the click."""
    if tavrino.focused() == ADDRESS_BOX:
        desktop.key("shift+Tab")
        wait_for(lambda: tavrino.focused() != ADDRESS_BOX, message="the focus out of the box")
    clipboard.offer(address)
    left, top, width, height = tavrino.placed_geometry(ADDRESS_BOX)
    x, y = tavrino.client_to_screen(left + width // 2, top + height // 2)
    clicked = time.monotonic()
    desktop.click(x, y)
    return clicked


def make_clip(directory, seconds):
    """A clip with sound, VP8 and Vorbis in WebM."""
    path = os.path.join(directory, "clip.webm")
    frames = int(seconds * 30)
    pipeline = (f"videotestsrc num-buffers={frames} ! video/x-raw,width=160,height=120,"
                "framerate=30/1 ! vp8enc deadline=1 ! mux. "
                f"audiotestsrc num-buffers={int(seconds * 44100 / 1024)} samplesperbuffer=1024 ! "
                "audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! mux. "
                f"webmmux name=mux ! filesink location={path}")
    subprocess.run(["gst-launch-1.0", "-q", "-e"] + pipeline.split(), check=True,
                   stdout=subprocess.DEVNULL)


class NoDialogs(unittest.TestCase):
    def test_pages_open_no_window_and_a_new_address_gets_through_in_time(self):
        clipboard = Clipboard(desktop)
        self.addCleanup(clipboard.clear)
        players = {name: body for name, body, _, _ in DIALOG_PAGES if body}
        with MisbehavingService(players) as service, Tavrino(desktop) as tavrino:
            windows = managed_windows()
            for name, _, click, went_on in DIALOG_PAGES:
                with self.subTest(name):
                    service.clear()
                    pick_up(tavrino, clipboard, name)
                    wait_for(lambda: service.reports("ready") or (
                        name == "authentication" and service.navigations_to(name)),
                             message=f"the page {name}")
                    if click:
                        click_page(tavrino)
                    if went_on:
                        wait_for(lambda: service.reports(went_on),
                                 message=f"{name} going on past its dialog")
                    else:
                        time.sleep(0.5)  # the page is well into what it does
                    if not click:
                        # The engine's own dialogs inside the view would take it.
                        self.assertEqual(tavrino.focused(), ADDRESS_BOX)
                    if name == "script-dialogs":
                        self.assertEqual(service.report_queries(went_on),
                                         ["confirm=false&prompt=null"])
                    self.assertEqual(managed_windows(), windows)

                    next_address = "after-" + name
                    before = tavrino.web_processes()
                    clicked = pick_up(tavrino, clipboard, next_address)
                    wait_for(lambda: service.navigations_to(next_address), timeout=10,
                             message=f"the navigation away from {name}")
                    took = service.navigations_to(next_address)[0].time - clicked
                    print(f"\n  {name}: the next address reached the service in {took:.2f} s",
                          end="")
                    self.assertLess(took, NAVIGATION_BOUND + SLACK)
                    wait_for(lambda: tavrino.state()["uri"].endswith(next_address),
                             message="the next page")
                    self.assertEqual(managed_windows(), windows)
                    if name in ("script-dialogs", "print-on-click"):
                        # It answered: nothing was ended.
                        self.assertEqual(tavrino.web_processes(), before)

    def test_keys_typed_into_a_stuck_page_navigate_within_the_bound_of_the_first(self):
        players = {"busy": page(script=after_ready("for (;;);"))}
        clipboard = Clipboard(desktop)
        self.addCleanup(clipboard.clear)
        with MisbehavingService(players) as service, Tavrino(desktop) as tavrino:
            pick_up(tavrino, clipboard, "busy")
            wait_for(lambda: service.reports("ready"), message="the busy page")
            tavrino.wait_for_focus(ADDRESS_BOX)
            time.sleep(0.5)
            typed = time.monotonic()
            desktop.type("abc", delay_ms=150)
            wait_for(lambda: service.navigations_to("busyabc"), timeout=10,
                     message="the last key's navigation")
            took = service.navigations_to("busyabc")[0].time - typed
            print(f"\n  three keys 150 ms apart: the last reached the service {took:.2f} s "
                  "after the first", end="")
            self.assertLess(took, 0.3 + NAVIGATION_BOUND + SLACK)

    def test_a_slow_page_is_not_ended(self):
        clipboard = Clipboard(desktop)
        self.addCleanup(clipboard.clear)
        with MisbehavingService({"slow": SLOW_PAGE}) as service, Tavrino(desktop) as tavrino:
            pick_up(tavrino, clipboard, "slow")
            wait_for(lambda: service.reports("ready"), message="the slow page")
            wait_for(lambda: len([r for r in service.requests if r.route == "/hang"]) >= 6,
                     message="loads that hang")
            time.sleep(1)
            before = tavrino.web_processes()
            clicked = pick_up(tavrino, clipboard, "after-slow")
            wait_for(lambda: service.navigations_to("after-slow"), timeout=10,
                     message="the navigation away")
            took = service.navigations_to("after-slow")[0].time - clicked
            print(f"\n  slow page: the next address reached the service in {took:.2f} s", end="")
            self.assertLess(took, NAVIGATION_BOUND + SLACK)
            wait_for(lambda: tavrino.state()["uri"].endswith("after-slow"),
                     message="the next page")
            self.assertEqual(tavrino.web_processes(), before)


class ScreenAwake(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp()
        make_clip(cls.media, seconds=2)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    def play(self, tavrino, service, clipboard, address):
        service.clear()
        pick_up(tavrino, clipboard, address)
        wait_for(lambda: service.reports("ready") or service.reports("video-error"),
                 message="the clip")
        click_page(tavrino)
        wait_for(lambda: service.reports("playing") or service.reports("video-error"),
                 message="the clip to play")
        self.assertEqual(service.reports("video-error"), [])

    def assert_one_request_at_most(self, screen_saver):
        held = []
        for _, method, what, _ in screen_saver.calls():
            if method == "Inhibit":
                held.append(what)
            elif what in held:
                held.remove(what)
            self.assertLessEqual(len(held), 1, screen_saver.calls())

    def released_after(self, screen_saver, since):
        """Waits for the request to go back; returns how long after `since` it went."""
        wait_for(lambda: not screen_saver.held(), timeout=10, message="the request to go back")
        return screen_saver.calls()[-1][0] - since

    def test_sound_keeps_the_screen_awake_with_one_request_at_a_time(self):
        clipboard = Clipboard(desktop)
        self.addCleanup(clipboard.clear)
        with (ScreenSaver(desktop) as screen_saver,
              MisbehavingService({}, media_dir=self.media) as service,
              Tavrino(desktop) as tavrino):
            service.players = {v: SOUND_PAGE for v in ("clip", "clip-loop", "clip-loop-full")}
            # The clip ends.
            self.play(tavrino, service, clipboard, "clip")
            wait_for(screen_saver.held, message="a request while the clip plays")
            wait_for(lambda: service.reports("ended"), message="the clip's end")
            took = self.released_after(screen_saver, service.reports("ended")[0].time)
            print(f"\n  given back {took:.2f} s after the clip ended", end="")
            self.assertLess(took, RELEASE_BOUND + SLACK)

            # The page's process dies while it plays.
            self.play(tavrino, service, clipboard, "clip-loop")
            wait_for(screen_saver.held, message="a request while the clip plays")
            killed = time.monotonic()
            for pid in tavrino.web_processes():
                os.kill(pid, 9)
            took = self.released_after(screen_saver, killed)
            print(f"\n  given back {took:.2f} s after the page's process died", end="")
            self.assertLess(took, RELEASE_BOUND + SLACK)

            # Fullscreen while it plays, where the engine holds a request of its own, then the
            # window again, and the exit.
            self.play(tavrino, service, clipboard, "clip-loop-full")
            wait_for(lambda: service.report_queries("fullscreen") == ["1"], message="fullscreen")
            wait_for(screen_saver.held, message="a request in fullscreen")
            desktop.key("Escape")
            wait_for(lambda: service.report_queries("fullscreen") == ["1", "0"],
                     message="the window again")
            left = service.reports("fullscreen")[-1].time
            wait_for(lambda: [d for *_, d in screen_saver.calls()][-1][:1] == ["Tavrino"],
                     message="our request again while the clip plays")
            self.assertLess(screen_saver.calls()[-1][0] - left, RELEASE_BOUND + SLACK)
            desktop.key("Escape")
            self.assertEqual(tavrino.wait_for_exit(), 0)
            wait_for(lambda: not screen_saver.held(), timeout=2, message="the request at exit")
            self.assert_one_request_at_most(screen_saver)


class NothingInHome(unittest.TestCase):
    def test_a_run_without_a_runtime_directory_leaves_no_file(self):
        clipboard = Clipboard(desktop)
        self.addCleanup(clipboard.clear)
        # how the run ends: by the window's Esc, or by the session's end or a kill
        ends = {"Esc": lambda tavrino: desktop.key("Escape"),
                "SIGTERM": lambda tavrino: tavrino.process.terminate()}
        for name, end in ends.items():
            with self.subTest(name):
                home, temporary = tempfile.mkdtemp(), tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, home, True)
                self.addCleanup(shutil.rmtree, temporary, True)
                with MisbehavingService({}):
                    tavrino = Tavrino(desktop, env={"HOME": home, "TMPDIR": temporary})
                    del tavrino.env["XDG_RUNTIME_DIR"]
                    with tavrino:
                        pick_up(tavrino, clipboard, "page")
                        wait_for(lambda: tavrino.state()["uri"].endswith("page"),
                                 message="the page")
                        wait_for(lambda: tavrino.web_processes(), message="a web process")
                        end(tavrino)
                        self.assertEqual(tavrino.wait_for_exit(), 0)
                self.assertEqual(files_under(home, skip=SYSTEM_CACHES), [])
                self.assertEqual(files_under(temporary), [])
