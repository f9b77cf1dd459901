// The progress bar and the elapsed time of the progress dialogs.
#include "window_program/progress_bar.h"

#include <gtest/gtest.h>

#include <limits>

namespace installer::window_program {
namespace {

TEST(ProgressBar, ResetSplitsTheInnerWidthIntoSteps) {
  const ProgressBar bar = ResetProgressBar(202, 4);
  EXPECT_EQ(bar.length, 200'000);
  EXPECT_EQ(bar.step, 50'000);
  EXPECT_EQ(bar.position, 0);
  // No steps: one step fills the bar.
  EXPECT_EQ(ResetProgressBar(202, 0).step, 200'000);
  // A frame too narrow for an inside has an empty bar.
  EXPECT_EQ(ResetProgressBar(1, 3).length, 0);
}

TEST(ProgressBar, StepsStayWithinBothEnds) {
  struct Case {
    std::int64_t from;
    std::uint32_t steps;
    bool add;
    std::int64_t to;
    bool overflow;
  };
  const Case cases[] = {
      {0, 1, true, 50'000, false},
      {150'000, 1, true, 200'000, false},  // exactly at the end is no overflow
      {150'000, 2, true, 200'000, true},
      {200'000, 1, true, 200'000, true},  // already full: every further step tells again
      {50'000, 1, false, 0, false},
      {50'000, 3, false, 0, false},  // never below 0
      // A step count that would overflow 32-bit arithmetic still clamps to the end.
      {0, std::numeric_limits<std::uint32_t>::max(), true, 200'000, true},
      {200'000, std::numeric_limits<std::uint32_t>::max(), false, 0, false},
  };
  for (const Case& c : cases) {
    ProgressBar bar = ResetProgressBar(202, 4);
    bar.position = c.from;
    EXPECT_EQ(StepProgressBar(bar, c.steps, c.add), c.overflow) << c.from << " " << c.steps;
    EXPECT_EQ(bar.position, c.to) << c.from << " " << c.steps;
  }
}

TEST(ProgressBar, FilledPixelsRoundToTheNearest) {
  EXPECT_EQ(FilledPixels(0), 0);
  EXPECT_EQ(FilledPixels(499), 0);
  EXPECT_EQ(FilledPixels(500), 1);
  EXPECT_EQ(FilledPixels(200'000), 200);
}

TEST(ElapsedTime, CountsOnAcrossMidnight) {
  struct Case {
    std::int32_t start;
    std::int32_t now;
    const char* text;
  };
  const Case cases[] = {
      {SecondsOfDay(10, 0, 0), SecondsOfDay(10, 0, 0), "00:00:00"},
      {SecondsOfDay(10, 0, 0), SecondsOfDay(11, 2, 3), "01:02:03"},
      {SecondsOfDay(23, 59, 50), SecondsOfDay(0, 0, 15), "00:00:25"},
      {SecondsOfDay(23, 0, 0), SecondsOfDay(22, 59, 59), "23:59:59"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatElapsed(ElapsedSeconds(c.start, c.now), ":"), c.text) << c.start;
  EXPECT_EQ(FormatElapsed(3723, "."), "01.02.03");
}

}  // namespace
}  // namespace installer::window_program
