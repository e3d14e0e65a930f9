// WebKit hands back as unused a Tab that has already moved the focus out of the page; the window
// must not act on that copy once more. Seen with WebKitGTK 2.50; can go once the engine no longer
// returns a key it acted on (then no key press repeats the time and key of the one offered).
#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace tavrino {

class PageKeyEcho {
 public:
  // Call for every key press that the window sees, with whether the page holds the focus; true
  // when this press is the engine's copy of the one just offered to the page.
  bool IsEcho(const GdkEventKey& event, bool in_page) {
    const bool echo =
        offered_ && !in_page && offered_->time == event.time && offered_->keyval == event.keyval;
    offered_.reset();
    if (in_page) offered_ = Offered{event.time, event.keyval};
    return echo;
  }

 private:
  struct Offered {
    guint32 time;
    guint keyval;
  };
  std::optional<Offered> offered_;
};

}  // namespace tavrino
