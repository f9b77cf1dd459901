/*
 * Screens the bytes of a card read, pulls the digits of one record out of such data, and works out
 * how long to wait after failed reads. The records lie end to end, each led by its length byte.
 */
#include "editor/card_data.h"

#include <algorithm>

namespace editor::app {

namespace {

constexpr std::chrono::milliseconds kFirstBackoff{20};
constexpr std::chrono::milliseconds kLongestBackoff{1000};
constexpr unsigned char kRejectedBits = 0xC0;

}  // namespace

std::optional<std::string> CardDataFromRead(std::span<const unsigned char> buffer,
                                            std::uint16_t lengthWord) {
  const std::size_t length = std::min<std::size_t>({lengthWord, buffer.size(), kCardBufferSize});
  const auto data = buffer.first(length);
  if (data.size() >= 2 && (data[1] & kRejectedBits) != 0)
    return std::nullopt;
  return std::string(data.begin(), data.end());
}

bool ExtractCardRecord(std::string_view data, std::uint8_t recordId, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.clear();
  std::size_t at = 0;  // the record's length byte
  for (;;) {
    if (at >= data.size())
      return false;
    const auto length = static_cast<unsigned char>(data[at]);
    // The length counts the id byte too, so a record of length zero has no id and is stepped over
    // as a single byte.
    if (length != 0 && at + 1 < data.size() && static_cast<std::uint8_t>(data[at + 1]) == recordId)
      break;
    at += std::size_t{length} + 1;
  }
  const std::size_t length = static_cast<unsigned char>(data[at]);
  const std::size_t first = at + 2;
  const std::size_t end = std::min(at + 1 + length, data.size());
  // The low four bits of each byte give one digit: 03 05 31 32 searched for id 5 yields "12", then
  // the NUL.
  for (std::size_t i = first; i < end; ++i)
    out += kDigits[static_cast<unsigned char>(data[i]) & 0x0F];
  out += '\0';
  return true;
}

std::chrono::milliseconds CardReadBackoff(unsigned failuresInARow) {
  if (failuresInARow == 0)
    return std::chrono::milliseconds{0};
  // The cap keeps the shift in range. The waits run 20, 40, 80 up to 640 ms for the sixth failure,
  // then stay at 1000.
  const unsigned doublings = std::min(failuresInARow - 1, 16u);
  return std::min<std::chrono::milliseconds>(kFirstBackoff * (1 << doublings), kLongestBackoff);
}

}  // namespace editor::app
