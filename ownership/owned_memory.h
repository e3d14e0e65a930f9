// Memory that a C library hands over together with the function that frees it: GLib's strings
// (g_free), X11's property data (XFree) and the like.
#pragma once

#include <glib.h>

#include <memory>

namespace tavrino {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* memory) const {
    Free(memory);
  }
};

// OwnedBy<unsigned char, XFree> holds what XGetWindowProperty returned, for example.
template <typename T, auto Free>
using OwnedBy = std::unique_ptr<T, FreeWith<Free>>;

// A string that GLib allocated.
using GText = OwnedBy<char, g_free>;

}  // namespace tavrino
