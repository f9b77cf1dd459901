// The machine's session configuration, as the stand-in and the machine tool read it: whatever the
// bytes, an accepted configuration names each session once, by a letter, with a folder, and
// written back it reads as the same sessions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "termlink/host_sessions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace outside::termlink;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HostSessions sessions;
  std::string error;
  if (!ParseHostSessions(text, sessions, error))
    return 0;
  for (const HostSession& session : sessions.sessions) {
    if (session.letter < 'A' || session.letter > 'Z' || session.folder.empty() ||
        sessions.find(session.letter) != &session) {
      __builtin_trap();
    }
  }
  HostSessions again;
  if (!ParseHostSessions(FormatHostSessions(sessions), again, error) ||
      FormatHostSessions(again) != FormatHostSessions(sessions)) {
    __builtin_trap();
  }
  return 0;
}
