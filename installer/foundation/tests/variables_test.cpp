// Installer variables: the store's bytes exactly as exit programs read them, the environment
// fall-back, the refusals, and substitution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "platform/shared_memory.h"
#include "testing/temp_machine.h"

namespace installer::foundation {
namespace {

class VariablesTest : public ::testing::Test {
 protected:
  // The store as another program sees it: from offset 0 up to the used size.
  std::string StoreBytes() {
    platform::SharedMemory block;
    EXPECT_EQ(block.open(VariableStoreName()), platform::Error::None);
    const std::span<const std::byte> store(block.data(), kVariableStoreSize);
    const std::size_t used = VariableStoreUsedSize(store);
    return std::string(reinterpret_cast<const char*>(block.data()), used);
  }
  std::string Get(std::string_view name) {
    std::string value;
    GetVariable(name, value);
    return value;
  }

  platform::testing::TempMachine machine_;
};

using namespace std::string_literals;

TEST_F(VariablesTest, StoreBytesFollowTheLayout) {
  EXPECT_FALSE(platform::SharedMemory::Exists(VariableStoreName()));
  ASSERT_EQ(SetVariable("vkoiAction", "Install"), 1);
  EXPECT_EQ(StoreBytes(), "VKOIACTION=Install\0\0"s);  // name upper-cased, value as given

  ASSERT_EQ(SetVariable("VKOIRUSH", ""), 1);  // newest first; an empty value is kept
  EXPECT_EQ(StoreBytes(), "VKOIRUSH=\0VKOIACTION=Install\0\0"s);

  ASSERT_EQ(SetVariable("VKOIACTION", "DELETE"), 1);  // a replaced entry moves to the front
  EXPECT_EQ(StoreBytes(), "VKOIACTION=DELETE\0VKOIRUSH=\0\0"s);

  EXPECT_EQ(ClearVariable("VKOIACTION"), 1);
  EXPECT_EQ(ClearVariable("vkoirush"), 1);
  EXPECT_EQ(StoreBytes(), "\0\0"s);  // the empty store: two 0 bytes

  ASSERT_EQ(SetVariable("VKOIKEPT", "1"), 1);
  EXPECT_EQ(ClearVariable("vkoiNone"), 1);  // a name that is not set: nothing changes
  EXPECT_EQ(StoreBytes(), "VKOIKEPT=1\0\0"s);
}

// A value set again goes to the front whatever its new length; the entries before it follow it
// and those after it stay in their order.
TEST_F(VariablesTest, AValueSetAgainMovesToTheFrontAtAnyLength) {
  struct Case {
    const char* value;
    std::string store;
  };
  const Case cases[] = {
      {"BBB", "B=BBB\0A=1\0C=333\0\0"s},
      {"LONGER", "B=LONGER\0A=1\0C=333\0\0"s},
      {"", "B=\0A=1\0C=333\0\0"s},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetVariable("C", "333"), 1);
    ASSERT_EQ(SetVariable("B", "22"), 1);
    ASSERT_EQ(SetVariable("A", "1"), 1);
    ASSERT_EQ(StoreBytes(), "A=1\0B=22\0C=333\0\0"s);
    ASSERT_EQ(SetVariable("B", c.value), 1);
    EXPECT_EQ(StoreBytes(), c.store) << c.value;
    EXPECT_EQ(Get("B"), c.value);
    EXPECT_EQ(Get("C"), "333");
  }
}

// Several set at once leave the store byte for byte as setting them one by one does, and a
// refused or oversized one among them changes nothing of its own.
TEST_F(VariablesTest, SeveralSetAtOnceLeaveTheStoreAsSetOneByOne) {
  const std::string huge(kVariableStoreSize, 'v');
  const std::string withNul("a\0b", 3);
  const std::vector<std::vector<VariableSetting>> batches = {
      {{"B", "BBBB"}, {"d", "4"}, {"A", std::nullopt}},
      {{"", "x"}, {"E", "5"}, {"A=B", "x"}, {"C", withNul}},
      {{"", "x"}},
      {{"B", "x"}, {"b", "yy"}, {"C", "333"}},
      {{"F", huge}, {"G", "7"}},
      {{"A", std::nullopt}, {"B", std::nullopt}, {"C", std::nullopt}, {"X", "1"}, {"Y", ""}},
      {{"B", "a longer value"}, {"C", "s"}, {"D", "4"}, {"A", std::nullopt}, {"B", "22"}},
  };
  // Removed entries leave their bytes behind the store's end, as in a store in use.
  const auto startingStore = [] {
    for (std::string_view name : {"A", "B", "C", "D", "E", "F", "G", "X", "Y"})
      ClearVariable(name);
    SetVariable("Z", "left behind");
    ClearVariable("Z");
    SetVariable("C", "333");
    SetVariable("B", "22");
    SetVariable("A", "1");
  };
  for (const std::vector<VariableSetting>& batch : batches) {
    SCOPED_TRACE(batch.size());
    startingStore();
    int oneByOne = 0;
    for (const VariableSetting& setting : batch)
      oneByOne += SetVariable(setting.name, setting.value);
    const std::string expected = StoreBytes();

    startingStore();
    EXPECT_EQ(SetVariables(batch), oneByOne);
    EXPECT_EQ(StoreBytes(), expected);
  }
}

// Bytes another program left in the store: a name written twice, a store without its end, a
// store filled to the last bytes. Several set at once treat them as one by one would: each change
// meets the first entry of its name in the store as the changes before it left it, and a store
// whose entries run to its end takes only a value set again at its old length.
TEST_F(VariablesTest, SeveralSetAtOnceMeetForeignBytesAsOneByOne) {
  const std::string unended = "A=1\0B=22\0"s + std::string(kVariableStoreSize - 9, 'x');
  const std::string nearlyFull =
      "A=1\0F="s + std::string(kVariableStoreSize - 10, 'f') + "\0\0"s;  // 2 bytes free
  const std::string nearlyFullGrown =
      "A=12\0F="s + std::string(kVariableStoreSize - 10, 'f') + "\0\0"s;
  struct Case {
    std::string start;
    std::vector<VariableSetting> batch;
    int done;
    std::string expected;  // the store's first bytes afterwards
  };
  const Case cases[] = {
      {"N=1\0N=2\0A=a\0\0"s, {{"N", std::nullopt}, {"N", "x"}}, 2, "N=x\0A=a\0\0"s},
      {"N=1\0N=2\0A=a\0\0"s, {{"N", std::nullopt}, {"n", std::nullopt}}, 2, "A=a\0\0"s},
      {"N=1\0N=2\0A=a\0\0"s, {{"N", "x"}, {"A", "bb"}, {"N", std::nullopt}}, 3, "A=bb\0N=2\0\0"s},
      {"A=1\0B=22\0C=3\0\0"s, {{"C", "33"}, {"A", std::nullopt}}, 2, "C=33\0B=22\0\0"s},
      {"A=1\0\0"s, {{"A", std::nullopt}}, 1, "\0\0"s},
      {unended,
       {{"B", "33"}, {"A", "9"}, {"B", "3"}, {"A", std::nullopt}, {"C", "1"}},
       2,
       "A=9\0B=33\0xx"s},
      {nearlyFull, {{"A", "12"}, {"B", "1"}, {"A", "1234"}}, 1, nearlyFullGrown},
      {nearlyFull, {{"A", std::nullopt}, {"B", "1"}}, 2, "B=1\0F=fff"s},
  };
  ASSERT_EQ(SetVariable("VKOICREATE", "1"), 1);  // the block exists
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.substr(0, 12));
    {
      platform::SharedMemory block;
      ASSERT_EQ(block.open(VariableStoreName()), platform::Error::None);
      ASSERT_LE(c.start.size(), kVariableStoreSize);
      std::memcpy(block.data(), c.start.data(), c.start.size());
    }
    EXPECT_EQ(SetVariables(c.batch), c.done);
    platform::SharedMemory block;
    ASSERT_EQ(block.open(VariableStoreName()), platform::Error::None);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(block.data()), c.expected.size()),
              c.expected);
  }
}

// This program's changes and another program's between them: a change always meets the store as
// the other program left it, whether this program's last change moved the store's entries, put
// one first at its old length or removed one.
TEST_F(VariablesTest, ChangesMeetWhatAnotherProgramLeftBetweenThem) {
  const std::string longer = "D="s + std::string(60, 'd') + "\0\0"s;
  struct Case {
    std::optional<std::string_view> before;  // this program sets "A" to it first
    std::string other;                       // then the other program leaves the store so
    std::string expected;                    // and this program sets "C" to "333"
  };
  const Case cases[] = {
      {"1", "A=1\0B=22\0"s + longer, "C=333\0A=1\0B=22\0"s + longer},
      {"9", "A=9\0B=22\0"s + longer, "C=333\0A=9\0B=22\0"s + longer},
      {"99", "A=99\0"s + longer, "C=333\0A=99\0"s + longer},
      {std::nullopt, "B=22\0"s + longer, "C=333\0B=22\0"s + longer},
      {"9", "\0\0"s, "C=333\0\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other.substr(0, 12));
    {
      platform::SharedMemory block;  // a store this program has not met before
      if (block.open(VariableStoreName()) == platform::Error::None)
        std::memset(block.data(), 0, kVariableStoreSize);
    }
    ASSERT_EQ(SetVariable("B", "22"), 1);
    ASSERT_EQ(SetVariable("A", "1"), 1);
    ASSERT_EQ(SetVariable("A", c.before), 1);
    {
      platform::SharedMemory block;
      ASSERT_EQ(block.open(VariableStoreName()), platform::Error::None);
      std::memcpy(block.data(), c.other.data(), c.other.size());
    }
    ASSERT_EQ(SetVariable("C", "333"), 1);
    EXPECT_EQ(StoreBytes(), c.expected);
  }
}

TEST_F(VariablesTest, GetFindsStoreThenEnvironmentAndCutsToTheBuffer) {
  ASSERT_EQ(SetVariable("VKOIACTION", "Update"), 1);
  char buffer[7];
  std::size_t length = 0;
  EXPECT_EQ(GetVariable("vkoiaction", buffer, length), 1);
  EXPECT_STREQ(buffer, "Update");
  EXPECT_EQ(length, 7u);  // buffer size minus one characters fit exactly

  char small[4];
  EXPECT_EQ(GetVariable("VKOIACTION", small, length), 1);
  EXPECT_STREQ(small, "Upd");
  EXPECT_EQ(length, 4u);

  ::setenv("VKOITESTENV", "from env", 1);
  EXPECT_EQ(GetVariable("vkoitestenv", buffer, length), 2);
  EXPECT_STREQ(buffer, "from e");
  ::unsetenv("VKOITESTENV");

  EXPECT_EQ(GetVariable("VKOINOWHERE", buffer, length), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(length, 0u);
}

TEST_F(VariablesTest, RefusedNamesAndAFullStoreChangeNothing) {
  ASSERT_EQ(SetVariable("VKOIKEEP", "old"), 1);
  EXPECT_EQ(SetVariable("", "x"), 0);
  EXPECT_EQ(SetVariable("A=B", "x"), 0);
  std::string value;
  EXPECT_EQ(GetVariable("A=B", value), 0);

  // A value that would take the store past 1,000,000 bytes fails and keeps the old value.
  EXPECT_EQ(SetVariable("VKOIKEEP", std::string(kVariableStoreSize, 'v')), 0);
  EXPECT_EQ(Get("VKOIKEEP"), "old");
  EXPECT_EQ(StoreBytes(), "VKOIKEEP=old\0\0"s);
}

TEST_F(VariablesTest, Substitution) {
  ASSERT_EQ(SetVariable("VKOIFILEDIR", "C:\\PROD"), 1);
  ASSERT_EQ(SetVariable("VKOIPCT", "50%VKOIFILEDIR%"), 1);
  ASSERT_EQ(SetVariable("VKOILONG", std::string(30, 'v')), 1);
  struct Case {
    std::string input;
    int result;
    std::string output;
  };
  const Case cases[] = {
      {"%VKOIFILEDIR%\\BIN", 0, "C:\\PROD\\BIN"},
      {"%vkoifiledir%", 0, "C:\\PROD"},
      {"a%VKOIUNKNOWN%b", 0, "ab"},         // an unknown name disappears with its signs
      {"100%%", 0, "100"},                  // two signs in a row disappear
      {"50% off", 0, "50% off"},            // a single sign stays with the text after it
      {"%VKOIPCT%", 0, "50%VKOIFILEDIR%"},  // values are not substituted again
      {std::string(1024, 'x'), 0, std::string(1024, 'x')},
      {std::string(1025, 'x'), -1, ""},
      {std::string(1000, 'x') + "%VKOILONG%", -1, std::string(1000, 'x')},  // result too long
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(SubstituteVariables(c.input, output), c.result) << c.input.substr(0, 40);
    EXPECT_EQ(output, c.output) << c.input.substr(0, 40);
  }
}

TEST_F(VariablesTest, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kEach = 40;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < kEach; ++i) {
        SetVariable("VKOIW" + std::to_string(w) + "_" + std::to_string(i), std::to_string(i));
      }
    });
  }
  for (auto& t : writers)
    t.join();
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kEach; ++i) {
      EXPECT_EQ(Get("VKOIW" + std::to_string(w) + "_" + std::to_string(i)), std::to_string(i));
    }
  }
}

TEST_F(VariablesTest, ReadingNeverCreatesTheStore) {
  std::string value;
  EXPECT_EQ(GetVariable("VKOIACTION", value), 0);
  EXPECT_FALSE(platform::SharedMemory::Exists(VariableStoreName()));
}

TEST(VariablesDoubleByte, ATrailByteEqualToPercentNeitherStartsNorEndsAName) {
  platform::testing::TempMachine machine({platform::DriveConfig{.letter = 'C'}}, 'C', 932);
  ResetDbcsForTesting();
  ASSERT_EQ(SetVariable("VKOIX", "value"), 1);
  // 0x81 0x25 is one double-byte character whose trail byte is "%".
  const std::string dbcsChar = "\x81\x25";
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"a" + dbcsChar + "b%VKOIX%", "a" + dbcsChar + "bvalue"},
      {"%VKOIX" + dbcsChar + "%", ""},  // the name runs on to the real closing sign
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(SubstituteVariables(c.input, output), 0);
    EXPECT_EQ(output, c.output);
  }
  ResetDbcsForTesting();
}

}  // namespace
}  // namespace installer::foundation
