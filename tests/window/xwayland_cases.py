"""What holds on every Wayland desktop through XWayland: the start-up geometry, the pin above a
program activated later, and the clipboard of a Wayland program and of an X program. Each
desktop's test file runs these under its own compositor."""

from bench.clipboard import Clipboard
from bench.desktop import wait_for
from bench.tavrino import ADDRESS_BOX, PIN_BOX, START_CONTROLS, START_OUTER, Tavrino


class XWaylandCases:
    """Mixed into a TestCase that says how its desktop starts, how its frame shows and how a
    Wayland program copies there."""

    @classmethod
    def start_desktop(cls):
        raise NotImplementedError

    def wait_for_frame(self):
        raise NotImplementedError

    def copy_from_wayland(self, text):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.start_desktop().__enter__()
        cls.addClassCleanup(cls.desktop.__exit__, None, None, None)

    def setUp(self):
        self.tavrino = self.enterContext(Tavrino(self.desktop))

    def test_starts_centred_at_the_template_outer_size(self):
        self.wait_for_frame()
        wait_for(lambda: self.tavrino.outer_geometry() == START_OUTER,
                 message=f"outer {START_OUTER} (now {self.tavrino.outer_geometry()})")
        # The program reads the new size from the configure that the window manager sends after
        # it placed the window: on a loaded machine that comes a moment later.
        wait_for(lambda: self.tavrino.state()["outer"] == [810, 694],
                 message=f"the program's outer [810, 694] (now {self.tavrino.state()['outer']})")
        self.assertEqual(self.tavrino.state()["controls"], START_CONTROLS)

    def test_pinned_window_stays_above_a_program_activated_later(self):
        desktop = self.desktop
        desktop.key("shift+Tab")
        self.tavrino.wait_for_focus(PIN_BOX)
        desktop.key("space")
        wait_for(lambda: "_NET_WM_STATE_ABOVE" in desktop.property(self.tavrino.window,
                                                                    "_NET_WM_STATE"),
                 message="the window kept above")
        other = desktop.start(["xmessage", "-geometry", "600x400+300+300", "another program"])
        self.addCleanup(other.kill)
        window = wait_for(lambda: desktop.windows_named("^xmessage$"), message="xmessage")[0]
        desktop.run(["xdotool", "windowactivate", "--sync", str(window)])
        wait_for(lambda: desktop.active_window() == window, message="the other window active")
        stacking = desktop.stacking()
        self.assertGreater(stacking.index(self.tavrino.window), stacking.index(window))

    def test_clipboard_of_a_wayland_program_and_of_an_x_program(self):
        self.copy_from_wayland("  https://v.example/from-wayland ")
        self.desktop.key("Tab")
        self.tavrino.wait_for_focus(ADDRESS_BOX)
        self.assertEqual(self.tavrino.box_text(), "https://v.example/from-wayland")
        self.desktop.key("Tab")
        self.tavrino.wait_for_focus(PIN_BOX)
        Clipboard(self.desktop).offer("https://v.example/from-x11 ")
        self.desktop.key("shift+Tab")
        self.tavrino.wait_for_focus(ADDRESS_BOX)
        self.assertEqual(self.tavrino.box_text(), "https://v.example/from-x11")
