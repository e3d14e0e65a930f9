"""What every fixture of the bench shares: the processes it started, ended with it, and waiting.

A fixture is a context manager that sets up in `set_up` and takes down in `tear_down`; `tear_down`
runs also when `set_up` fails halfway, and ends every process started through `self.processes`. A
new one is a few lines, for example a service that is a program of ours:

    class ParsingService(Fixture):
        def set_up(self):
            self.processes.start([executable("tavrino-service"), "--port", str(PORT)])
            wait_for(lambda: listening(PORT), message="the parsing service")
"""

import signal
import subprocess
import time


class Processes:
    """Every process a fixture starts, stopped in reverse order at the end."""

    def __init__(self):
        self._started = []

    def start(self, argv, env=None, **kwargs):
        process = subprocess.Popen(argv, env=env, **kwargs)
        self._started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self._started):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 5
        for process in reversed(self._started):
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._started.clear()


class Fixture:
    def __init__(self):
        self.processes = Processes()

    def __enter__(self):
        try:
            self.set_up()
        except BaseException:
            self.tear_down()
            raise
        return self

    def __exit__(self, *exc):
        self.tear_down()

    def set_up(self):
        pass

    def tear_down(self):
        self.processes.stop_all()


def wait_for(predicate, timeout=20.0, interval=0.05, message="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {message}")
        time.sleep(interval)
