// One read of a site's answer, as the service's fetches pass it on or gather it.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace tavrino::service {

// Reads the next piece of `body` (64 KiB at most) and hands it to `take`: empty bytes at the
// end, null bytes on an error. Nothing is handed over once `cancellable` is cancelled.
void ReadSiteChunk(GInputStream* body, GCancellable* cancellable,
                   std::function<void(GBytes*)> take);

}  // namespace tavrino::service
