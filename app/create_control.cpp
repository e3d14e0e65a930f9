/*
 * Builds one main-window control from its template row. CreateControl picks a maker by the row's
 * role; each maker stores the new widget in the matching WindowControls member and connects its
 * signals to the deliver callback. CreateControl then applies the row's name, style class,
 * sensitivity, focusability and accessible id to whatever widget came back. WindowControls keeps
 * ownership, and the caller gets only a raw pointer. Once both the address label and address box
 * exist, the label's mnemonic points at the box, whichever was made first.
 */
#include "app/create_control.h"

#include <atk/atk.h>

namespace tavrino {

namespace {

// Classes of the window's style sheet (resources/window.css).
std::string_view StyleClass(ControlKind kind) {
  // A kind outside these four falls through to an empty class name.
  switch (kind) {
    case ControlKind::kCheckBox:
      return "tavrino-check-box";
    case ControlKind::kTransLabel:
      return "tavrino-trans-label";
    case ControlKind::kEditBox:
      return "tavrino-edit-box";
    case ControlKind::kHtmlViewer:
      return "tavrino-html-viewer";
  }
  return {};
}

void NameForAccessibility(Gtk::Widget& widget, std::string_view name) {
  AtkObject* accessible = gtk_widget_get_accessible(widget.gobj());
  // The name is copied into a std::string because a string_view need not end in a terminating
  // null.
  if (accessible) atk_object_set_accessible_id(accessible, std::string(name).c_str());
}

Gtk::Widget* CreatePinBox(const ControlTemplate& control, WindowControls& controls,
                          const DeliverEvent& deliver) {
  controls.pin_box = std::make_unique<Gtk::CheckButton>(std::string(control.text));
  // Centres and wraps the caption so that a long pin text folds inside the box; a child that is
  // not a Label is left untouched.
  if (auto* label = dynamic_cast<Gtk::Label*>(controls.pin_box->get_child())) {
    label->set_xalign(0.5f);
    label->set_yalign(0.5f);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    label->set_line_wrap(true);
  }
  // deliver is captured by copy, so the handler does not depend on the reference passed in staying
  // alive.
  controls.pin_box->signal_clicked().connect([deliver] { deliver(Event::kClicked); });
  return controls.pin_box.get();
}

Gtk::Widget* CreateAddressLabel(const ControlTemplate& control, WindowControls& controls) {
  controls.address_label = std::make_unique<Gtk::Label>(std::string(control.text));
  controls.address_label->set_xalign(0.0f);
  controls.address_label->set_yalign(0.5f);
  controls.address_label->set_single_line_mode(true);
  return controls.address_label.get();
}

Gtk::Widget* CreateAddressBox(const ControlTemplate& control, WindowControls& controls,
                              const DeliverEvent& deliver) {
  controls.address_box = std::make_unique<AddressBox>();
  controls.address_box->set_text(std::string(control.text));
  controls.address_box->signal_text_changed().connect([deliver] { deliver(Event::kTextChanged); });
  controls.address_box->signal_got_focus().connect([deliver] { deliver(Event::kGotFocus); });
  return controls.address_box.get();
}

Gtk::Widget* CreatePlayerView(WindowControls& controls, const PlayerViewFactory& make_player_view) {
  // An empty factory, or one that yields no view, leaves player_view null, and CreateControl then
  // returns null before applying any setting.
  controls.player_view = make_player_view ? make_player_view() : nullptr;
  return controls.player_view ? &controls.player_view->widget() : nullptr;
}

}  // namespace

Gtk::Widget* CreateControl(const ControlTemplate& control, WindowControls& controls,
                           const PlayerViewFactory& make_player_view, const DeliverEvent& deliver) {
  Gtk::Widget* widget = nullptr;
  switch (control.role) {
    case ControlRole::kPinBox:
      widget = CreatePinBox(control, controls, deliver);
      break;
    case ControlRole::kAddressLabel:
      widget = CreateAddressLabel(control, controls);
      break;
    case ControlRole::kAddressBox:
      widget = CreateAddressBox(control, controls, deliver);
      break;
    case ControlRole::kPlayerView:
      widget = CreatePlayerView(controls, make_player_view);
      break;
  }
  if (!widget) return nullptr;
  widget->set_name(std::string(control.name));
  widget->get_style_context()->add_class(std::string(StyleClass(control.kind)));
  widget->set_sensitive(control.enabled);
  // A trans label never takes focus, even when its row marks it as a tab stop.
  widget->set_can_focus(control.tab_stop && control.kind != ControlKind::kTransLabel);
  NameForAccessibility(*widget, control.name);
  // Checked after every creation so that the link forms whichever of the two controls is made
  // last.
  if (controls.address_label && controls.address_box) {
    controls.address_label->set_mnemonic_widget(*controls.address_box);
  }
  return widget;
}

}  // namespace tavrino
