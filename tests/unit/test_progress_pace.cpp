// What every front end shows beside a run's percentage.
#include <gtest/gtest.h>

#include "frontend/uProgressPace.h"

namespace {

using namespace std::chrono_literals;

// From the second percent on: the time left at the pace so far, and the rate
// where the size is known.
TEST(ProgressPace, TimeLeftAndRateFromThePaceSoFar) {
  TProgressPace pace;
  const auto start = TProgressPace::TClock::time_point{} + 100s;
  pace.Reached(10, start);
  EXPECT_EQ(pace.Text(100000), "");
  pace.Reached(20, start + 10s);
  EXPECT_EQ(pace.Text(100000), "1:20 left, 1.0 kB/s");
  EXPECT_EQ(pace.Text(0), "1:20 left");
  pace.Reset();
  pace.Reached(50, start + 20s);
  EXPECT_EQ(pace.Text(100000), "") << "a new start counts anew";
}

// The countdown's words are read back by bench and station mode from a run's
// report line: only the words themselves count.
TEST(ProgressPace, TheRestartCountdownReadsBack) {
  for (int seconds : {0, 8, 25, 1000}) EXPECT_EQ(RestartCountdownSeconds(RestartCountdownText(seconds)), seconds);
  EXPECT_EQ(RestartCountdownText(-3), "The module restarts: 0 s");
  for (const char* other : {"The module restarts: s", "The module restarts: 25", "The module restarts: 2x s",
                            "The module restarts: 99999 s", "Progress 25%", ""})
    EXPECT_EQ(RestartCountdownSeconds(other), std::nullopt) << other;
}

}  // namespace
