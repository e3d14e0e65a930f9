// An owning handle for a GObject reference taken through the C API.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tavrino {

// Holds one strong reference: adopting takes over the caller's reference, sinking it first
// when it is floating.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr Adopt(T* object) {
    GObjectPtr owned;
    if (object && g_object_is_floating(object)) g_object_ref_sink(object);
    owned.object_ = object;
    return owned;
  }
  ~GObjectPtr() { Reset(); }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void Reset() {
    if (object_) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  T* object_ = nullptr;
};

}  // namespace tavrino
