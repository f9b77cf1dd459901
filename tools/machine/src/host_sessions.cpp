// The tool's host-session command.
#include "machine/host_sessions.h"

#include <algorithm>

#include "host_files.h"
#include "termlink/host_sessions.h"

namespace tools::machine {
namespace {

using outside::termlink::HostSession;
using outside::termlink::HostSessions;

int Fail(std::ostream& err, const std::string& why) {
  err << "tarvo-machine: " << why << "\n";
  return 1;
}

// Takes "x", "X" or "x:" and gives "X"; an empty string means that the word names no session.
std::string SessionLetter(std::string_view word) {
  if (word.size() == 2 && word[1] == ':')
    word.remove_suffix(1);
  if (word.size() != 1)
    return {};
  // In ASCII a small letter lies 32 above its capital: 'a' is 97 and 'A' is 65.
  const char letter = static_cast<char>(word[0] >= 'a' && word[0] <= 'z' ? word[0] - 32 : word[0]);
  return letter >= 'A' && letter <= 'Z' ? std::string(1, letter) : std::string();
}

}  // namespace

int HostSessionCommand(const std::filesystem::path& root, std::span<const std::string> args,
                       std::ostream& out, std::ostream& err) {
  const std::filesystem::path file = root / outside::termlink::kConfigFileName;
  HostSessions sessions;
  std::string text;
  // A missing file is an empty configuration, not an error.
  if (std::filesystem::exists(file)) {
    std::string why;
    // When the read fails the parser is not run and `why` stays empty, which selects the "cannot
    // be read" text. A file that does not parse ends the command here, so it is not overwritten.
    if (!host_files::ReadHostFile(file, text) || !ParseHostSessions(text, sessions, why))
      return Fail(err, file.string() + ": " + (why.empty() ? "cannot be read" : why));
  }
  if (args.empty()) {
    out << FormatHostSessions(sessions);
    return 0;
  }
  const std::string letter = SessionLetter(args[0]);
  if (letter.empty())
    return Fail(err, "not a host session: " + args[0]);
  // Removed for both forms, so configuring a session replaces all of its old settings. This
  // changes the list in memory alone; a mistake found further down leaves the file as it was.
  std::erase_if(sessions.sessions, [&](const HostSession& s) { return s.letter == letter[0]; });
  if (args.size() == 2 && args[1] == "--delete") {
    // a session that is not there is gone already
  } else if (args.size() >= 3) {
    HostSession session;
    session.letter = letter[0];
    const auto type = outside::termlink::ParseHostType(args[1]);
    if (!type)
      return Fail(err, "the host type is JQ, KRO or ZRO: " + args[1]);
    session.type = *type;
    if (args[2].find_first_of("\r\n") != std::string::npos || args[2].empty())
      return Fail(err, "not a folder: " + args[2]);
    // From /home/u, ../pkg is stored as /home/pkg, so the session does not depend on where the
    // tool was run. The path is worked out as text; the folder need not exist.
    session.folder = std::filesystem::absolute(args[2]).lexically_normal().string();
    for (std::size_t i = 3; i < args.size(); ++i) {
      auto script = outside::termlink::ParseCodeScript(args[i]);
      if (!script)
        return Fail(err, "a script is FUNCTION=CODE[,CODE...][*]: " + args[i]);
      session.scripts.push_back(std::move(*script));
    }
    sessions.sessions.push_back(std::move(session));
    // The new session was added at the end; sorting keeps the configuration in letter order.
    std::sort(sessions.sessions.begin(), sessions.sessions.end(),
              [](const HostSession& a, const HostSession& b) { return a.letter < b.letter; });
  } else {
    // One word alone, or two with the second not --delete.
    return Fail(err, "host-session X: TYPE FOLDER [FUNCTION=CODES...] | X: --delete");
  }
  if (!host_files::WriteHostFile(file, FormatHostSessions(sessions)))
    return Fail(err, "cannot write " + file.string());
  return 0;
}

}  // namespace tools::machine
