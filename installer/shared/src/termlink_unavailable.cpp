// The emulator interface is not loaded yet: every process runs as one with no emulator library.
// The host-transfer code replaces this file.
#include "shared/termlink.h"

namespace installer::shared {

std::uint16_t LoadTermlink() {
  return 1;
}

bool TermlinkLoaded() {
  return false;
}

TermlinkResult CallTermlink(TermlinkFunction /*function*/, std::span<char> /*data*/,
                            std::uint16_t length) {
  return {kTermlinkNotLoaded, length};
}

}  // namespace installer::shared
