// The host sessions of the emulator stand-in, as the machine configures them, and the texts the
// stand-in reads from its callers.
//
// The configuration is the file "termlink.cfg" in the machine root (the machine tool's
// host-session command writes it). One line per session and one per scripted function:
//
//   # LETTER TYPE FOLDER: session A serves the host folder as a KRO host
//   A KRO hosts/kro
//   B ZRO /srv/zro
//   C JQ hosts/jq
//   # LETTER FUNCTION=CODE[,CODE...][*]: the codes the next calls of that function return
//   B 91=4,4,1
//   C 1=1*
//
// TYPE is JQ, KRO or ZRO; FOLDER is the rest of the line, relative to the machine root unless it
// starts with "/". A scripted function answers its next calls with the listed codes, one each,
// and then works normally again; a "*" after the last code repeats it for good. A scripted code
// that is the function's own success code lets the call do its work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outside::termlink {

enum class HostType : std::uint8_t { Jq, Kro, Zro };

struct CodeScript {
  std::uint16_t function = 0;
  std::vector<std::uint16_t> codes;
  bool repeatLast = false;
};

struct HostSession {
  char letter = 'A';
  HostType type = HostType::Jq;
  std::string folder;  // as written
  std::vector<CodeScript> scripts;
};

struct HostSessions {
  std::vector<HostSession> sessions;
  const HostSession* find(char letter) const;
  HostSession* find(char letter);
};

inline constexpr std::string_view kConfigFileName = "termlink.cfg";
// Every call of the stand-in leaves a line in this file of the machine root.
inline constexpr std::string_view kJournalFileName = "termlink.log";

std::optional<HostType> ParseHostType(std::string_view word);
std::string_view HostTypeName(HostType type);
// "91=4,4,1" or "1=1*".
std::optional<CodeScript> ParseCodeScript(std::string_view word);
std::string FormatCodeScript(const CodeScript& script);

// False with the line's number and its fault in `error` when a line cannot be read.
bool ParseHostSessions(std::string_view text, HostSessions& out, std::string& error);
std::string FormatHostSessions(const HostSessions& sessions);

// The host folder of a session: relative to the machine root unless absolute.
std::filesystem::path SessionFolder(const std::filesystem::path& root, const HostSession& session);

// What the receive function takes: "LOCAL S:HOSTFILE OPTIONS".
struct ReceiveRequest {
  std::string localPath;
  char session = 0;
  std::string hostFile;  // a KRO data set without its apostrophes
  std::string options;
};
std::optional<ReceiveRequest> ParseReceiveText(std::string_view text, HostType type);

// The options the stand-in understands.
struct ReceiveOptions {
  bool text = false;  // ASCII or JISCII: translated, else copied
  bool crlf = false;
  std::string hostCodePage;  // H(...), empty when not given
  std::string pcCodePage;    // P(...)
  std::string library;       // L=
  std::string sublibrary;    // S=
};
ReceiveOptions ParseReceiveOptions(std::string_view options);

// The file's place below the session's folder, one name per level; nullopt when the host file
// cannot name one (empty, or a level that would leave the folder).
std::optional<std::vector<std::string>> HostFileLevels(HostType type, const ReceiveRequest& request,
                                                       const ReceiveOptions& options);

}  // namespace outside::termlink
