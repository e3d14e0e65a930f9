"""GNOME's compositor, mutter, headless: a Wayland desktop with or without XWayland, a virtual
keyboard through its remote-desktop interface, and Tavrino on it."""

import contextlib
import os
import signal
import subprocess
import time

from bench.desktop import Processes, wait_for
from bench.tavrino import Tavrino

KEYSYMS = {"Tab": 0xFF09, "shift+Tab": 0xFE20, "space": 0x20, "Shift_L": 0xFFE1}


class Mutter:
    """`mutter --headless --wayland` on a 1280x1024 virtual monitor; `xwayland` adds an X
    display (then `env` has DISPLAY), otherwise GTK programs on it run on Wayland itself."""

    def __init__(self, xwayland=False):
        self.xwayland = xwayland
        self.width, self.height = 1280, 1024
        self.processes = Processes()
        self.env = None
        self._bus_pid = None
        self._input = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        self._input = None
        self.processes.stop_all()
        if self._bus_pid:
            os.kill(self._bus_pid, signal.SIGTERM)

    def _start(self):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"):
            env.pop(name, None)
        env["NO_AT_BRIDGE"] = "0"
        bus = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            env=env, check=True, capture_output=True, text=True).stdout.split()
        env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self._bus_pid = int(bus[1])
        socket = "tavrino-wayland"
        argv = ["mutter", "--headless", "--wayland", f"--wayland-display={socket}",
                "--virtual-monitor", f"{self.width}x{self.height}"]
        if not self.xwayland:
            argv.append("--no-x11")
        self.processes.start(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env["WAYLAND_DISPLAY"] = socket
        wait_for(lambda: os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"], socket)),
                 message="mutter's Wayland socket")
        if self.xwayland:
            # Each test has a /tmp of its own, where mutter finds :0 free.
            env["DISPLAY"] = ":0"
            wait_for(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                            env=env, capture_output=True).returncode == 0,
                     message="XWayland")
        else:
            env["GDK_BACKEND"] = "wayland"
        self.env = env
        self._input = VirtualInput(env["DBUS_SESSION_BUS_ADDRESS"])

    def run(self, argv, check=True, input=None):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True,
                                input=input, check=False)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv} failed: {result.stderr}")
        return result.stdout

    def start(self, argv, **kwargs):
        return self.processes.start(argv, env=self.env, **kwargs)

    def key(self, *keys):
        for key in keys:
            self._input.key(KEYSYMS[key])

    def copy(self, text, tavrino):
        """Hands the Wayland clipboard to wl-copy, which serves `text` in the background."""
        with self._focus_taken_from(tavrino):
            subprocess.run(["wl-copy", text], env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def copy_silently(self, tavrino):
        """Hands the Wayland clipboard to an owner that never answers: a stopped wl-copy."""
        with self._focus_taken_from(tavrino):
            owner = self.start(["wl-copy", "--foreground", "never served"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        owner.send_signal(signal.SIGSTOP)
        return owner

    @contextlib.contextmanager
    def _focus_taken_from(self, tavrino):
        """mutter lets no client set the clipboard without the keyboard focus, so wl-copy takes
        it for a moment: the clipboard is set once the focus is back on Tavrino's window."""
        before = tavrino.state()["activations"]
        yield
        wait_for(lambda: (lambda state: state["activations"] > before and
                          not state["focus"].startswith("(window inactive)"))(tavrino.state()),
                 message="the focus back from wl-copy")


class VirtualInput:
    """A keyboard of mutter's remote-desktop session: the headless seat has no other, and
    without one a Wayland client gets no keyboard focus and no clipboard."""

    def __init__(self, bus_address):
        from gi.repository import Gio, GLib
        self._glib = GLib
        self._bus = Gio.DBusConnection.new_for_address_sync(
            bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        session = wait_for(self._create_session, message="mutter's remote desktop")
        self._session = session
        self._call("Start")
        # The seat's keyboard appears with the first key.
        self.key(KEYSYMS["Shift_L"])

    def _create_session(self):
        try:
            reply = self._bus.call_sync(
                "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, None, 0, 5000, None)
        except Exception:
            return None
        return reply.unpack()[0]

    def _call(self, method, args=None):
        self._bus.call_sync("org.gnome.Mutter.RemoteDesktop", self._session,
                            "org.gnome.Mutter.RemoteDesktop.Session", method, args, None, 0,
                            5000, None)

    def key(self, keysym):
        for pressed in (True, False):
            self._call("NotifyKeyboardKeysym", self._glib.Variant("(ub)", (keysym, pressed)))
        time.sleep(0.05)


class WaylandTavrino(Tavrino):
    """Tavrino on Wayland itself, where there is no X window to find: it is there once GTK has
    given its client area a size."""

    def __init__(self, desktop, **kwargs):
        desktop.env.setdefault("DISPLAY", "")
        super().__init__(desktop, **kwargs)

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"tavrino exited with {self.process.returncode}: "
                                 f"{self.error_output()[-2000:]}")
        return self.state()["drawing"]["client"][2] > 1
