"""The service's player page in the real window: its keys, its heights, its subtitles and the
desktop's media controls, over the stand-in site's page of two heights, zh and en subtitles and
chapters."""

import re
import unittest

from bench.clipboard import Clipboard
from bench.desktop import shared_desktop, wait_for
from bench.tavrino import ADDRESS_BOX, PLAYER_VIEW, Tavrino, atspi
from bench.tavrino_service import trusted_service
from bench.video_site import DURATION, PAGES, PLAYER_DURATION, VideoSite

desktop = None
site = None
service = None
tavrino = None


def setUpModule():
    global desktop, site, service, tavrino
    desktop = shared_desktop()
    site = VideoSite().start()
    unittest.addModuleCleanup(site.stop)
    service = trusted_service().start()
    unittest.addModuleCleanup(lambda: service.stop())  # the service of the moment
    tavrino = Tavrino(desktop, program="tavrino-trusting-service").__enter__()
    unittest.addModuleCleanup(tavrino.__exit__, None, None, None)


shown = None


def show(page):
    """Plays the stand-in site's page, copied and picked up as a user does, with the focus in the
    view."""
    global shown
    if shown == page:
        return
    Clipboard(desktop).offer(site.url(page))
    tavrino.click_control(ADDRESS_BOX)
    tavrino.wait_for_focus(ADDRESS_BOX)
    desktop.key("shift+Tab")
    tavrino.wait_for_focus(PLAYER_VIEW)
    shown = page


def page_controls():
    """The page's controls as accessibility tools read them: {id: (name, value)}."""
    found = {}

    def walk(node, depth):
        if node is None or depth > 40:
            return
        try:
            attributes = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
            if "id" in attributes:
                try:
                    value = node.queryValue().currentValue
                except NotImplementedError:
                    value = None
                found[attributes["id"]] = (node.name, value)
            children = list(node)
        except Exception:  # a node that went away during the walk
            return
        for child in children:
            walk(child, depth + 1)

    walk(tavrino.application(), 0)
    return found


def name(control):
    return page_controls().get(control, (None, None))[0]


def position():
    return page_controls()["seek"][1]


def press(accessible_name):
    """Presses a control of the page as a screen reader does."""
    node = wait_for(lambda: atspi().utils.findDescendant(
        tavrino.application(), lambda a: a.name == accessible_name), message=accessible_name)
    node.queryAction().doAction(0)


def mpris(*arguments):
    return desktop.run(["gdbus", "call", "--session", *arguments])


def mpris_player():
    names = mpris("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                  "--method", "org.freedesktop.DBus.ListNames")
    return next((n for n in names.replace("'", " ").split() if n.startswith("org.mpris.")), None)


def mpris_property(player, prop):
    return mpris("--dest", player, "--object-path", "/org/mpris/MediaPlayer2", "--method",
                 "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player", prop)


def wait_until_playing():
    wait_for(lambda: name("play"), timeout=30, message="the controls")
    # A page just shown starts playing by itself, maybe after its "play" label was read (a key
    # pressed then would pause it once it is taken); one that a test left paused stays so.
    try:
        wait_for(lambda: name("play") == "暂停", timeout=5, message="the video starting")
    except AssertionError:
        desktop.key("k")
    # A second in, the page is through its start (hls.js, the media source, the first segments):
    # a key pressed earlier could be taken late, while the page still started, and be undone.
    wait_for(lambda: name("play") == "暂停" and position() >= 1, timeout=30,
             message="the video playing")


def pause_at(digit, duration=PLAYER_DURATION):
    wait_until_playing()
    desktop.key("k")
    wait_for(lambda: name("play") == "播放", message="the video paused")
    desktop.key(digit)
    wait_for(lambda: abs(position() - duration * int(digit) / 10) < 0.2,
             message=f"the seek to {digit}0%")


class PlayerPage(unittest.TestCase):
    def test_chinese_subtitles_are_on_by_default(self):
        show("player")
        wait_until_playing()
        self.assertEqual(name("subtitles"), "字幕 简体中文")
        # The service read both pieces of the Chinese playlist for it, and nothing else yet.
        wait_for(lambda: site.served("/player/zh-Hans-1.vtt"), message="the Chinese subtitles")
        self.assertEqual(site.served("/player/en-0.vtt"), [])
        # The menu offers the others and none.
        for entry, label in (("英语", "字幕 英语"), ("关闭字幕", "字幕 关闭字幕"),
                             ("简体中文", "字幕 简体中文")):
            with self.subTest(entry):
                press(name("subtitles"))
                press(entry)
                wait_for(lambda: name("subtitles") == label, message=label)

    def test_a_chapter_is_chosen_from_its_menu(self):
        show("player")
        pause_at("0")
        press("章节")
        press("0:20　结尾")
        wait_for(lambda: abs(position() - 20) < 0.2, message="the last chapter")

    def test_each_key_does_what_it_says(self):
        show("player")
        pause_at("1")
        volume = lambda: page_controls()["volume"][1]
        fullscreen = lambda: tavrino.state()["fullscreen"]
        # key: (what changes, what it reads afterwards)
        cases = [
            ("l", position, 13), ("j", position, 3), ("Right", position, 8),
            ("Left", position, 3), ("7", position, 21), ("0", position, 0),
            # The chapters start at 0, 10 and 20 s.
            ("Page_Down", position, 10), ("Page_Down", position, 20), ("Page_Up", position, 10),
            ("Down", volume, 0.95), ("Up", volume, 1.0),
            ("m", lambda: name("mute"), "取消静音"), ("m", lambda: name("mute"), "静音"),
            ("greater", lambda: name("speed"), "播放速度 1.25×"),
            ("greater", lambda: name("speed"), "播放速度 1.5×"),
            ("less", lambda: name("speed"), "播放速度 1.25×"),
            ("less", lambda: name("speed"), "播放速度 1×"),
            ("question", lambda: "keys" in page_controls(), True),
            ("question", lambda: "keys" in page_controls(), False),
            ("question", lambda: "keys" in page_controls(), True),
            ("Escape", lambda: "keys" in page_controls(), False),  # and the window stays
            ("k", lambda: name("play"), "暂停"), ("space", lambda: name("play"), "播放"),
            ("f", fullscreen, True), ("Escape", fullscreen, False),
        ]
        for key, read, expected in cases:
            with self.subTest(key=key, expected=expected):
                desktop.key(key)
                if isinstance(expected, bool) or isinstance(expected, str):
                    wait_for(lambda: read() == expected, message=f"{key}: {expected}")
                else:
                    wait_for(lambda: abs(read() - expected) < 0.2,
                             message=f"{key}: {expected} (now {read()})")

    def test_media_session_shows_what_plays_on_the_session_bus(self):
        show("player")
        wait_until_playing()
        player = wait_for(mpris_player, message="an MPRIS name")
        wait_for(lambda: "Playing" in mpris_property(player, "PlaybackStatus"),
                 message="MPRIS Playing")
        metadata = mpris_property(player, "Metadata")
        self.assertIn("'xesam:title': <'替身视频：播放器'>", metadata)
        self.assertIn("'xesam:artist': <['替身上传者']>", metadata)
        length = re.search(r"'mpris:length': <int64 (\d+)>", metadata)
        self.assertAlmostEqual(int(length.group(1)) / 1e6, PLAYER_DURATION, delta=0.5)
        # The desktop's pause reaches the page.
        mpris("--dest", player, "--object-path", "/org/mpris/MediaPlayer2", "--method",
              "org.mpris.MediaPlayer2.Player.Pause")
        wait_for(lambda: name("play") == "播放", message="paused from the desktop")

    def test_switching_the_height_keeps_the_position(self):
        # page: (its duration, the address of a piece of its 180p stream)
        cases = {"player": (PLAYER_DURATION, "/player/180p-"),
                 "dash": (DURATION, "/dash/chunk-0-"),
                 "heights": (DURATION, "/media/180p.mp4")}
        for page, (duration, low) in cases.items():
            with self.subTest(page):
                show(page)
                pause_at("4", duration)
                at = duration * 0.4
                site.clear()
                wait_for(lambda: name("quality") == "清晰度 360p",  # the best the screen shows
                         message="the height")
                press("清晰度 360p")
                press("180p")
                wait_for(lambda: name("quality") == "清晰度 180p", message="the switch to 180p")
                self.assertAlmostEqual(position(), at, delta=1)
                desktop.key("k")
                wait_for(lambda: position() > at + 0.5, message="playing on from there")
                # From the lower stream, without reading the video's page again.
                self.assertTrue(any(r.path.startswith(low) for r in site.served()))
                self.assertEqual(site.served(PAGES[page].path), [])

    def test_a_video_that_outlived_its_streams_plays_on_from_its_place(self):
        # Paused longer than the service keeps its streams, or than it runs when idle: the next
        # request for the video finds nothing, and the page resolves its address again.
        global service
        show("heights")
        pause_at("6", DURATION)
        at = DURATION * 0.6
        service.stop()
        service = trusted_service().start()
        site.clear()
        press("清晰度 360p")
        press("180p")
        wait_for(lambda: site.served(PAGES["heights"].path), timeout=30,
                 message="the video's page read again")
        wait_for(lambda: name("play") == "暂停" and position() > at + 0.5, timeout=30,
                 message="playing on from where it was")
        self.assertLess(position(), at + 5)



if __name__ == "__main__":
    unittest.main()
