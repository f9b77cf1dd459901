// The emulator stand-in's one entry, TERMLINK: it serves the host sessions of the machine's
// termlink.cfg (see termlink/host_sessions.h) and writes every call to termlink.log in the machine
// root ("FUNCTION DATA -> CODE"), so that a test can see what its caller sent.
//
// Return codes, besides the scripted ones: 0 done; 1 no such session (connect, reserve, query),
// or the session is not connected (send keys, reserve). The receive function returns 3 when the
// file has arrived, 34 when the host file does not exist, 17 when the local file cannot be
// written, 113 when the disk is full and 9 for a text it cannot read; a ZRO session answers in
// its own completion codes instead: 1 arrived, 5 no such host file, 0 any other failure.
#include "termlink_entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/machine.h"
#include "platform/nls.h"

namespace outside::termlink {
namespace {

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kNoSession = 1;
constexpr std::uint16_t kComplete = 3;
constexpr std::uint16_t kUnreadable = 9;
constexpr std::uint16_t kCannotWrite = 17;
constexpr std::uint16_t kNoHostFile = 34;
constexpr std::uint16_t kDiskFull = 113;
constexpr std::uint16_t kZroComplete = 1;
constexpr std::uint16_t kZroNoHostFile = 5;
constexpr std::uint16_t kZroFailed = 0;

constexpr std::uint16_t kSessionEntrySize = 12;
constexpr std::uint16_t kStatusSize = 10;

struct StandIn {
  std::filesystem::path root;
  HostSessions sessions;
  std::filesystem::file_time_type stamp{};
  std::map<std::pair<char, std::uint16_t>, std::size_t> scriptPositions;
  char connected = 0;
  bool reserved = false;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

StandIn& TheStandIn() {
  static StandIn standIn;
  return standIn;
}

// The configuration is read again whenever the file changed; its scripts then start over.
void Refresh(StandIn& standIn) {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  if (machine == nullptr) {
    standIn.sessions = {};
    return;
  }
  standIn.root = machine->root;
  const std::filesystem::path file = standIn.root / kConfigFileName;
  std::error_code error;
  const auto stamp = std::filesystem::last_write_time(file, error);
  if (error) {
    standIn.sessions = {};
    standIn.stamp = {};
    return;
  }
  if (stamp == standIn.stamp && !standIn.sessions.sessions.empty())
    return;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  if (!ParseHostSessions(text, standIn.sessions, why))
    standIn.sessions = {};
  standIn.stamp = stamp;
  standIn.scriptPositions.clear();
}

std::string Printable(std::string_view data) {
  std::string out;
  for (const char c : data) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

void Journal(const StandIn& standIn, std::uint16_t function, std::string_view data,
             std::uint16_t code) {
  if (standIn.root.empty())
    return;
  std::ofstream out(standIn.root / kJournalFileName, std::ios::binary | std::ios::app);
  out << function << " " << Printable(data) << " -> " << code << "\n";
}

std::optional<std::uint16_t> ScriptedCode(StandIn& standIn, char letter, std::uint16_t function) {
  const HostSession* session = standIn.sessions.find(letter);
  if (session == nullptr)
    return std::nullopt;
  const auto script =
      std::find_if(session->scripts.begin(), session->scripts.end(),
                   [function](const CodeScript& s) { return s.function == function; });
  if (script == session->scripts.end())
    return std::nullopt;
  std::size_t& position = standIn.scriptPositions[{session->letter, function}];
  if (position < script->codes.size())
    return script->codes[position++];
  if (script->repeatLast)
    return script->codes.back();
  return std::nullopt;
}

// A host descriptor, closed when it goes.
class HostDescriptor {
 public:
  explicit HostDescriptor(int fd) : fd_(fd) {}
  ~HostDescriptor() { Close(); }
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;
  HostDescriptor& operator=(HostDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }

 private:
  void Close() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int fd_;
};

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return upper;
}

// The name of the entry of the open folder `folder` that is `name` without regard to case; an
// exact name wins.
std::optional<std::string> EntryName(int folder, std::string_view name) {
  struct ::stat status {};
  const std::string exact(name);
  if (::fstatat(folder, exact.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    return exact;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0)
    return std::nullopt;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), &::closedir);
  if (!dir) {
    ::close(listing);
    return std::nullopt;
  }
  const std::string wanted = UpperAscii(name);
  while (const dirent* entry = ::readdir(dir.get())) {
    if (UpperAscii(entry->d_name) == wanted)
      return std::string(entry->d_name);
  }
  return std::nullopt;
}

// The bytes of the host file at `levels` below the session's folder, or nothing. The folder
// may lie anywhere its configuration says, but below it nothing is a link: a link placed by another
// account in a shared host folder would otherwise hand that account's files to the machine.
std::optional<std::string> ReadHostFile(const std::filesystem::path& folder,
                                        const std::vector<std::string>& levels) {
  HostDescriptor current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; current.isOpen() && i < levels.size(); ++i) {
    const std::optional<std::string> name = EntryName(current.get(), levels[i]);
    if (!name)
      return std::nullopt;
    const bool last = i + 1 == levels.size();
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    current = HostDescriptor(::openat(current.get(), name->c_str(), flags));
  }
  struct ::stat status {};
  if (!current.isOpen() || ::fstat(current.get(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  std::string bytes;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(current.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::nullopt;
    if (got == 0)
      return bytes;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

std::uint16_t CodePageNumber(std::string_view text, std::uint16_t fallback) {
  std::uint16_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return fallback;
    value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
  }
  return text.empty() ? fallback : value;
}

// Host text to PC text: records end in a line feed (or the host's new-line character) and, with
// CRLF, in carriage return and line feed on the PC.
std::string TranslateText(std::string_view hostBytes, const ReceiveOptions& options) {
  std::string utf8 = platform::nls::ToUtf8(hostBytes, CodePageNumber(options.hostCodePage, 37));
  std::string lines;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const bool nextLine = utf8.compare(at, 2, "\xC2\x85") == 0;
    if (utf8[at] == '\n' || nextLine) {
      if (options.crlf)
        lines += '\r';
      lines += '\n';
      at += nextLine ? 1 : 0;
    } else if (!(utf8[at] == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n')) {
      lines += utf8[at];
    }
  }
  return platform::nls::FromUtf8(
      lines, CodePageNumber(options.pcCodePage, platform::nls::CurrentCodePage()));
}

std::uint16_t Receive(StandIn& standIn, std::string_view text) {
  // The session type decides how the text reads; find the session first.
  if (text.find(' ') == std::string_view::npos)
    return kUnreadable;
  const std::string_view afterLocal = text.substr(text.find(' ') + 1);
  const HostSession* session = afterLocal.size() >= 2 && afterLocal[1] == ':'
                                   ? standIn.sessions.find(afterLocal[0])
                                   : nullptr;
  if (session == nullptr)
    return kNoSession;
  const bool zro = session->type == HostType::Zro;
  const auto request = ParseReceiveText(text, session->type);
  if (!request)
    return zro ? kZroFailed : kUnreadable;
  const ReceiveOptions options = ParseReceiveOptions(request->options);
  const auto levels = HostFileLevels(session->type, *request, options);
  std::optional<std::string> hostBytes;
  if (levels)
    hostBytes = ReadHostFile(SessionFolder(standIn.root, *session), *levels);
  if (!hostBytes)
    return zro ? kZroNoHostFile : kNoHostFile;

  std::string bytes = std::move(*hostBytes);
  if (options.text)
    bytes = TranslateText(bytes, options);
  const platform::Error written = platform::ReplaceFileAtomically(request->localPath, bytes);
  if (platform::Failed(written)) {
    if (zro)
      return kZroFailed;
    return written == platform::Error::DiskFull ? kDiskFull : kCannotWrite;
  }
  return zro ? kZroComplete : kComplete;
}

void QuerySessions(const StandIn& standIn, char* data, std::uint16_t& length) {
  const std::size_t room = data == nullptr ? 0 : length / kSessionEntrySize;
  const std::size_t count = std::min(room, standIn.sessions.sessions.size());
  for (std::size_t i = 0; i < count; ++i) {
    char* entry = data + i * kSessionEntrySize;
    std::memset(entry, ' ', kSessionEntrySize);
    entry[0] = standIn.sessions.sessions[i].letter;
    entry[9] = 'H';  // a host session
  }
  length = static_cast<std::uint16_t>(count);
}

std::uint16_t QueryStatus(const StandIn& standIn, char* data, std::uint16_t length) {
  if (data == nullptr || length < kStatusSize || standIn.sessions.find(data[0]) == nullptr)
    return kNoSession;
  std::memset(data + 1, ' ', kStatusSize - 1);
  data[9] = 'D';  // available
  return kDone;
}

// The session a call is about: the one it names, else the connected one, else the first
// session that scripts the function.
char SessionOf(const StandIn& standIn, std::uint16_t function, std::string_view data) {
  if ((function == 1 || function == 11 || function == 22) && !data.empty())
    return data[0];
  if (function == 91) {
    const std::size_t blank = data.find(' ');
    if (blank != std::string_view::npos && blank + 2 < data.size() && data[blank + 2] == ':')
      return data[blank + 1];
  }
  if (standIn.connected != 0)
    return standIn.connected;
  for (const HostSession& session : standIn.sessions.sessions) {
    if (std::any_of(session.scripts.begin(), session.scripts.end(),
                    [function](const CodeScript& s) { return s.function == function; })) {
      return session.letter;
    }
  }
  return 0;
}

std::uint16_t SuccessCode(const StandIn& standIn, std::uint16_t function, char letter) {
  if (function != 91)
    return kDone;
  const HostSession* session = standIn.sessions.find(letter);
  return session != nullptr && session->type == HostType::Zro ? kZroComplete : kComplete;
}

std::uint16_t Perform(StandIn& standIn, std::uint16_t function, char* data, std::uint16_t& length) {
  const std::string_view text(data == nullptr ? "" : data, data == nullptr ? 0 : length);
  switch (function) {
    case 1: {
      const HostSession* session = text.empty() ? nullptr : standIn.sessions.find(text[0]);
      if (session == nullptr)
        return kNoSession;
      standIn.connected = session->letter;
      standIn.reserved = false;
      return kDone;
    }
    case 2:
    case 21:
      standIn.connected = 0;
      standIn.reserved = false;
      return kDone;
    case 3:
    case 9:
      return function == 3 && standIn.connected == 0 ? kNoSession : kDone;
    case 10:
      QuerySessions(standIn, data, length);
      return kDone;
    case 11:
      if (standIn.connected == 0 || (!text.empty() && standIn.sessions.find(text[0]) !=
                                                          standIn.sessions.find(standIn.connected)))
        return kNoSession;
      standIn.reserved = true;
      return kDone;
    case 22:
      return QueryStatus(standIn, data, length);
    case 91:
      return Receive(standIn, text);
    default:
      return kUnreadable;
  }
}

}  // namespace

std::uint16_t CallStandIn(std::uint16_t function, char* data, std::uint16_t& length) {
  const std::lock_guard guard(Lock());
  StandIn& standIn = TheStandIn();
  Refresh(standIn);
  const std::string sent(data == nullptr ? "" : data,
                         data == nullptr || function == 10 || function == 22 ? 0 : length);
  const char letter = SessionOf(standIn, function, sent);
  std::uint16_t code = 0;
  const std::optional<std::uint16_t> scripted = ScriptedCode(standIn, letter, function);
  if (scripted && *scripted != SuccessCode(standIn, function, letter))
    code = *scripted;
  else
    code = Perform(standIn, function, data, length);
  Journal(standIn, function, sent, code);
  return code;
}

}  // namespace outside::termlink
