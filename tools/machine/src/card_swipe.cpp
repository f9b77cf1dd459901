// The tool's swipe command.
#include "machine/card_swipe.h"

#include <cstdio>
#include <tuple>

#include "magcalls/card_device.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace tools::machine {

namespace {

// Gives -1 for a character that is no hexadecimal digit, which ParseCardBytes tests for.
int Digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The card file that sorts after every card still waiting, so cards are read in swipe order.
std::string NextCardName(const std::string& folder) {
  // Stays 0 when no card waits or the folder cannot be searched, which makes the first card
  // CARD00001.CRD.
  unsigned highest = 0;
  platform::DirectorySearch search;
  platform::FileInfo info;
  for (platform::Error e =
           search.first(folder + "\\" + std::string(outside::magcalls::kCardPattern), 0x21, info);
       !platform::Failed(e); e = search.next(info)) {
    unsigned number = 0;
    // Names that do not start with CARD and a number are passed over; CARD00007.CRD gives 7, so
    // the next card is 8.
    if (std::sscanf(info.name.c_str(), "CARD%5u", &number) == 1 && number > highest)
      highest = number;
  }
  char name[16];
  // The zeros make the order of names that of numbers: CARD00010 sorts after CARD00009, while
  // CARD10 would sort before CARD9.
  std::snprintf(name, sizeof name, "CARD%05u.CRD", highest + 1);
  return folder + "\\" + name;
}

}  // namespace

std::optional<std::string> ParseCardBytes(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    // The length is tested first, so hex[i + 1] is not read past the end. Both digits of a byte
    // must stand together: "0 3" and an odd last digit are refused.
    if (i + 1 >= hex.size() || Digit(hex[i]) < 0 || Digit(hex[i + 1]) < 0)
      return std::nullopt;
    // "A1" gives 10 * 16 + 1 = 161.
    bytes += static_cast<char>(Digit(hex[i]) * 16 + Digit(hex[i + 1]));
    i += 2;
  }
  if (bytes.size() > outside::magcalls::kMaxCardBytes)
    return std::nullopt;
  return bytes;
}

int SwipeCard(std::string_view hex, std::ostream& err) {
  // Parsed before the folder is touched, so a mistyped card leaves nothing behind.
  const auto bytes = ParseCardBytes(hex);
  if (!bytes) {
    err << "tarvo-machine: not a card's bytes (up to " << outside::magcalls::kMaxCardBytes
        << " bytes as hexadecimal digit pairs): " << hex << "\n";
    return 1;
  }
  const std::string folder = outside::magcalls::DeviceFolder();
  // Both may exist already.
  std::ignore = platform::CreateDirectory(folder.substr(0, folder.rfind('\\')));
  std::ignore = platform::CreateDirectory(folder);  // may exist already
  const std::string card = NextCardName(folder);
  // Written whole and renamed into place: the reader never sees half a card.
  if (const platform::Error e = platform::ReplaceFileAtomically(card, *bytes);
      platform::Failed(e)) {
    err << "tarvo-machine: " << card << ": " << platform::ErrorText(e) << " (" << platform::Code(e)
        << ")\n";
    return 1;
  }
  return 0;
}

}  // namespace tools::machine
