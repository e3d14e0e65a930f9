// The widths of the frame and title bar that the window manager puts around a top-level window.
#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace tavrino {

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// The extents the window manager announces for the window now (_NET_FRAME_EXTENTS), each clamped
// to 0..kGeometryLimit; none where it has announced none or the display is not X11.
std::optional<FrameExtents> AnnouncedFrameExtents(GdkWindow* window);

// For a realized window that has never been mapped: asks the window manager for the extents it
// will give the window (_NET_REQUEST_FRAME_EXTENTS) and waits a short while for the answer.
FrameExtents EstimateFrameExtents(GdkWindow* window);

}  // namespace tavrino
