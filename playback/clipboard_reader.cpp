// GTK's own clipboard waits up to 30 s on a silent owner and refuses new requests meanwhile;
// this reader talks to the X server on a connection of its own, so that a silent owner costs
// one bounded wait and leaves nothing pending for the next read.
#include "playback/clipboard_reader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <optional>

#include "ownership/owned_memory.h"
#include "playback/clipboard_text.h"
#include "playback/toolkit_clipboard.h"

namespace tavrino {

struct ClipboardReader::Connection {
  struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
  };

  std::optional<std::string> Convert(Atom target);
  std::optional<std::string> ReadIncrementally(Window requestor, Atom property);
  bool WaitForEvent(Window requestor, int type, XEvent* event);

  std::unique_ptr<Display, DisplayCloser> display;
  Atom clipboard = None, utf8_string = None, incr = None, property = None;
};

namespace {

using Clock = std::chrono::steady_clock;

class RequestorWindow {
 public:
  explicit RequestorWindow(Display* display)
      : display_(display),
        window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)) {
    XSelectInput(display_, window_, PropertyChangeMask);
  }
  ~RequestorWindow() {
    XDestroyWindow(display_, window_);
    XFlush(display_);
  }
  RequestorWindow(const RequestorWindow&) = delete;
  RequestorWindow& operator=(const RequestorWindow&) = delete;
  Window get() const { return window_; }

 private:
  Display* display_;
  Window window_;
};

struct PropertyValue {
  Atom type = None;
  std::string bytes;
};

// Reads and deletes the whole property.
std::optional<PropertyValue> TakeProperty(Display* display, Window window, Atom property) {
  PropertyValue value;
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, property, offset, 1 << 20, False, AnyPropertyType,
                           &type, &format, &count, &remaining, &raw) != Success) {
      return std::nullopt;
    }
    const OwnedBy<unsigned char, XFree> data(raw);
    value.type = type;
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    if (data) value.bytes.append(reinterpret_cast<const char*>(data.get()), count * unit);
    offset += static_cast<long>(count * unit / 4);
    if (remaining == 0 || count == 0) break;
  }
  XDeleteProperty(display, window, property);
  return value;
}

}  // namespace

ClipboardReader::ClipboardReader(GdkDisplay* display) : display_(display) {}

ClipboardReader::~ClipboardReader() = default;

std::string ClipboardReader::ReadClipboardText() {
  if (!GDK_IS_X11_DISPLAY(display_)) return ReadToolkitClipboardText(display_, kAnswerBound);
  if (!connection_) {
    auto connection = std::make_unique<Connection>();
    connection->display.reset(XOpenDisplay(gdk_display_get_name(display_)));
    if (!connection->display) return {};
    Display* x = connection->display.get();
    connection->clipboard = XInternAtom(x, "CLIPBOARD", False);
    connection->utf8_string = XInternAtom(x, "UTF8_STRING", False);
    connection->incr = XInternAtom(x, "INCR", False);
    connection->property = XInternAtom(x, "TAVRINO_CLIPBOARD", False);
    connection_ = std::move(connection);
  }
  Connection& connection = *connection_;
  // Whatever a silent owner sent after an earlier read gave up is stale now.
  XSync(connection.display.get(), True);
  if (XGetSelectionOwner(connection.display.get(), connection.clipboard) == None) return {};
  if (auto text = connection.Convert(connection.utf8_string))
    return ClipboardTextFromBytes(*text, ClipboardEncoding::kUtf8);
  if (auto text = connection.Convert(XA_STRING))
    return ClipboardTextFromBytes(*text, ClipboardEncoding::kLatin1);
  return {};
}

std::optional<std::string> ClipboardReader::Connection::Convert(Atom target) {
  Display* x = display.get();
  const RequestorWindow requestor(x);
  XConvertSelection(x, clipboard, target, property, requestor.get(), CurrentTime);
  XFlush(x);
  XEvent event;
  if (!WaitForEvent(requestor.get(), SelectionNotify, &event)) return std::nullopt;
  if (event.xselection.property == None) return std::nullopt;
  auto value = TakeProperty(x, requestor.get(), property);
  if (!value) return std::nullopt;
  if (value->type == incr) return ReadIncrementally(requestor.get(), property);
  if (value->type != target) return std::nullopt;
  return std::move(value->bytes);
}

std::optional<std::string> ClipboardReader::Connection::ReadIncrementally(Window requestor,
                                                                          Atom target_property) {
  Display* x = display.get();
  std::string bytes;
  XFlush(x);
  // Chunks follow the deletion of the INCR property; notices from before it are not chunks.
  bool started = false;
  for (;;) {
    XEvent event;
    if (!WaitForEvent(requestor, PropertyNotify, &event)) return std::nullopt;
    if (event.xproperty.atom != target_property) continue;
    if (!started) {
      started = event.xproperty.state == PropertyDelete;
      continue;
    }
    if (event.xproperty.state != PropertyNewValue) continue;
    auto chunk = TakeProperty(x, requestor, target_property);
    XFlush(x);
    if (!chunk) return std::nullopt;
    if (chunk->type == None) continue;
    if (chunk->bytes.empty()) return bytes;
    bytes += chunk->bytes;
  }
}

// Waits for the next event of the given type on the requestor; the bound restarts with every
// event, so a long transfer that keeps moving is not cut off.
bool ClipboardReader::Connection::WaitForEvent(Window requestor, int type, XEvent* event) {
  Display* x = display.get();
  const auto deadline = Clock::now() + kAnswerBound;
  for (;;) {
    if (XCheckTypedWindowEvent(x, requestor, type, event)) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd descriptor{ConnectionNumber(x), POLLIN, 0};
    poll(&descriptor, 1, static_cast<int>(left.count()));
    XEventsQueued(x, QueuedAfterReading);
  }
}

}  // namespace tavrino
