"""Tavrino with its own service: exactly the service's certificate is trusted, for exactly its
host; a certificate that cannot be read is said in one line."""

import os
import subprocess
import time
import unittest

from bench.clipboard import Clipboard
from bench.desktop import shared_desktop, wait_for
from bench.service import PORT
from bench.tavrino import ADDRESS_BOX, Tavrino
from bench.tavrino_service import TRUSTED_CERTIFICATE as TRUSTED
from bench.tavrino_service import TavrinoService, program
from bench.video_site import VideoSite

desktop = None
clipboard = None
site = None


def setUpModule():
    global desktop, clipboard, site
    desktop = shared_desktop()
    clipboard = Clipboard(desktop)
    site = VideoSite().start()


def tearDownModule():
    site.stop()


def make_certificate(folder):
    certificate, key = os.path.join(folder, "certificate.pem"), os.path.join(folder, "key.pem")
    subprocess.run([program(), "--make-certificate", "--certificate", certificate, "--key", key,
                    "--name", "127.0.0.1"], check=True)
    return certificate, key


class Trust(unittest.TestCase):
    def setUp(self):
        site.clear()
        if os.path.exists(TRUSTED):
            os.remove(TRUSTED)

    def play(self, tavrino, address):
        clipboard.offer(address)
        tavrino.click_control(ADDRESS_BOX)
        tavrino.wait_for_focus(ADDRESS_BOX)

    def test_the_service_certificate_is_trusted(self):
        certificate, key = make_certificate(os.environ["TMPDIR"])
        os.rename(certificate, TRUSTED)
        with TavrinoService(PORT, certificate=TRUSTED, key=key), \
                Tavrino(desktop, program="tavrino-trusting-service") as tavrino:
            self.play(tavrino, site.url("video-tag"))
            # The page (under a certificate no CA vouches for) resolved the address, and the
            # view asked for the media.
            wait_for(lambda: site.served("/media/clip.mp4"), message="the media through the proxy")
            self.assertNotIn("certificate", tavrino.error_output())

    def test_another_certificate_on_the_service_port_is_refused(self):
        trusted, _ = make_certificate(os.environ["TMPDIR"])
        os.rename(trusted, TRUSTED)
        other_folder = os.path.join(os.environ["TMPDIR"], "other")
        os.makedirs(other_folder, exist_ok=True)
        other, other_key = make_certificate(other_folder)
        with TavrinoService(PORT, certificate=other, key=other_key), \
                Tavrino(desktop, program="tavrino-trusting-service") as tavrino:
            self.play(tavrino, site.url("video-tag"))
            time.sleep(3)  # time enough for the page, had it been let through
            self.assertEqual(site.served(), [])

    def test_an_unreadable_certificate_is_said_in_one_line(self):
        with Tavrino(desktop, program="tavrino-trusting-service") as tavrino:
            lines = [line for line in tavrino.error_output().splitlines()
                     if "certificate" in line]
            self.assertEqual(len(lines), 1, tavrino.error_output())
            self.assertTrue(lines[0].startswith(
                f"tavrino: cannot read the service's certificate {TRUSTED}: "), lines)


if __name__ == "__main__":
    unittest.main()
