// GTK's own clipboard read waits up to 30 s on a silent owner and refuses new requests meanwhile,
// so text that another program owns is read on an X connection of our own, within bounds. That
// connection is XCB's: XCB reports a lost connection as a state the read can look at, where Xlib
// calls its process-wide I/O error handler (GDK's, which exits the program).
#include "playback/clipboard_reader.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "ownership/owned_memory.h"
#include "playback/clipboard_text.h"
#include "playback/toolkit_clipboard.h"

namespace tavrino {

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using XcbOwned = OwnedBy<T, free>;

// The property of up to this many bytes is read in one request.
constexpr std::uint32_t kPieceBytes = 1 << 20;

struct XcbLink {
  struct Disconnect {
    void operator()(xcb_connection_t* xcb) const { xcb_disconnect(xcb); }
  };

  std::unique_ptr<xcb_connection_t, Disconnect> xcb;
  xcb_window_t root = XCB_NONE;
  xcb_atom_t clipboard = XCB_NONE, utf8_string = XCB_NONE, incr = XCB_NONE, property = XCB_NONE;
};

// A connection with the atoms the reads use, or none when the server cannot be reached.
std::optional<XcbLink> Connect(const char* display_name) {
  XcbLink link;
  int screen = 0;
  link.xcb.reset(xcb_connect(display_name, &screen));
  xcb_connection_t* xcb = link.xcb.get();
  if (xcb_connection_has_error(xcb)) return std::nullopt;
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(xcb));
  for (; roots.rem && screen > 0; --screen) xcb_screen_next(&roots);
  if (!roots.rem) return std::nullopt;
  link.root = roots.data->root;
  const struct {
    const char* name;
    xcb_atom_t* atom;
  } atoms[] = {{"CLIPBOARD", &link.clipboard},
               {"UTF8_STRING", &link.utf8_string},
               {"INCR", &link.incr},
               {"TAVRINO_CLIPBOARD", &link.property}};
  xcb_intern_atom_cookie_t cookies[std::size(atoms)];
  for (std::size_t i = 0; i < std::size(atoms); ++i) {
    cookies[i] =
        xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(strlen(atoms[i].name)), atoms[i].name);
  }
  for (std::size_t i = 0; i < std::size(atoms); ++i) {
    const XcbOwned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(xcb, cookies[i], nullptr));
    if (!reply) return std::nullopt;
    *atoms[i].atom = reply->atom;
  }
  return link;
}

struct PropertyValue {
  xcb_atom_t type = XCB_NONE;
  std::string bytes;
};

// What an owner's answer to one conversion came to.
struct Answer {
  enum { kText, kRefused, kFailed } outcome = kFailed;
  xcb_atom_t type = XCB_NONE;
  std::string bytes;
};

// One read: a requestor window of its own, and the bounds that hold for the whole read.
class Transfer {
 public:
  Transfer(const XcbLink& link, Clock::time_point deadline)
      : link_(link), xcb_(link.xcb.get()), deadline_(deadline), window_(xcb_generate_id(xcb_)) {
    // Whatever came after an earlier read gave up is stale now.
    while (XcbOwned<xcb_generic_event_t>(xcb_poll_for_event(xcb_))) {
    }
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, window_, link.root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
  }
  ~Transfer() {
    // Waited for, so that an error it causes (another client may have destroyed the window)
    // arrives now and not in the next read.
    free(xcb_request_check(xcb_, xcb_destroy_window_checked(xcb_, window_)));
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Answer Convert(xcb_atom_t target) {
    xcb_convert_selection(xcb_, window_, link_.clipboard, target, link_.property, XCB_CURRENT_TIME);
    xcb_flush(xcb_);
    const auto notify =
        NextEvent(XCB_SELECTION_NOTIFY, Clock::now() + ClipboardReader::kStallBound);
    if (!notify) return {};
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_NONE) {
      return {Answer::kRefused, XCB_NONE, {}};
    }
    auto value = TakeProperty(ClipboardReader::kByteCap);
    if (!value) return {};
    if (value->type == link_.incr) {
      auto bytes = ReadIncrementally();
      if (!bytes) return {};
      return {Answer::kText, target, std::move(*bytes)};
    }
    return {Answer::kText, value->type, std::move(value->bytes)};
  }

 private:
  // The next event of `type` for the requestor window (for PropertyNotify: of its property);
  // none once the stall bound or the read's deadline has passed, on an X error and when the
  // connection is lost.
  XcbOwned<xcb_generic_event_t> NextEvent(std::uint8_t type, Clock::time_point stall_deadline) {
    const Clock::time_point deadline = std::min(stall_deadline, deadline_);
    for (;;) {
      while (XcbOwned<xcb_generic_event_t> event{xcb_poll_for_event(xcb_)}) {
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind == 0) return nullptr;
        if (kind != type) continue;
        if (kind == XCB_SELECTION_NOTIFY &&
            reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->requestor !=
                window_) {
          continue;
        }
        if (kind == XCB_PROPERTY_NOTIFY) {
          const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
          if (property->window != window_ || property->atom != link_.property) continue;
        }
        return event;
      }
      if (xcb_connection_has_error(xcb_)) return nullptr;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return nullptr;
      pollfd descriptor{xcb_get_file_descriptor(xcb_), POLLIN, 0};
      poll(&descriptor, 1, static_cast<int>(left));
    }
  }

  // Reads and deletes the whole property, giving up past `room` bytes or the deadline: an
  // owner may keep appending to it.
  std::optional<PropertyValue> TakeProperty(std::size_t room) {
    PropertyValue value;
    std::uint32_t offset = 0;  // in 32-bit units, whatever the property's format
    for (;;) {
      xcb_generic_error_t* raw_error = nullptr;
      const XcbOwned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
          xcb_,
          xcb_get_property(xcb_, 1, window_, link_.property, XCB_GET_PROPERTY_TYPE_ANY, offset,
                           kPieceBytes / 4),
          &raw_error));
      const XcbOwned<xcb_generic_error_t> error(raw_error);
      if (!reply) return std::nullopt;
      value.type = reply->type;
      const int length = xcb_get_property_value_length(reply.get());
      value.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         static_cast<std::size_t>(length));
      if (value.bytes.size() > room) return std::nullopt;
      // The server deletes the property with the request that reads its end.
      if (reply->bytes_after == 0) return value;
      if (length <= 0 || Clock::now() >= deadline_) return std::nullopt;
      offset += static_cast<std::uint32_t>(length) / 4;
    }
  }

  std::optional<std::string> ReadIncrementally() {
    std::string bytes;
    // Pieces follow the deletion of the INCR property; notices from before it are not pieces.
    bool started = false;
    Clock::time_point stall_deadline = Clock::now() + ClipboardReader::kStallBound;
    for (;;) {
      const auto event = NextEvent(XCB_PROPERTY_NOTIFY, stall_deadline);
      if (!event) return std::nullopt;
      const auto state = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->state;
      if (!started) {
        started = state == XCB_PROPERTY_DELETE;
        continue;
      }
      if (state != XCB_PROPERTY_NEW_VALUE) continue;
      auto piece = TakeProperty(ClipboardReader::kByteCap - bytes.size());
      if (!piece) return std::nullopt;
      if (piece->type == XCB_NONE) continue;
      if (piece->bytes.empty()) return bytes;
      bytes += piece->bytes;
      // Only a piece is progress: other changes to the window do not extend the wait.
      stall_deadline = Clock::now() + ClipboardReader::kStallBound;
    }
  }

  const XcbLink& link_;
  xcb_connection_t* xcb_;
  Clock::time_point deadline_;
  xcb_window_t window_;
};

// GTK answers a request for a selection that one of its own widgets owns at once, without the X
// server; a foreign window it happens to know (a drag's source, say) belongs to another program.
bool OwnedByThisProgram(GdkDisplay* display) {
  GdkWindow* owner = gdk_selection_owner_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  gpointer widget = nullptr;
  if (owner) gdk_window_get_user_data(owner, &widget);
  return widget != nullptr;
}

}  // namespace

struct ClipboardReader::Connection : XcbLink {
  explicit Connection(XcbLink link) : XcbLink(std::move(link)) {}
};

ClipboardReader::ClipboardReader(GdkDisplay* display) : display_(display) {}

ClipboardReader::~ClipboardReader() = default;

std::string ClipboardReader::ReadClipboardText() {
  // Through the toolkit, cut off at the same bound: on Wayland, which has no read of our own, and
  // for a copy of our own, which it answers at once without asking the X server.
  if (!GDK_IS_X11_DISPLAY(display_) || OwnedByThisProgram(display_)) {
    return ReadToolkitClipboardText(display_, kStallBound);
  }
  return ReadFromOtherProgram();
}

std::string ClipboardReader::ReadFromOtherProgram() {
  if (connection_ && xcb_connection_has_error(connection_->xcb.get())) connection_.reset();
  if (!connection_) {
    auto link = Connect(gdk_display_get_name(display_));
    if (!link) return {};
    connection_ = std::make_unique<Connection>(std::move(*link));
  }
  Transfer transfer(*connection_, Clock::now() + kReadBound);
  Answer answer = transfer.Convert(connection_->utf8_string);
  // Only an owner that said no is asked again: one that kept silent has had its one wait.
  if (answer.outcome == Answer::kRefused) answer = transfer.Convert(XCB_ATOM_STRING);
  if (answer.outcome != Answer::kText) return {};
  if (answer.type == connection_->utf8_string) {
    return ClipboardTextFromBytes(answer.bytes, ClipboardEncoding::kUtf8);
  }
  if (answer.type == XCB_ATOM_STRING) {
    return ClipboardTextFromBytes(answer.bytes, ClipboardEncoding::kLatin1);
  }
  return {};
}

}  // namespace tavrino
