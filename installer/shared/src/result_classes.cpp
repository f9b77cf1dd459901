/*
 * Sorts numeric codes into classes. One function reads the three-digit number out of a message's
 * text and turns it into an overall result code by searching a table of message groups; the others
 * test an unsigned code against fixed values or ranges and answer 1 or 0. The negated tests call
 * their positive counterparts, so a change to a range or list carries over to both. Nothing here
 * keeps state between calls.
 */
#include "shared/result_classes.h"

#include <array>
#include <span>

namespace installer::shared {
namespace {

// The overall result code that a shown message sets, by message number.
constexpr int k0800[] = {107, 110, 114, 167, 175, 176, 199, 200, 528, 532, 533};
constexpr int k0804[] = {112, 128, 131, 134, 512, 527, 529, 604};
constexpr int k0808[] = {162};
constexpr int k0812[] = {140, 147, 148, 149, 514};
constexpr int k0816[] = {201, 202};
constexpr int k1200[] = {127, 130, 516};
constexpr int k1204[] = {111, 155, 156, 191, 530};
constexpr int k1208[] = {129, 236, 505, 515, 601, 605};
constexpr int k1600[] = {203, 204, 210, 211, 212, 213, 214, 215, 220, 535};
constexpr int k1604[] = {
    100, 101, 102, 103, 104, 105, 106, 109, 113, 115, 116, 117, 118, 119, 120, 121, 122, 123, 126,
    132, 137, 142, 144, 145, 146, 150, 151, 152, 153, 157, 158, 159, 161, 163, 165, 166, 168, 169,
    171, 172, 180, 183, 188, 193, 195, 196, 197, 198, 205, 206, 207, 208, 218, 219, 222, 223, 224,
    225, 226, 227, 232, 233, 234, 235, 240, 241, 500, 501, 502, 503, 504, 509, 510, 511, 517, 518,
    519, 520, 521, 522, 523, 524, 525, 526, 531, 534, 602, 603, 606, 607, 608, 609, 610};

struct MessageGroup {
  std::int32_t resultCode;
  std::span<const int> messages;
};

constexpr std::array<MessageGroup, 10> kMessageGroups{{
    {0x0800, k0800},
    {0x0804, k0804},
    {0x0808, k0808},
    {0x0812, k0812},
    {0x0816, k0816},
    {0x1200, k1200},
    {0x1204, k1204},
    {0x1208, k1208},
    {0x1600, k1600},
    {0x1604, k1604},
}};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// The number must stand at offsets 5 to 7 with a colon at offset 8: "ABCDE162: text" gives 162 and
// so 0x0808. Text that is shorter or shaped differently leaves `resultCode` as the caller had it,
// and so does a number that is in no group.
void ReturnCodeOfMessage(std::int32_t& resultCode, std::string_view messageText) {
  if (messageText.size() < 9 || messageText[8] != ':')
    return;
  const std::string_view digits = messageText.substr(5, 3);
  for (char c : digits) {
    if (!IsDigit(c))
      return;
  }
  const int number = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
  for (const MessageGroup& group : kMessageGroups) {
    for (int message : group.messages) {
      if (message == number) {
        resultCode = group.resultCode;
        return;
      }
    }
  }
}

int InCodeRangeFE00(std::uint32_t code) {
  return code >= 0xFE00 && code <= 0xFE3F ? 1 : 0;
}

int InCodeRangeFF00(std::uint32_t code) {
  return code >= 0xFF00 && code <= 0xFFFF ? 1 : 0;
}

int OutsideCodeRanges(std::uint32_t code) {
  return InCodeRangeFE00(code) == 0 && InCodeRangeFF00(code) == 0 ? 1 : 0;
}

int IsCodeGroupFD00(std::uint32_t code) {
  return code == 0xFD00 || code == 0xFD04 || code == 0xFD08 || code == 0xFD12 ? 1 : 0;
}

int NotCodeGroupFD00(std::uint32_t code) {
  return IsCodeGroupFD00(code) == 0 ? 1 : 0;
}

int IsSuccessCode(std::uint32_t code) {
  // 0x12 is 18, not 12. The range starts right after the one InCodeRangeFE00 tests, so no code
  // falls into both.
  return code == 0 || code == 4 || code == 8 || code == 0x12 || (code >= 0xFE40 && code <= 0xFE7F)
             ? 1
             : 0;
}

int NotSuccessCode(std::uint32_t code) {
  return IsSuccessCode(code) == 0 ? 1 : 0;
}

}  // namespace installer::shared
