/*
 * Finds the widths of the window manager's frame around an X11 window. ReadFrameExtents fetches
 * the _NET_FRAME_EXTENTS property of four cardinals inside a GDK error trap and clamps each width.
 * AnnouncedFrameExtents reads it once. EstimateFrameExtents first sends _NET_REQUEST_FRAME_EXTENTS
 * to the root window, then repeats the same read until an answer appears or kEstimateBound runs
 * out. On a display that is not X11, the first gives none and the second gives zeros.
 */
#include "app/frame_extents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "app/geometry.h"
#include "ownership/owned_memory.h"

namespace tavrino {

namespace {

// openbox answers in a millisecond; a window manager that never does must not delay start-up.
constexpr auto kEstimateBound = std::chrono::milliseconds(250);

std::optional<FrameExtents> ReadFrameExtents(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  // The trap swallows any X error the read causes, so a failure shows only through status and
  // type.
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(xdisplay, GDK_WINDOW_XID(window), property, 0, 4, False,
                                        XA_CARDINAL, &type, &format, &count, &remaining, &raw);
  gdk_x11_display_error_trap_pop_ignored(display);
  const OwnedBy<unsigned char, XFree> data(raw);
  std::optional<FrameExtents> extents;
  // Only a full set of four 32-bit values counts; a shorter or differently typed property gives
  // none.
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
    // Xlib hands 32-bit items over as longs, sign-extended; any client may have set them.
    const auto* values = reinterpret_cast<const long*>(data.get());
    const auto width = [](long value) {
      // Casting to uint32 first turns a sign-extended -1 into 4294967295, so the clamp sees a huge
      // width rather than a negative one.
      return ClampGeometryValue(GeometryProperty::kWidth, static_cast<std::uint32_t>(value));
    };
    extents = FrameExtents{width(values[0]), width(values[1]), width(values[2]), width(values[3])};
  }
  return extents;
}

}  // namespace

std::optional<FrameExtents> AnnouncedFrameExtents(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
  return ReadFrameExtents(window);
}

FrameExtents EstimateFrameExtents(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return {};
  GdkScreen* screen = gdk_window_get_screen(window);
  // Without support for the hint no answer would come, so the wait is skipped and the frame is
  // taken as zero.
  if (!gdk_x11_screen_supports_net_wm_hint(
          screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
    return {};
  }
  GdkDisplay* display = gdk_window_get_display(window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  // Zero-initialised, so the message's data words are all 0; only type, window, atom and format
  // are set.
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = GDK_WINDOW_XID(window);
  request.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  // Sent to the root window with both substructure masks, the way EWMH client messages reach the
  // window manager.
  XSendEvent(xdisplay, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  // Flushed so that the request leaves before polling starts.
  XFlush(xdisplay);
  // Polling the property leaves GDK's own event queue untouched.
  const auto deadline = std::chrono::steady_clock::now() + kEstimateBound;
  // The do-while reads at least once, even when the deadline has already passed; after a timeout
  // all four widths are 0.
  do {
    if (auto extents = ReadFrameExtents(window)) return *extents;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < deadline);
  return {};
}

}  // namespace tavrino
