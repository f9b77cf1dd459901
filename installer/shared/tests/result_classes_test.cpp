/*
 * Checks two mappings: from a message text to the result code of its group, and from a result code
 * to the classes it belongs to. Tables give the expected results on and beside the borders, and a
 * loop then holds each negated function against its positive ones. The tests share no state.
 */
#include "shared/result_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace installer::shared {
namespace {

struct MessageCase {
  std::string text;
  std::int32_t resultCode;
};

TEST(ReturnCodeOfMessage, SetsTheCodeOfTheMessageGroup) {
  // No group sets this value, so a code that was left alone can be told from one that was set.
  constexpr std::int32_t kBefore = 77;
  // The letter before the number may be E, W or I, but three digits and then a colon must follow:
  // a blank before the colon or a letter among the digits leaves the code unchanged.
  const MessageCase cases[] = {
      {"VKOIE107: x", 0x0800},
      {"VKOIE533:", 0x0800},
      {"VKOIE131: The file cannot be read.", 0x0804},
      {"VKOIW162: x", 0x0808},
      {"VKOIE514: x", 0x0812},
      {"VKOIE201: x", 0x0816},
      {"VKOIE202: x", 0x0816},
      {"VKOIE516: x", 0x1200},
      {"VKOII191: x", 0x1204},
      {"VKOIE605: x", 0x1208},
      {"VKOIE220: x", 0x1600},
      {"VKOIE100: x", 0x1604},
      {"VKOIE163: x", 0x1604},
      {"VKOIE610: x", 0x1604},
      {"VKOIE240: a file outside the product", 0x1604},
      {"VKOIE241: a file of the installer itself", 0x1604},
      {"VKOIE108: in no group", kBefore},
      {"VKOIE506: in no group", kBefore},
      {"VKOIE999: in no group", kBefore},
      {"VKOIE201", kBefore},  // the fallback text of a missing message: no colon
      {"VKOIE201 : x", kBefore},
      {"VKOIEA01: x", kBefore},
      {"VKOIE2", kBefore},
      {"", kBefore},
  };
  for (const MessageCase& c : cases) {
    std::int32_t code = kBefore;
    ReturnCodeOfMessage(code, c.text);
    EXPECT_EQ(code, c.resultCode) << c.text;
  }
}

struct ClassCase {
  std::uint32_t code;
  int fe00, ff00, fd00, success;
};

TEST(ResultClasses, HoldExactlyTheirValues) {
  // The digits count as hexadecimal: 0x12 is a success, decimal 12 (0x0C) is not, and 0xFD12 and
  // 0xFD0C differ in the same way. 0xFE3F still belongs to the FE00 range, while 0xFE40 is already
  // a success. The rows above 0xFFFF show that the upper half is not ignored.
  const ClassCase cases[] = {
      {0, 0, 0, 0, 1},       {4, 0, 0, 0, 1},       {8, 0, 0, 0, 1},          {12, 0, 0, 0, 0},
      {0x12, 0, 0, 0, 1},    {1, 0, 0, 0, 0},       {0xFCFF, 0, 0, 0, 0},     {0xFD00, 0, 0, 1, 0},
      {0xFD04, 0, 0, 1, 0},  {0xFD08, 0, 0, 1, 0},  {0xFD12, 0, 0, 1, 0},     {0xFD01, 0, 0, 0, 0},
      {0xFD0C, 0, 0, 0, 0},  {0xFDFF, 0, 0, 0, 0},  {0xFE00, 1, 0, 0, 0},     {0xFE3F, 1, 0, 0, 0},
      {0xFE40, 0, 0, 0, 1},  {0xFE7F, 0, 0, 0, 1},  {0xFE80, 0, 0, 0, 0},     {0xFEFF, 0, 0, 0, 0},
      {0xFF00, 0, 1, 0, 0},  {0xFFFF, 0, 1, 0, 0},  {0x10000, 0, 0, 0, 0},    {0x1FE00, 0, 0, 0, 0},
      {0x1FF00, 0, 0, 0, 0}, {0x10012, 0, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0, 0},
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(InCodeRangeFE00(c.code), c.fe00) << std::hex << c.code;
    EXPECT_EQ(InCodeRangeFF00(c.code), c.ff00) << std::hex << c.code;
    EXPECT_EQ(IsCodeGroupFD00(c.code), c.fd00) << std::hex << c.code;
    EXPECT_EQ(IsSuccessCode(c.code), c.success) << std::hex << c.code;
  }
}

TEST(ResultClasses, NegationsAreExactOpposites) {
  // Runs past 0xFFFF to cover codes with upper bits set; ASSERT ends the run at the first mismatch
  // instead of reporting thousands.
  for (std::uint32_t code = 0; code <= 0x20000; ++code) {
    ASSERT_EQ(OutsideCodeRanges(code), InCodeRangeFE00(code) == 0 && InCodeRangeFF00(code) == 0)
        << std::hex << code;
    ASSERT_EQ(NotCodeGroupFD00(code), 1 - IsCodeGroupFD00(code)) << std::hex << code;
    ASSERT_EQ(NotSuccessCode(code), 1 - IsSuccessCode(code)) << std::hex << code;
  }
  // A negative 32-bit result, seen unsigned, is in no class.
  const std::int32_t minusOne = -1;
  // -1 becomes 0xFFFFFFFF, whose lower half alone, 0xFFFF, would be in this range.
  EXPECT_EQ(InCodeRangeFF00(static_cast<std::uint32_t>(minusOne)), 0);
  EXPECT_EQ(OutsideCodeRanges(static_cast<std::uint32_t>(minusOne)), 1);
}

}  // namespace
}  // namespace installer::shared
