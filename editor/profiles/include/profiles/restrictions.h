// The three-state restrictions of a profile entry and how they sit in its six restriction words.
//
// The words form three pairs (words 1+2, 3+4, 5+6), each an AND word and an OR word. The access
// manager maps a flag bit f to (f AND and-word) OR or-word, so one bit position of a pair holds
//   kept        AND 1, OR 0   (the object keeps its own flag)
//   forced on   AND 1, OR 1
//   forced off  AND 0, OR 0
// A restriction is addressed by the control id of the check box that shows it (621-631 style,
// 641-651 context, 661-670 special). A set bit in pair 1 grants an operation, a set bit in pairs 2
// and 3 withholds one. Bits that no id names are never touched: other programs may use them.
#pragma once

#include <cstdint>

#include "profiles/profile_entry.h"

namespace editor::profiles {

// Ids outside the three ranges change nothing and read as neither kept nor allowed.
void SetAllowed(RestrictionWords& words, std::int32_t restrictionId);
void SetDisallowed(RestrictionWords& words, std::int32_t restrictionId);
void SetKept(RestrictionWords& words, std::int32_t restrictionId);
bool IsKept(const RestrictionWords& words, std::int32_t restrictionId);
// Reads the primary bit only; a kept restriction reads as not allowed, so ask IsKept first.
bool IsAllowed(const RestrictionWords& words, std::int32_t restrictionId);

}  // namespace editor::profiles
