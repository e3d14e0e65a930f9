"""The compositors of GNOME (mutter) and KDE (kwin_wayland), headless, as desktops for window
tests: mutter with or without XWayland and a virtual keyboard through its remote-desktop
interface, KWin with XWayland and its Breeze decoration."""

import contextlib
import glob
import os
import signal
import subprocess
import shutil
import tempfile
import time

from bench.desktop import Desktop, wait_for
from bench.tavrino import Tavrino

X11_SOCKETS = "/tmp/.X11-unix"
KEYSYMS = {"Tab": 0xFF09, "shift+Tab": 0xFE20, "space": 0x20, "Shift_L": 0xFFE1}


class Compositor(Desktop):
    """A headless Wayland compositor on a 1280x1024 virtual screen, with a session bus."""

    def __init__(self):
        super().__init__(1280, 1024)

    def _session_env(self):
        """The environment of the compositor's session, with a session bus of its own (the first
        process, so the last to stop)."""
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "XAUTHORITY"):
            env.pop(name, None)
        env["NO_AT_BRIDGE"] = "0"
        env["DBUS_SESSION_BUS_ADDRESS"] = self._first_line(
            lambda fd: ["dbus-daemon", "--session", "--nofork", f"--print-address={fd}"],
            env=env, what="the session bus", stderr=subprocess.DEVNULL)
        return env

    @staticmethod
    def _prepare_x11_sockets():
        """As a system's tmpfiles make it: XWayland's starters refuse a directory that not
        everyone can write. Each test has a /tmp of its own, where :0 is then free."""
        os.makedirs(X11_SOCKETS, exist_ok=True)
        if os.stat(X11_SOCKETS).st_uid == os.getuid():
            os.chmod(X11_SOCKETS, 0o1777)


class Mutter(Compositor):
    """`mutter --headless --wayland`; `xwayland` adds an X display (then `env` has DISPLAY and
    the X helpers of Desktop apply), otherwise GTK programs on it run on Wayland itself."""

    def __init__(self, xwayland=False):
        super().__init__()
        self.xwayland = xwayland
        self._input = None

    def tear_down(self):
        self._input = None
        super().tear_down()

    def set_up(self):
        env = self._session_env()
        socket = "tavrino-wayland"
        argv = ["mutter", "--headless", "--wayland", f"--wayland-display={socket}",
                "--virtual-monitor", f"{self.width}x{self.height}"]
        if self.xwayland:
            self._prepare_x11_sockets()
        else:
            argv.append("--no-x11")
        self.processes.start(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runtime = env["XDG_RUNTIME_DIR"]
        env["WAYLAND_DISPLAY"] = socket
        wait_for(lambda: os.path.exists(os.path.join(runtime, socket)),
                 message="mutter's Wayland socket")
        if self.xwayland:
            authority = wait_for(lambda: glob.glob(os.path.join(runtime, ".mutter-Xwaylandauth.*")),
                                 message="XWayland's authority file")
            env["XAUTHORITY"] = authority[0]
            env["DISPLAY"] = ":0"
            self.env = env
            wait_for(self._net_supported, message="XWayland with mutter managing it")
        else:
            env["GDK_BACKEND"] = "wayland"
            self.env = env
        self._input = VirtualInput(env["DBUS_SESSION_BUS_ADDRESS"])

    def key(self, *keys):
        """Keys of the remote-desktop session's keyboard, the seat's only one."""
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
        desktop.env.setdefault("DISPLAY", "")  # which the bench hands on to AT-SPI's client
        super().__init__(desktop, **kwargs)

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"tavrino exited with {self.process.returncode}: "
                                 f"{self.error_output()[-2000:]}")
        return self.state()["drawing"]["client"][2] > 1


class KWin(Compositor):
    """KDE's compositor, `kwin_wayland --virtual --xwayland`, with its Breeze decoration;
    programs on it run through XWayland."""

    def __init__(self):
        super().__init__()
        self._home = None

    def tear_down(self):
        super().tear_down()
        if self._home:
            shutil.rmtree(self._home, ignore_errors=True)

    def set_up(self):
        env = self._session_env()
        self._prepare_x11_sockets()
        # Debian's binary carries a file capability, which a container without it cannot exec;
        # a copy has none.
        home = self._home = tempfile.mkdtemp()
        kwin = os.path.join(home, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        with open(os.path.join(home, "kwinrc"), "w") as settings:
            settings.write("[org.kde.kdecoration2]\nlibrary=org.kde.breeze\ntheme=Breeze\n")
        socket = "tavrino-kwin"
        self.processes.start(
            [kwin, "--virtual", "--xwayland", "--width", str(self.width), "--height",
             str(self.height), "--socket", socket, "--no-lockscreen", "--no-global-shortcuts",
             "--no-kactivities"],
            env=dict(env, QT_QPA_PLATFORM="wayland", XDG_CONFIG_HOME=home),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env["WAYLAND_DISPLAY"] = socket
        env["DISPLAY"] = ":0"
        self.env = env
        wait_for(self._net_supported, message="XWayland with KWin managing it")
