/*
 * Starts resolving in the constructor and holds the outcome until Claim, or holds Claim's callback
 * until the outcome arrives, so whichever comes second delivers it. The destructor cancels,
 * relying on Extractor not calling back after cancellation.
 */
#include "service/head_start.h"

#include <utility>

namespace tavrino::service {

HeadStart::HeadStart(Extractor& extractor, std::string address) : address_(std::move(address)) {
  extractor.Resolve(address_, cancellable_.get(), [this](Outcome outcome) {
    if (done_) {
      std::exchange(done_, nullptr)(std::move(outcome));
    } else {
      outcome_ = std::move(outcome);
    }
  });
}

HeadStart::~HeadStart() { g_cancellable_cancel(cancellable_.get()); }

void HeadStart::Claim(Extractor::Done done) {
  if (outcome_) {
    Outcome outcome = std::move(*outcome_);
    outcome_.reset();
    done(std::move(outcome));
    return;
  }
  done_ = std::move(done);
}

}  // namespace tavrino::service
