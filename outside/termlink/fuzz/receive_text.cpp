// Receive texts from the stand-in's callers: whatever the bytes, a host file it accepts names
// plain levels that stay below the session's folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "termlink/host_sessions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace outside::termlink;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const HostType type : {HostType::Jq, HostType::Kro, HostType::Zro}) {
    const auto request = ParseReceiveText(text, type);
    if (!request)
      continue;
    const ReceiveOptions options = ParseReceiveOptions(request->options);
    const auto levels = HostFileLevels(type, *request, options);
    if (!levels)
      continue;
    for (const std::string& level : *levels) {
      if (level.empty() || level == "." || level == ".." ||
          level.find_first_of("/\\") != std::string::npos) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
