"""The real tavrino-service with the real yt-dlp, against the stand-in video site: its command
line, its pages and checks, each kind of page resolved and proxied, errors in words, and
resolutions that stop when the page that asked goes away."""

import http.client
import http.server
import os
import re
import socket
import ssl
import stat
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request

from bench.desktop import wait_for
from bench.tavrino_service import PORT, TavrinoService, descendants, program
from bench.video_site import VideoSite

site = None
service = None

HINT = "请先在别的程序里复制一个视频网页的地址"


def setUpModule():
    global site, service
    site = VideoSite().start()
    service = TavrinoService().start()


def tearDownModule():
    service.stop()
    site.stop()


def run(*arguments, **options):
    return subprocess.run([program(), *arguments], capture_output=True, text=True, timeout=30,
                          **options)


class CommandLine(unittest.TestCase):
    def test_bad_starts_say_why_in_one_line(self):
        folder = tempfile.mkdtemp()
        cert, key = service.certificate, service.key
        unreadable = os.path.join(folder, "missing.pem")
        cases = [
            (["--bogus"], 2, "unknown option --bogus"),
            (["--certificate", cert], 2, "--key PEM is needed"),
            (["--listen", "192.0.2.1:8443", "--certificate", cert, "--key", key], 2,
             "not a loopback address"),
            (["--certificate", cert, "--key", unreadable], 1, "cannot read the certificate or key"),
            # The running service holds the port.
            (["--listen", service.host, "--certificate", cert, "--key", key], 1,
             "the port is in use"),
        ]
        for arguments, code, words in cases:
            with self.subTest(arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, code)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(words, lines[0])

    def test_makes_a_key_only_its_owner_reads(self):
        folder = tempfile.mkdtemp()
        cert, key = os.path.join(folder, "c.pem"), os.path.join(folder, "k.pem")
        result = run("--make-certificate", "--certificate", cert, "--key", key, "--name",
                     "media.example", "--name", "10.9.8.7")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
        names = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-ext",
                                "subjectAltName"], capture_output=True, text=True).stdout
        self.assertIn("DNS:media.example", names)
        self.assertIn("IP Address:10.9.8.7", names)
        default = subprocess.run(["openssl", "x509", "-in", service.certificate, "-noout", "-ext",
                                  "subjectAltName"], capture_output=True, text=True).stdout
        for name in ("DNS:localhost", "IP Address:127.0.0.1", "IP Address:0:0:0:0:0:0:0:1"):
            self.assertIn(name, default)

    def test_serves_the_sockets_systemd_hands_over(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        port = listener.getsockname()[1]
        os.dup2(listener.fileno(), 3, inheritable=True)
        process = subprocess.Popen(
            ["sh", "-c", 'LISTEN_PID=$$ LISTEN_FDS=1 exec "$0" "$@"', program(),
             "--certificate", service.certificate, "--key", service.key],
            pass_fds=[3], stderr=subprocess.PIPE)
        os.close(3)
        listener.close()
        try:
            context = service.tls()
            with socket.create_connection(("127.0.0.1", port), timeout=10) as raw:
                with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
                    tls.sendall(f"GET /webcloud/?v= HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                "Connection: close\r\n\r\n".encode())
                    answer = b""
                    while chunk := tls.recv(65536):
                        answer += chunk
            self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer[:100])
            self.assertIn(HINT.encode(), answer)
        finally:
            process.terminate()
            process.wait(10)


class Pages(unittest.TestCase):
    def setUp(self):
        site.clear()

    def test_the_player_page_comes_at_once_and_the_hint_without_an_address(self):
        cases = {
            "": HINT,
            "hello": HINT,
            "%E4%BD%A0%E5%A5%BD": HINT,
            "https://": HINT,
            urllib.parse.quote("【标题】 ") + site.url("video-tag"): "正在解析视频",
            site.url("direct") + "?a=1&b=2": "正在解析视频",
        }
        for text, words in cases.items():
            with self.subTest(text):
                status, headers, body = service.get("/webcloud/?v=" + text)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Cache-Control"], "no-store")
                self.assertIn(words, body.decode())
        # No page was fetched for any of them: the player page asks for that itself.
        self.assertEqual(site.served(), [])

    def test_the_player_page_is_one_answer_that_runs_only_its_own_script(self):
        pages = [service.get("/webcloud/?v=" + site.url("direct")) for _ in range(2)]
        nonces = []
        for status, headers, body in pages:
            policy = headers["Content-Security-Policy"]
            nonce = re.search(r"'nonce-([0-9a-f]{32})'", policy).group(1)
            self.assertIn(f"script-src 'self' 'nonce-{nonce}';", policy)
            page = body.decode()
            # Script and style inline, under this answer's nonce, and nothing else to load first.
            self.assertEqual(re.findall(r"<(script|style)\b([^>]*)>", page),
                             [("style", f' nonce="{nonce}"'), ("script", f' nonce="{nonce}"')])
            self.assertNotIn("<link", page)
            self.assertNotIn(" src=", page)
            nonces.append(nonce)
        self.assertNotEqual(nonces[0], nonces[1])

    def test_answers_only_its_own_names_and_its_own_page(self):
        status, _, _ = service.get("/webcloud/?v=x", {"Host": f"rebound.example:{PORT}"})
        self.assertEqual(status, 421)
        address = "/api/resolve?v=" + site.url("direct")
        for headers in ({"Origin": "https://evil.example"}, {"Sec-Fetch-Site": "cross-site"}, {},
                        {"Origin": "null"}):
            with self.subTest(headers):
                status, _, _ = service.request("POST", address, headers)
                self.assertEqual(status, 403)
        status, _, _ = service.get(address, {"Origin": service.origin})
        self.assertEqual(status, 405)
        self.assertEqual(site.served(), [])

    def test_withstands_huge_addresses_and_clients_that_never_finish(self):
        stalled = []
        for _ in range(5):
            raw = socket.create_connection(("127.0.0.1", PORT))
            tls = service.tls().wrap_socket(raw, server_hostname="127.0.0.1")
            tls.sendall(b"GET /webcloud/?v=")  # and never more
            stalled.append(tls)
        mute = socket.create_connection(("127.0.0.1", PORT))  # not even a handshake
        try:
            # Past libsoup's 64 KiB of request head the connection is cut, and that is all.
            try:
                status, _, body = service.get("/webcloud/?v=" + "a" * (1 << 20) + site.url("direct"))
                self.assertIn(status, (400, 413, 414, 431))
            except (http.client.RemoteDisconnected, ConnectionError, ssl.SSLError):
                pass
            status, _, body = service.get("/webcloud/?v=" + "x" * 60_000)
            self.assertEqual(status, 200)
            self.assertIn(HINT, body.decode())
            answer = service.resolve("%20" + "b" * 20_000 + "%20https://a.example/" + "c" * 20_000)
            self.assertIn("太长", answer["error"])
            # The dawdlers are cut off once their time for a request's head is up.
            for connection in stalled + [mute]:
                connection.settimeout(20)
                try:
                    self.assertEqual(connection.recv(100), b"")
                except (ConnectionError, ssl.SSLError):
                    pass
        finally:
            for connection in stalled:
                connection.close()
            mute.close()
        self.assertIsNone(service.process.poll())


class Resolving(unittest.TestCase):
    def setUp(self):
        site.clear()

    def test_each_kind_of_page_plays_through_the_proxy(self):
        for name in ("direct", "video-tag", "og-video", "json-ld", "referer"):
            with self.subTest(name):
                answer = service.resolve(site.url(name))
                self.assertEqual(answer.get("kind"), "file", answer)
                self.assertTrue(answer["src"].startswith("/media/"))
                status, headers, whole = service.get(answer["src"])
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "video/mp4")
                self.assertEqual(int(headers["Content-Length"]), len(whole))
                # The site's type is passed on, but never opens the service's origin to a page.
                self.assertEqual((headers["X-Content-Type-Options"],
                                  headers["Content-Security-Policy"]), ("nosniff", "sandbox"))
                status, headers, part = service.get(answer["src"], {"Range": "bytes=100-1099"})
                self.assertEqual(status, 206)
                self.assertEqual(headers["Content-Range"], f"bytes 100-1099/{len(whole)}")
                self.assertEqual(part, whole[100:1100])
                status, headers, nothing = service.request("HEAD", answer["src"])
                self.assertEqual((status, nothing), (200, b""))
                self.assertEqual(int(headers["Content-Length"]), len(whole))
        # The guarded media came with the page as its Referer, which only yt-dlp knew.
        guarded = site.served("/guarded/clip.mp4")
        self.assertTrue(guarded)
        self.assertTrue(all(r.status in (200, 206) for r in guarded), guarded)

    def playlist_addresses(self, playlist):
        text = playlist.decode()
        return ([line for line in text.splitlines() if line and not line.startswith("#")] +
                re.findall(r'URI="([^"]*)"', text))

    def test_hls_and_dash_go_to_hls_js_with_every_address_on_the_proxy(self):
        # name: (the first bytes of a segment, whether the audio comes apart)
        cases = {"hls": (b"G", False), "dash": (b"\0\0", True)}
        for name, (segment_start, audio_apart) in cases.items():
            with self.subTest(name):
                site.clear()
                answer = service.resolve(site.url(name))
                self.assertEqual(answer.get("kind"), "hls", answer)
                status, headers, master = service.get(answer["src"])
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "application/vnd.apple.mpegurl")
                uris = self.playlist_addresses(master)
                self.assertTrue(uris)
                self.assertTrue(all(uri.startswith(answer["src"] + "/") for uri in uris), master)
                self.assertEqual(b"TYPE=AUDIO" in master, audio_apart)
                # DASH's playlists are made by the service: the answer carries the first ones,
                # the same as the proxy serves.
                given = answer.get("playlists", {})
                first = {answer["src"], *(f"{answer['src']}/{n}.m3u8" for n in ("video", "audio"))}
                self.assertEqual(set(given), first if audio_apart else set())
                if given:
                    self.assertEqual(given[answer["src"]].encode(), master)
                for uri in uris:
                    status, _, media = service.get(uri)
                    self.assertEqual(status, 200)
                    if uri in given:
                        self.assertEqual(given[uri].encode(), media)
                    segments = self.playlist_addresses(media)
                    self.assertTrue(all(s.startswith(answer["src"] + "/") for s in segments))
                    status, _, data = service.get(segments[-1])
                    self.assertEqual(status, 200)
                    self.assertTrue(data.startswith(segment_start), data[:8])
        status, _, hls_js = service.get("/static/hls.min.js")
        self.assertEqual(status, 200)
        self.assertGreater(len(hls_js), 100_000)

    def test_the_proxy_serves_only_what_it_resolved(self):
        for path in ("/media/", "/media/0123456789abcdef0123456789abcdef",
                     "/media/" + "0" * 32 + "/0", "/media/http://127.0.0.1/"):
            with self.subTest(path):
                status, _, _ = service.get(path)
                self.assertEqual(status, 404)

    def test_errors_are_words(self):
        cases = {
            "refused": "网站拒绝",
            "no-video": "没有找到视频",
        }
        for name, words in cases.items():
            with self.subTest(name):
                self.assertIn(words, service.resolve(site.url(name)).get("error", ""))
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        self.assertIn("无法连接", service.resolve(f"http://127.0.0.1:{port}/watch").get("error"))
        with TavrinoService(PORT + 1, ["--yt-dlp", "/nonexistent/yt-dlp"]) as missing:
            self.assertIn("没有找到 yt-dlp", missing.resolve(site.url("direct")).get("error"))

    def test_the_same_address_again_comes_from_memory(self):
        address = site.url("og-video")
        first = service.resolve(address)
        pages = len(site.served("/watch/og-video"))
        second = service.resolve(address)
        self.assertEqual(first["title"], second["title"])
        self.assertEqual(len(site.served("/watch/og-video")), pages)


class ExpiringSite:
    """A page whose video address holds a token that the next visit of the page replaces, as
    sites' signed addresses expire: an old token gets 403."""

    def __init__(self, media):
        self.media, self.token, self.pages = media, 0, 0
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path == "/watch":
                    site.pages += 1
                    site.token += 1
                    body = f'<video src="/clip.mp4?token={site.token}"></video>'.encode()
                    self.answer(200, "text/html", body)
                elif self.path == f"/clip.mp4?token={site.token}":
                    with open(site.media, "rb") as clip:
                        self.answer(200, "video/mp4", clip.read())
                else:
                    self.answer(403, "text/plain", b"expired\n")

            def answer(self, status, content_type, body):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/watch"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()


class Proxy(unittest.TestCase):
    def test_an_expired_address_is_resolved_once_more(self):
        expiring = ExpiringSite(os.path.join(site.media, "clip.mp4"))
        try:
            answer = service.resolve(expiring.url)
            urllib.request.urlopen(expiring.url).read()  # the token yt-dlp saw expires
            status, _, data = service.get(answer["src"])
            self.assertEqual(status, 200)
            self.assertEqual(len(data), os.path.getsize(os.path.join(site.media, "clip.mp4")))
            self.assertEqual(expiring.pages, 3)
            # And again when the new address expires in turn.
            urllib.request.urlopen(expiring.url).read()
            status, _, _ = service.get(answer["src"], {"Range": "bytes=0-99"})
            self.assertEqual(status, 200)  # this site sends the whole file
            self.assertEqual(expiring.pages, 5)
        finally:
            expiring.server.shutdown()


FAKE_YT_DLP = """#!/bin/sh
# Stands in for yt-dlp on a site that serves video and audio apart, as progressive files.
cat <<'JSON'
{"title": "Two files", "duration": 10.0, "formats": [
 {"url": "ORIGIN/media/video-only-360.mp4", "protocol": "http", "vcodec": "avc1.4d401e",
  "acodec": "none", "height": 360, "http_headers": {"Referer": "ORIGIN/watch/two"}}],
 "requested_formats": [
 {"url": "ORIGIN/media/video-only.mp4", "protocol": "http", "vcodec": "avc1.4d401e",
  "acodec": "none", "height": 180, "http_headers": {"Referer": "ORIGIN/watch/two"}},
 {"url": "ORIGIN/media/audio-only.m4a", "protocol": "http", "vcodec": "none",
  "acodec": "mp4a.40.2", "http_headers": {"Referer": "ORIGIN/watch/two"}}]}
JSON
"""


class SeparateStreams(unittest.TestCase):
    """Video and audio apart, joined by ffmpeg (stream copy) from any time on."""

    @classmethod
    def setUpClass(cls):
        for source, name, keep in (("clip.mp4", "video-only.mp4", "-an"),
                                   ("360p.mp4", "video-only-360.mp4", "-an"),
                                   ("clip.mp4", "audio-only.m4a", "-vn")):
            target = os.path.join(site.media, name)
            if not os.path.exists(target):
                subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i",
                                os.path.join(site.media, source), keep, "-c", "copy", target],
                               check=True)
        folder = tempfile.mkdtemp()
        cls.program = os.path.join(folder, "yt-dlp")
        with open(cls.program, "w") as fake:
            fake.write(FAKE_YT_DLP.replace("ORIGIN", site.origin))
        os.chmod(cls.program, 0o755)
        cls.service = TavrinoService(PORT + 2, ["--yt-dlp", cls.program]).start()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def streams(self, data):
        """The kinds of stream in a fragmented MP4 and how long its video runs."""
        kinds = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                                "-of", "csv=p=0", "-"], input=data, capture_output=True,
                               check=True).stdout.decode().split()
        times = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v",
                                "-show_entries", "packet=pts_time", "-of", "csv=p=0", "-"],
                               input=data, capture_output=True, check=True).stdout.decode().split()
        seconds = sorted(float(t) for t in times if t and t != "N/A")
        return sorted(kinds), seconds[-1] - seconds[0]

    def test_joined_from_the_start_and_from_a_later_time(self):
        answer = self.service.resolve(site.url("direct"))
        self.assertEqual(answer["kind"], "separate", answer)
        self.assertEqual(answer["codecs"], "avc1.4d401e,mp4a.40.2")
        self.assertTrue(answer["src"].endswith("/joined"))
        site.clear()
        status, headers, whole = self.service.get(answer["src"] + "?t=0")
        self.assertEqual((status, headers["Content-Type"]), (200, "video/mp4"))
        kinds, length = self.streams(whole)
        self.assertEqual(kinds, ["audio", "video"])
        self.assertAlmostEqual(length, 10, delta=0.5)
        # ffmpeg asked for the files with the page as Referer.
        referers = {r.referer for r in site.served() if r.path.startswith("/media/")}
        self.assertEqual(referers, {site.origin + "/watch/two"})
        status, _, later = self.service.get(answer["src"] + "?t=6")
        self.assertEqual(status, 200)
        self.assertAlmostEqual(self.streams(later)[1], 4, delta=1)

    def test_another_height_is_joined_with_the_same_audio(self):
        answer = self.service.resolve(site.url("direct"))
        self.assertEqual([(h["height"], h["src"]) for h in answer["heights"]],
                         [(180, answer["src"]), (360, answer["src"] + "-0")])
        status, _, joined = self.service.get(answer["heights"][1]["src"] + "?t=0")
        self.assertEqual(status, 200)
        height = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v",
                                 "-show_entries", "stream=height", "-of", "csv=p=0", "-"],
                                input=joined, capture_output=True, check=True).stdout
        self.assertEqual(height.decode().split(), ["360"])
        self.assertEqual(self.streams(joined)[0], ["audio", "video"])
        self.assertEqual(self.service.get(answer["src"] + "-1?t=0")[0], 404)

    def test_ffmpeg_stops_when_the_view_stops_reading(self):
        answer = self.service.resolve(site.url("direct"))
        raw = socket.create_connection(("127.0.0.1", self.service.port))
        tls = self.service.tls().wrap_socket(raw, server_hostname="127.0.0.1")
        tls.sendall((f"GET {answer['src']}?t=0 HTTP/1.1\r\nHost: {self.service.host}\r\n\r\n")
                    .encode())
        tls.recv(100)
        ffmpeg = lambda: [c for c in descendants(self.service.process.pid).values()
                          if "ffmpeg" in c and not c.split(" ", 1)[0].endswith("bwrap")]
        tls.close()
        wait_for(lambda: not ffmpeg(), timeout=5)


class MisbehavingExtractor(unittest.TestCase):
    """yt-dlp stand-ins that fail in the ways a real one does, run once per address."""

    CASES = {
        "floods": ("head -c 50000000 /dev/zero | tr '\\0' x", "解析这个网页时出错了"),
        "fails": ("echo 'ERROR: [generic] x: Unable to extract title' >&2; exit 1",
                  "版本（2023.03.04）较旧"),
        "refused": ("echo 'ERROR: [x] HTTP Error 429: Too Many Requests' >&2; exit 1", "网站拒绝"),
        "prints garbage": ("echo '{not json'", "解析这个网页时出错了"),
    }

    def test_each_failure_is_words_and_leaves_nothing_behind(self):
        for port, (name, (body, words)) in enumerate(self.CASES.items(), PORT + 10):
            with self.subTest(name):
                folder = tempfile.mkdtemp()
                fake = os.path.join(folder, "yt-dlp")
                with open(fake, "w") as script:
                    script.write("#!/bin/sh\n"
                                 '[ "$1" = --version ] && { echo 2023.03.04; exit 0; }\n'
                                 f"{body}\n")
                os.chmod(fake, 0o755)
                with TavrinoService(port, ["--yt-dlp", fake]) as odd:
                    time.sleep(0.3)  # it asks the program for its version first
                    self.assertIn(words, odd.resolve(site.url("direct")).get("error", ""))
                    wait_for(lambda: not descendants(odd.process.pid), timeout=5)


class Sandbox(unittest.TestCase):
    def test_yt_dlp_sees_no_home(self):
        secret = os.path.join(os.environ["HOME"], "secret")
        with open(secret, "w") as file:
            file.write("not for sites")
        workers = service.extractors()
        self.assertTrue(workers)
        for pid in workers:
            self.assertFalse(os.path.exists(f"/proc/{pid}/root{secret}"))
            self.assertTrue(os.path.exists(f"/proc/{pid}/root/usr/bin"))


class ResolvingAhead(unittest.TestCase):
    """A navigation of the user's own to the player page starts the resolution with the page;
    the page's own request takes it over."""

    NAVIGATION = {"Sec-Fetch-Site": "none", "Sec-Fetch-Mode": "navigate",
                  "Sec-Fetch-Dest": "document"}

    def setUp(self):
        site.clear()
        # An unclaimed run stops after a second: a worker that is still starting would never
        # get its address.
        service.wait_for_one_ready_worker()

    def test_the_page_takes_over_what_its_navigation_started(self):
        address = site.url("video-tag") + "?ahead=1"
        self.assertEqual(service.get("/webcloud/?v=" + address, self.NAVIGATION)[0], 200)
        wait_for(lambda: site.served("/watch/video-tag"), timeout=10)
        self.assertEqual(service.resolve(address).get("kind"), "file")
        self.assertEqual(len(site.served("/watch/video-tag")), 1)

    def test_only_navigations_of_its_own_start_early(self):
        others = [{**self.NAVIGATION, "Sec-Fetch-Site": "cross-site"},
                  {**self.NAVIGATION, "Sec-Fetch-Dest": "iframe"},
                  {**self.NAVIGATION, "Sec-Fetch-Mode": "cors"}, {}]
        for number, headers in enumerate(others):
            self.assertEqual(service.get(f"/webcloud/?v={site.url('direct')}?n={number}",
                                         headers)[0], 200)
        time.sleep(1)
        self.assertEqual(site.served(), [])

    def test_unclaimed_it_stops_and_another_address_replaces_it(self):
        service.get("/webcloud/?v=" + site.url("silent"), self.NAVIGATION)
        wait_for(lambda: site.served("/watch/silent"), timeout=10)
        started = time.monotonic()
        wait_for(lambda: site.served("/watch/silent")[0].closed is not None, timeout=5)
        self.assertLess(time.monotonic() - started, 2.0)
        # Moving on to another address stops the one before at once.
        service.wait_for_one_ready_worker()
        service.get("/webcloud/?v=" + site.url("silent") + "?n=2", self.NAVIGATION)
        wait_for(lambda: len(site.served("/watch/silent")) == 2, timeout=10)
        service.get("/webcloud/?v=" + site.url("video-tag") + "?n=3", self.NAVIGATION)
        wait_for(lambda: site.served("/watch/silent")[1].closed is not None, timeout=1)
        wait_for(lambda: len(service.extractors()) <= 1, timeout=5)


def page_request(running, address):
    """The player page's request to the service `running`, left open as the page leaves it while
    it waits."""
    raw = socket.create_connection(("127.0.0.1", running.port))
    tls = running.tls().wrap_socket(raw, server_hostname="127.0.0.1")
    tls.sendall((f"POST /api/resolve?v={address} HTTP/1.1\r\nHost: {running.host}\r\n"
                 f"Origin: {running.origin}\r\nContent-Length: 0\r\n\r\n").encode())
    return tls


class MovingOn(unittest.TestCase):
    def test_a_page_that_goes_away_stops_its_extraction_within_a_second(self):
        site.clear()
        wait_for(lambda: len(service.extractors()) <= 1, timeout=10)
        request = page_request(service, site.url("silent"))
        wait_for(lambda: site.served("/watch/silent"), timeout=10)
        wait_for(lambda: len(service.extractors()) == 2)  # the run and the next warm worker
        request.close()
        gone = time.monotonic()
        wait_for(lambda: site.served("/watch/silent")[0].closed is not None, timeout=5)
        wait_for(lambda: len(service.extractors()) == 1, timeout=5)
        self.assertLess(time.monotonic() - gone, 1.0)
        # A new address does not wait behind anything.
        self.assertEqual(service.resolve(site.url("direct")).get("kind"), "file")

    def test_two_hundred_navigations_leave_nothing_behind(self):
        site.clear()
        for i in range(200):
            request = page_request(service, site.url("silent") + f"?n={i}")
            time.sleep(0.02)
            request.close()
        wait_for(lambda: len(service.extractors()) <= 1, timeout=10)
        self.assertEqual(service.resolve(site.url("direct")).get("kind"), "file")
        self.assertIsNone(service.process.poll())


class IdleExit(unittest.TestCase):
    """Started by systemd for a connection, the service ends again once nothing is going on."""

    def test_ends_when_idle_and_not_while_a_resolution_runs(self):
        site.clear()
        with TavrinoService(PORT + 20, ["--idle-exit", "2"]) as odd:
            request = page_request(odd, site.url("silent"))
            wait_for(lambda: site.served("/watch/silent"), timeout=10)
            # Well past the idle time, and past the ten seconds that the start's probe connection
            # holds it (a client has that long for its request).
            time.sleep(12)
            self.assertIsNone(odd.process.poll(), odd.stderr())
            request.close()
            self.assertEqual(odd.process.wait(30), 0, odd.stderr())
        with TavrinoService(PORT + 21, ["--idle-exit", "2"]) as odd:
            self.assertEqual(odd.get("/webcloud/?v=")[0], 200)
            started = time.monotonic()
            self.assertEqual(odd.process.wait(30), 0, odd.stderr())
            self.assertGreaterEqual(time.monotonic() - started, 1.5)


if __name__ == "__main__":
    unittest.main()
