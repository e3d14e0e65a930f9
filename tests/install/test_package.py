"""The Debian packages tavrino and tavrino-service, made by debian/ from the test build's tree
(scripts/debs with TAVRINO_BUILT): their control fields, their files, whether their dependencies
resolve on a system that has nothing installed yet, lintian, and the service's systemd units as
installed: `systemd-analyze verify` and the confinement's exposure rating."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD_DIR = os.environ["TAVRINO_BUILD_DIR"]
VERSION = os.environ["TAVRINO_PROJECT_VERSION"]
PORT = os.environ["TAVRINO_SERVICE_PORT"]
APP_ID = "org.tavrino.Tavrino"
ICON_SIZES = [int(size) for size in os.environ["TAVRINO_ICON_SIZES"].split()]
# Loaded at run time, so no library scan finds them: they must be named.
RUNTIME_PACKAGES = tuple(os.environ["TAVRINO_RUNTIME_PACKAGES"].split())
# Linked, found by dpkg-shlibdeps.
LIBRARY_PACKAGES = ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libgtkmm-3.0-1v5", "libglib2.0-0")
SERVICE_LIBRARY_PACKAGES = ("libsoup-3.0-0", "libjson-glib-1.0-0", "libglib2.0-0")
# What the service runs: yt-dlp and ffmpeg for videos, openssl to make its certificate.
SERVICE_PROGRAM_PACKAGES = ("yt-dlp", "ffmpeg", "openssl")
UNITS = ("tavrino-service.socket", "tavrino-service.service")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

out_dir = None
debs = {}


def setUpModule():
    global out_dir
    out_dir = tempfile.mkdtemp(prefix="tavrino-package.")
    # The packages' debug symbols are of no interest here and take a while to split off.
    environment = dict(os.environ, TAVRINO_BUILT=BUILD_DIR, DEB_BUILD_OPTIONS="noautodbgsym")
    subprocess.run([os.path.join(SOURCE_DIR, "scripts", "debs"), out_dir], check=True,
                   env=environment, stdout=subprocess.DEVNULL)
    for path in glob.glob(os.path.join(out_dir, "*.deb")):
        debs[os.path.basename(path).split("_")[0]] = path
    assert set(debs) == {"tavrino", "tavrino-service"}, debs


def tearDownModule():
    shutil.rmtree(out_dir)


def architecture():
    return subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                          text=True).stdout.strip()


def field(package, name):
    return subprocess.run(["dpkg-deb", "-f", debs[package], name], check=True,
                          capture_output=True, text=True).stdout.strip()


def names(package, name):
    """Package names of a relationship field (the first of each alternative)."""
    return {item.split("|")[0].split("(")[0].strip() for item in field(package, name).split(",")}


def contents(package):
    listing = subprocess.run(["dpkg-deb", "-c", debs[package]], check=True, capture_output=True,
                             text=True).stdout
    return {line.split()[-1].removeprefix(".") for line in listing.splitlines()}


def unit_values(root, name, key):
    """Every value of `key` in the unit `name` (systemd allows a key more than once)."""
    with open(os.path.join(root, "lib", "systemd", "system", name)) as file:
        return [line.split("=", 1)[1].strip() for line in file if line.startswith(key + "=")]


class Package(unittest.TestCase):
    def test_names_version_and_architecture(self):
        for package in ("tavrino", "tavrino-service"):
            with self.subTest(package):
                self.assertEqual(field(package, "Package"), package)
                self.assertEqual(field(package, "Version"), VERSION)
                self.assertEqual(field(package, "Architecture"), architecture())
                self.assertEqual(os.path.basename(debs[package]),
                                 f"{package}_{VERSION}_{architecture()}.deb")

    def test_relationships(self):
        for package in LIBRARY_PACKAGES + RUNTIME_PACKAGES:
            self.assertIn(package, names("tavrino", "Depends"))
        self.assertEqual(names("tavrino", "Recommends"), {"tavrino-service"})
        for package in SERVICE_LIBRARY_PACKAGES + SERVICE_PROGRAM_PACKAGES:
            self.assertIn(package, names("tavrino-service", "Depends"))
        # The service needs no display: nothing of GTK or WebKit comes with it.
        self.assertFalse({"libgtk-3-0", "libwebkit2gtk-4.1-0"} & names("tavrino-service",
                                                                       "Depends"))

    def test_files(self):
        expected = {
            "tavrino": {"/usr/bin/tavrino", f"/usr/share/applications/{APP_ID}.desktop",
                        f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
                        f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                        "/usr/share/man/man1/tavrino.1.gz", "/usr/share/doc/tavrino/copyright",
                        "/usr/share/doc/tavrino/changelog.gz"}
            | {f"/usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES},
            "tavrino-service": {"/usr/bin/tavrino-service",
                                "/usr/share/man/man1/tavrino-service.1.gz",
                                "/usr/share/doc/tavrino-service/copyright",
                                "/usr/share/doc/tavrino-service/changelog.gz"}
            | {f"/lib/systemd/system/{name}" for name in UNITS},
        }
        for package, files in expected.items():
            with self.subTest(package):
                paths = contents(package)
                self.assertLessEqual(files, paths)
                self.assertTrue(all(path.startswith(("/usr/", "/lib/systemd/system/"))
                                    for path in paths if path not in ("/", "/lib/",
                                                                      "/lib/systemd/")), paths)
        shared = contents("tavrino") & contents("tavrino-service")
        self.assertTrue(all(path.endswith("/") for path in shared), shared)

    def test_dependencies_resolve_on_an_empty_system(self):
        # apt resolves against its package lists as if no package were installed yet.
        policy = subprocess.run(["apt-cache", "policy", "libwebkit2gtk-4.1-0"], capture_output=True,
                                text=True).stdout
        if "Candidate: (none)" in policy or "Candidate:" not in policy:
            self.skipTest("apt has no package lists (run apt-get update)")
        result = subprocess.run(
            ["apt-get", "install", "--simulate", "-o", "Dir::State::status=/dev/null",
             "-o", "Debug::NoLocking=1", debs["tavrino"], debs["tavrino-service"]],
            capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr)
        will_install = {line.split()[1] for line in result.stdout.splitlines()
                        if line.startswith("Inst ")}
        for package in (("tavrino", "tavrino-service") + LIBRARY_PACKAGES + RUNTIME_PACKAGES
                        + SERVICE_LIBRARY_PACKAGES + SERVICE_PROGRAM_PACKAGES):
            self.assertIn(package, will_install)

    def test_lintian_reports_no_errors_and_no_warnings(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed (scripts/package installs it)")
        result = subprocess.run(["lintian", "--fail-on", "error,warning", *debs.values()],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class Units(unittest.TestCase):
    """The service's units as the package installs them, beside the system's own units."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tavrino-units.")
        subprocess.run(["dpkg-deb", "-x", debs["tavrino-service"], cls.root], check=True)
        # verify resolves the units' dependencies (sockets.target, ...) inside the root.
        shutil.copytree("/lib/systemd/system", os.path.join(cls.root, "usr", "lib", "systemd",
                                                            "system"), symlinks=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def analyze(self, *arguments):
        return subprocess.run(["systemd-analyze", *arguments], capture_output=True, text=True)

    def test_systemd_analyze_verify(self):
        result = self.analyze("verify", "--man=no", f"--root={self.root}", *UNITS)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout + result.stderr, "")

    def test_exposure_rating_is_ok_or_better(self):
        # --offline: there need be no systemd running here.
        result = self.analyze("security", "--offline=true", f"--root={self.root}", UNITS[1])
        self.assertEqual(result.returncode, 0, result.stderr)
        rating = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", result.stdout)
        self.assertIsNotNone(rating, result.stdout)
        self.assertLessEqual(float(rating.group(1)), 2.0, result.stdout)

    def test_socket_listens_on_the_loopback_addresses_at_the_default_port(self):
        self.assertEqual(sorted(unit_values(self.root, UNITS[0], "ListenStream")),
                         sorted([f"127.0.0.1:{PORT}", f"[::1]:{PORT}"]))


if __name__ == "__main__":
    unittest.main()
