#include "app/main_window.h"

#include <gtkmm/stylecontext.h>

#include "app/arrange_controls.h"
#include "app/frame_hints.h"
#include "app/pin.h"
#include "app/start_position.h"
#include "app/title_bar.h"
#include "playback/navigate_player.h"
#include "playback/pick_up_clipboard.h"
#include "resources/window_icons.h"
#include "resources/window_style.h"

namespace tavrino {

MainWindow::MainWindow(const WindowTemplate& window, EventGate& gate)
    : Glib::ObjectBase("TavrinoMainWindow"),
      template_(window),
      gate_(gate),
      area_(window),
      clipboard_(Gdk::Display::get_default()->gobj()) {
  set_name(std::string(window.kind_name));
  set_title(std::string(window.caption));
  set_resizable(window.sizing_frame);
  set_skip_taskbar_hint(!window.taskbar_button);
  set_keep_above(window.always_on_top);
  set_icon_list(WindowIcons());
  get_style_context()->add_class("tavrino-window");
  Gtk::StyleContext::add_provider_for_screen(get_screen(), WindowStyle(window.background_rgb),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  add(area_);
  area_.show();
  if (ToolkitDrawsFrame(get_display()->gobj())) {
    title_bar_ = MakeTitleBar(window);
    set_titlebar(*title_bar_);
    title_bar_->show();
  }

  add_events(Gdk::PROPERTY_CHANGE_MASK);
  realize();
  ApplyFrameHints(get_window()->gobj(), window);
  // The template's size is the outer one; GTK sizes the client area, so the frame that the
  // window manager will add is asked for first.
  estimated_extents_ = title_bar_ ? FrameExtents{.top = TitleBarHeight(*title_bar_)}
                                  : EstimateFrameExtents(get_window()->gobj());
  reported_extents_ = estimated_extents_;
  client_size_ = TemplateClientSize(estimated_extents_);
  set_default_size(client_size_.width, client_size_.height);
  resize(client_size_.width, client_size_.height);
  last_outer_size_ = OuterSize();
  start_position_ = StartPosition(get_window()->gobj(), window);
  // With the default north-west gravity this places the frame's outer corner.
  move(start_position_.x, start_position_.y);
}

Size MainWindow::TemplateClientSize(const FrameExtents& frame) const {
  return {std::max(1, template_.width - frame.left - frame.right),
          std::max(1, template_.height - frame.top - frame.bottom)};
}

// Some window managers (KWin) never answer the request for the extents and announce them only
// once the window is shown: sized by an empty estimate, the window would keep a frame too many.
void MainWindow::SettleFrameExtents(const FrameExtents& announced) {
  extents_settled_ = true;
  reported_extents_ = announced;
  if (announced == estimated_extents_) {
    DeliverSizeChangedIfResized();
    return;
  }
  // The layout already ran for the template's outer size, which this restores; the configure
  // that follows runs it again only where the window manager does not grant the size.
  estimated_extents_ = announced;
  const Size client = TemplateClientSize(announced);
  resize(client.width, client.height);
  move(start_position_.x, start_position_.y);
}

MainWindow::~MainWindow() = default;

bool MainWindow::CreateControl(std::size_t index, const PlayerViewFactory& make_player_view) {
  const ControlTemplate& control = template_.controls[index];
  Gtk::Widget* widget = tavrino::CreateControl(
      control, controls_, make_player_view,
      [this, name = control.name](Event event) { DeliverEvent(name, event); });
  if (!widget) return false;
  area_.Put(*widget, index, control.geometry);
  if (control.role == ControlRole::kPlayerView) {
    fullscreen_ = std::make_unique<FullscreenPlayer>(
        *this,
        [this, index](bool player_alone) {
          area_.FillWith(player_alone ? std::optional(index) : std::nullopt);
        },
        controls_.player_view->web_view());
  }
  if (controls_.address_box && controls_.player_view && !drops_) {
    drops_ =
        std::make_unique<DropOnView>(controls_.player_view->web_view(), *controls_.address_box);
  }
  return true;
}

void MainWindow::ShowControls() {
  for (std::size_t i = 0; i < template_.controls.size(); ++i) {
    if (!template_.controls[i].visible) continue;
    if (Gtk::Widget* control = area_.Control(i)) control->show();
  }
}

void MainWindow::DeliverEvent(std::string_view object, Event event) {
  if (!gate_.IsOpen()) return;
  for (const EventBinding& binding : template_.bindings) {
    if (binding.object != object || binding.event != event) continue;
    switch (binding.handler) {
      case Handler::kArrangeControls:
        ArrangeControls(*this);
        break;
      case Handler::kUpdatePin:
        UpdatePin(*this);
        break;
      case Handler::kPickUpClipboard:
        PickUpClipboard(*controls_.address_box, clipboard_);
        break;
      case Handler::kNavigatePlayer:
        NavigatePlayer(*controls_.address_box, *controls_.player_view);
        break;
    }
  }
}

Size MainWindow::OuterSize() const {
  if (title_bar_) {
    int width = 0, height = 0;
    get_size(width, height);  // GTK's own size leaves out the title bar and the shadows around
    return {width, height + TitleBarHeight(*title_bar_)};
  }
  GdkWindow* gdk_window = gtk_widget_get_window(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
  const bool mapped = gdk_window && gdk_window_is_visible(gdk_window);
  const FrameExtents e = mapped ? reported_extents_ : estimated_extents_;
  return {client_size_.width + e.left + e.right, client_size_.height + e.top + e.bottom};
}

std::size_t MainWindow::IndexOf(ControlRole role) const { return *FindControl(template_, role); }

void MainWindow::WriteGeometry(ControlRole control, GeometryProperty property, long long value) {
  const std::size_t index = IndexOf(control);
  area_.SetGeometry(index, WithProperty(area_.GetGeometry(index), property, value));
}

Geometry MainWindow::ControlGeometry(ControlRole control) const {
  return area_.GetGeometry(IndexOf(control));
}

bool MainWindow::PinChecked() const { return controls_.pin_box->get_active(); }

void MainWindow::WriteAlwaysOnTop(bool on_top) { set_keep_above(on_top); }

bool MainWindow::on_key_press_event(GdkEventKey* event) {
  const bool escape = event->keyval == GDK_KEY_Escape;
  if (escape && template_.esc_closes && fullscreen_ && fullscreen_->EngineTakesEscape() &&
      !fullscreen_->Active()) {
    close();
    return true;
  }
  BrowserView* player = controls_.player_view.get();
  const bool in_player = player && player->widget().has_focus();
  if (page_key_echo_.IsEcho(*event, in_player)) return true;
  if (in_player && !player->HasPage()) {
    // A blank view has no page to hand keys back, so it would swallow them all.
    if (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab) {
      const bool backward =
          event->keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK);
      child_focus(backward ? Gtk::DIR_TAB_BACKWARD : Gtk::DIR_TAB_FORWARD);
      return true;
    }
  } else if (Gtk::Window::on_key_press_event(event)) {
    return true;
  }
  if (escape && fullscreen_ && fullscreen_->Active()) {
    fullscreen_->Leave();
    return true;
  }
  if (escape && template_.esc_closes) {
    close();
    return true;
  }
  return false;
}

void MainWindow::DeliverSizeChangedIfResized() {
  const Size outer = OuterSize();
  // A move alone is no size change.
  if (outer == last_outer_size_) return;
  last_outer_size_ = outer;
  DeliverEvent(template_.kind_name, Event::kSizeChanged);
}

bool MainWindow::on_configure_event(GdkEventConfigure* event) {
  const bool handled = Gtk::Window::on_configure_event(event);
  client_size_ = {event->width, event->height};
  DeliverSizeChangedIfResized();
  return handled;
}

bool MainWindow::on_property_notify_event(GdkEventProperty* event) {
  const bool handled = Gtk::Window::on_property_notify_event(event);
  // Read when the window manager announces them, not at every layout run: a read is a round
  // trip to the X server and an allocation.
  if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) {
    const FrameExtents announced = AnnouncedFrameExtents(event->window).value_or(FrameExtents{});
    if (!extents_settled_ && gdk_window_is_visible(event->window)) {
      SettleFrameExtents(announced);
    } else {
      reported_extents_ = announced;
      DeliverSizeChangedIfResized();
    }
  }
  return handled;
}

bool MainWindow::on_map_event(GdkEventAny* event) {
  const bool handled = Gtk::Window::on_map_event(event);
  // Announced while the window manager took the window on, or still to come.
  if (!extents_settled_) {
    if (const auto announced = AnnouncedFrameExtents(event->window)) SettleFrameExtents(*announced);
  }
  return handled;
}

bool MainWindow::on_window_state_event(GdkEventWindowState* event) {
  const bool handled = Gtk::Window::on_window_state_event(event);
  // Some window managers (openbox) keep a maximise button on every resizable window.
  if (!template_.maximise_button && (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)) {
    unmaximize();
  }
  return handled;
}

}  // namespace tavrino
