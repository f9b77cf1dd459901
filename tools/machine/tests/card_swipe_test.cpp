// The machine tool's swipe command.
#include "machine/card_swipe.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "testing/temp_machine.h"

namespace tools::machine {
namespace {

using namespace std::string_literals;

// Blanks may stand between pairs but not inside one: "03 02" is two bytes, while "0 3" is refused
// like the odd "0".
TEST(CardSwipeTest, ParsesHexadecimalPairs) {
  struct Case {
    std::string hex;
    std::optional<std::string> bytes;
  };
  // The last two cases fix the size limit from both sides: 1000 digits make 500 bytes and pass,
  // 1002 make 501 and are refused.
  const std::vector<Case> cases = {
      {"03 02 A1 B2", "\x03\x02\xA1\xB2"s},
      {"0302a1b2", "\x03\x02\xA1\xB2"s},
      {"", ""s},
      {"0", std::nullopt},
      {"0 3", std::nullopt},
      {"0G", std::nullopt},
      {std::string(1000, 'F'), "\xFF"s + std::string(499, '\xFF')},
      {std::string(1002, 'F'), std::nullopt},
  };
  for (const Case& c : cases) {
    // Cuts the long inputs so that a failure message stays readable.
    SCOPED_TRACE(c.hex.substr(0, 20));
    EXPECT_EQ(ParseCardBytes(c.hex), c.bytes);
  }
}

TEST(CardSwipeTest, CardsWaitInTheDeviceFolderInSwipeOrder) {
  const platform::testing::TempMachine machine;
  std::ostringstream err;
  ASSERT_EQ(SwipeCard("01 02", err), 0) << err.str();
  ASSERT_EQ(SwipeCard("03 02 A1 B2", err), 0) << err.str();
  EXPECT_EQ(machine.readFile("C:\\TRV\\MAGCARD\\CARD00001.CRD"), "\x01\x02"s);
  EXPECT_EQ(machine.readFile("C:\\TRV\\MAGCARD\\CARD00002.CRD"), "\x03\x02\xA1\xB2"s);
  // The reader took the first card: the next still sorts after the one waiting.
  ASSERT_FALSE(platform::Failed(platform::DeleteFile("C:\\TRV\\MAGCARD\\CARD00001.CRD")));
  // CARD00002 is still waiting, so the new card must become CARD00003. Filling the free number 1
  // would put it ahead of a card swiped earlier.
  ASSERT_EQ(SwipeCard("05", err), 0) << err.str();
  EXPECT_TRUE(machine.exists("C:\\TRV\\MAGCARD\\CARD00003.CRD"));

  // "XY" has an even length, so it is the digits themselves that are refused.
  EXPECT_EQ(SwipeCard("XY", err), 1);
  EXPECT_NE(err.str().find("not a card's bytes"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace tools::machine
