"""A private X desktop for window tests: Xvfb, openbox, a session bus with AT-SPI."""

import atexit
import os
import subprocess

from bench.fixture import Fixture, Processes, wait_for

__all__ = ["Desktop", "Processes", "shared_desktop", "wait_for"]


class Desktop(Fixture):
    """Xvfb with openbox and a session bus; `env` is the environment for programs on it."""

    def __init__(self, width=1280, height=1024):
        super().__init__()
        self.width, self.height = width, height
        self.env = None
        self._others = 0

    def set_up(self):
        env = dict(os.environ)
        env["DISPLAY"] = ":" + self._first_line(
            lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0",
                        f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
            env=None, what="Xvfb", stderr=subprocess.DEVNULL)
        env.pop("WAYLAND_DISPLAY", None)
        env["GDK_BACKEND"] = "x11"
        env["NO_AT_BRIDGE"] = "0"
        env["DBUS_SESSION_BUS_ADDRESS"] = self._first_line(
            lambda fd: ["dbus-daemon", "--session", "--nofork", f"--print-address={fd}"],
            env=env, what="the session bus", stderr=subprocess.DEVNULL)
        self.env = env
        self.processes.start(["openbox", "--sm-disable"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self._net_supported(), message="openbox")

    def _first_line(self, argv_writing_to, env, what, **kwargs):
        """Starts a server that reports where it listens on a descriptor; returns its report."""
        read_end, write_end = os.pipe()
        try:
            self.processes.start(argv_writing_to(write_end), env=env, pass_fds=(write_end,),
                                 **kwargs)
        finally:
            os.close(write_end)
        with os.fdopen(read_end) as pipe:
            line = pipe.readline().strip()
        if not line:
            raise RuntimeError(f"{what} did not start")
        return line

    def _net_supported(self):
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id" in out

    def run(self, argv, check=True, input=None):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True,
                                input=input, check=False)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv} failed: {result.stderr}")
        return result.stdout

    def start(self, argv, **kwargs):
        return self.processes.start(argv, env=self.env, **kwargs)

    def another_program(self):
        """Another program's ordinary window, activated; a context manager that closes it."""
        self._others += 1
        return AnotherProgram(self, f"another program {self._others}")

    def screenshot(self, path):
        self.run(["import", "-window", "root", path])

    def pixel(self, x, y):
        """The colour on screen at x, y as an "#rrggbb" string."""
        out = self.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                        "txt:-"])
        return out.splitlines()[-1].split()[2][:7].lower()

    def windows_named(self, name):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in out.split()]

    # Window manager state of a top-level window.

    def property(self, window, name):
        return self.run(["xprop", "-id", str(window), name], check=False)

    def frame_extents(self, window):
        out = self.property(window, "_NET_FRAME_EXTENTS")
        if "=" not in out:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in out.split("=", 1)[1].split(","))

    def client_geometry(self, window):
        """Client area: absolute x, y, width, height."""
        out = self.run(["xwininfo", "-id", str(window)])
        values = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                values["Width"], values["Height"])

    def outer_geometry(self, window):
        """Outer rectangle, frame and title bar included: x, y, width, height."""
        x, y, w, h = self.client_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def activate(self, window):
        self.run(["xdotool", "windowactivate", "--sync", str(window)])
        wait_for(lambda: self.active_window() == window, message=f"window {window} active")

    def active_window(self):
        out = self.run(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out else None

    def stacking(self):
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        return [int(v, 16) for v in out.split("#", 1)[1].split(",")] if "#" in out else []

    def key(self, *keys):
        """Real key presses, delivered to whatever has the keyboard focus."""
        self.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def type(self, text, delay_ms=12):
        self.run(["xdotool", "type", "--delay", str(delay_ms), text])

    def click(self, x, y, button=1):
        # No --sync: it waits for a motion that never comes when the pointer is already there.
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])


class AnotherProgram(Fixture):
    """xmessage, over the middle of the screen; its title tells it from the ones before."""

    def __init__(self, desktop, title):
        super().__init__()
        self.desktop = desktop
        self.title = title
        self.window = None

    def set_up(self):
        self.processes.start(["xmessage", "-title", self.title, "-geometry", "600x400+300+300",
                              self.title], env=self.desktop.env)
        self.window = wait_for(lambda: self.desktop.windows_named(f"^{self.title}$"),
                               message=self.title)[0]
        self.desktop.activate(self.window)


_shared = None


def shared_desktop():
    """One desktop for the whole test process, stopped when the process ends."""
    global _shared
    if _shared is None:
        _shared = Desktop().__enter__()
        atexit.register(_shared.__exit__, None, None, None)
    return _shared
