"""The real tavrino-service, started on 127.0.0.1 with a certificate it made itself.

    with TavrinoService() as service:
        service.resolve(site.url("direct"))   # what the player page's request gets
        service.get("/webcloud/?v=...")        # (status, headers, body)
"""

import http.client
import json
import os
import socket
import ssl
import subprocess
import tempfile
import time

from bench import service
from bench.fixture import wait_for
from bench.proc import command_line, process_tree

# The service's default port; each test runs in a network of its own.
PORT = int(os.environ["TAVRINO_SERVICE_PORT"])


# The certificate that tavrino-trusting-service trusts for the service, and its key.
TRUSTED_CERTIFICATE = os.environ["TAVRINO_TEST_TRUSTED_CERTIFICATE"]
TRUSTED_KEY = os.path.join(os.path.dirname(TRUSTED_CERTIFICATE), "tavrino-test-service-key.pem")


def program():
    return os.path.join(os.environ["TAVRINO_BUILD_DIR"], "service", "tavrino-service")


def descendants(pid):
    """The processes below `pid`, as {pid: command line}."""
    found = {}
    for child in process_tree(pid)[1:]:
        argv = command_line(child)
        if argv is not None:
            found[child] = b" ".join(argv).decode(errors="replace").strip()
    return found


class TavrinoService:
    def __init__(self, port=PORT, arguments=(), certificate=None, key=None):
        """Without `certificate` and `key`, the service makes its own for 127.0.0.1."""
        self.port = port
        self.host = f"127.0.0.1:{port}"
        self.origin = f"https://{self.host}"
        self.arguments = list(arguments)
        self.folder = tempfile.mkdtemp(prefix="tavrino-service.")
        self.certificate = certificate or os.path.join(self.folder, "certificate.pem")
        self.key = key or os.path.join(self.folder, "key.pem")
        self.process = None
        self.errors = None

    def start(self):
        if not os.path.exists(self.certificate):
            subprocess.run([program(), "--make-certificate", "--certificate", self.certificate,
                            "--key", self.key], check=True)
        self.errors = open(os.path.join(self.folder, "stderr"), "w+")
        self.process = subprocess.Popen(
            [program(), "--listen", self.host, "--certificate", self.certificate, "--key",
             self.key, *self.arguments], stderr=self.errors)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return self
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"tavrino-service did not start: {self.stderr()}")
                time.sleep(0.02)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        if self.errors:
            self.errors.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def stderr(self):
        self.errors.flush()
        self.errors.seek(0)
        return self.errors.read()

    def tls(self):
        """A client context that trusts this service's certificate and nothing else."""
        context = ssl.create_default_context(cafile=self.certificate)
        return context

    def connection(self, timeout=30):
        return http.client.HTTPSConnection("127.0.0.1", self.port, context=self.tls(),
                                           timeout=timeout)

    def request(self, method, path, headers=None):
        connection = self.connection()
        try:
            all_headers = {"Host": self.host, **(headers or {})}
            connection.request(method, path, headers=all_headers)
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def get(self, path, headers=None):
        return self.request("GET", path, headers)

    def resolve(self, text, headers=None):
        """The answer the player page gets for the box's text `text`."""
        status, _, body = self.request("POST", "/api/resolve?v=" + text,
                                       {"Origin": self.origin, **(headers or {})})
        if status != 200:
            raise RuntimeError(f"/api/resolve answered {status}")
        return json.loads(body.strip().splitlines()[-1])

    def extractors(self):
        """The extractor processes (warm or running) the service has now, bubblewrap aside."""
        return {pid: command for pid, command in descendants(self.process.pid).items()
                if ("yt_dlp" in command or "yt-dlp" in command)
                and not command.split(" ", 1)[0].endswith("bwrap")}

    def wait_for_one_ready_worker(self, timeout=60):
        """Waits until the service has one spare worker and that worker is ready: it has set
        yt-dlp up and waits for an address, blocked reading its input."""
        def settled():
            workers = self.extractors()
            if len(workers) != 1:
                return False
            try:
                with open(f"/proc/{next(iter(workers))}/syscall") as state:
                    return state.read().split()[:2] == ["0", "0x0"]  # read() on descriptor 0
            except OSError:
                return False
        wait_for(settled, timeout=timeout, interval=0.01, message="one ready worker")


def make_trusted_certificate():
    """Makes the certificate that tavrino-trusting-service trusts: before that program starts,
    since it reads the file once, at its start."""
    subprocess.run([program(), "--make-certificate", "--certificate", TRUSTED_CERTIFICATE, "--key",
                    TRUSTED_KEY], check=True)


def trusted_service(arguments=()):
    """The service where tavrino-trusting-service looks for it (the test host), under the
    certificate that program trusts, made on its first start."""
    return TavrinoService(service.PORT, arguments, TRUSTED_CERTIFICATE, TRUSTED_KEY)
