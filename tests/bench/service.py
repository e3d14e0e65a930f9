"""Stand-in sites on the test network, HTTPS with the run's test certificate, logging every
request: `StandInSite` serves what it is given by route, and `StandInService` stands in for the
video-parsing service where the build told tavrino-under-test to look for it."""

import http.server
import mimetypes
import os
import ssl
import threading
import time
import urllib.parse

from bench.build import setting
from bench.fixture import Fixture
from bench.web_server import WebServer

# Where tavrino-under-test looks for the service and what it asks there, as the build set them.
HOST = setting("TAVRINO_TEST_SERVICE_HOST")
ADDRESS = urllib.parse.urlsplit(f"//{HOST}").hostname
PORT = urllib.parse.urlsplit(f"//{HOST}").port
PLAYER_PATH = setting("TAVRINO_PLAYER_PATH")
PLAYER_ROUTE, PLAYER_QUERY = PLAYER_PATH.split("?", 1)
PREFIX = f"https://{HOST}{PLAYER_PATH}"

PLAYER_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>stand-in player</title></head>
<body style="margin:0;background:#fff">
<p id="v" style="font:16px sans-serif;margin:8px"></p>
<script>
const v = new URLSearchParams(location.search).get('v') ?? '';
document.getElementById('v').textContent = 'playing: ' + v;
fetch('/report/viewport?width=' + innerWidth + '&height=' + innerHeight);
</script></body></html>
"""

VIDEO_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>stand-in video</title></head>
<body style="margin:0;background:#000">
<video id="clip" src="/media/clip.webm" autoplay muted playsinline style="width:100%"></video>
<script>
const clip = document.getElementById('clip');
let told = false;
clip.addEventListener('timeupdate', () => {
  if (!told && clip.currentTime > 0.5) { told = true; fetch('/report/played?t=' + clip.currentTime); }
});
clip.addEventListener('error', () => fetch('/report/video-error?code=' + (clip.error && clip.error.code)));
</script></body></html>
"""


class Request:
    def __init__(self, path):
        self.path = path  # as sent, before any decoding
        self.time = time.monotonic()
        parsed = urllib.parse.urlsplit(path)
        self.route = parsed.path
        self.query = parsed.query

    @property
    def v(self):
        """The raw value after "v=" of a player request, None for other requests."""
        if self.route != PLAYER_ROUTE or not self.query.startswith(PLAYER_QUERY):
            return None
        return self.query[len(PLAYER_QUERY):]

    def __repr__(self):
        return f"Request({self.path!r})"


class StandInSite(Fixture):
    """HTTPS on ADDRESS:port: `pages` by route, files of `media_dir` under /media/, and an empty
    answer to /report/NAME, which pages call to tell the test what happened in them. A site of
    other routes overrides `respond`."""

    def __init__(self, port, media_dir=None):
        super().__init__()
        self.port = port
        self.media_dir = media_dir
        self.requests = []
        self.pages = {}  # route -> (content type, body bytes, extra headers)
        self._lock = threading.Lock()
        self._web = WebServer()

    def respond(self, request):
        """The answer to a request: status, content type, body bytes and extra headers."""
        if request.route in self.pages:
            return (200, *self.pages[request.route])
        if request.route.startswith("/report/"):
            return 204, "text/plain", b"", {}
        if request.route.startswith("/media/") and self.media_dir:
            path = os.path.join(self.media_dir, os.path.basename(request.route))
            if os.path.exists(path):
                with open(path, "rb") as media:
                    return 200, mimetypes.guess_type(path)[0], media.read(), {}
        return 404, "text/plain", b"not found", {}

    def set_up(self):
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                request = Request(self.path)
                with site._lock:
                    site.requests.append(request)
                site._send(self, *site.respond(request))

            def do_POST(self):
                # Logged like a GET: a page's pings (<a ping>) are posts.
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                self.do_GET()

        self._web.listen(ADDRESS, self.port, Handler, os.environ["TAVRINO_TEST_CERT"],
                         os.environ["TAVRINO_TEST_KEY"])

    def tear_down(self):
        super().tear_down()
        self._web.close()

    @staticmethod
    def _send(handler, status, content_type, body, headers):
        try:
            handler.send_response(status)
            handler.send_header("Content-Type", content_type)
            handler.send_header("Content-Length", str(len(body)))
            handler.send_header("Cache-Control", "no-store")
            for name, value in headers.items():
                handler.send_header(name, value)
            handler.end_headers()
            handler.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def reports(self, name):
        with self._lock:
            return [r for r in self.requests if r.route == f"/report/{name}"]

    def report_values(self, name):
        """The queries of the reports called `name`, in the order they came."""
        return [r.query for r in self.reports(name)]

    def clear(self):
        with self._lock:
            self.requests.clear()


class StandInService(StandInSite):
    """The video-parsing service: its player route answers with the page that `page_for` picks
    for the request's v value (PLAYER_PAGE unless told otherwise)."""

    def __init__(self, port=PORT, media_dir=None, page_for=None):
        super().__init__(port, media_dir)
        self.page_for = page_for or (lambda v: PLAYER_PAGE)

    def serve(self, page):
        """Answers every player request with `page`."""
        self.page_for = lambda v: page

    def respond(self, request):
        if request.route == PLAYER_ROUTE:
            page = self.page_for(request.v or "")
            return 200, "text/html; charset=utf-8", page.encode(), {}
        return super().respond(request)

    def player_requests(self):
        with self._lock:
            return [r for r in self.requests if r.v is not None]
