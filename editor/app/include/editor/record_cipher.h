// The record cipher of the editor INI: how a user's password, administrator flag and login
// records are stored.
//
// Format. A 64-bit block cipher of sixteen rounds, keyed by the 8-byte `CipherKey`, used in
// block chaining with an all-zero initial vector over a byte string that is padded with NUL
// bytes to a multiple of 8. A block is two 32-bit little-endian halves A (bytes 0..3) and
// B (bytes 4..7). Every step, the key's byte order, the padding and the two round-function
// seed constants below are part of the stored format: the access-control product's other
// programs read the same records, so none of them may change.
//
// Security. This cipher protects nothing against anyone who has the program: the default key
// and the constants are in the program itself, and a changed key is a setting that anyone who
// can read the profiles can read. It only keeps the values from being read at a glance in the INI
// file. Deciphered passwords are never to be logged or shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace editor::app {

// The 8 key bytes, byte 0 first. As a setting it is written as 16 hexadecimal digits.
struct CipherKey {
  std::array<std::uint8_t, 8> bytes{};
  friend bool operator==(const CipherKey&, const CipherKey&) = default;
};

// The key with which the stored records were written: 5D0E39A7C4B2F861.
inline constexpr CipherKey kDefaultCipherKey{{0x5D, 0x0E, 0x39, 0xA7, 0xC4, 0xB2, 0xF8, 0x61}};

// The round function's seed constants: the seed of round key k is k * multiplier + addend.
inline constexpr std::uint32_t kRecordCipherSeedMultiplier = 0x9E3779B9u;
inline constexpr std::uint32_t kRecordCipherSeedAddend = 0x7F4A7C15u;

inline constexpr std::size_t kCipherBlockSize = 8;
inline constexpr int kCipherRounds = 16;

// The key setting's text form: exactly 16 hexadecimal digits (either case), two per byte,
// byte 0 first. Anything else gives std::nullopt.
std::optional<CipherKey> ParseCipherKey(std::string_view hexDigits);
std::string FormatCipherKey(const CipherKey& key);  // upper-case digits

// Round key r (0..15): nibble r of the key, low nibble of byte 0 first.
std::uint8_t RoundKey(const CipherKey& key, int round);

// The round function: a 32-bit shift register seeded from the round key and fed with the bits
// of `right`, lowest first.
std::uint32_t RoundValue(std::uint8_t roundKey, std::uint32_t right);
// One Feistel round: (left, right) becomes (right, left XOR RoundValue(roundKey, right)).
void CipherRound(std::uint32_t& left, std::uint32_t& right, std::uint8_t roundKey);

void EncipherBlock(const CipherKey& key, std::uint32_t& a, std::uint32_t& b);
void DecipherBlock(const CipherKey& key, std::uint32_t& a, std::uint32_t& b);

// The length rule of both string operations for a text of `length` bytes: with a maximum
// (non-zero `maximumLength`) the text must be shorter than the maximum and is padded to it,
// without one it keeps its length; either way the total is rounded up to a multiple of 8.
// std::nullopt when the text is too long for the maximum.
std::optional<std::size_t> PaddedCipherLength(std::size_t length, std::size_t maximumLength);

// Both work in place. The text is first padded with NUL bytes by the length rule; false (text
// unchanged) when it is too long for a non-zero maximum. Deciphering keeps the padding.
bool EncipherString(const CipherKey& key, std::string& text, std::size_t maximumLength);
bool DecipherString(const CipherKey& key, std::string& text, std::size_t maximumLength);

// A text to encipher together with others, and its maximum as for EncipherString.
struct CipherText {
  std::string* text = nullptr;
  std::size_t maximumLength = 0;
};
// Enciphers every text as EncipherString does, to the same bytes, but several at a time: a block
// waits only for the one before it in its own text, so blocks of different texts are enciphered
// side by side, and many texts take a fraction of the time they take one by one. False, and no
// text changed, when one is too long for its maximum.
bool EncipherStrings(const CipherKey& key, std::span<const CipherText> texts);

}  // namespace editor::app
