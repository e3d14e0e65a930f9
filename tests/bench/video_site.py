"""A stand-in video site on 127.0.0.1: pages that yt-dlp's generic and html5 extractors read,
media made with ffmpeg, byte ranges served as a video site serves them, every request logged.

    with VideoSite(port) as site:
        site.url("video-tag")           # the address a user would copy
        site.served("/media/clip.mp4")  # what was fetched, with its Range and Referer

Alone, for manual tries and the benchmark:  python3 -m bench.video_site --port 8800

A new page is one entry in PAGES; new media is one more command in _render_commands.
"""

import argparse
import contextlib
import dataclasses
import email.utils
import fcntl
import hashlib
import html
import http.server
import json
import os
import re
import select
import shutil
import ssl
import subprocess
import tempfile
import threading
import time

from bench.web_server import WebServer

DURATION = 10  # seconds: long enough to seek into, short enough to make in a second
HEIGHTS = (180, 360)  # the qualities on offer; the first is the progressive clip's
FPS = 25

# The bottom ninth of every frame is a grey band that brightens with the time in the video: a
# test reads the position off the screen. Luma 16 (black) at 0 s, +20 per second.
BAND_LUMA_PER_SECOND = 20


# The player page's video: long enough for the keys' 5 and 10 s steps, in both heights over HLS,
# with subtitles in two languages (the Chinese one in two segments) and chapters.
PLAYER_DURATION = 30
PLAYER_CHAPTERS = (("开头", 0, 10), ("中段", 10, 20), ("结尾", 20, 30))
PLAYER_SUBTITLES = {  # language: (name, [(first second, last second, text) per segment])
    "zh-Hans": ("中文", [(0, 15, "第一段中文字幕"), (15, 30, "第二段中文字幕")]),
    "en": ("English", [(0, 30, "English subtitle")]),
}


def seconds_from_band(grey):
    """The time in the video shown by a band of this full-range grey level (0-255)."""
    luma = 16 + grey * 219 / 255
    return (luma - 16) / BAND_LUMA_PER_SECOND


# The media, made once per run into a cache whose name changes with the recipe.

def _render_commands(ffmpeg, folder):
    commands = []
    for height in HEIGHTS:
        width = height * 16 // 9
        band = height // 9
        picture = (f"testsrc2=s={width}x{height - band}:r={FPS}:d={DURATION}[top];"
                   f"color=c=black:s={width}x{band}:r={FPS}:d={DURATION},format=yuv420p,"
                   f"geq=lum='16+T*{BAND_LUMA_PER_SECOND}':cb=128:cr=128[band];"
                   "[top][band]vstack")
        commands.append([
            ffmpeg, "-f", "lavfi", "-i", picture,
            "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=44100:duration={DURATION}",
            # A key frame every second, so that seeks land where asked and segments cut clean.
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-pix_fmt", "yuv420p",
            "-profile:v", "main", "-level", "3.0",
            "-g", str(FPS), "-keyint_min", str(FPS), "-sc_threshold", "0",
            "-c:a", "aac", "-b:a", "64k", "-shortest", "-movflags", "+faststart",
            f"{folder}/{height}p.mp4"])
        commands.append([
            ffmpeg, "-i", f"{folder}/{height}p.mp4", "-c", "copy", "-f", "hls", "-hls_time", "2",
            "-hls_playlist_type", "vod", "-hls_segment_filename", f"{folder}/hls/{height}p-%d.ts",
            f"{folder}/hls/{height}p.m3u8"])
    commands.append([ffmpeg, "-ss", "1", "-i", f"{folder}/{HEIGHTS[0]}p.mp4", "-frames:v", "1",
                     f"{folder}/poster.png"])
    for height in HEIGHTS:
        width = height * 16 // 9
        commands.append([
            ffmpeg, "-f", "lavfi", "-i", f"testsrc2=s={width}x{height}:r={FPS}:d={PLAYER_DURATION}",
            "-f", "lavfi", "-i",
            f"sine=frequency=330:sample_rate=44100:duration={PLAYER_DURATION}",
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "32", "-pix_fmt", "yuv420p",
            "-profile:v", "main", "-level", "3.0",
            "-g", str(FPS), "-keyint_min", str(FPS), "-sc_threshold", "0",
            "-c:a", "aac", "-b:a", "48k", "-shortest", "-f", "hls", "-hls_time", "2",
            "-hls_playlist_type", "vod", "-hls_segment_filename", f"{folder}/player/{height}p-%d.ts",
            f"{folder}/player/{height}p.m3u8"])
    # Separate video and audio in segments; Debian 12's yt-dlp fails on byte-range segment lists.
    inputs, maps = [], []
    for index, height in enumerate(HEIGHTS):
        inputs += ["-i", f"{folder}/{height}p.mp4"]
        maps += ["-map", f"{index}:v"]
    commands.append([
        ffmpeg, *inputs, *maps, "-map", "0:a", "-c", "copy", "-f", "dash", "-seg_duration", "2",
        "-use_template", "1", "-use_timeline", "0",
        "-init_seg_name", "init-$RepresentationID$.m4s",
        "-media_seg_name", "chunk-$RepresentationID$-$Number$.m4s",
        "-adaptation_sets", "id=0,streams=v id=1,streams=a", f"{folder}/dash/manifest.mpd"])
    return commands


def _master_playlist():
    lines = ["#EXTM3U", "#EXT-X-VERSION:3"]
    for height in HEIGHTS:
        width = height * 16 // 9
        lines += [f'#EXT-X-STREAM-INF:BANDWIDTH={height * 4000},RESOLUTION={width}x{height},'
                  'CODECS="avc1.4d401e,mp4a.40.2"', f"{height}p.m3u8"]
    return "\n".join(lines) + "\n"


def _player_files():
    """The player page's master playlist and subtitles (WebVTT in HLS playlists), by name."""
    files = {}
    lines = ["#EXTM3U", "#EXT-X-VERSION:3"]
    for language, (name, segments) in PLAYER_SUBTITLES.items():
        lines.append(f'#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",NAME="{name}",'
                     f'LANGUAGE="{language}",DEFAULT=NO,AUTOSELECT=NO,URI="{language}.m3u8"')
        playlist = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-PLAYLIST-TYPE:VOD",
                    f"#EXT-X-TARGETDURATION:{PLAYER_DURATION}"]
        for index, (first, last, text) in enumerate(segments):
            files[f"{language}-{index}.vtt"] = (
                f"WEBVTT\n\n00:00:{first:02}.000 --> 00:00:{last:02}.000\n{text}\n")
            playlist += [f"#EXTINF:{last - first}.000,", f"{language}-{index}.vtt"]
        files[f"{language}.m3u8"] = "\n".join(playlist + ["#EXT-X-ENDLIST"]) + "\n"
    for height in HEIGHTS:
        lines += [f'#EXT-X-STREAM-INF:BANDWIDTH={height * 2000},RESOLUTION={height * 16 // 9}x'
                  f'{height},CODECS="avc1.4d401e,mp4a.40.2",SUBTITLES="subs"', f"{height}p.m3u8"]
    files["master.m3u8"] = "\n".join(lines) + "\n"
    return files


def make_media(cache=None, ffmpeg="ffmpeg"):
    """The folder of the site's media, made with ffmpeg unless this run made it already."""
    recipe = json.dumps([_render_commands("ffmpeg", "."), _master_playlist(), _player_files()])
    key = hashlib.sha256(recipe.encode()).hexdigest()[:12]
    cache = cache or tempfile.gettempdir()
    folder = os.path.join(cache, f"tavrino-video-site-{key}")
    os.makedirs(cache, exist_ok=True)
    with open(folder + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # parallel tests wait for one maker
        if os.path.isdir(folder):
            return folder
        work = tempfile.mkdtemp(prefix="making-", dir=cache)
        try:
            os.makedirs(f"{work}/hls")
            os.makedirs(f"{work}/dash")
            os.makedirs(f"{work}/player")
            for command in _render_commands(ffmpeg, work):
                subprocess.run([command[0], "-hide_banner", "-loglevel", "error", "-nostdin",
                                *command[1:]], check=True)
            with open(f"{work}/hls/master.m3u8", "w") as master:
                master.write(_master_playlist())
            for name, text in _player_files().items():
                with open(f"{work}/player/{name}", "w") as file:
                    file.write(text)
            shutil.copy(f"{work}/{HEIGHTS[0]}p.mp4", f"{work}/clip.mp4")
            os.chmod(work, 0o755)
            os.rename(work, folder)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return folder


# The pages. Each is a name, the path a user would copy and how the site answers it.

@dataclasses.dataclass(frozen=True)
class Page:
    path: str
    html: str = None  # a template over the site's origin ({origin}); None: the path is media
    what: str = ""
    status: int = 200


def _page(title, body, head=""):
    return ("<!doctype html><html><head><meta charset=\"utf-8\">"
            f"<title>{html.escape(title)}</title>{head}</head><body>{body}</body></html>")


JSON_LD = json.dumps({
    "@context": "https://schema.org", "@type": "VideoObject",
    "name": "替身视频：结构化数据", "description": "A VideoObject in JSON-LD.",
    "contentUrl": "{origin}/media/clip.mp4", "thumbnailUrl": "{origin}/media/poster.png",
    "uploadDate": "2026-01-01", "duration": f"PT{DURATION}S"}, ensure_ascii=False)

PLAYER_JSON_LD = json.dumps({
    "@context": "https://schema.org", "@type": "VideoObject",
    "name": "替身视频：播放器", "author": {"@type": "Person", "name": "替身上传者"},
    "contentUrl": "{origin}/player/master.m3u8", "thumbnailUrl": "{origin}/media/poster.png",
    "duration": f"PT{PLAYER_DURATION}S",
    "hasPart": [{"@type": "Clip", "name": name, "startOffset": first, "endOffset": last}
                for name, first, last in PLAYER_CHAPTERS]}, ensure_ascii=False)

PAGES = {
    "direct": Page("/media/clip.mp4", what="a progressive MP4, the address itself"),
    "video-tag": Page("/watch/video-tag", _page(
        "Stand-in: video tag",
        '<video src="/media/clip.mp4" poster="/media/poster.png" controls></video>'),
        "a page with <video src>"),
    "og-video": Page("/watch/og-video", _page(
        "Stand-in: Open Graph", "<p>Shared as a card.</p>",
        '<meta property="og:title" content="Stand-in: Open Graph">'
        '<meta property="og:video" content="{origin}/media/clip.mp4">'
        '<meta property="og:video:type" content="video/mp4">'),
        "a page with og:video"),
    "json-ld": Page("/watch/json-ld", _page(
        "Stand-in: JSON-LD", "<p>Structured data only.</p>",
        f'<script type="application/ld+json">{JSON_LD}</script>'),
        "a page with a JSON-LD VideoObject"),
    "player": Page("/watch/player", _page(
        "Stand-in: player", "<p>Two heights, two subtitles, chapters.</p>",
        f'<script type="application/ld+json">{PLAYER_JSON_LD}</script>'),
        "JSON-LD with uploader and chapters over HLS of two heights with zh and en subtitles"),
    "heights": Page("/watch/heights", _page(
        "Stand-in: two heights",
        "<video controls>" + "".join(
            f'<source src="/media/{height}p.mp4" type="video/mp4" res="{height}" '
            f'label="{height}p">' for height in HEIGHTS) + "</video>"),
        "a page with <video> of one <source> per height"),
    "hls": Page("/hls/master.m3u8", what="an HLS master playlist, one variant per height"),
    "dash": Page("/dash/manifest.mpd", what="a DASH manifest with separate video and audio"),
    "referer": Page("/watch/referer", _page(
        "Stand-in: guarded media",
        '<video src="/guarded/clip.mp4" controls></video>'),
        "a page whose media is refused (403) without the page as Referer"),
    "refused": Page("/watch/refused", _page("Stand-in: refused", "<p>Not for you.</p>"),
                    "a page the site refuses (403)", status=403),
    "no-video": Page("/watch/no-video", _page("Stand-in: no video", "<p>Only words.</p>"),
                     "a page with no video"),
    "silent": Page("/watch/silent", what="accepts the connection, then never answers"),
}

GUARDED = "/guarded/"  # media here needs the Referer of the page below
GUARDED_BY = PAGES["referer"].path
SILENT = PAGES["silent"].path

CONTENT_TYPES = {
    ".mp4": "video/mp4", ".m4s": "video/iso.segment", ".ts": "video/mp2t",
    ".m3u8": "application/vnd.apple.mpegurl", ".mpd": "application/dash+xml",
    ".vtt": "text/vtt; charset=utf-8", ".png": "image/png",
}


@dataclasses.dataclass
class Served:
    """One request as the site saw it."""
    method: str
    path: str
    range: str  # the Range header, None without one
    referer: str
    status: int = 0
    closed: float = None  # when the client hung up on a silent answer
    time: float = dataclasses.field(default_factory=time.monotonic)


_RANGE = re.compile(r"bytes=(\d*)-(\d*)")


def byte_range(header, size):
    """(first, last) of a single Range header for a body of `size` bytes; None for the whole
    body (no header, or one this site does not split, as several ranges); "unsatisfiable"."""
    match = _RANGE.fullmatch((header or "").strip())
    if not match or match.group(1) == match.group(2) == "":
        return None
    first, last = match.group(1), match.group(2)
    if first == "":  # the last N bytes
        count = int(last)
        if count == 0 or size == 0:
            return "unsatisfiable"
        return max(0, size - count), size - 1
    first = int(first)
    last = size - 1 if last == "" else min(int(last), size - 1)
    if first >= size or last < first:
        return "unsatisfiable"
    return first, last


class VideoSite:
    """The site on 127.0.0.1:`port` (0 picks one), plain HTTP unless `certificate` and `key`
    are given. A context manager; `requests` is the log of what it served."""

    def __init__(self, port=0, media=None, certificate=None, key=None):
        self.port = port
        self.media = media
        self.certificate, self.key = certificate, key
        self.requests = []
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self._web = WebServer()

    @property
    def origin(self):
        scheme = "https" if self.certificate else "http"
        return f"{scheme}://127.0.0.1:{self.port}"

    def url(self, name):
        return self.origin + PAGES[name].path

    def served(self, path=None):
        """The requests for `path` (all without), oldest first."""
        with self._lock:
            return [r for r in self.requests if path is None or r.path == path]

    def clear(self):
        with self._lock:
            self.requests.clear()

    def start(self):
        if self.media is None:
            self.media = make_media()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site._answer(self, body=True)

            def do_HEAD(self):
                site._answer(self, body=False)

        self._stopping.clear()
        self.port = self._web.listen("127.0.0.1", self.port, Handler, self.certificate, self.key)
        return self

    def stop(self):
        self._stopping.set()
        self._web.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # Answers.

    def _answer(self, handler, body):
        path = handler.path.split("?", 1)[0]
        entry = Served(handler.command, path, handler.headers.get("Range"),
                       handler.headers.get("Referer"))
        with self._lock:
            self.requests.append(entry)
        if path == SILENT:
            entry.closed = self._hold(handler.connection)
            handler.close_connection = True
            return
        page = next((p for p in PAGES.values() if p.path == path and p.html), None)
        if page:
            text = page.html.replace("{origin}", self.origin)
            self._send(handler, entry, page.status, "text/html; charset=utf-8", text.encode(),
                       body)
            return
        if path.startswith(GUARDED):
            if entry.referer != self.origin + GUARDED_BY:
                self._send(handler, entry, 403, "text/plain", b"forbidden\n", body)
                return
            path = "/media/" + path[len(GUARDED):]
        file = self._media_file(path)
        if file is None:
            self._send(handler, entry, 404, "text/plain", b"not found\n", body)
            return
        self._send_file(handler, entry, file, body)

    def _hold(self, connection):
        """Says nothing until the client hangs up or the site stops; the time it hung up."""
        while not self._stopping.is_set():
            ready, _, _ = select.select([connection], [], [], 0.05)
            if not ready:
                continue
            try:
                if not connection.recv(4096):
                    return time.monotonic()
            except OSError:
                return time.monotonic()
        return None

    def _media_file(self, path):
        for prefix, folder in (("/media/", ""), ("/hls/", "hls/"), ("/dash/", "dash/"),
                               ("/player/", "player/")):
            name = path[len(prefix):] if path.startswith(prefix) else None
            if name and "/" not in name and not name.startswith("."):
                file = os.path.join(self.media, folder + name)
                if os.path.isfile(file):
                    return file
        return None

    def _send_file(self, handler, entry, file, body):
        size = os.path.getsize(file)
        content_type = CONTENT_TYPES.get(os.path.splitext(file)[1], "application/octet-stream")
        extra = {"Accept-Ranges": "bytes",
                 "Last-Modified": email.utils.formatdate(os.path.getmtime(file), usegmt=True)}
        wanted = byte_range(handler.headers.get("Range"), size)
        if wanted == "unsatisfiable":
            self._send(handler, entry, 416, "text/plain", b"", body,
                       {"Content-Range": f"bytes */{size}"})
            return
        first, last = wanted or (0, size - 1)
        status = 200
        if wanted:
            status = 206
            extra["Content-Range"] = f"bytes {first}-{last}/{size}"
        with open(file, "rb") as media:
            media.seek(first)
            data = media.read(last - first + 1)
        self._send(handler, entry, status, content_type, data, body, extra)

    @staticmethod
    def _send(handler, entry, status, content_type, data, body, extra=None):
        entry.status = status  # before the client can read it
        try:
            handler.send_response(status)
            handler.send_header("Content-Type", content_type)
            handler.send_header("Content-Length", str(len(data)))
            for name, value in (extra or {}).items():
                handler.send_header(name, value)
            handler.end_headers()
            if body:
                handler.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def main():
    parser = argparse.ArgumentParser(prog="python3 -m bench.video_site", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--media", help="folder to keep the media in (default: the temp folder)")
    parser.add_argument("--certificate", help="PEM certificate: serve HTTPS")
    parser.add_argument("--key", help="PEM key of the certificate")
    arguments = parser.parse_args()
    media = make_media(arguments.media)
    with VideoSite(arguments.port, media, arguments.certificate, arguments.key) as site:
        for name, page in PAGES.items():
            print(f"{name:10} {site.url(name)}  ({page.what})", flush=True)
        with contextlib.suppress(KeyboardInterrupt):
            threading.Event().wait()


if __name__ == "__main__":
    main()
