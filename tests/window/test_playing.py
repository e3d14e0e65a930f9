"""Through the real window: Tavrino with its own service, the real yt-dlp and ffmpeg, against the
stand-in video site. Each kind of page plays on screen, the seek bar seeks, each error shows its
words, and an address that never answers stops being worked on once the user moves on."""

import os
import socket
import statistics
import tempfile
import time
import unittest
from dataclasses import dataclass

from bench.clipboard import Clipboard
from bench.desktop import shared_desktop, wait_for
from bench.screen import Screen, vivid_share
from bench.tavrino import ADDRESS_BOX, PLAYER_VIEW, Tavrino, atspi
from bench.tavrino_service import make_trusted_certificate, trusted_service
from bench.video_site import PAGES, VideoSite, seconds_from_band

# The first resolution waits for the warm extractor, and yt-dlp is slow on a loaded machine.
RESOLVED = 40
PLAYING = 15  # for a few seconds of video once it shows

desktop = None
clipboard = None
site = None
screen = None


def setUpModule():
    global desktop, clipboard, site, screen
    desktop = shared_desktop()
    clipboard = Clipboard(desktop)
    site = VideoSite().start()
    screen = Screen(desktop.env["DISPLAY"])
    make_trusted_certificate()


def tearDownModule():
    screen.close()
    site.stop()


class Window:
    """Tavrino on the shared desktop, told addresses as a user tells it: copy, click the box."""

    def __init__(self):
        self.tavrino = Tavrino(desktop, program="tavrino-trusting-service")

    def __enter__(self):
        self.tavrino.__enter__()
        return self

    def __exit__(self, *exc):
        self.tavrino.__exit__(*exc)

    def watch(self, text):
        """Copies `text` elsewhere and clicks into the box, from the page so that the focus
        comes anew."""
        clipboard.offer(text)
        if self.tavrino.focused() != PLAYER_VIEW:
            self.tavrino.click_page()
            self.tavrino.wait_for_focus(PLAYER_VIEW)
        self.tavrino.click_control(ADDRESS_BOX)
        self.tavrino.wait_for_focus(ADDRESS_BOX)

    def picture(self):
        """The video's rectangle on screen: the page fills the view with it, kept 16:9."""
        left, top, width, height = self.tavrino.placed_geometry(PLAYER_VIEW)
        scale = min(width / 16, height / 9)
        shown_width, shown_height = int(16 * scale), int(9 * scale)
        x, y = self.tavrino.client_to_screen(left + (width - shown_width) // 2,
                                             top + (height - shown_height) // 2)
        return x, y, shown_width, shown_height

    def position(self):
        """The time in the video read off the screen from the grey band along the bottom of
        its picture; None while no test picture is shown."""
        x, y, width, height = self.picture()
        bars = screen.pixels(x + width // 4, y + height * 2 // 5, width // 2, 2)
        if vivid_share(bars) < 0.6:
            return None
        band = screen.pixels(x + width // 4, y + height - height // 18, width // 2, 2)
        return seconds_from_band(statistics.median(sum(c) / 3 for c in band))

    def wait_for_position(self, accept, message, timeout=PLAYING):
        """The first position read that `accept`s."""
        def accepted():
            position = self.position()
            return (position,) if position is not None and accept(position) else None
        return wait_for(accepted, timeout=timeout, interval=0.1, message=message)[0]

    def click_seek_bar(self, share):
        """Shows the page's controls with the pointer, as a user does, and clicks their seek bar
        at `share` of its length."""
        x, y, width, height = self.picture()
        desktop.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2)])

        def seek_bar():
            slider = atspi().utils.findDescendant(
                self.tavrino.application(), lambda a: a.getRole() == atspi().ROLE_SLIDER)
            if slider is None:
                return None
            extents = slider.queryComponent().getExtents(atspi().DESKTOP_COORDS)
            return extents if extents.width > 0 else None
        bar = wait_for(seek_bar, message="the page's seek bar")
        desktop.click(bar.x + int(bar.width * share), bar.y + bar.height // 2)


@dataclass(frozen=True)
class Kind:
    page: str
    # What the site must have served for the page's streams: each group, by any of its prefixes.
    fetched: tuple
    seek: bool = False


CLIP = ("/media/clip.mp4",)
KINDS = (
    Kind("direct", (CLIP,), seek=True),
    Kind("video-tag", (CLIP,)),
    Kind("og-video", (CLIP,)),
    Kind("json-ld", (CLIP,)),
    Kind("referer", (("/guarded/clip.mp4",),)),
    # Video (representation 0 or 1) and audio (2) apart: both come from the site.
    Kind("dash", (("/dash/chunk-0-", "/dash/chunk-1-"), ("/dash/chunk-2-",)), seek=True),
)


# MPEG-TS whose H.264 has B-frames, as sites' has, through hls.js: the engine showed hardly a
# picture of it until the page sought once at the start. hls.js reads the first variant and then
# the height the screen fits.
HLS = Kind("hls", (("/hls/180p-", "/hls/360p-"),), seek=True)


def fetched(groups):
    paths = [r.path for r in site.served() if r.status in (200, 206)]
    return all(any(p.startswith(group) for p in paths) for group in groups)


class Playing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = trusted_service().start()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def plays(self, window, kind):
        # From the hint page, so that neither the last video nor its requests count.
        window.watch("待机")
        wait_for(lambda: window.position() is None, message="the view without video")
        site.clear()
        window.watch(site.url(kind.page))
        wait_for(lambda: fetched(kind.fetched), timeout=RESOLVED,
                 message=f"the streams of {kind.page} from the site")
        # Frames change: the band moves on by a second of video and more.
        first = window.wait_for_position(lambda p: True, "the first frame", RESOLVED)
        later = window.wait_for_position(lambda p: p >= max(first + 1, 2.5 if kind.seek else 0),
                                         f"frames after {first:.1f} s")
        if not kind.seek:
            return
        # Back to a place that playing on never reaches, and on from there.
        window.click_seek_bar(0.1)
        sought = window.wait_for_position(lambda p: p < later - 1.2,
                                          f"a seek back from {later:.1f} s")
        window.wait_for_position(lambda p: p >= sought + 0.5,
                                 f"frames after the seek to {sought:.1f} s")

    def test_each_kind_of_page_plays_and_seeks_in_the_window(self):
        with Window() as window:
            for kind in KINDS:
                with self.subTest(kind.page):
                    self.plays(window, kind)

    def test_hls_plays_on_across_a_change_of_quality(self):
        with Window() as window:
            self.plays(window, HLS)


def closed_port():
    """An address on this machine where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def fake_yt_dlp(body):
    """A yt-dlp of 2023.03.04 that runs `body` (shell) for each address."""
    path = os.path.join(tempfile.mkdtemp(), "yt-dlp")
    with open(path, "w") as script:
        script.write('#!/bin/sh\n[ "$1" = --version ] && { echo 2023.03.04; exit 0; }\n'
                     f"{body}\n")
    os.chmod(path, 0o755)
    return path


class Errors(unittest.TestCase):
    def test_each_error_shows_its_words(self):
        old = fake_yt_dlp("echo 'ERROR: [generic] x: Unable to extract title' >&2; exit 1")
        # what the user copied, the service's arguments, the words the view shows
        cases = {
            "words without an address": ("只是一段话", (), "请先在别的程序里复制一个视频网页的地址"),
            "a page without video": (site.url("no-video"), (), "这个网页上没有找到视频"),
            "a page the site refuses": (site.url("refused"), (), "网站拒绝了请求"),
            "a site that is not there": (f"http://127.0.0.1:{closed_port()}/watch", (),
                                         "无法连接到这个网站"),
            "no yt-dlp": (site.url("direct"), ("--yt-dlp", "/nonexistent/yt-dlp"),
                          "没有找到 yt-dlp"),
            "an old yt-dlp that fails": (site.url("direct"), ("--yt-dlp", old),
                                         "它的版本（2023.03.04）较旧"),
        }
        service = None
        try:
            with Window() as window:
                for name, (text, arguments, words) in cases.items():
                    with self.subTest(name):
                        if service is None or service.arguments != list(arguments):
                            if service:
                                service.stop()
                            service = trusted_service(arguments).start()
                        window.watch(text)
                        wait_for(lambda: words in window.tavrino.shown_text(), timeout=RESOLVED,
                                 message=f"{words} in the view")
        finally:
            if service:
                service.stop()


class MovingOn(unittest.TestCase):
    def test_leaving_an_address_that_never_answers_stops_its_extraction(self):
        with trusted_service() as service, Window() as window:
            site.clear()
            # The warm extractor takes the address; a fresh one is warmed beside it.
            wait_for(lambda: len(service.extractors()) == 1, timeout=RESOLVED,
                     message="one warm extractor")
            warm = set(service.extractors())
            window.watch(site.url("silent"))
            wait_for(lambda: site.served(PAGES["silent"].path), timeout=RESOLVED,
                     message="yt-dlp at the silent address")
            self.assertTrue(warm <= set(service.extractors()))
            player = window.tavrino.state()["uri"]
            window.watch(site.url("video-tag"))
            wait_for(lambda: window.tavrino.state()["uri"] != player, message="the next page")
            time.sleep(1)
            self.assertFalse(warm & set(service.extractors()), "the silent address's extraction")
            self.assertIsNotNone(site.served(PAGES["silent"].path)[0].closed,
                                 "yt-dlp still connected to the silent address")
            # The next address played, not waiting behind the old one.
            wait_for(lambda: site.served("/media/clip.mp4"), timeout=RESOLVED,
                     message="the next address's media")


if __name__ == "__main__":
    unittest.main()
