// The program's one window, built from its template: the shell that holds the controls, applies
// the handlers' reads and writes to them and delivers the program's events through the gate.
#pragma once

#include <gtkmm/headerbar.h>
#include <gtkmm/window.h>

#include <memory>

#include "app/control_area.h"
#include "app/create_control.h"
#include "app/event_gate.h"
#include "app/frame_extents.h"
#include "app/window_template.h"
#include "playback/clipboard_reader.h"
#include "playback/drop_on_view.h"
#include "playback/fullscreen.h"
#include "playback/page_key_echo.h"

namespace tavrino {

class MainWindow : public Gtk::Window {
 public:
  // Creates the window hidden, with the template's own settings, at its start position.
  MainWindow(const WindowTemplate& window, EventGate& gate);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the template's control `index`, hidden, at its template geometry.
  bool CreateControl(std::size_t index, const PlayerViewFactory& make_player_view);
  // Shows every control that the template marks visible, activating nothing.
  void ShowControls();

  // Runs the handler that the template binds to the event of the object (the window's kind name
  // or a control's name), unless the gate is raised.
  void DeliverEvent(std::string_view object, Event event);

  // Outer size, frame and title bar included.
  Size OuterSize() const;
  void WriteGeometry(ControlRole control, GeometryProperty property, long long value);
  Geometry ControlGeometry(ControlRole control) const;
  bool PinChecked() const;
  void WriteAlwaysOnTop(bool on_top);

  AddressBox& address_box() const { return *controls_.address_box; }
  BrowserView& player_view() const { return *controls_.player_view; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_configure_event(GdkEventConfigure* event) override;
  bool on_window_state_event(GdkEventWindowState* event) override;
  bool on_property_notify_event(GdkEventProperty* event) override;
  bool on_map_event(GdkEventAny* event) override;

 private:
  std::size_t IndexOf(ControlRole role) const;
  Size TemplateClientSize(const FrameExtents& frame) const;
  void SettleFrameExtents(const FrameExtents& announced);
  void DeliverSizeChangedIfResized();

  const WindowTemplate& template_;
  EventGate& gate_;
  FrameExtents estimated_extents_;
  FrameExtents reported_extents_;  // as the window manager last announced them
  bool extents_settled_ = false;   // the first extents announced for the shown window are in
  Point start_position_{};
  std::unique_ptr<Gtk::HeaderBar> title_bar_;  // where GTK draws the frame
  Size client_size_{};
  Size last_outer_size_{};
  PageKeyEcho page_key_echo_;
  ControlArea area_;
  // Declared after the area: the controls leave it before it goes.
  WindowControls controls_;
  std::unique_ptr<FullscreenPlayer> fullscreen_;
  std::unique_ptr<DropOnView> drops_;
  ClipboardReader clipboard_;
};

}  // namespace tavrino
