/*
 * Answers each line read on standard input with one line of JSON on standard output that describes
 * the main window as it stands. The JSON covers the focused control, the template controls'
 * geometry, the player's allocation, the outer size, the address box text, the pin and fullscreen
 * states, and the web view's URI beside the player's own URL. It also covers what the client area
 * draws and how often the window became active. A Watch created with the Probe reads stdin through
 * a GLib source, so replies are made on the main loop between other events. The window must
 * outlive the Probe because the Watch keeps a reference to it.
 */
#include "tests/support/probe.h"

#include <glib-unix.h>
#include <gtkmm/bin.h>
#include <gtkmm/label.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/main_window.h"

namespace tavrino {

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Rect(int left, int top, int width, int height) {
  return "[" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) +
         "," + std::to_string(height) + "]";
}

// The client area's rectangle in the window, and for each control where it may draw (its clip,
// relative to the client area), the least size its theme and font ask for, and for labels the
// number of lines their text takes.
std::string Drawing(MainWindow& window) {
  // The window's single child is taken as the client area; if that child is not a container, the
  // whole drawing is reported as JSON null.
  auto* area = dynamic_cast<Gtk::Container*>(window.get_child());
  if (!area) return "null";
  // Control clips are made relative to the client area by subtracting this origin, while the
  // client rectangle itself is reported in window coordinates.
  const Gtk::Allocation origin = area->get_allocation();
  std::string out;
  for (Gtk::Widget* control : area->get_children()) {
    const Gtk::Allocation clip = control->get_clip();
    int minimum_width = 0, natural_width = 0, minimum_height = 0, natural_height = 0;
    control->get_preferred_width(minimum_width, natural_width);
    control->get_preferred_height(minimum_height, natural_height);
    // A Bin such as a button that holds a label reports that label's line count from its Pango
    // layout; any other control reports 0 lines.
    auto* label = dynamic_cast<Gtk::Label*>(control);
    if (auto* bin = dynamic_cast<Gtk::Bin*>(control); bin && !label)
      label = dynamic_cast<Gtk::Label*>(bin->get_child());
    if (!out.empty()) out += ",";
    out += Quoted(control->get_name().raw()) + ":{\"clip\":" +
           Rect(clip.get_x() - origin.get_x(), clip.get_y() - origin.get_y(), clip.get_width(),
                clip.get_height()) +
           ",\"minimum\":[" + std::to_string(minimum_width) + "," + std::to_string(minimum_height) +
           "]" +
           ",\"lines\":" + (label ? std::to_string(label->get_layout()->get_line_count()) : "0") +
           "}";
  }
  return "{\"client\":" +
         Rect(origin.get_x(), origin.get_y(), origin.get_width(), origin.get_height()) +
         ",\"controls\":{" + out + "}}";
}

bool Fullscreen(MainWindow& window) {
  const Glib::RefPtr<Gdk::Window> gdk_window = window.get_window();
  return gdk_window && (gdk_window->get_state() & Gdk::WINDOW_STATE_FULLSCREEN);
}

// Focus is JSON null when nothing has focus; when the window lacks toplevel focus the focused
// control's name is still given, prefixed, so a test can tell the two cases apart.
std::string State(MainWindow& window, int activations) {
  const WindowTemplate& layout = MainWindowTemplate();
  Gtk::Widget* focus = window.get_focus();
  std::string focused = "null";
  std::string controls;
  for (const ControlTemplate& control : layout.controls) {
    const Geometry g = window.ControlGeometry(control.role);
    if (!controls.empty()) controls += ",";
    controls += Quoted(control.name) + ":" + Rect(g.left, g.top, g.width, g.height);
  }
  if (focus && window.has_toplevel_focus())
    focused = Quoted(focus->get_name().raw());
  else if (focus)
    focused = "\"(window inactive) " + focus->get_name().raw() + "\"";
  const Size outer = window.OuterSize();
  // WebKit's URI may be null before anything loads; it is reported beside the player's own url()
  // so a test can compare the two.
  const char* uri = webkit_web_view_get_uri(window.player_view().web_view());
  Gtk::Widget& player = window.player_view().widget();
  const Gtk::Allocation page = player.get_allocation();
  return "{\"focus\":" + focused + ",\"controls\":{" + controls + "}" + ",\"player_allocation\":" +
         Rect(page.get_x(), page.get_y(), page.get_width(), page.get_height()) + ",\"outer\":[" +
         std::to_string(outer.width) + "," + std::to_string(outer.height) + "]" +
         ",\"box\":" + Quoted(window.address_box().ReadText()) +
         ",\"pin\":" + (window.PinChecked() ? "true" : "false") +
         ",\"fullscreen\":" + (Fullscreen(window) ? "true" : "false") +
         ",\"uri\":" + (uri ? Quoted(uri) : "null") +
         ",\"url\":" + Quoted(window.player_view().url()) + ",\"drawing\":" + Drawing(window) +
         ",\"activations\":" + std::to_string(activations) + "}";
}

}  // namespace

// Owns the stdin source and the activation counter for one Probe; its constructor starts both and
// its destructor stops both, so neither callback can reach it after it is gone.
struct Probe::Watch {
  explicit Watch(MainWindow& w) : window(w) {
    // g_unix_fd_add calls OnInput with this Watch whenever standard input becomes readable.
    source = g_unix_fd_add(STDIN_FILENO, G_IO_IN, &Watch::OnInput, this);
    // Counted, so that a test sees the window come back after another client took the focus.
    active_changed = window.property_is_active().signal_changed().connect([this] {
      if (window.is_active()) ++activations;
    });
  }
  ~Watch() {
    if (source) g_source_remove(source);
    active_changed.disconnect();
  }
  static gboolean OnInput(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Watch*>(data);
    char chunk[256];
    const ssize_t count = read(fd, chunk, sizeof chunk);
    // End of input or a read error removes the source; source is zeroed first so the destructor
    // does not remove it a second time.
    if (count <= 0) {
      self->source = 0;
      return G_SOURCE_REMOVE;
    }
    // Input may arrive in pieces of any size, so bytes are kept until a newline. Each complete
    // line, whatever it says, produces one state line, and text after the last newline waits for
    // the next read. For example, "\n\nab" gives two replies and leaves "ab".
    self->pending.append(chunk, static_cast<std::size_t>(count));
    std::size_t end;
    while ((end = self->pending.find('\n')) != std::string::npos) {
      self->pending.erase(0, end + 1);
      const std::string line = State(self->window, self->activations) + "\n";
      // Flushed at once so the reply is not held in stdout's buffer while the main loop waits.
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    }
    return G_SOURCE_CONTINUE;
  }

  MainWindow& window;
  guint source = 0;
  std::string pending;
  sigc::connection active_changed;
  int activations = 0;
};

Probe::Probe(MainWindow& window) : watch_(std::make_unique<Watch>(window)) {}
Probe::~Probe() = default;

}  // namespace tavrino
