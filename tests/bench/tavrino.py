"""The program under test on a private desktop, read through AT-SPI and the window manager."""

import json
import os
import signal
import subprocess
import sys
import tempfile

from bench.build import executable
from bench.desktop import wait_for
from bench.proc import command_line, process_tree

PIN_BOX = "选择框1"
ADDRESS_LABEL = "透明标签1"
ADDRESS_BOX = "编辑框1"
PLAYER_VIEW = "超文本浏览框1"

# The window as its template starts it on the bench's 1280×1024 screen: its outer rectangle,
# centred, and each control's rectangle in the client area.
START_OUTER = ((1280 - 810) // 2, (1024 - 694) // 2, 810, 694)
START_CONTROLS = {
    PIN_BOX: [730, 16, 56, 24],
    ADDRESS_LABEL: [16, 8, 72, 32],
    ADDRESS_BOX: [100, 12, 610, 32],
    PLAYER_VIEW: [0, 50, 815, 620],
}
CONTROLS = (PIN_BOX, ADDRESS_LABEL, ADDRESS_BOX, PLAYER_VIEW)

_atspi = None


def atspi():
    """pyatspi, bound to the desktop's session bus (it reads the address on first import)."""
    global _atspi
    if _atspi is None:
        import pyatspi
        _atspi = pyatspi
    return _atspi


class Tavrino:
    def __init__(self, desktop, program="tavrino-under-test", env=None, wrapper=(), path=None):
        """`program` names one of the build's test programs, `path` another build of one; `env`
        overrides the desktop's environment; `wrapper` is a command that execs the program given
        as its last argument."""
        self.desktop = desktop
        self.program = program
        self.path = path or executable(program)
        self.env = dict(desktop.env, **(env or {}))
        self.wrapper = list(wrapper)
        self.process = None
        self.window = None

    def __enter__(self):
        self.launch()
        self.wait_for_window()
        if self.program == "tavrino-under-test":
            self.wait_for_focus(PLAYER_VIEW, timeout=10)
        return self

    def __exit__(self, exc_type, exc, traceback):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if exc_type is not None:
            # What the program said is the first clue to a failed test.
            sys.stderr.write(f"--- tavrino's standard error ---\n{self.error_output()[-4000:]}\n")
        self.stderr.close()

    def launch(self):
        """Starts the program and returns its process, without waiting for anything."""
        self.window = None
        self._app = None
        self._controls = {}
        os.environ.update({k: self.desktop.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        self.stderr = tempfile.TemporaryFile(mode="w+")
        self.process = self.desktop.processes.start(
            self.wrapper + [self.path], env=self.env, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=self.stderr, text=True)
        return self.process

    def wait_for_window(self):
        self.window = wait_for(self._find_window, timeout=20, message="the main window")
        return self.window

    def error_output(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def state(self):
        """The window as the program holds it (see tests/support/probe.cpp)."""
        self.process.stdin.write("state\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError(f"tavrino is gone: {self.error_output()[-2000:]}")
        return json.loads(line)

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"tavrino exited with {self.process.returncode}: "
                                 f"{self.error_output()[-2000:]}")
        windows = self.windows()
        return windows[0] if windows else None

    def windows(self):
        """Every window of the program that is shown."""
        out = self.desktop.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid)], check=False)
        return [int(w) for w in out.split()]

    # Its processes: the program and the engine's below it.

    def command_lines(self):
        lines = (command_line(pid) for pid in process_tree(self.process.pid))
        return [argv for argv in lines if argv is not None]

    def web_processes(self):
        return [pid for pid in process_tree(self.process.pid)
                if (command_line(pid) or [b""])[0].endswith(b"/WebKitWebProcess")]

    def kill_page(self):
        """Kills the process that runs the page, as a crash would end it."""
        for pid in self.web_processes():
            os.kill(pid, signal.SIGKILL)

    # Accessibility.

    def application(self):
        if self._app is None:
            def find():
                desktop = atspi().Registry.getDesktop(0)
                for app in desktop:
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                return None
            self._app = wait_for(find, timeout=10, message="the accessible application")
        return self._app

    def control(self, name):
        if name not in self._controls:
            def find():
                return atspi().utils.findDescendant(
                    self.application(), lambda a: a.get_accessible_id() == name)
            self._controls[name] = wait_for(find, timeout=10, message=f"accessible {name}")
        return self._controls[name]

    def states(self, name):
        return self.control(name).getState()

    def shown_text(self):
        """Every text of the window as accessibility tools read it, the page's included."""
        from gi.repository import GLib
        texts = []

        def collect(accessible, depth):
            if accessible is None or depth > 30:
                return
            try:
                texts.append(accessible.queryText().getText(0, -1))
            except NotImplementedError:
                pass
            try:
                children = list(accessible)
            except (GLib.GError, ValueError):
                # A page's process that ended during the walk, as a replaced page's does (its
                # child count then reads as -1).
                return
            for child in children:
                collect(child, depth + 1)

        collect(self.application(), 0)
        return "\n".join(texts)

    def accessible_extents(self, name):
        """Left, top, width, height relative to the client area, as AT-SPI reports them."""
        extents = self.control(name).queryComponent().getExtents(atspi().WINDOW_COORDS)
        return (extents.x, extents.y, extents.width, extents.height)

    # The program's own view of its window.

    def focused(self):
        return self.state()["focus"]

    def geometry(self, name):
        """Left, top, width, height relative to the client area."""
        return tuple(self.state()["controls"][name])

    def box_text(self):
        return self.state()["box"]

    # The window.

    def outer_geometry(self):
        return self.desktop.outer_geometry(self.window)

    def client_to_screen(self, x, y):
        cx, cy, _, _ = self.desktop.client_geometry(self.window)
        return cx + x, cy + y

    def placed_geometry(self, name):
        """The control's geometry once GTK has put it there: GTK moves controls at its next
        frame, and a click that comes before is aimed by the old places."""
        def placed():
            state = self.state()
            written = tuple(state["controls"][name])
            if not written[2] or not written[3] or state["fullscreen"]:
                return written  # hidden, or a page fills the screen: nothing in place to wait for
            on_screen = (tuple(state["player_allocation"]) if name == PLAYER_VIEW
                         else self.accessible_extents(name))
            return written if on_screen == written else None
        return wait_for(placed, message=f"{name} in its place")

    def click_control(self, name, dx=None, dy=None):
        left, top, width, height = self.placed_geometry(name)
        x, y = self.client_to_screen(left + (width // 2 if dx is None else dx),
                                     top + (height // 2 if dy is None else dy))
        self.desktop.click(x, y)

    def click_page(self):
        self.click_control(PLAYER_VIEW, dx=300, dy=300)

    def open_page(self, service):
        """Navigates by a focus gain of the address box to the service's page, which must report
        "ready", then puts the focus into the page."""
        service.clear()
        self.click_control(ADDRESS_BOX)
        self.wait_for_focus(ADDRESS_BOX)
        wait_for(lambda: service.reports("ready"), message="the page")
        self.desktop.key("shift+Tab")
        self.wait_for_focus(PLAYER_VIEW)

    def wait_for_focus(self, name, timeout=10):
        return wait_for(lambda: self.focused() == name, timeout=timeout,
                        message=f"focus on {name} (now {self.focused()})")

    def wait_for_exit(self, timeout=10):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("tavrino did not exit")
