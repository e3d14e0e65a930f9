"""A stand-in for the desktop's screen saver on the test's session bus, logging each call.

Run as `python3 -m bench.screen_saver`: it owns org.freedesktop.ScreenSaver, prints "ready", then
one line per call: "<monotonic time> <method> <cookie> [<application> <reason>]", blanks in the
texts written as "_".
"""

import subprocess
import sys
import threading
import time

SCREEN_SAVER = """<node><interface name="org.freedesktop.ScreenSaver">
<method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="u" direction="out"/></method>
<method name="UnInhibit"><arg type="u" direction="in"/></method>
</interface></node>"""


def log(*words):
    print(time.monotonic(), *words, flush=True)


def serve():
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    cookies = iter(range(1, 1 << 31))

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "UnInhibit":
            log("UnInhibit", parameters[0])
            invocation.return_value(None)
        else:
            cookie = next(cookies)
            log("Inhibit", cookie, *(w.replace(" ", "_") for w in parameters))
            invocation.return_value(GLib.Variant("(u)", (cookie,)))

    name, path = "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"
    bus.register_object(path, Gio.DBusNodeInfo.new_for_xml(SCREEN_SAVER).interfaces[0], on_call)
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("ready", flush=True), None)
    GLib.MainLoop().run()


class ScreenSaver:
    """The stand-in in a process of its own on `desktop`'s session bus."""

    def __init__(self, desktop):
        self.desktop = desktop
        self._calls = []
        self._lock = threading.Lock()

    def __enter__(self):
        self.process = self.desktop.start([sys.executable, "-m", "bench.screen_saver"],
                                          stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the screen saver stand-in did not start")
        threading.Thread(target=self._read, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()

    def _read(self):
        for line in self.process.stdout:
            when, method, what, *details = line.split()
            with self._lock:
                self._calls.append((float(when), method, what, details))

    def calls(self):
        """(time, method, cookie or handle, [what else the call said]) of each call so far."""
        with self._lock:
            return list(self._calls)

    def held(self):
        """The requests made and not given back."""
        held = []
        for _, method, what, _ in self.calls():
            if method == "Inhibit":
                held.append(what)
            elif what in held:
                held.remove(what)
        return held


if __name__ == "__main__":
    serve()
