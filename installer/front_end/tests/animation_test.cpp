// The rows each slice of a picture laid down in slices is made of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_end/animation.h"

namespace installer::front_end {
namespace {

TEST(AnimationSlicesTest, FortyRowsInFifteenSlicesTakeTwoRowsFromTheTopThenTheRestAtTheBottom) {
  // Bitmap rows count from the bottom: the picture's top rows are 38 and 39.
  std::vector<SliceRows> expected;
  for (int first = 38; first >= 10; first -= 2)
    expected.push_back({first, 2});
  expected.push_back({0, 10});
  for (int number = 0; number <= 15; ++number) {
    SCOPED_TRACE(number);
    const SliceRows rows = SliceOf(40, 15, number);
    EXPECT_EQ(rows.first, expected[static_cast<std::size_t>(number)].first);
    EXPECT_EQ(rows.count, expected[static_cast<std::size_t>(number)].count);
  }
}

TEST(AnimationSlicesTest, EveryRowIsLaidDownOnceEachSliceRightBelowTheOneBefore) {
  struct Case {
    int height;
    int slices;
  };
  // An even division leaves an empty last slice; a slice count lowered to the height gives slices
  // of one row.
  for (const Case c : {Case{40, 15}, Case{30, 15}, Case{7, 2}, Case{12, 12}, Case{100, 3}}) {
    SCOPED_TRACE(std::to_string(c.height) + " rows in " + std::to_string(c.slices));
    std::vector<int> laid(static_cast<std::size_t>(c.height), 0);
    int below = c.height;  // the lowest row laid down so far
    for (int number = 0; number <= c.slices; ++number) {
      const SliceRows rows = SliceOf(c.height, c.slices, number);
      ASSERT_GE(rows.count, 0);
      if (rows.count == 0)
        continue;
      EXPECT_EQ(rows.first + rows.count, below) << "slice " << number;
      below = rows.first;
      for (int row = rows.first; row < rows.first + rows.count; ++row) {
        ASSERT_GE(row, 0);
        ASSERT_LT(row, c.height);
        ++laid[static_cast<std::size_t>(row)];
      }
    }
    EXPECT_EQ(below, 0);
    EXPECT_EQ(laid, std::vector<int>(static_cast<std::size_t>(c.height), 1));
  }
}

}  // namespace
}  // namespace installer::front_end
