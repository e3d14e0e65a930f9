#include "app/layout.h"

namespace tavrino {

namespace {

// All measured against the window's outer size, frame and title bar included, as the template's
// 810 by 694 is: at that size they give back the template's own geometry (the address box 610
// wide from x = 100, the pin box at 730), so the first frame matches the template.
constexpr int kAddressBoxWidthMargin = 200;  // 100 on each side of the box
constexpr int kAddressBoxLeft = 100;
constexpr int kPlayerViewLeft = 0;
constexpr int kPlayerViewTop = 50;  // below the top row (its tallest control ends at 12 + 32)
// Wider than the window: the view's own right edge (and any scroll bar's border) always falls
// outside the client area, whatever the width of the window manager's side frames.
constexpr int kPlayerViewWidthOverhang = 5;
// The title bar and the frame's top and bottom, as most window managers draw them (about 24),
// plus the 50 above the view; a taller frame lets the view run on below the client area, which
// clips it.
constexpr int kPlayerViewHeightMargin = 74;
constexpr int kPinBoxRightOffset = 80;  // 20 after the address box ends at W - 100

}  // namespace

std::array<GeometryWrite, 7> LayoutWrites(int width, int height) {
  const long long w = width;
  const long long h = height;
  using enum ControlRole;
  using enum GeometryProperty;
  return {{
      {kAddressBox, kWidth, w - kAddressBoxWidthMargin},
      {kAddressBox, kLeft, kAddressBoxLeft},
      {kPlayerView, kLeft, kPlayerViewLeft},
      {kPlayerView, kTop, kPlayerViewTop},
      {kPlayerView, kWidth, w + kPlayerViewWidthOverhang},
      {kPlayerView, kHeight, h - kPlayerViewHeightMargin},
      {kPinBox, kLeft, w - kPinBoxRightOffset},
  }};
}

}  // namespace tavrino
