// A resolution started with the player page, before the page asks for it: the page's request
// for it takes it over, and is answered as soon as it is there.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "ownership/gobject_ptr.h"
#include "service/extractor.h"
#include "service/resolution.h"

namespace tavrino::service {

class HeadStart {
 public:
  // Starts resolving `address`; destroying the head start stops it.
  HeadStart(Extractor& extractor, std::string address);
  ~HeadStart();
  HeadStart(const HeadStart&) = delete;
  HeadStart& operator=(const HeadStart&) = delete;

  const std::string& address() const { return address_; }

  // Calls `done` once with the outcome: at once when it is already there.
  void Claim(Extractor::Done done);

 private:
  std::string address_;
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  std::optional<Outcome> outcome_;
  Extractor::Done done_;
};

}  // namespace tavrino::service
