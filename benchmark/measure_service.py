"""Measures Tavrino with its own video-parsing service beside mpv on the stand-in video site, all
in one run, and writes the service's section of RESULTS.md.

Run by benchmark/run inside tests/bench/isolated: a private network, desktops of their own.
"""

import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
from contextlib import ExitStack

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from bench.desktop import Desktop, wait_for  # noqa: E402
from bench.proc import command_line  # noqa: E402
from bench.screen import Screen, vivid_share  # noqa: E402
from bench.service import PORT  # noqa: E402
from bench.tavrino import PLAYER_VIEW  # noqa: E402
from bench.tavrino_service import TavrinoService, descendants, trusted_service  # noqa: E402
from bench.video_site import VideoSite  # noqa: E402
from measure import SERVICE_HEADING, TICKS, tree_cpu_ticks, unmount_portal  # noqa: E402
from measure import Tavrino as MeasuredTavrino  # noqa: E402

FIXTURES = {"direct": "direct", "page": "video-tag", "HLS": "hls", "DASH": "dash"}
IDLE_SECONDS = 10
HINT_REQUESTS = 101
JOIN_SECONDS = 20  # of 1080p video and its audio, apart, for the stream copy
FIRST_FRAME_TIMEOUT = 60

# What a video page's extraction gives, answered at once: the service's own time is then all
# that a resolution takes. A yt-dlp release is a zip archive with Python inside, which the
# service runs as its warm worker.
INSTANT_YT_DLP = '''
import json, pkgutil
from yt_dlp import version
from yt_dlp.utils import DownloadError

ANSWERS = json.loads(pkgutil.get_data(__name__, "answers.json"))


class _Parsed:
    def __init__(self, arguments):
        self.ydl_opts = {}
        self.urls = [arguments[arguments.index("--") + 1]]


def parse_options(arguments):
    return _Parsed(arguments)


class YoutubeDL:
    def __init__(self, options):
        pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass

    def extract_info(self, address, download=False):
        known = ANSWERS.get(address.split("?", 1)[0])
        if known is None:
            raise DownloadError("Unsupported URL: " + address)
        return known

    def sanitize_info(self, info):
        return info
'''


def instant_yt_dlp(folder, answers):
    """A yt-dlp 'release' that answers each address in `answers` from memory."""
    path = os.path.join(folder, "yt-dlp-instant")
    with open(path, "wb") as file:
        file.write(b"#!/usr/bin/python3\n")
        with zipfile.ZipFile(file, "w") as archive:
            archive.writestr("yt_dlp/__init__.py", INSTANT_YT_DLP)
            archive.writestr("yt_dlp/version.py", "__version__ = 'instant'\n")
            archive.writestr("yt_dlp/utils.py", "class DownloadError(Exception):\n    pass\n")
            archive.writestr("yt_dlp/answers.json", json.dumps(answers))
    os.chmod(path, 0o755)
    return path


def worker_options(service):
    """The yt-dlp options the service's warm worker was set up with (its last argument)."""
    for pid in service.extractors():
        argv = [word for word in command_line(pid) or [] if word]
        if argv and argv[-1].startswith(b"["):
            return json.loads(argv[-1])
    raise RuntimeError("no warm worker")


def extracted(options, address):
    """What the real yt-dlp gives for `address` with the service's options."""
    out = subprocess.run(["yt-dlp", *options, "--", address], capture_output=True, check=True,
                         timeout=120).stdout
    return json.loads(out)


class Client:
    """One kept-alive HTTPS connection to a service, as the view keeps one."""

    def __init__(self, service):
        self.service = service
        self.connection = service.connection()

    def timed(self, method, path, headers=None):
        started = time.perf_counter()
        self.connection.request(method, path, headers={"Host": self.service.host,
                                                       **(headers or {})})
        response = self.connection.getresponse()
        body = response.read()
        return time.perf_counter() - started, response.status, body

    def resolve(self, address):
        seconds, status, body = self.timed("POST", "/api/resolve?v=" + address,
                                           {"Origin": self.service.origin})
        answer = json.loads(body.strip().splitlines()[-1])
        if status != 200 or "error" in answer:
            raise RuntimeError(f"{address}: {status} {answer}")
        return seconds, answer

    def close(self):
        self.connection.close()


# First frame on screen.

def vivid_anywhere(screen, width, height):
    """Whether the test picture shows somewhere: rows across the whole screen, closer together
    than the smallest video is high."""
    for y in range(0, height, 48):
        row = screen.pixels(0, y, width, 1)
        if sum(1 for c in row if max(c) - min(c) >= 80) >= 40:
            return True
    return False


class TavrinoPlayer(MeasuredTavrino):
    """The window tests' build that trusts the service, clicked through XTest as in the window
    benchmark, its first frames read off the screen."""

    name = "Tavrino + service"

    def __init__(self, desktop, build):
        super().__init__(desktop, os.path.join(build, "tests", "tavrino-trusting-service"))
        self.screen = Screen(desktop.env["DISPLAY"])

    def start(self):
        self.tavrino.launch()
        self.tavrino.wait_for_window()
        return self

    def stop(self):
        self.clipboard.clear()
        self.screen.close()
        if self.tavrino.process.poll() is None:
            self.tavrino.process.kill()
        self.tavrino.process.wait()

    def middle_row(self):
        """The view's middle row on screen, where any video it plays shows."""
        left, top, width, height = self.tavrino.geometry(PLAYER_VIEW)
        x, y = self.tavrino.client_to_screen(left + width // 4, top + height // 2)
        return x, y, width // 2, 2

    def click_box(self, text):
        """Copies `text` elsewhere, puts the focus into the page and clicks the box; returns
        the time of the click."""
        self.clipboard.offer(text)
        return self.click_address_box(focus_first_on_player=True)

    def first_frame(self, address):
        # The hint page first, so that no picture shows before the click.
        row = self.middle_row()
        shows = lambda: vivid_share(self.screen.pixels(*row)) >= 0.5  # noqa: E731
        self.click_box("待机")
        wait_for(lambda: not shows(), timeout=30, message="no picture")
        clicked = self.click_box(address)
        wait_for(shows, timeout=FIRST_FRAME_TIMEOUT, interval=0.005,
                 message=f"Tavrino's first frame of {address}")
        return time.monotonic() - clicked


class Mpv:
    name = "mpv"

    def __init__(self, desktop):
        self.desktop = desktop
        self.screen = Screen(desktop.env["DISPLAY"])

    def start(self):
        return self

    def stop(self):
        self.screen.close()

    def first_frame(self, address):
        if vivid_anywhere(self.screen, self.desktop.width, self.desktop.height):
            raise RuntimeError("a picture shows before mpv starts")
        started = time.monotonic()
        process = subprocess.Popen(["mpv", address], env=self.desktop.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: vivid_anywhere(self.screen, self.desktop.width,
                                            self.desktop.height),
                     timeout=FIRST_FRAME_TIMEOUT, interval=0.005,
                     message=f"mpv's first frame of {address}")
            return time.monotonic() - started
        finally:
            process.terminate()
            process.wait(10)
            wait_for(lambda: not vivid_anywhere(self.screen, self.desktop.width,
                                                self.desktop.height), message="mpv gone")


# The service's own figures.

def own_time(service, site, runs, results):
    """Each fixture's resolution by the real yt-dlp, then by one that answers at once."""
    options = worker_options(service)
    answers = {site.url(page): extracted(options, site.url(page)) for page in FIXTURES.values()}
    folder = tempfile.mkdtemp(prefix="instant.")
    instant = TavrinoService(PORT + 1, ["--yt-dlp", instant_yt_dlp(folder, answers)]).start()
    try:
        for label, running in (("resolve_real", service), ("resolve_instant", instant)):
            running.wait_for_one_ready_worker()
            client = Client(running)
            try:
                # Thrice the rounds: each is short, and the median and the least both count
                # on a shared machine.
                for number in range(3 * runs):
                    for fixture, page in FIXTURES.items():
                        # A new query each time: the same address again comes from memory.
                        seconds, _ = client.resolve(f"{site.url(page)}?own={number}")
                        results.setdefault((label, fixture), []).append(seconds)
                        running.wait_for_one_ready_worker()
            finally:
                client.close()
    finally:
        instant.stop()


def hint_time(service):
    client = Client(service)
    try:
        times = []
        for number in range(HINT_REQUESTS):
            seconds, status, body = client.timed("GET", f"/webcloud/?v=hello{number}")
            if status != 200:
                raise RuntimeError(f"hint page: {status}")
            times.append(seconds)
        return statistics.median(times[1:])  # the first pays for the handshake
    finally:
        client.close()


def process_memory(pid):
    """RSS and USS (private clean + dirty) of one process, in MiB."""
    rss = uss = 0
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            key, _, rest = line.partition(":")
            if key == "Rss":
                rss += int(rest.split()[0])
            elif key in ("Private_Clean", "Private_Dirty"):
                uss += int(rest.split()[0])
    return rss / 1024, uss / 1024


def idle(service):
    """The service alone and its warm worker: CPU over IDLE_SECONDS, then RSS and USS."""
    service.wait_for_one_ready_worker()
    time.sleep(2)
    root = service.process.pid
    before = tree_cpu_ticks(root)
    start = time.monotonic()
    time.sleep(IDLE_SECONDS)
    after = tree_cpu_ticks(root)
    elapsed = time.monotonic() - start
    workers = set(service.extractors())
    figures = {}
    for name, pids in (("service", {root}), ("worker", workers)):
        ticks = sum(t - before.get(pid, 0) for pid, t in after.items() if pid in pids)
        memory = [process_memory(pid) for pid in pids]
        figures[name] = (ticks / TICKS / elapsed, sum(m[0] for m in memory),
                         sum(m[1] for m in memory))
    # bubblewrap and anything else between the service and its worker
    rest = set(after) - {root} - workers
    figures["between"] = (sum(t - before.get(pid, 0) for pid, t in after.items() if pid in rest)
                          / TICKS / elapsed, 0, 0)
    return figures


def own_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def stream_copy(site, folder):
    """CPU of the service with its ffmpeg over a whole join of 1080p video and audio apart, as a
    share of one core at the pace the video plays."""
    video, audio = os.path.join(site.media, "1080p-video.mp4"), os.path.join(site.media,
                                                                               "1080p-audio.m4a")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=s=1920x1080:r=25:d={JOIN_SECONDS}", "-c:v", "libx264",
                    "-preset", "ultrafast", "-crf", "20", "-g", "25", "-pix_fmt", "yuv420p",
                    video], check=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"sine=frequency=440:sample_rate=44100:duration={JOIN_SECONDS}", "-c:a",
                    "aac", "-b:a", "128k", audio], check=True)
    fake = os.path.join(folder, "yt-dlp-apart")
    with open(fake, "w") as script:
        script.write(f"""#!/bin/sh
cat <<'JSON'
{{"title": "1080p apart", "duration": {JOIN_SECONDS}.0, "requested_formats": [
 {{"url": "{site.origin}/media/1080p-video.mp4", "protocol": "http", "vcodec": "avc1.640028",
  "acodec": "none", "height": 1080}},
 {{"url": "{site.origin}/media/1080p-audio.m4a", "protocol": "http", "vcodec": "none",
  "acodec": "mp4a.40.2"}}]}}
JSON
""")
    os.chmod(fake, 0o755)
    size = os.path.getsize(video) + os.path.getsize(audio)
    with TavrinoService(PORT + 2, ["--yt-dlp", fake]) as service:
        client = Client(service)
        try:
            _, answer = client.resolve(site.url("direct"))
            if answer.get("kind") != "separate":
                raise RuntimeError(f"not joined: {answer}")
            wait_for(lambda: not descendants(service.process.pid), message="the extraction's end")
            # ffmpeg (under bubblewrap) is sampled while it runs: its time does not reach the
            # service's count of its children's.
            seen = {}
            sampling = threading.Event()

            def sample():
                while not sampling.is_set():
                    seen.update(tree_cpu_ticks(service.process.pid))
                    time.sleep(0.005)
            before = own_ticks(service.process.pid)
            sampler = threading.Thread(target=sample)
            sampler.start()
            try:
                seconds, status, body = client.timed("GET", answer["src"] + "?t=0")
                wait_for(lambda: not descendants(service.process.pid), message="ffmpeg's end")
            finally:
                sampling.set()
                sampler.join()
            if status != 200:
                raise RuntimeError(f"join: {status}")
            seen.pop(service.process.pid, None)
            ticks = own_ticks(service.process.pid) - before + sum(seen.values())
        finally:
            client.close()
    return {"share": ticks / TICKS / JOIN_SECONDS, "cpu": ticks / TICKS, "wall": seconds,
            "bytes": len(body), "mbps": size * 8 / JOIN_SECONDS / 1e6}


# The report.

def section(runs, began, frames, own, hint, idle_figures, join, load):
    def m(values):
        return statistics.median(values) if values else None

    lines = [
        SERVICE_HEADING,
        "",
        f"Run of {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M UTC} by "
        f"`benchmark/run`, {runs} rounds, {time.monotonic() - began:.0f} s; load average "
        f"(1 min) before and after: {load[0]:.2f}, {load[1]:.2f}.",
        f"- {versions()}",
        "- Stand-in video site on 127.0.0.1 (the test bench's), in a private network; media of "
        "10 s, 320×180 and 640×360 H.264/AAC.",
        "",
        "| Click to first frame (median) | Tavrino + service, ms | mpv, ms | Tavrino ÷ mpv | "
        "target ≤ 0.5 |",
        "| --- | --- | --- | --- | --- |",
    ]
    for fixture in FIXTURES:
        mine, theirs = m(frames[("Tavrino + service", fixture)]), m(frames[("mpv", fixture)])
        ratio = mine / theirs
        lines.append(f"| {fixture} | {mine * 1000:.0f} | {theirs * 1000:.0f} | {ratio:.2f} | "
                     f"{'yes' if ratio <= 0.5 else 'no'} |")
    lines += [
        "",
        f"| Resolution, warm worker ({3 * runs} each) | with yt-dlp: median (least), ms | "
        "with an instant extractor, the service's own time: median (least), ms | "
        "target < 50 ms |",
        "| --- | --- | --- | --- |",
    ]
    for fixture in FIXTURES:
        real, instant = own[("resolve_real", fixture)], own[("resolve_instant", fixture)]
        lines.append(f"| {fixture} | {m(real) * 1000:.1f} ({min(real) * 1000:.1f}) | "
                     f"{m(instant) * 1000:.1f} ({min(instant) * 1000:.1f}) | "
                     f"{'yes' if m(instant) < 0.05 else 'no'} |")
    service_cpu, service_rss, service_uss = idle_figures["service"]
    worker_cpu, worker_rss, worker_uss = idle_figures["worker"]
    lines += [
        "",
        f"- Hint page (no address), kept-alive connection: {hint * 1000:.2f} ms median of "
        f"{HINT_REQUESTS - 1} (target < 5 ms: {'yes' if hint < 0.005 else 'no'}).",
        f"- Idle over {IDLE_SECONDS} s: the service {service_cpu * 100:.1f} % of a core, its "
        f"warm worker {worker_cpu * 100:.1f} %, bubblewrap between them "
        f"{idle_figures['between'][0] * 100:.1f} % (target 0: "
        f"{'yes' if service_cpu + worker_cpu < 0.001 else 'no'}).",
        f"- Idle memory: the service {service_rss:.1f} MiB RSS, {service_uss:.1f} MiB USS; its "
        f"warm worker (Python with yt-dlp imported) {worker_rss:.1f} MiB RSS, "
        f"{worker_uss:.1f} MiB USS.",
        f"- Stream copy of separate 1080p streams ({join['mbps']:.1f} Mbit/s, {JOIN_SECONDS} s): "
        f"{join['cpu']:.2f} s of CPU for the service and its ffmpeg "
        f"({join['bytes'] / 2**20:.1f} MiB out), "
        f"{join['share'] * 100:.1f} % of a core at the pace the video plays (target < 5 %: "
        f"{'yes' if join['share'] < 0.05 else 'no'}); the whole join took {join['wall']:.2f} s.",
        "",
        "How: Tavrino is the window tests' build that trusts the service's certificate, started "
        "once; each round it shows the hint page, then a real click into the box (another "
        "program owns the clipboard) starts the clock, which stops when the view's middle row "
        "shows the test picture (read off the X server). mpv is `mpv URL` on a desktop of its "
        "own, timed from its start until the picture shows anywhere on the screen; for the "
        "direct, HLS and DASH addresses it opens the stream itself and calls yt-dlp only for "
        "the page. Each address carries a new query each round, so the service's memory of "
        "resolutions never answers. The service's own time is the resolution's time with an "
        "extractor that answers from memory (a stand-in yt-dlp release, run as the warm "
        "worker), over one kept-alive connection, each once the next worker is ready. CPU and "
        "memory from /proc (utime + stime; RSS and USS from smaps_rollup); the stream copy's "
        "CPU is the service's own and that of its ffmpeg and bubblewrap, sampled every 5 ms "
        "while they run.",
        "",
    ]
    return "\n".join(lines)


def versions():
    def dpkg(package):
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                             capture_output=True, text=True).stdout
        return out or "not installed"
    return (f"yt-dlp {dpkg('yt-dlp')}, mpv {dpkg('mpv')}, ffmpeg {dpkg('ffmpeg')}, "
            f"libsoup {dpkg('libsoup-3.0-0')}, WebKitGTK {dpkg('libwebkit2gtk-4.1-0')}")


def write_section(path, text):
    """Replaces this benchmark's section of the results, keeping the rest."""
    with open(path) as file:
        content = file.read()
    if SERVICE_HEADING in content:
        content = content[:content.index(SERVICE_HEADING)]
    with open(path, "w") as file:
        file.write(content.rstrip("\n") + "\n\n" + text)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--results", required=True)
    args = parser.parse_args()

    began = time.monotonic()
    load_before = os.getloadavg()[0]
    frames = {}
    own = {}
    folder = tempfile.mkdtemp(prefix="service-bench.")
    with ExitStack() as stack:
        site = stack.enter_context(VideoSite())
        service = stack.enter_context(trusted_service())

        def desktop():
            runtime = tempfile.mkdtemp(prefix="runtime.")
            os.environ["XDG_RUNTIME_DIR"] = runtime
            stack.callback(unmount_portal, runtime)
            return stack.enter_context(Desktop())

        players = [TavrinoPlayer(desktop(), args.build).start(), Mpv(desktop()).start()]
        for player in players:
            stack.callback(player.stop)
        service.wait_for_one_ready_worker()
        for number in range(args.runs):
            order = players if number % 2 == 0 else players[::-1]
            for fixture, page in FIXTURES.items():
                for player in order:
                    address = f"{site.url(page)}?round={number}"
                    frames.setdefault((player.name, fixture), []).append(
                        player.first_frame(address))
                    service.wait_for_one_ready_worker()
            print(f"round {number + 1} of {args.runs} done after {time.monotonic() - began:.0f} s",
                  file=sys.stderr)
    # The desktops are gone before the service's own figures.
    with VideoSite() as site, trusted_service() as service:
        hint = hint_time(service)
        idle_figures = idle(service)
        own_time(service, site, args.runs, own)
        join = stream_copy(site, folder)
    shutil.rmtree(folder)
    text = section(args.runs, began, frames, own, hint, idle_figures, join,
                   (load_before, os.getloadavg()[0]))
    write_section(args.results, text)
    print(text)


if __name__ == "__main__":
    main()
