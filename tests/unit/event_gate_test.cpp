#include "app/event_gate.h"

#include <gtest/gtest.h>

namespace tavrino {
namespace {

TEST(EventGate, DropsWhileAnyRaiseIsUnmatchedAndNeverGoesBelowOpen) {
  EventGate gate;
  EXPECT_TRUE(gate.IsOpen());
  {
    const EventGate::Raised building(gate);
    EXPECT_FALSE(gate.IsOpen());
    {
      const EventGate::Raised nested(gate);
      EXPECT_FALSE(gate.IsOpen());
    }
    EXPECT_FALSE(gate.IsOpen()) << "the outer scope still holds it";
  }
  EXPECT_TRUE(gate.IsOpen());

  gate.Lower();  // an unmatched lower must not leave a later raise without effect
  gate.Raise();
  EXPECT_FALSE(gate.IsOpen());
}

TEST(EventGate, RaisedForGoodStaysShutAfterScopesEnd) {
  EventGate gate;
  gate.Raise();  // the exit work's
  { const EventGate::Raised scope(gate); }
  EXPECT_FALSE(gate.IsOpen());
}

}  // namespace
}  // namespace tavrino
