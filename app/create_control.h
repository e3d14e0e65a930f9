// Makes each control of the main window from its template row, by the role that the row gives it.
#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

#include "app/window_template.h"
#include "playback/address_box.h"
#include "playback/browser_view.h"

namespace tavrino {

// The main window's controls, one member per role.
struct WindowControls {
  std::unique_ptr<Gtk::CheckButton> pin_box;
  std::unique_ptr<Gtk::Label> address_label;
  std::unique_ptr<AddressBox> address_box;
  std::unique_ptr<BrowserView> player_view;
};

// Hands an event of the control to the window, which runs the handler bound to it.
using DeliverEvent = std::function<void(Event)>;

// Makes the control of the row's role into `controls`, hidden, with the row's text and settings,
// and connects the events the program handles to `deliver`. Null when it cannot be made.
Gtk::Widget* CreateControl(const ControlTemplate& control, WindowControls& controls,
                           const PlayerViewFactory& make_player_view, const DeliverEvent& deliver);

}  // namespace tavrino
