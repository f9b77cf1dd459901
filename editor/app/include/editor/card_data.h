// What the editor makes of a code card's data: the bytes one read delivered, and the records in
// them. Card data are a sequence of records, each a length byte L and L bytes: the record's id and
// L - 1 bytes of data (a length byte of 0 is a record of no bytes).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace editor::app {

// The most a card read delivers.
inline constexpr std::size_t kCardBufferSize = 500;

// The card data a successful read left in `buffer`: as many bytes as `lengthWord` says, but never
// more than the buffer holds. std::nullopt when the data are rejected (the second byte has either
// of its two highest bits set).
std::optional<std::string> CardDataFromRead(std::span<const unsigned char> buffer,
                                            std::uint16_t lengthWord);

// The data of the first record with this id as hexadecimal digits of each byte's low four bits,
// followed by one NUL that belongs to the text. False with `out` empty when no record has the id.
// Only bytes within `data` are taken.
bool ExtractCardRecord(std::string_view data, std::uint8_t recordId, std::string& out);

// How long to wait before the next read after `failuresInARow` reads that failed at once (0: none
// failed): a device that fails at once would otherwise keep the reader thread spinning.
std::chrono::milliseconds CardReadBackoff(unsigned failuresInARow);

}  // namespace editor::app
