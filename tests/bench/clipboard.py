"""Clipboard owners in processes of their own, as another program would be."""

import subprocess
import tempfile

from bench.build import executable
from bench.fixture import wait_for


class Clipboard:
    def __init__(self, desktop):
        self.desktop = desktop
        self._owners = []

    def offer(self, data, target="UTF8_STRING"):
        """Hands the CLIPBOARD to a fresh xclip that serves `data` (str or bytes) as `target`."""
        if isinstance(data, str):
            data = data.encode()
        # In the foreground (-verbose), so that it stays ours to end; it says when it serves.
        with tempfile.TemporaryFile() as log:
            owner = self._start(["xclip", "-selection", "clipboard", "-t", target, "-i", "-verbose"],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=log)
            owner.stdin.write(data)
            owner.stdin.close()

            def serving():
                if owner.poll() is not None:
                    raise RuntimeError(f"xclip exited with {owner.returncode}")
                log.seek(0)
                return b"Waiting for selection request" in log.read()
            wait_for(serving, interval=0.01, message="xclip to serve the clipboard")

    def offer_silently(self):
        """Hands the CLIPBOARD to an owner that never answers; returns its process."""
        owner = self._start([executable("misbehaving-clipboard-owner"), "silent"],
                            stdout=subprocess.PIPE, text=True)
        if owner.stdout.readline().strip() != "ready":
            raise RuntimeError("the silent owner did not take the clipboard")
        return owner

    def clear(self):
        """Leaves the CLIPBOARD with no owner at all."""
        for owner in self._owners:
            if owner.poll() is None:
                owner.terminate()
        for owner in self._owners:
            owner.wait()
        self._owners.clear()
        wait_for(self._unowned, message="the clipboard without an owner")

    def _start(self, argv, **kwargs):
        owner = self.desktop.start(argv, **kwargs)
        self._owners.append(owner)
        return owner

    def _unowned(self):
        try:
            result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                    env=self.desktop.env, capture_output=True, timeout=2)
        except subprocess.TimeoutExpired:
            return False  # an owner that does not answer is an owner all the same
        return result.returncode != 0
