"""Plays a page of the stand-in video site through the packages installed in a clean root:
`python3 tests/install/clean_root_play.py ROOT`, as root, in a network namespace of its own
(scripts/package --clean-root runs it so).

The service starts from its installed units the way systemd would: its socket's ListenStream
addresses handed over by systemd-socket-activate on the first connection, its unit's ExecStart
with the key as LoadCredential= passes it (a copy readable by the service's user alone in the
credentials folder), as an unprivileged user. The installed Tavrino, under Xvfb in the root,
picks the page's address up from the clipboard; the video plays when the site serves the clip's
bytes to the service's proxy."""

import os
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench.video_site import VideoSite  # noqa: E402

ROOT = sys.argv[1]
UNITS = os.path.join(ROOT, "lib", "systemd", "system")
SERVICE_USER = "65534:65534"  # what DynamicUser= gives: no user of the system's
CREDENTIALS = "/run/credentials/tavrino-service.service"
CACHE = "/var/cache/tavrino-service"
DISPLAY = ":7"
# The address box's middle, in the window (the window template's 100,12 610x32).
ADDRESS_BOX = (405, 28)


def values(unit, key):
    """Every value of `key` in an installed unit, continuation lines joined."""
    with open(os.path.join(UNITS, unit)) as file:
        text = file.read().replace("\\\n", " ")
    return [line.split("=", 1)[1].strip() for line in text.splitlines()
            if line.startswith(key + "=")]


def in_root(*argv, user=None):
    userspec = [f"--userspec={user}"] if user else []
    return ["chroot", *userspec, ROOT, "env", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", *argv]


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit(f"clean root: no {what} within {timeout} s")
        time.sleep(0.2)


def check_key_and_certificate():
    key = os.stat(os.path.join(ROOT, "etc/tavrino-service/key.pem"))
    certificate = os.stat(os.path.join(ROOT, "etc/tavrino-service/certificate.pem"))
    assert (key.st_uid, stat.S_IMODE(key.st_mode)) == (0, 0o600), oct(key.st_mode)
    assert stat.S_IMODE(certificate.st_mode) == 0o644, oct(certificate.st_mode)


def service_command():
    """The socket's addresses and the unit's command, as systemd would run them."""
    listen = values("tavrino-service.socket", "ListenStream")
    loaded = dict(value.split(":", 1) for value in values("tavrino-service.service",
                                                         "LoadCredential"))
    credentials = os.path.join(ROOT, CREDENTIALS.lstrip("/"))
    os.makedirs(credentials, exist_ok=True)
    for name, source in loaded.items():
        copy = os.path.join(credentials, name)
        shutil.copyfile(os.path.join(ROOT, source.lstrip("/")), copy)
        os.chown(copy, 65534, 65534)
        os.chmod(copy, 0o400)
    cache = os.path.join(ROOT, CACHE.lstrip("/"))
    os.makedirs(cache, exist_ok=True)
    os.chown(cache, 65534, 65534)
    environment = {"HOME": "/"}
    for value in values("tavrino-service.service", "Environment"):
        name, setting = value.split("=", 1)
        environment[name] = setting.replace("%C", "/var/cache")
    command = shlex.split(values("tavrino-service.service", "ExecStart")[0].replace(
        "%d", CREDENTIALS))
    return (["systemd-socket-activate"] + [f"--listen={address}" for address in listen]
            + [f"--setenv={name}={value}" for name, value in environment.items()]
            + in_root(*command, user=SERVICE_USER))


def read(file):
    file.flush()
    file.seek(0)
    return file.read()


def main():
    check_key_and_certificate()
    processes = []
    try:
        with VideoSite() as site:
            address = site.url("video-tag")
            service_errors = tempfile.TemporaryFile("w+")
            service = subprocess.Popen(service_command(), stderr=service_errors)
            processes.append(service)
            xvfb = subprocess.Popen(in_root("Xvfb", DISPLAY, "-screen", "0", "1024x768x24",
                                            "-nolisten", "tcp"), stderr=subprocess.DEVNULL)
            processes.append(xvfb)
            display = ("DISPLAY=" + DISPLAY,)
            wait_for(lambda: subprocess.run(in_root(*display, "xdotool", "getmouselocation"),
                                            capture_output=True).returncode == 0, 30, "Xvfb")
            clipboard = subprocess.Popen(in_root(*display, "xclip", "-selection", "clipboard",
                                                 "-loops", "0", "-quiet"),
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
            clipboard.stdin.write(address.encode())
            clipboard.stdin.close()
            processes.append(clipboard)
            tavrino_errors = tempfile.TemporaryFile("w+")
            # A desktop session's runtime folder, which the session removes as it ends.
            runtime = os.path.join(ROOT, "run", "user", "0")
            os.makedirs(runtime, mode=0o700, exist_ok=True)
            tavrino = subprocess.Popen(in_root(*display, "HOME=/root",
                                               "XDG_RUNTIME_DIR=/run/user/0",
                                               "tavrino"), stderr=tavrino_errors)
            processes.append(tavrino)

            window = []

            def found_window():
                result = subprocess.run(in_root(*display, "xdotool", "search", "--onlyvisible",
                                                "--name", "^Tavrino"),
                                        capture_output=True, text=True)
                window[:] = result.stdout.split()[:1]
                return bool(window) or tavrino.poll() is not None

            wait_for(found_window, 60, "window of Tavrino")
            if tavrino.poll() is not None:
                raise SystemExit("clean root: tavrino ended: " + read(tavrino_errors))
            subprocess.run(in_root(*display, "xdotool", "windowfocus", window[0], "mousemove",
                                   "--window", window[0], *map(str, ADDRESS_BOX), "click", "1"),
                           check=True)

            # yt-dlp reads the page alone; the clip's bytes go to the page's player, whose
            # requests the service passes on with the page as Referer.
            def played():
                return any(request.method == "GET" and request.status in (200, 206)
                           and request.referer == address
                           for request in site.served("/media/clip.mp4"))

            try:
                wait_for(played, 120, "media fetched by the player through the service")
            except SystemExit:
                print("service:", read(service_errors), "tavrino:", read(tavrino_errors),
                      "site:", site.served(), sep="\n", file=sys.stderr)
                raise
            print(f"clean root: the installed Tavrino played {address} through the installed "
                  "service", flush=True)
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for made in ("credentials", "user"):
            shutil.rmtree(os.path.join(ROOT, "run", made), ignore_errors=True)


if __name__ == "__main__":
    main()
