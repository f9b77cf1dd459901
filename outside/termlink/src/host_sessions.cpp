/*
 * Turns the session configuration and the receive function's text into values, and sessions back
 * into text. A receive takes three steps in order: ParseReceiveText splits the text,
 * ParseReceiveOptions reads the options part, and HostFileLevels joins both results into file
 * names. The session's type must be known before the first step, since it decides how a host file
 * is written. Unreadable input yields std::nullopt or false, while unknown receive options are
 * ignored. No state is kept between calls.
 */
#include "termlink/host_sessions.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace outside::termlink {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The next blank-separated word; `rest` keeps what follows it.
std::string_view NextWord(std::string_view& rest) {
  // Trimming before and after the cut leaves `rest` empty exactly when no further word follows,
  // which callers test; blanks inside the remainder stay.
  rest = Trim(rest);
  const std::size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  rest = Trim(rest);
  return word;
}

// Takes decimal digits only, and the whole text: "65535" passes, while "65536", "-1", "4x" and an
// empty text are refused.
std::optional<std::uint16_t> ParseNumber(std::string_view text) {
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::optional<char> ParseLetter(std::string_view word) {
  if (word.size() != 1)
    return std::nullopt;
  const char letter = UpperLetter(word[0]);
  if (letter < 'A' || letter > 'Z')
    return std::nullopt;
  return letter;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperLetter(x) == UpperLetter(y);
         });
}

// A level of a host name that the folder can hold as a file or directory name.
bool IsLevel(std::string_view name) {
  // Each level becomes one path component, so ".." or a separator could lead out of the session's
  // folder. The control characters include NUL, which would cut the name short as a C string. The
  // cast keeps bytes from 0x80 up from comparing as negative.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos &&
         std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The value of "NAME(value)" when `word` has that form.
std::optional<std::string> Parenthesised(std::string_view word, std::string_view name) {
  // The size test makes room for both brackets and keeps word[name.size()] in range, so it has to
  // come first.
  if (word.size() < name.size() + 2 || !EqualsNoCase(word.substr(0, name.size()), name) ||
      word[name.size()] != '(' || word.back() != ')') {
    return std::nullopt;
  }
  // For "H(37)" and the name "H" this takes 5 - 1 - 2 = 2 characters from position 2, "37"; "H()"
  // gives an empty value, not std::nullopt.
  return std::string(word.substr(name.size() + 1, word.size() - name.size() - 2));
}

}  // namespace

const HostSession* HostSessions::find(char letter) const {
  // ParseHostSessions stores letters in upper case, so only the argument needs converting.
  letter = UpperLetter(letter);
  const auto found = std::find_if(sessions.begin(), sessions.end(),
                                  [letter](const HostSession& s) { return s.letter == letter; });
  return found == sessions.end() ? nullptr : &*found;
}

HostSession* HostSessions::find(char letter) {
  return const_cast<HostSession*>(std::as_const(*this).find(letter));
}

std::optional<HostType> ParseHostType(std::string_view word) {
  if (EqualsNoCase(word, "JQ"))
    return HostType::Jq;
  if (EqualsNoCase(word, "KRO"))
    return HostType::Kro;
  if (EqualsNoCase(word, "ZRO"))
    return HostType::Zro;
  return std::nullopt;
}

std::string_view HostTypeName(HostType type) {
  switch (type) {
    case HostType::Kro:
      return "KRO";
    case HostType::Zro:
      return "ZRO";
    case HostType::Jq:
      break;
  }
  return "JQ";
}

std::optional<CodeScript> ParseCodeScript(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos)
    return std::nullopt;
  CodeScript script;
  const auto function = ParseNumber(word.substr(0, equals));
  if (!function)
    return std::nullopt;
  script.function = *function;
  std::string_view codes = word.substr(equals + 1);
  // The star has to come off before the numbers are read: "91=4,1*" gives function 91, codes 4 and
  // 1, and repeatLast.
  if (!codes.empty() && codes.back() == '*') {
    script.repeatLast = true;
    codes.remove_suffix(1);
  }
  // Every pass needs a number, so an accepted script has at least one code and its last one can be
  // repeated; "91=", "91=*", "91=4,,1" and "91=4," are refused.
  while (true) {
    const std::size_t comma = std::min(codes.find(','), codes.size());
    const auto code = ParseNumber(codes.substr(0, comma));
    if (!code)
      return std::nullopt;
    script.codes.push_back(*code);
    if (comma == codes.size())
      break;
    codes.remove_prefix(comma + 1);
  }
  return script;
}

std::string FormatCodeScript(const CodeScript& script) {
  std::string text = std::to_string(script.function) + "=";
  for (std::size_t i = 0; i < script.codes.size(); ++i)
    text += (i == 0 ? "" : ",") + std::to_string(script.codes[i]);
  if (script.repeatLast)
    text += "*";
  return text;
}

bool ParseHostSessions(std::string_view text, HostSessions& out, std::string& error) {
  // Old content goes at once. After a failure `out` still holds the sessions read before the bad
  // line, so the caller must discard it.
  out = {};
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before blank and comment lines are skipped, so the number in `error` is the line's
    // place in the text, from 1.
    ++number;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#')
      continue;
    const auto fail = [&](std::string_view why) {
      error = "line " + std::to_string(number) + ": " + std::string(why);
      return false;
    };
    const auto letter = ParseLetter(NextWord(line));
    if (!letter)
      return fail("a session is a letter A to Z");
    const std::string_view second = NextWord(line);
    if (second.find('=') != std::string_view::npos) {
      auto script = ParseCodeScript(second);
      HostSession* session = out.find(*letter);
      // Nothing may be left in `line`: a blank in the code list, as in "B 91=4 1", is an error
      // rather than a lost code.
      if (!script || !line.empty())
        return fail("a script is FUNCTION=CODE[,CODE...][*]");
      if (session == nullptr)
        return fail("a script for a session not configured yet");
      // The pointer leads into out.sessions and is used at once, since adding a session later may
      // move them all.
      session->scripts.push_back(std::move(*script));
      continue;
    }
    const auto type = ParseHostType(second);
    if (!type)
      return fail("the host type is JQ, KRO or ZRO");
    if (line.empty())
      return fail("the session has no folder");
    if (out.find(*letter) != nullptr)
      return fail("the session is configured twice");
    // All that follows the type is the folder, so its name may hold blanks.
    out.sessions.push_back({*letter, *type, std::string(line), {}});
  }
  return true;
}

std::string FormatHostSessions(const HostSessions& sessions) {
  std::string text;
  // Each session's line comes before its scripts, because ParseHostSessions refuses a script for a
  // session it has not met yet.
  for (const HostSession& session : sessions.sessions) {
    text += std::string(1, session.letter) + " " + std::string(HostTypeName(session.type)) + " " +
            session.folder + "\n";
    for (const CodeScript& script : session.scripts)
      text += std::string(1, session.letter) + " " + FormatCodeScript(script) + "\n";
  }
  return text;
}

std::filesystem::path SessionFolder(const std::filesystem::path& root, const HostSession& session) {
  const std::filesystem::path folder(session.folder);
  return folder.is_absolute() ? folder : root / folder;
}

std::optional<ReceiveRequest> ParseReceiveText(std::string_view text, HostType type) {
  ReceiveRequest request;
  // The local path ends at the first blank, so it cannot contain one.
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0)
    return std::nullopt;
  request.localPath = std::string(text.substr(0, blank));
  text.remove_prefix(blank + 1);
  if (text.size() < 2 || text[1] != ':' || !ParseLetter(text.substr(0, 1)))
    return std::nullopt;
  request.session = *ParseLetter(text.substr(0, 1));
  text.remove_prefix(2);
  if (type == HostType::Kro && !text.empty() && text.front() == '\'') {
    // Between apostrophes a bracket belongs to the name: after "A:", the text "'LIB.DATA(M1)'
    // ASCII" gives the host file LIB.DATA(M1) and the options ASCII.
    const std::size_t close = text.find('\'', 1);
    if (close == std::string_view::npos)
      return std::nullopt;
    request.hostFile = std::string(text.substr(1, close - 1));
    text.remove_prefix(close + 1);
    if (!text.empty() && text.front() == ' ')
      text.remove_prefix(1);
    request.options = std::string(text);
    return request;
  }
  // The host file's words run up to the options, which open with a bracket.
  std::size_t options = text.size();
  // A bracket opens the options only at the start of a word: in "PROG DATA A (CRLF" it stands at
  // position 12 after a blank, whereas in "LIB(M1)" it stays in the name. Without such a bracket
  // the options are empty.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((at == 0 || text[at - 1] == ' ') && (text[at] == '(' || text[at] == '[')) {
      options = at;
      break;
    }
  }
  request.hostFile = std::string(Trim(text.substr(0, options)));
  request.options = std::string(text.substr(options));
  return request;
}

ReceiveOptions ParseReceiveOptions(std::string_view options) {
  ReceiveOptions parsed;
  std::string_view rest = options;
  while (!rest.empty()) {
    // Each call shortens `rest`, so the loop ends; an option with a value that is given twice
    // keeps the later one.
    std::string_view word = NextWord(rest);
    while (!word.empty() && (word.front() == '[' || word.front() == '('))
      word.remove_prefix(1);
    if (EqualsNoCase(word, "ASCII") || EqualsNoCase(word, "JISCII"))
      parsed.text = true;
    else if (EqualsNoCase(word, "CRLF"))
      parsed.crlf = true;
    else if (auto host = Parenthesised(word, "H"))
      parsed.hostCodePage = *host;
    else if (auto pc = Parenthesised(word, "P"))
      parsed.pcCodePage = *pc;
    else if (word.size() >= 2 && EqualsNoCase(word.substr(0, 2), "L="))
      parsed.library = std::string(word.substr(2));
    else if (word.size() >= 2 && EqualsNoCase(word.substr(0, 2), "S="))
      parsed.sublibrary = std::string(word.substr(2));
  }
  return parsed;
}

std::optional<std::vector<std::string>> HostFileLevels(HostType type, const ReceiveRequest& request,
                                                       const ReceiveOptions& options) {
  std::vector<std::string> levels;
  std::string_view name = request.hostFile;
  switch (type) {
    case HostType::Kro: {
      // A partitioned data set is a folder of members; a sequential one a file.
      const std::size_t open = name.find('(');
      if (open == std::string_view::npos) {
        levels.emplace_back(name);
      } else {
        if (name.back() != ')')
          return std::nullopt;
        levels.emplace_back(name.substr(0, open));
        // For "LIB.DATA(M1)" `open` is 8 and the size 12, so the member is the 12 - 8 - 2 = 2
        // characters from position 9.
        levels.emplace_back(name.substr(open + 1, name.size() - open - 2));
      }
      break;
    }
    case HostType::Zro: {
      // A ZRO file needs both L= and S=: a missing one leaves an empty level, which IsLevel
      // refuses below.
      levels.push_back(options.library);
      levels.push_back(options.sublibrary);
      std::string_view rest = name;
      const std::string_view member = NextWord(rest);
      const std::string_view fileType = NextWord(rest);
      levels.push_back(std::string(member) + (fileType.empty() ? "" : ".") + std::string(fileType));
      break;
    }
    case HostType::Jq: {
      // File name, file type and mode; the mode names the disk, which the folder stands for.
      std::string_view rest = name;
      const std::string_view fileName = NextWord(rest);
      const std::string_view fileType = NextWord(rest);
      // "PROG DATA A" becomes "PROG.DATA", and "PROG" alone stays without a dot.
      levels.push_back(std::string(fileName) + (fileType.empty() ? "" : ".") +
                       std::string(fileType));
      break;
    }
  }
  // The one check for all host types, made on the finished names, so parts that came from the
  // options pass through it too; one bad level refuses the whole file.
  if (!std::all_of(levels.begin(), levels.end(), IsLevel))
    return std::nullopt;
  return levels;
}

}  // namespace outside::termlink
