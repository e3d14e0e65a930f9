"""The stand-in video site as the real yt-dlp and ffmpeg read it: every page yields its streams,
the media is what players expect, byte ranges and the Referer guard behave as on a real site."""

import concurrent.futures
import json
import subprocess
import unittest
import urllib.error
import urllib.request

from bench.desktop import wait_for
from bench.video_site import (DURATION, HEIGHTS, PAGES, PLAYER_CHAPTERS, PLAYER_SUBTITLES,
                              VideoSite, byte_range, seconds_from_band)

site = None


def setUpModule():
    global site
    site = VideoSite().start()


def tearDownModule():
    site.stop()


def yt_dlp(url, *options):
    return subprocess.run(["yt-dlp", "--ignore-config", "--no-warnings", "--no-playlist",
                           *options, "-J", "--", url], capture_output=True, text=True, timeout=60)


def streams(info):
    """Every format of a yt-dlp result; a single format comes flattened into the result."""
    return info.get("formats") or [info]


def fetch(path, headers=None, method="GET"):
    request = urllib.request.Request(site.origin + path, headers=headers or {}, method=method)
    try:
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


class Extraction(unittest.TestCase):
    def test_every_video_page_yields_its_streams(self):
        # name: (streams found, Referer that yt-dlp says the streams need)
        expected = {
            "direct": ({"/media/clip.mp4"}, None),
            "video-tag": ({"/media/clip.mp4"}, "video-tag"),
            "og-video": ({"/media/clip.mp4"}, "og-video"),
            "json-ld": ({"/media/clip.mp4"}, "json-ld"),
            "hls": ({f"/hls/{height}p.m3u8" for height in HEIGHTS}, None),
            "player": ({f"/player/{height}p.m3u8" for height in HEIGHTS}, "player"),
            "dash": ({"/dash/manifest.mpd"}, None),
            "referer": ({"/guarded/clip.mp4"}, "referer"),
        }
        with concurrent.futures.ThreadPoolExecutor(len(expected)) as pool:
            runs = dict(zip(expected, pool.map(lambda name: yt_dlp(site.url(name)), expected)))
        for name, (paths, referer) in expected.items():
            with self.subTest(name):
                self.assertEqual(runs[name].returncode, 0, runs[name].stderr)
                info = json.loads(runs[name].stdout)
                found = streams(info)
                self.assertEqual({f["url"].removeprefix(site.origin) for f in found}, paths)
                if referer:
                    for stream in found:
                        self.assertEqual(stream["http_headers"].get("Referer"), site.url(referer))

        hls = streams(json.loads(runs["hls"].stdout))
        self.assertEqual(sorted(f["height"] for f in hls), list(HEIGHTS))
        self.assertEqual({f["protocol"] for f in hls}, {"m3u8_native"})

        dash = streams(json.loads(runs["dash"].stdout))
        video = [f for f in dash if f["acodec"] == "none"]
        audio = [f for f in dash if f["vcodec"] == "none"]
        self.assertEqual(sorted(f["height"] for f in video), list(HEIGHTS))
        self.assertEqual(len(audio), 1)
        self.assertEqual(len(video) + len(audio), len(dash))

        json_ld = json.loads(runs["json-ld"].stdout)
        self.assertEqual(json_ld["title"], "替身视频：结构化数据")
        self.assertEqual(json_ld["duration"], DURATION)

        player = json.loads(runs["player"].stdout)
        self.assertEqual(player["uploader"], "替身上传者")
        self.assertEqual([(c["title"], c["start_time"], c["end_time"]) for c in player["chapters"]],
                         list(PLAYER_CHAPTERS))
        self.assertEqual({lang: [(s["ext"], s["protocol"]) for s in subs]
                          for lang, subs in player["subtitles"].items()},
                         {lang: [("vtt", "m3u8_native")] for lang in PLAYER_SUBTITLES})

    def test_a_page_without_video_a_refused_page_and_a_silent_address_fail(self):
        # name: (what yt-dlp says, its options)
        cases = {
            "no-video": ("Unsupported URL", ()),
            "refused": ("HTTP Error 403", ()),
            "silent": ("timed out", ("--socket-timeout", "1")),
        }
        for name, (words, options) in cases.items():
            with self.subTest(name):
                run = yt_dlp(site.url(name), *options)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(words, run.stderr)
        # The site sees the client hang up on its silence.
        silent = site.served(PAGES["silent"].path)
        self.assertTrue(silent)
        wait_for(lambda: all(r.closed for r in silent), timeout=5, message="the hang-up")


class Serving(unittest.TestCase):
    def test_ranges(self):
        size = len(fetch("/media/clip.mp4")[2])
        # Range header: (status, Content-Range, first byte, last byte)
        cases = {
            None: (200, None, 0, size - 1),
            "bytes=0-": (206, f"bytes 0-{size - 1}/{size}", 0, size - 1),
            "bytes=100-199": (206, f"bytes 100-199/{size}", 100, 199),
            "bytes=-10": (206, f"bytes {size - 10}-{size - 1}/{size}", size - 10, size - 1),
            f"bytes={size - 5}-{size + 100}": (206, f"bytes {size - 5}-{size - 1}/{size}",
                                               size - 5, size - 1),
            f"bytes={size}-": (416, f"bytes */{size}", 0, -1),
            "bytes=0-1,5-6": (200, None, 0, size - 1),  # several ranges: the whole body
        }
        whole = fetch("/media/clip.mp4")[2]
        for header, (status, content_range, first, last) in cases.items():
            with self.subTest(header):
                got_status, headers, body = fetch("/media/clip.mp4",
                                                  {"Range": header} if header else {})
                self.assertEqual(got_status, status)
                self.assertEqual(headers.get("Content-Range"), content_range)
                if status != 416:
                    self.assertEqual(body, whole[first:last + 1])
                    self.assertEqual(headers["Accept-Ranges"], "bytes")

        status, headers, body = fetch("/media/clip.mp4", {"Range": "bytes=0-99"}, method="HEAD")
        self.assertEqual((status, headers["Content-Length"], body), (206, "100", b""))
        self.assertEqual(byte_range("bytes=5-", 0), "unsatisfiable")

    def test_guarded_media_needs_the_page_as_referer(self):
        site.clear()
        page = site.url("referer")
        cases = {None: 403, site.url("video-tag"): 403, page: 206}
        for referer, status in cases.items():
            with self.subTest(referer):
                headers = {"Range": "bytes=0-9"}
                if referer:
                    headers["Referer"] = referer
                self.assertEqual(fetch("/guarded/clip.mp4", headers)[0], status)
        logged = site.served("/guarded/clip.mp4")
        self.assertEqual([(r.referer, r.range, r.status) for r in logged],
                         [(referer, "bytes=0-9", status) for referer, status in cases.items()])


class Media(unittest.TestCase):
    def probe(self, path):
        out = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                              "stream=codec_name,height:format=duration", "-of", "json",
                              site.origin + path], capture_output=True, text=True, check=True)
        return json.loads(out.stdout)

    def frame(self, seconds):
        """The clip's frame at `seconds`, as grey bytes, one per pixel, row after row."""
        return subprocess.run(
            ["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", site.origin + "/media/clip.mp4",
             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
            capture_output=True, check=True).stdout

    def test_the_clip_is_h264_and_aac_with_a_moving_picture_and_a_clock(self):
        info = self.probe("/media/clip.mp4")
        self.assertEqual([s["codec_name"] for s in info["streams"]], ["h264", "aac"])
        self.assertEqual(info["streams"][0]["height"], HEIGHTS[0])
        self.assertAlmostEqual(float(info["format"]["duration"]), DURATION, delta=0.1)

        width = HEIGHTS[0] * 16 // 9
        earlier, later = self.frame(3), self.frame(7)
        self.assertNotEqual(earlier[:width * 100], later[:width * 100])
        for seconds, frame in ((3, earlier), (7, later)):
            band = frame[-width * 5 - width // 2]  # the middle of the band's fifth row from below
            self.assertAlmostEqual(seconds_from_band(band), seconds, delta=0.25)

    def test_hls_and_dash_play_whole_through_the_site(self):
        for name in ("hls", "dash"):
            with self.subTest(name):
                site.clear()
                info = self.probe(PAGES[name].path)
                self.assertEqual({s["codec_name"] for s in info["streams"]}, {"h264", "aac"})
                subprocess.run(["ffmpeg", "-v", "error", "-i", site.url(name), "-map", "0",
                                "-c", "copy", "-f", "null", "-"], check=True, timeout=60)
                fetched = {r.path for r in site.served() if r.status in (200, 206)}
                wanted = {"hls": {"/hls/180p-4.ts", "/hls/360p-4.ts"},
                          "dash": {"/dash/chunk-0-5.m4s", "/dash/chunk-2-5.m4s"}}[name]
                self.assertLessEqual(wanted, fetched)

if __name__ == "__main__":
    unittest.main()
