/*
 * Checks how restriction ids map to bits in the six words of a profile entry. The words form three
 * pairs of an AND word and an OR word, and an id owns one primary bit position in a pair,
 * sometimes with a linked position in pair 2. The helpers build the expected words from kTable,
 * and the tests compare them with what the entry's setters produce from several starting patterns.
 * Further tests cover reading, the independence of the ids, bit combinations the setters do not
 * write, and ids outside the table.
 */
#include "profiles/restrictions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "profiles/profile_entry.h"

namespace editor::profiles {
namespace {

// For example, {622, 1, 8, 3} has its primary bit 8 in words 0 and 1, and its linked bit 3 in
// words 2 and 3.
struct Row {
  std::int32_t id;
  int pair;  // 1..3
  int bit;
  int linkedBit;  // pair-2 bit, or -1
};

// Written out from the restriction pages' table, independently of the code's own table.
constexpr std::array<Row, 32> kTable = {{
    {621, 1, 0, -1},  {622, 1, 8, 3},   {623, 1, 9, 1},   {624, 1, 10, 2},  {625, 1, 7, 6},
    {626, 1, 5, 7},   {627, 2, 8, -1},  {628, 2, 9, -1},  {629, 1, 4, 10},  {630, 2, 11, -1},
    {631, 3, 1, -1},  {641, 1, 1, -1},  {642, 1, 6, -1},  {643, 1, 15, -1}, {644, 1, 16, -1},
    {645, 1, 18, -1}, {646, 1, 17, -1}, {647, 1, 2, -1},  {648, 1, 3, -1},  {649, 1, 12, -1},
    {650, 1, 13, -1}, {651, 1, 14, -1}, {661, 2, 4, -1},  {662, 2, 5, -1},  {663, 1, 11, -1},
    {664, 1, 21, -1}, {665, 1, 20, -1}, {666, 1, 19, -1}, {667, 2, 12, -1}, {668, 2, 13, -1},
    {669, 1, 23, -1}, {670, 1, 24, -1},
}};

// Pairs count from 1, so pairs 1, 2 and 3 have their AND words at 0, 2 and 4, each followed by its
// OR word.
std::size_t AndIndex(int pair) {
  return static_cast<std::size_t>(2 * (pair - 1));
}
std::size_t OrIndex(int pair) {
  return AndIndex(pair) + 1;
}
std::uint32_t Mask(int bit) {
  return std::uint32_t{1} << bit;
}

// The bits an id may change, as a mask per word.
RestrictionWords NamedBits(const Row& row) {
  RestrictionWords mask{};
  mask[AndIndex(row.pair)] |= Mask(row.bit);
  mask[OrIndex(row.pair)] |= Mask(row.bit);
  if (row.linkedBit >= 0) {
    mask[AndIndex(2)] |= Mask(row.linkedBit);
    mask[OrIndex(2)] |= Mask(row.linkedBit);
  }
  return mask;
}

// As (AND, OR) bits, Kept is (1, 0), On is (1, 1) and Off is (0, 0). Applied to a value as AND
// then OR, these leave the bit alone, set it or clear it.
enum class State { Kept, On, Off };

// Clears both bits before setting any, so the result does not depend on the state they were in.
void Put(RestrictionWords& words, int pair, int bit, State state) {
  words[AndIndex(pair)] &= ~Mask(bit);
  words[OrIndex(pair)] &= ~Mask(bit);
  if (state != State::Off) {
    words[AndIndex(pair)] |= Mask(bit);
  }
  if (state == State::On) {
    words[OrIndex(pair)] |= Mask(bit);
  }
}

// Expected words after one setter, starting from `start`.
RestrictionWords Expected(RestrictionWords start, const Row& row, State primary, State linked) {
  // The linked positions never coincide with a primary one in pair 2, so the second Put cannot
  // undo the first.
  Put(start, row.pair, row.bit, primary);
  if (row.linkedBit >= 0) {
    Put(start, 2, row.linkedBit, linked);
  }
  return start;
}

// The sense flips between pairs: a set bit in pair 1 permits, while a set bit in pair 2 or 3
// forbids. Linked bits lie in pair 2 and follow its sense, so allowing turns them Off and
// disallowing turns them On.
State AllowedState(const Row& row) {
  return row.pair == 1 ? State::On : State::Off;
}
State DisallowedState(const Row& row) {
  return row.pair == 1 ? State::Off : State::On;
}

// Starting words: a new entry, and patterns with bits set that the editor never uses.
const std::array<RestrictionWords, 4> kStarts = {{
    kNewEntryRestrictionWords,
    {0u, 0u, 0u, 0u, 0u, 0u},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {0xA5C3F00Fu, 0x5A3C0FF0u, 0x0F0F0F0Fu, 0xF0F0F0F0u, 0x12345678u, 0x9ABCDEF0u},
}};

TEST(Restrictions, NewEntryKeepsEveryRestriction) {
  const ProfileEntry entry;
  EXPECT_EQ(entry.restrictionWords(), kNewEntryRestrictionWords);
  for (const Row& row : kTable) {
    EXPECT_TRUE(entry.isKept(row.id)) << row.id;
    EXPECT_FALSE(entry.isAllowed(row.id)) << row.id;
  }
}

// The three setters run on the same entry without a reset, yet each expectation is built from
// start. That works only because a setter overwrites its bits completely and leaves the others
// alone.
TEST(Restrictions, EachSetterWritesOnlyTheNamedBits) {
  for (const Row& row : kTable) {
    for (const RestrictionWords& start : kStarts) {
      SCOPED_TRACE(testing::Message() << "id " << row.id << " start " << start[0]);
      ProfileEntry entry;
      entry.setRestrictionWords(start);

      entry.setAllowed(row.id);
      EXPECT_EQ(entry.restrictionWords(), Expected(start, row, AllowedState(row), State::Off));
      EXPECT_FALSE(entry.isKept(row.id));
      EXPECT_TRUE(entry.isAllowed(row.id));

      entry.setDisallowed(row.id);
      EXPECT_EQ(entry.restrictionWords(), Expected(start, row, DisallowedState(row), State::On));
      EXPECT_FALSE(entry.isKept(row.id));
      EXPECT_FALSE(entry.isAllowed(row.id));

      entry.setKept(row.id);
      EXPECT_EQ(entry.restrictionWords(), Expected(start, row, State::Kept, State::Kept));
      EXPECT_TRUE(entry.isKept(row.id));
      EXPECT_FALSE(entry.isAllowed(row.id));

      // Nothing outside the named bits moved, whatever the order of changes.
      const RestrictionWords named = NamedBits(row);
      for (std::size_t w = 0; w < 6; ++w) {
        // Masks out the bits the id may change, so that only the rest is compared with the
        // starting pattern.
        EXPECT_EQ(entry.restrictionWords()[w] & ~named[w], start[w] & ~named[w]) << "word " << w;
      }
    }
  }
}

TEST(Restrictions, EveryIdHasItsOwnPrimaryBit) {
  // Disallowing one restriction leaves all the others as they read before.
  for (const Row& changed : kTable) {
    ProfileEntry entry;
    entry.setDisallowed(changed.id);
    for (const Row& other : kTable) {
      if (other.id != changed.id) {
        // A linked bit changed along the way must not disturb this either, as it is nobody's
        // primary bit.
        EXPECT_TRUE(entry.isKept(other.id)) << changed.id << " moved " << other.id;
      }
    }
  }
}

TEST(Restrictions, ForeignCombinationReadsAsNotKeptAndAllowed) {
  // AND 0, OR 1 is never written by the editor but may come from another program's file.
  for (const Row& row : kTable) {
    // Starts from words in which every id is kept, then inverts both primary bits. The outcome has
    // the OR bit of an allowed id in pair 1 and the AND bit of an allowed id in pairs 2 and 3, so
    // it reads as allowed in each pair.
    RestrictionWords words = kNewEntryRestrictionWords;
    words[AndIndex(row.pair)] &= ~Mask(row.bit);
    words[OrIndex(row.pair)] |= Mask(row.bit);
    EXPECT_FALSE(IsKept(words, row.id)) << row.id;
    EXPECT_TRUE(IsAllowed(words, row.id)) << row.id;
  }
}

TEST(Restrictions, LinkedBitIsNotReadButIsKeptAgain) {
  for (const Row& row : kTable) {
    if (row.linkedBit < 0) {
      continue;
    }
    ProfileEntry entry;
    RestrictionWords words = kNewEntryRestrictionWords;
    // Only the linked bit is moved away from Kept. The id must still read as kept, and setKept
    // must put the linked bit back even though the primary one needs no change.
    Put(words, 2, row.linkedBit, State::On);
    entry.setRestrictionWords(words);
    EXPECT_TRUE(entry.isKept(row.id)) << row.id;
    entry.setKept(row.id);
    EXPECT_EQ(entry.restrictionWords(), kNewEntryRestrictionWords) << row.id;
  }
}

TEST(Restrictions, WorkedExamples) {
  ProfileEntry copy;
  // Primary bit 8 goes Off, which takes 0x100 out of word 0. Linked bit 3 goes On, which adds 0x8
  // to word 3 while word 2 keeps its ones.
  copy.setDisallowed(622);
  EXPECT_EQ(copy.restrictionWords(),
            (RestrictionWords{0xFFFFFEFFu, 0u, 0xFFFFFFFFu, 0x00000008u, 0xFFFFFFFFu, 0u}));
  EXPECT_FALSE(copy.isKept(622));
  EXPECT_FALSE(copy.isAllowed(622));

  ProfileEntry drag;
  // An id of pair 2 is allowed by clearing: bit 8 leaves word 2, and the OR word stays 0.
  drag.setAllowed(627);
  EXPECT_EQ(drag.restrictionWords(),
            (RestrictionWords{0xFFFFFFFFu, 0u, 0xFFFFFEFFu, 0u, 0xFFFFFFFFu, 0u}));
  EXPECT_TRUE(drag.isAllowed(627));

  ProfileEntry create;
  create.setAllowed(621);
  EXPECT_EQ(create.restrictionWords()[1], 1u);
  create.setKept(621);
  EXPECT_EQ(create.restrictionWords(), kNewEntryRestrictionWords);
  EXPECT_TRUE(create.isKept(621));
}

TEST(Restrictions, IdsOutsideTheRangesChangeNothing) {
  // The first six are the direct neighbours of the id ranges 621 to 631, 641 to 651 and 661 to
  // 670.
  constexpr std::int32_t kOutside[] = {620,
                                       632,
                                       640,
                                       652,
                                       660,
                                       671,
                                       0,
                                       -621,
                                       std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max()};
  for (const RestrictionWords& start : kStarts) {
    for (const std::int32_t id : kOutside) {
      ProfileEntry entry;
      entry.setRestrictionWords(start);
      entry.setAllowed(id);
      entry.setDisallowed(id);
      entry.setKept(id);
      EXPECT_EQ(entry.restrictionWords(), start) << id;
      // An unknown id answers false to both questions, whatever the words hold.
      EXPECT_FALSE(entry.isKept(id)) << id;
      EXPECT_FALSE(entry.isAllowed(id)) << id;
    }
  }
}

}  // namespace
}  // namespace editor::profiles
