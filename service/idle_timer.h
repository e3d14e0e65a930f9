// Ends the service once it has had nothing to do for a while: started by systemd for a
// connection, it hands the listening back to systemd and frees what it held.
#pragma once

#include <glib.h>

#include <functional>

#include "ownership/source_handle.h"

namespace tavrino::service {

class IdleTimer {
 public:
  // `expired` runs once the service has been idle for `seconds` in one stretch.
  IdleTimer(unsigned seconds, std::function<void()> expired);
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;

  // Told whenever the work in hand changes: busy stops the clock, idle starts it unless it runs.
  void Update(bool busy);

 private:
  unsigned seconds_;
  std::function<void()> expired_;
  SourceHandle timeout_;
};

}  // namespace tavrino::service
