/*
 * Fetches files from a host through the emulator behind `CallTermlink`, then turns the outcome
 * into a message number, with 0 for success. A receive checks its names, code pages and options
 * first, so bad input is refused before the session is touched. It then resets the interface, sets
 * parameters, connects and reserves the session, clears the screen, disconnects, and sends one
 * text line naming the local file, session, host file and options. The emulator interface must be
 * loaded beforehand, and its session state is shared by all these steps, so their order matters
 * and a receive that opened the session ends with a reset.
 */
#include "engine/host_receive.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/engine_main.h"
#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/environment.h"
#include "platform/nls.h"
#include "platform/process.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "shared/termlink.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kConnectWait{500};
constexpr milliseconds kDisconnectWait{200};
constexpr milliseconds kBeforeReceiveWait{100};
constexpr milliseconds kBusyWait{3000};
// The three tries counts include the first call, so 12 tries mean at most 11 waits. `kBusyRepeats`
// counts only the calls after the first, so a receive is made up to 7 times.
constexpr int kConnectTries = 12;
constexpr int kReserveTries = 7;
constexpr int kDisconnectTries = 30;
constexpr int kBusyRepeats = 6;

// These are message numbers handed to the caller, not emulator return codes. The two number ranges
// meet only in `TransferErrorMessage`.
constexpr std::uint16_t kParametersRefused = kMessageSessionNotOpened;
constexpr std::uint16_t kSessionBusy = kMessageSessionBusy;
constexpr std::uint16_t kInvalidSession = kMessageSessionNotConnected;
constexpr std::uint16_t kFileNotFound = kMessageNotFound;

// Both texts must end in the single timeout character, because `SessionParameters` overwrites the
// last character of its copy.
constexpr std::string_view kKroZroParameters =
    "STRLEN,SRCHALL,IPAUSE,QUIET,NOEAB,AUTORESET,TIMEOUT=1";
constexpr std::string_view kJqParameters = "STRLEN,SRCHFROM,IPAUSE,QUIET,NOEAB,NORESET,TIMEOUT=1";
constexpr std::string_view kTimeoutDigits = "0123456789JKLMN";

// False when the caller asked to stop, before or during the wait: a program that ends does not
// wait for a host that keeps it busy.
bool Wait(milliseconds wait, std::stop_token stop) {
  // The variable replaces every wait in this code, whatever its normal length. Only a whole,
  // non-negative number counts: "0" removes the delays, while "12x" or "-1" leaves the given wait
  // as it was.
  if (const auto setting = platform::EnvironmentValue("TARVO_HOST_WAIT_MS")) {
    int shortened = 0;
    const auto [end, error] =
        std::from_chars(setting->data(), setting->data() + setting->size(), shortened);
    if (error == std::errc() && end == setting->data() + setting->size() && shortened >= 0)
      wait = milliseconds(shortened);
  }
  // Nothing notifies this local condition variable. The wait ends only by timeout or through the
  // stop token, and a token without a stop source simply lets the time run out.
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  return !stopped.wait_for(lock, stop, wait, [&stop] { return stop.stop_requested(); });
}

// The emulator reads and may write the data, so every text travels in a buffer of its own.
TermlinkResult Call(TermlinkFunction function, std::string_view text = {}) {
  // The buffer is zero-filled and one character longer than the limit, so the text is followed by
  // a zero even at full length. The length passed on leaves that zero out. Longer text is cut here
  // without notice, which is why `RunHostTransfer` checks the size beforehand.
  std::array<char, kTransferTextLimit + 1> buffer{};
  const std::size_t length = std::min(text.size(), kTransferTextLimit);
  std::copy_n(text.begin(), length, buffer.begin());
  return CallTermlink(function, buffer, static_cast<std::uint16_t>(length));
}

// Tells which receive codes are worth another try, and this set is wider than the codes reported
// as busy. 25, 26, 103 and 105 are repeated too, and become the "host file not found" message only
// when the repeats are used up.
bool IsBusy(std::uint16_t code) {
  static constexpr std::array<std::uint16_t, 9> kBusy{4, 5, 11, 25, 26, 103, 105, 110, 760};
  return std::find(kBusy.begin(), kBusy.end(), code) != kBusy.end();
}

bool IsAsianCountry(std::uint16_t country) {
  return country == 81 || country == 82 || country == 86 || country == 88;
}

// The country is asked once per process; a 0 that came back is asked again.
std::uint16_t KeptCountry(std::uint16_t& kept) {
  if (kept == 0)
    kept = platform::nls::CurrentCountry();
  return kept;
}

// For an Asian country without a host code page from the environment, nothing is added, and a PC
// code page is dropped as well. Otherwise host 500 and PC 850 give " H(500) P(850)". The leading
// blank separates the part from the words before it.
std::string CodePagePart(bool asian, const HostCodePages& codePages) {
  std::string part;
  if (asian && !codePages.hostGiven)
    return part;
  part += " H(" + codePages.host + ")";
  if (!codePages.pc.empty())
    part += " P(" + codePages.pc + ")";
  return part;
}

std::string TextOptions(std::uint16_t country, const HostCodePages& codePages) {
  const std::string words = country == 81 ? "JISCII CRLF" : "ASCII CRLF";
  return words + CodePagePart(IsAsianCountry(country), codePages);
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A word of the transfer text: no blank, no option bracket, no control character.
bool IsPlainWord(std::string_view text, std::string_view alsoRefused = {}) {
  return std::none_of(text.begin(), text.end(), [&](char c) {
    return IsControl(c) || c == ' ' || c == '(' || c == '[' ||
           alsoRefused.find(c) != std::string_view::npos;
  });
}

// Returns an empty string when the variable does not exist. The value is cut to the limit before
// it is put in upper case, so callers compare against upper-case text only.
std::string UpperVariable(std::string_view name, std::size_t limit) {
  std::string value;
  if (foundation::GetVariable(name, value) == 0)
    return {};
  value.resize(std::min(value.size(), limit));
  platform::nls::UpperCase(value);
  return value;
}

std::uint16_t RejectBeforeTransfer(std::string_view why, std::uint16_t message) {
  EngineLog(std::string("host transfer refused: ") + std::string(why));
  return message;
}

}  // namespace

// A return of 0 means the interface is ready. A drive source needs no emulator, so it gets 1
// without a load, and the connect action then skips its reset.
std::uint16_t LoadHostInterface(const InstBlock& block) {
  if (block.record().u16(language::PackageContextLayout::kSourceType) == kSourceDrive)
    return 1;
  return LoadTermlink();
}

void RegisterHostActions(ActionHandlers& table) {
  table[ACTION_CONNECT_HOST] = [](EngineState& e) {
    if (LoadHostInterface(e.block) == 0)
      ResetHostSession();
  };
}

void ResetHostSession() {
  // A session that cannot be reset is found so at its next use.
  std::ignore = Call(TermlinkFunction::Reset);
}

// Only one character of the variable is used, and only if it is in `kTimeoutDigits`. For example "
// k5" becomes "  K5" and ends the text in TIMEOUT=K, while "x" leaves TIMEOUT=1.
std::string SessionParameters(std::uint16_t sourceType) {
  std::string parameters(sourceType == kSourceKroHost || sourceType == kSourceZroHost
                             ? kKroZroParameters
                             : kJqParameters);
  // The variable's buffer holds 10 characters; the first one after the blanks counts.
  const std::string timeout = UpperVariable("VKOITIMEOUT", 10);
  const std::size_t first = timeout.find_first_not_of(' ');
  if (first != std::string::npos && kTimeoutDigits.find(timeout[first]) != std::string_view::npos)
    parameters.back() = timeout[first];
  return parameters;
}

// Connects and then reserves, each with its own retries: up to 5.5 seconds of waiting for the
// first and 3 seconds for the second. A stop request ends the loop with the last failing code
// still in place, so it is reported like any other failure. A failed reservation leaves the
// connection as it is, and cleaning up is left to the caller.
std::uint16_t ConnectHostSession(std::string_view session, std::stop_token stop) {
  TermlinkResult connected = Call(TermlinkFunction::Connect, session);
  for (int tries = 1; connected.returnCode != 0 && tries < kConnectTries; ++tries) {
    if (!Wait(kConnectWait, stop))
      break;
    connected = Call(TermlinkFunction::Connect, session);
  }
  if (connected.returnCode != 0)
    return TransferErrorMessage(connected.returnCode);
  // The first reservation asks for the connected session; later ones name it.
  TermlinkResult reserved = Call(TermlinkFunction::Reserve);
  for (int tries = 1; reserved.returnCode != 0 && tries < kReserveTries; ++tries) {
    if (!Wait(kConnectWait, stop))
      break;
    reserved = Call(TermlinkFunction::Reserve, session);
  }
  // Every reservation failure is reported as a busy session, whatever code the emulator gave.
  return reserved.returnCode == 0 ? 0 : kSessionBusy;
}

// Resets first so that the parameters are set on a fresh interface, and sets them before
// connecting. On failure it resets again. On success the session stays connected and reserved, and
// the caller must reset it when done.
std::uint16_t OpenHostSession(std::uint16_t sourceType, std::string_view session,
                              std::stop_token stop) {
  ResetHostSession();
  std::uint16_t result = 0;
  if (Call(TermlinkFunction::SetParameters, SessionParameters(sourceType)).returnCode != 0)
    result = kParametersRefused;
  else
    result = ConnectHostSession(session, stop);
  if (result != 0)
    ResetHostSession();
  return result;
}

void ClearHostScreen(std::uint16_t sourceType) {
  // The variable's buffer holds 3 characters.
  if (UpperVariable("VKOICLEARHOST", 3) == "NO")
    return;
  // A screen left uncleared changes nothing received.
  std::ignore = Call(TermlinkFunction::SendKeys, sourceType == kSourceKroHost ? "@y" : "@C");
}

// Builds, for example, "C:\T\A.TXT A:'X.Y' ASCII CRLF". The 3 extra characters reserved are the
// two blanks and the colon. With empty options the closing blank stays in the text. A result over
// the limit yields no value rather than a shortened one.
std::optional<std::string> BuildTransferString(std::string_view localPath, std::string_view session,
                                               std::string_view hostFile,
                                               std::string_view options) {
  std::string text;
  text.reserve(localPath.size() + session.size() + hostFile.size() + options.size() + 3);
  text.append(localPath).append(" ").append(session).append(":").append(hostFile);
  text.append(" ").append(options);
  if (text.size() > kTransferTextLimit)
    return std::nullopt;
  return text;
}

std::uint16_t RunHostTransfer(QuestionState& questions, std::string_view localPath,
                              std::string_view session, std::string_view hostFile,
                              std::string_view options, std::uint16_t sourceType,
                              std::stop_token stop) {
  // A text cut to its field would name another file: such a transfer is not made at all.
  const std::optional<std::string> text =
      BuildTransferString(localPath, session, hostFile, options);
  if (!text)
    return RejectBeforeTransfer("the transfer text is too long", kFetchOtherFailure);

  // Makes up to 30 disconnect calls with 29 waits between them, about 5.8 seconds. If they all
  // fail, the receive is still attempted. A stop during this loop is caught by the next wait,
  // which returns at once and refuses the transfer.
  for (int tries = 1;
       Call(TermlinkFunction::Disconnect).returnCode != 0 && tries < kDisconnectTries; ++tries) {
    if (!Wait(kDisconnectWait, stop))
      break;
  }
  if (!Wait(kBeforeReceiveWait, stop))
    return RejectBeforeTransfer("the transfer was stopped", kFetchOtherFailure);

  // The section covers a single receive call and ends with the lambda, so the long busy waits lie
  // outside it and a stop request can still take effect there.
  const auto receive = [&text] {
    platform::MustCompleteSection section;
    return Call(TermlinkFunction::ReceiveFile, *text).returnCode;
  };
  std::uint16_t code = receive();
  // Waits up to 18 seconds in total for a busy host. When stopped, the busy code is kept and
  // reported as the result.
  for (int repeats = 0; IsBusy(code) && repeats < kBusyRepeats; ++repeats) {
    if (!Wait(kBusyWait, stop))
      break;
    code = receive();
  }
  // Mapping comes after the busy loop, which therefore tests the unmapped codes. An unmapped 5 is
  // repeated first, and only then becomes 34. It must come before the check for completion,
  // because success is 1 on this path until it is mapped.
  if (sourceType == kSourceZroHost)
    code = MapHostTransferCode(code);
  if (code == kTransferComplete) {
    // The file is here; a session that cannot be had again fails the next transfer, not this one.
    if (const std::uint16_t again = ConnectHostSession(session, stop); again != 0)
      EngineLog("the host session " + std::string(session) + " cannot be connected again (" +
                std::to_string(again) + ")");
    return 0;
  }
  // Set only when a receive was really made and failed, and for `kSourceZroHost` it holds the
  // mapped code. The early refusals above leave the old value in place.
  questions.lastTransferRc = code;
  return TransferErrorMessage(code);
}

// `hostGiven` records that the host code page came from the environment and is not the default,
// which `CodePagePart` needs for Asian countries. No value is returned if either code page is over
// the limit.
std::optional<HostCodePages> ReadHostCodePages() {
  HostCodePages codePages;
  if (auto host = platform::EnvironmentValue("VKOIHOSTCODEPAGE")) {
    codePages.host = std::move(*host);
    codePages.hostGiven = true;
  }
  codePages.pc = platform::EnvironmentValue("VKOIPCCODEPAGE").value_or("");
  if (codePages.host.size() > kCodePageLimit || codePages.pc.size() > kCodePageLimit)
    return std::nullopt;
  return codePages;
}

// The opening characters depend on country and source. An Asian country gets "[" or "[(" even for
// a binary file. Elsewhere a text file gets "(" unless the source is `kSourceKroHost`, and a
// binary file gets no options at all.
std::string HostReceiveOptions(std::uint16_t sourceType, FetchKind kind, std::uint16_t country,
                               const HostCodePages& codePages) {
  const bool jq = sourceType != kSourceKroHost;
  std::string options;
  if (IsAsianCountry(country))
    options = jq ? "[(" : "[";
  else if (kind == FetchKind::Text && jq)
    options = "(";
  if (kind == FetchKind::Text)
    options += TextOptions(country, codePages);
  return options;
}

// Cuts the first two dotted parts off the front, so the order of the two `take` calls matters.
// "A.B.C.D" gives library A, sublibrary B and host file "C D". Only the first remaining dot
// becomes a blank: "A.B.C.D.E" leaves "C D.E". With fewer dots the parts not found stay empty, and
// the last piece is the host file.
ZroName SplitZroName(std::string_view name) {
  const auto take = [&name] {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
      return std::string();
    std::string part(name.substr(0, dot));
    name.remove_prefix(dot + 1);
    return part;
  };
  ZroName split;
  split.library = take();
  split.sublibrary = take();
  split.hostFile = std::string(name);
  if (const std::size_t dot = split.hostFile.find('.'); dot != std::string::npos)
    split.hostFile[dot] = ' ';
  return split;
}

// A binary file in a non-Asian country gives "(FILE=LIB BINARY NOCRLF L=A S=B INW1". The library
// and sublibrary travel here, because the transfer text itself names only the host file.
std::string ZroReceiveOptions(const ZroName& name, FetchKind kind, std::uint16_t country,
                              const HostCodePages& codePages) {
  const bool asian = IsAsianCountry(country);
  std::string options = asian ? "[(FILE=LIB " : "(FILE=LIB ";
  if (kind == FetchKind::Text)
    options += TextOptions(country, codePages);
  else if (!asian)
    options += "BINARY NOCRLF";
  options += " L=" + name.library + " S=" + name.sublibrary + " INW1";
  return options;
}

bool IsSessionName(std::string_view session) {
  return session.size() == 1 &&
         ((session[0] >= 'A' && session[0] <= 'Z') || (session[0] >= 'a' && session[0] <= 'z'));
}

// The rules differ because the name is placed differently in the transfer text. For
// `kSourceKroHost` an apostrophe would end the quoted name early, while parentheses are allowed.
// For other sources blanks are allowed, but "(" would be read as the start of the options.
bool IsHostFileName(std::uint16_t sourceType, std::string_view hostFile) {
  if (std::any_of(hostFile.begin(), hostFile.end(), IsControl))
    return false;
  if (sourceType == kSourceKroHost) {
    // A data set, with its member in parentheses, stands between apostrophes.
    return hostFile.find_first_of(" '[") == std::string_view::npos;
  }
  // File name, type and mode are separated by blanks; a bracket would begin the options.
  return hostFile.find_first_of("([") == std::string_view::npos;
}

// Splits at the first blank, so a further blank falls into the type and is refused: "A.B.C D.E"
// becomes "C D E", whose type "D E" fails. An equals sign is refused only in the library and
// sublibrary.
bool IsZroName(const ZroName& name) {
  const std::size_t blank = name.hostFile.find(' ');
  const std::string_view member = std::string_view(name.hostFile).substr(0, blank);
  const std::string_view type = blank == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(name.hostFile).substr(blank + 1);
  // Library and sublibrary become option values; the type may be missing.
  return IsPlainWord(name.library, "=") && IsPlainWord(name.sublibrary, "=") &&
         IsPlainWord(member) && (blank == std::string::npos || IsPlainWord(type));
}

std::uint16_t ReceiveFromHost(QuestionState& questions, std::string_view localPath,
                              std::string_view hostFile, std::string_view session,
                              std::uint16_t sourceType, FetchKind kind) {
  // Kept apart from the country held by the `ReceiveFromZroHost` overload, so each of the two asks
  // for itself.
  static std::uint16_t country = 0;
  return ReceiveFromHost(questions, localPath, hostFile, session, sourceType, kind,
                         KeptCountry(country));
}

std::uint16_t ReceiveFromHost(QuestionState& questions, std::string_view localPath,
                              std::string_view hostFile, std::string_view session,
                              std::uint16_t sourceType, FetchKind kind, std::uint16_t country,
                              std::stop_token stop) {
  if (!TermlinkLoaded())
    return RejectBeforeTransfer("no host emulator is loaded", kFetchOtherFailure);
  if (!IsSessionName(session))
    return RejectBeforeTransfer("not a host session: " + std::string(session), kInvalidSession);
  if (!IsHostFileName(sourceType, hostFile))
    return RejectBeforeTransfer("not a host file: " + std::string(hostFile), kFileNotFound);
  const std::optional<HostCodePages> codePages = ReadHostCodePages();
  if (!codePages)
    return RejectBeforeTransfer("a host or PC code page is too long", kFetchOtherFailure);
  const std::string options = HostReceiveOptions(sourceType, kind, country, *codePages);

  std::uint16_t result = OpenHostSession(sourceType, session, stop);
  if (result == 0) {
    // Keys can be sent only while the session is connected, so this comes before
    // `RunHostTransfer`, which disconnects it.
    ClearHostScreen(sourceType);
    const std::string transferred =
        sourceType == kSourceKroHost ? "'" + std::string(hostFile) + "'" : std::string(hostFile);
    result = RunHostTransfer(questions, localPath, session, transferred, options, sourceType, stop);
  }
  // Also needed after a successful transfer, since `RunHostTransfer` connects and reserves the
  // session again.
  ResetHostSession();
  return result;
}

std::uint16_t ReceiveFromZroHost(QuestionState& questions, std::string_view localPath,
                                 std::string_view hostFile, std::string_view session,
                                 FetchKind kind) {
  static std::uint16_t country = 0;
  return ReceiveFromZroHost(questions, localPath, hostFile, session, kind, KeptCountry(country));
}

std::uint16_t ReceiveFromZroHost(QuestionState& questions, std::string_view localPath,
                                 std::string_view hostFile, std::string_view session,
                                 FetchKind kind, std::uint16_t country, std::stop_token stop) {
  if (!TermlinkLoaded())
    return RejectBeforeTransfer("no host emulator is loaded", kFetchOtherFailure);
  if (!IsSessionName(session))
    return RejectBeforeTransfer("not a host session: " + std::string(session), kInvalidSession);
  // The name is split before it is checked, because the rules apply to the separate parts and not
  // to the dotted whole.
  const ZroName name = SplitZroName(hostFile);
  if (!IsZroName(name))
    return RejectBeforeTransfer("not a host file: " + std::string(hostFile), kFileNotFound);
  const std::optional<HostCodePages> codePages = ReadHostCodePages();
  if (!codePages)
    return RejectBeforeTransfer("a host or PC code page is too long", kFetchOtherFailure);
  const std::string options = ZroReceiveOptions(name, kind, country, *codePages);

  std::uint16_t result = OpenHostSession(kSourceZroHost, session, stop);
  if (result == 0) {
    ClearHostScreen(kSourceZroHost);
    result = RunHostTransfer(questions, localPath, session, name.hostFile, options, kSourceZroHost,
                             stop);
  }
  ResetHostSession();
  return result;
}

// Translates an emulator code, or one already mapped by `MapHostTransferCode`, into a message
// number. A code without a row gives `kFetchOtherFailure`, so a new code needs a row only if it
// deserves a message of its own.
std::uint16_t TransferErrorMessage(std::uint16_t code) {
  struct Row {
    std::uint16_t code;
    std::uint16_t message;
  };
  static constexpr std::array kMessages{
      Row{0, 0},
      Row{1, kMessageSessionNotConnected},
      Row{22, kMessageSessionNotConnected},
      Row{100, kMessageSessionNotConnected},
      Row{4, kMessageSessionBusy},
      Row{11, kMessageSessionBusy},
      Row{110, kMessageSessionBusy},
      Row{5, kMessageSessionNotReady},
      Row{7, kMessageSessionUnavailable},
      Row{10, kMessageSessionUnavailable},
      Row{27, kMessageSessionUnavailable},
      Row{102, kMessageSessionUnavailable},
      Row{14, kMessageTransferEndedInError},
      Row{101, kMessageTransferEndedInError},
      Row{15, kMessageHostRefused},
      Row{19, kMessageHostRefused},
      Row{115, kMessageIsDirectory},
      Row{308, kMessageNoMemory},
      Row{17, kMessageCannotOpen},
      Row{25, kMessageHostFileNotFound},
      Row{26, kMessageHostFileNotFound},
      Row{103, kMessageHostFileNotFound},
      Row{105, kMessageHostFileNotFound},
      Row{28, kMessageTransferInterrupted},
      Row{29, kMessageTransferInterrupted},
      Row{34, kMessageNotFound},
      Row{99, kMessageNotFound},
      Row{112, kMessageFileInUse},
      Row{117, kMessageFileInUse},
      Row{113, kMessageFullDisk},
      Row{114, kMessageUnknownFormat},
      Row{121, kMessageUnknownFormat},
      Row{116, kMessageFileBeingRead},
      Row{336, kMessageFileBeingRead},
  };
  const auto* row = std::find_if(kMessages.begin(), kMessages.end(),
                                 [code](const Row& r) { return r.code == code; });
  return row != kMessages.end() ? row->message : kFetchOtherFailure;
}

// Brings the codes of a `kSourceZroHost` transfer into the numbering that `TransferErrorMessage`
// knows. For example 70 becomes 19 and is then reported as refused by the host.
std::uint16_t MapHostTransferCode(std::uint16_t zroCode) {
  switch (zroCode) {
    case 1:
      return kTransferComplete;
    case 2:
    case 27:
    case 31:
    case 33:
    case 34:
    case 37:
    case 71:
    case 74:
    case 86:
      return 14;
    case 3:
      return 15;
    case 5:
    case 12:
    case 38:
    case 91:
      return 34;
    case 36:
    case 70:
    case 89:
    case 90:
      return 19;
    default:
      // 9 has no row in `TransferErrorMessage`, so unlisted codes end as `kFetchOtherFailure`.
      return 9;
  }
}

}  // namespace installer::engine
