#include "profiles/restrictions.h"

#include <array>
#include <optional>

namespace editor::profiles {
namespace {

enum class Pair : std::uint8_t { First = 0, Second = 1, Third = 2 };

struct BitPlace {
  Pair pair;
  std::uint8_t bit;
};

struct Restriction {
  std::int32_t id;
  BitPlace primary;
  // Style-page operations that pair 1 grants are also withheld through a pair-2 bit, which always
  // takes the opposite forced state and is kept together with the primary bit.
  std::optional<std::uint8_t> linkedSecondPairBit;
};

constexpr Pair kP1 = Pair::First;
constexpr Pair kP2 = Pair::Second;
constexpr Pair kP3 = Pair::Third;
constexpr std::optional<std::uint8_t> kNoLink = std::nullopt;

// The bit numbers do not follow the id order; this table is the only source of the mapping.
constexpr std::array<Restriction, 32> kRestrictions = {{
    // Style page
    {621, {kP1, 0}, kNoLink},   // Create
    {622, {kP1, 8}, 3},         // Copy
    {623, {kP1, 9}, 1},         // Move
    {624, {kP1, 10}, 2},        // Create reference
    {625, {kP1, 7}, 6},         // Delete
    {626, {kP1, 5}, 7},         // Print
    {627, {kP2, 8}, kNoLink},   // Drag
    {628, {kP2, 9}, kNoLink},   // Visibility
    {629, {kP1, 4}, 10},        // Open settings
    {630, {kP2, 11}, kNoLink},  // Rename
    {631, {kP3, 1}, kNoLink},   // Double click
    // Context page
    {641, {kP1, 1}, kNoLink},   // Open
    {642, {kP1, 6}, kNoLink},   // Help
    {643, {kP1, 15}, kNoLink},  // Find
    {644, {kP1, 16}, kNoLink},  // Select
    {645, {kP1, 18}, kNoLink},  // Sort
    {646, {kP1, 17}, kNoLink},  // Arrange
    {647, {kP1, 2}, kNoLink},   // Window
    {648, {kP1, 3}, kNoLink},   // Close
    {649, {kP1, 12}, kNoLink},  // Icon view
    {650, {kP1, 13}, kNoLink},  // Tree view
    {651, {kP1, 14}, kNoLink},  // Detail view
    // Special page
    {661, {kP2, 4}, kNoLink},   // Default icon
    {662, {kP2, 5}, kNoLink},   // Template
    {663, {kP1, 11}, kNoLink},  // Program
    {664, {kP1, 21}, kNoLink},  // Palette
    {665, {kP1, 20}, kNoLink},  // Lock
    {666, {kP1, 19}, kNoLink},  // Shutdown
    {667, {kP2, 12}, kNoLink},  // Drop
    {668, {kP2, 13}, kNoLink},  // Drop target
    {669, {kP1, 23}, kNoLink},  // Pickup
    {670, {kP1, 24}, kNoLink},  // Put down
}};

const Restriction* FindRestriction(std::int32_t id) {
  for (const Restriction& r : kRestrictions) {
    if (r.id == id) {
      return &r;
    }
  }
  return nullptr;
}

enum class BitState { Kept, ForcedOn, ForcedOff };

std::uint32_t& AndWord(RestrictionWords& words, Pair pair) {
  return words[2 * static_cast<std::size_t>(pair)];
}
std::uint32_t& OrWord(RestrictionWords& words, Pair pair) {
  return words[2 * static_cast<std::size_t>(pair) + 1];
}
std::uint32_t AndWord(const RestrictionWords& words, Pair pair) {
  return words[2 * static_cast<std::size_t>(pair)];
}
std::uint32_t OrWord(const RestrictionWords& words, Pair pair) {
  return words[2 * static_cast<std::size_t>(pair) + 1];
}

void Put(RestrictionWords& words, BitPlace place, BitState state) {
  const std::uint32_t mask = std::uint32_t{1} << place.bit;
  const bool andBit = state != BitState::ForcedOff;
  const bool orBit = state == BitState::ForcedOn;
  std::uint32_t& andWord = AndWord(words, place.pair);
  std::uint32_t& orWord = OrWord(words, place.pair);
  andWord = andBit ? (andWord | mask) : (andWord & ~mask);
  orWord = orBit ? (orWord | mask) : (orWord & ~mask);
}

bool Bit(std::uint32_t word, std::uint8_t bit) {
  return ((word >> bit) & 1u) != 0;
}

// A set bit in pair 1 grants the operation; in pairs 2 and 3 it withholds it.
BitState AllowedState(Pair pair) {
  return pair == Pair::First ? BitState::ForcedOn : BitState::ForcedOff;
}
BitState Opposite(BitState forced) {
  return forced == BitState::ForcedOn ? BitState::ForcedOff : BitState::ForcedOn;
}

void Store(RestrictionWords& words, const Restriction& r, BitState primary, BitState linked) {
  Put(words, r.primary, primary);
  if (r.linkedSecondPairBit) {
    Put(words, BitPlace{Pair::Second, *r.linkedSecondPairBit}, linked);
  }
}

}  // namespace

void SetAllowed(RestrictionWords& words, std::int32_t restrictionId) {
  if (const Restriction* r = FindRestriction(restrictionId)) {
    Store(words, *r, AllowedState(r->primary.pair), BitState::ForcedOff);
  }
}

void SetDisallowed(RestrictionWords& words, std::int32_t restrictionId) {
  if (const Restriction* r = FindRestriction(restrictionId)) {
    Store(words, *r, Opposite(AllowedState(r->primary.pair)), BitState::ForcedOn);
  }
}

void SetKept(RestrictionWords& words, std::int32_t restrictionId) {
  if (const Restriction* r = FindRestriction(restrictionId)) {
    Store(words, *r, BitState::Kept, BitState::Kept);
  }
}

bool IsKept(const RestrictionWords& words, std::int32_t restrictionId) {
  const Restriction* r = FindRestriction(restrictionId);
  if (r == nullptr) {
    return false;
  }
  return Bit(AndWord(words, r->primary.pair), r->primary.bit) &&
         !Bit(OrWord(words, r->primary.pair), r->primary.bit);
}

bool IsAllowed(const RestrictionWords& words, std::int32_t restrictionId) {
  const Restriction* r = FindRestriction(restrictionId);
  if (r == nullptr) {
    return false;
  }
  if (r->primary.pair == Pair::First) {
    return Bit(OrWord(words, r->primary.pair), r->primary.bit);
  }
  return !Bit(AndWord(words, r->primary.pair), r->primary.bit);
}

}  // namespace editor::profiles
