/*
 * Update(false) arms a one-shot timeout only when none is pending, and Update(true) drops the
 * pending one. Each idle stretch therefore fires `expired_` at most once, and a busy spell
 * restarts the count.
 */
#include "service/idle_timer.h"

namespace tavrino::service {

IdleTimer::IdleTimer(unsigned seconds, std::function<void()> expired)
    : seconds_(seconds), expired_(std::move(expired)) {}

void IdleTimer::Update(bool busy) {
  if (busy) {
    timeout_.reset();
    return;
  }
  // A source that has already fired is destroyed but still held, so idling again after expiry arms
  // a new timeout.
  if (timeout_ && !g_source_is_destroyed(timeout_.get())) return;
  SourceHandle timeout(g_timeout_source_new_seconds(seconds_));
  g_source_set_callback(
      timeout.get(),
      [](gpointer self) -> gboolean {
        static_cast<IdleTimer*>(self)->expired_();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(timeout.get(), nullptr);
  timeout_ = std::move(timeout);
}

}  // namespace tavrino::service
