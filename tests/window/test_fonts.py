"""Every control's text fits its template rectangle with the desktops' default fonts."""

import os
import tempfile
import unittest

from bench.desktop import shared_desktop
from bench.tavrino import ADDRESS_BOX, ADDRESS_LABEL, PIN_BOX, Tavrino

desktop = None

# GNOME's, KDE's and GTK's own default (no setting at all).
FONTS = ("Cantarell 11", "Noto Sans 10", None)
TOP_ROW = (PIN_BOX, ADDRESS_LABEL, ADDRESS_BOX)
TOP_ROW_HEIGHT = 50  # where the player view begins


def setUpModule():
    global desktop
    desktop = shared_desktop()


def home_with_font(font):
    """A configuration home whose GTK settings name `font`, as a desktop's settings would."""
    home = tempfile.mkdtemp()
    os.makedirs(os.path.join(home, "gtk-3.0"))
    with open(os.path.join(home, "gtk-3.0", "settings.ini"), "w") as settings:
        settings.write(f"[Settings]\ngtk-font-name={font}\n")
    return home


def inside(rect, outer):
    x, y, w, h = rect
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


class Fonts(unittest.TestCase):
    def test_each_text_fits_its_rectangle(self):
        for font in FONTS:
            env = {"XDG_CONFIG_HOME": home_with_font(font)} if font else {}
            with self.subTest(font=font), Tavrino(desktop, env=env) as tavrino:
                state = tavrino.state()
                for name in TOP_ROW:
                    geometry = state["controls"][name]
                    drawing = state["drawing"]["controls"][name]
                    self.assertLessEqual(drawing["minimum"][0], geometry[2], name)
                    self.assertLessEqual(drawing["minimum"][1], geometry[3], name)
                    self.assertTrue(inside(drawing["clip"], geometry),
                                    f"{name} draws at {drawing['clip']}, outside {geometry}")
                self.assertEqual(state["drawing"]["controls"][PIN_BOX]["lines"], 1)
                self.assertEqual(state["drawing"]["controls"][ADDRESS_LABEL]["lines"], 1)
                self.assert_nothing_drawn_outside(tavrino, state["controls"])

    def assert_nothing_drawn_outside(self, tavrino, controls):
        """On screen, the top row is white wherever no control of it stands."""
        x, y, width, _ = desktop.client_geometry(tavrino.window)
        path = os.path.join(tempfile.mkdtemp(), "top.txt")
        # Reached by the keyboard, the pin box draws its focus outline too.
        desktop.key("shift+Tab")
        tavrino.wait_for_focus(PIN_BOX)
        desktop.run(["xdotool", "sleep", "0.2"])
        desktop.run(["import", "-window", "root", "-crop", f"{width}x{TOP_ROW_HEIGHT}+{x}+{y}",
                     "-depth", "8", path])
        rects = [controls[name] for name in TOP_ROW]
        stray = []
        with open(path) as pixels:
            for line in pixels:
                if line.startswith("#"):
                    continue
                where, _, rest = line.partition(":")
                px, py = (int(v) for v in where.split(","))
                if any(inside((px, py, 1, 1), rect) for rect in rects):
                    continue
                if "#FFFFFF" not in rest.upper():
                    stray.append((px, py))
        self.assertEqual(stray[:10], [], f"{len(stray)} pixels drawn outside the controls")


if __name__ == "__main__":
    unittest.main()
