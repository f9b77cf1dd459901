// Swiping a code card through the machine's card reader: the card's bytes become the newest card
// file in the reader's device folder, where a program reading cards picks it up.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tools::machine {

// "03 02 A1 B2" or "0302a1b2": two hexadecimal digits a byte, blanks between bytes allowed.
// std::nullopt for anything else, and for more bytes than a card holds.
std::optional<std::string> ParseCardBytes(std::string_view hex);

// 0, or 1 with the reason written to `err`.
int SwipeCard(std::string_view hex, std::ostream& err);

}  // namespace tools::machine
