// Location texts and host names come from catalogs, packages and the command line: every path
// helper must keep to its buffer and to whole double-byte characters on any bytes, in a
// double-byte code page.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "testing/temp_machine.h"

namespace {

using installer::foundation::SourceType;

// A double-byte machine: there the helpers have the most to get wrong (pairs whose trail byte is
// "\\", lead bytes at the end of a text or a buffer). Made once for the process.
void UseDoubleByteMachine() {
  static const auto machine = [] {
    platform::DriveConfig c;
    c.letter = 'C';
    auto made = std::make_unique<platform::testing::TempMachine>(
        std::vector<platform::DriveConfig>{c}, 'C', 932, 81);
    installer::foundation::ResetDbcsForTesting();
    return made;
  }();
}

// A small output with guard bytes on both sides that must stay untouched.
template <std::size_t Size>
struct Guarded {
  std::array<char, Size + 32> bytes;
  Guarded() { bytes.fill('#'); }
  std::span<char> out() { return std::span(bytes).subspan(16, Size); }
  void check() const {
    for (std::size_t at = 0; at < 16; ++at) {
      if (bytes[at] != '#' || bytes[16 + Size + at] != '#') {
        __builtin_trap();
      }
    }
    if (std::memchr(bytes.data() + 16, '\0', Size) == nullptr) {
      __builtin_trap();  // every output is terminated
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return 0;
  }
  UseDoubleByteMachine();
  const auto type = static_cast<SourceType>(1 + data[1] % 4);
  const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
  // Split into a location text and a name at the first 0x01 byte.
  const std::size_t split = input.find('\x01');
  const std::string location = input.substr(0, split);
  const std::string name = split == std::string::npos ? input : input.substr(split + 1);

  Guarded<installer::foundation::FILE_NAME_SIZE> full;
  installer::foundation::SelectSourceLocation(type, location, full.out());
  full.check();

  Guarded<24> small;
  const installer::foundation::SourcePathInputs inputs{
      type, location, name, (data[2] & 1) != 0 ? std::string_view(name) : std::string_view()};
  installer::foundation::BuildSourcePath(inputs, name, small.out());
  small.check();

  Guarded<12> local;
  installer::foundation::HostNameToLocal(name, type, ".PKG", local.out());
  local.check();
  const std::string_view localName(local.out().data());
  if (localName.find_first_of("/:") != std::string_view::npos ||
      installer::foundation::DbcsStrChr(localName, '\\') != std::string_view::npos ||
      localName == "." || localName == "..") {
    __builtin_trap();
  }

  Guarded<16> copy;
  const std::string terminated(name.c_str());
  const char* stopped = installer::foundation::CopyUntil(terminated.c_str(), ';', copy.out());
  copy.check();
  if (stopped < terminated.c_str() || stopped > terminated.c_str() + terminated.size()) {
    __builtin_trap();
  }

  std::string text = terminated;
  installer::foundation::TrimRight(text);
  installer::foundation::TrimLeft(text);
  installer::foundation::DbcsSpan(terminated, location);
  installer::foundation::DbcsByteType(terminated, data[2]);
  return 0;
}
