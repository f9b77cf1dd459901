/*
 * Turns source text into lines of typed words, then lets a caller consume them in order.
 * SplitSource cuts the text at newlines and hands each line to SplitLine, which takes quoted words
 * through ReadText and tries ParseNumber on the others; a word that is no number stays a Name. A
 * WordReader then walks one line's words through pos_, which moves only when a read succeeds, so
 * after a failure the same word is still next.
 */
#include "source_lines.h"

#include <charconv>

namespace tools::rc::detail {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool ReadText(std::string_view line, std::size_t& pos, std::string& out, std::string& error) {
  ++pos;
  while (pos < line.size() && line[pos] != '"') {
    char c = line[pos++];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the last character leaves the loop with pos at the end, so it is reported as
    // a missing closing quote.
    if (pos >= line.size())
      break;
    const char escape = line[pos++];
    switch (escape) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'x': {
        // Both digits are checked against the line's end before pos moves. For \xE9 they are 14
        // and 9, giving the single byte 14 * 16 + 9 = 233.
        const int high = pos < line.size() ? HexValue(line[pos]) : -1;
        const int low = pos + 1 < line.size() ? HexValue(line[pos + 1]) : -1;
        if (high < 0 || low < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        pos += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + escape;
        return false;
    }
  }
  if (pos >= line.size()) {
    error = "text without its closing quote";
    return false;
  }
  ++pos;
  return true;
}

// An empty result is no error: SplitLine keeps such a word as a Name, as with "1st", where
// from_chars stops at the s. "-0x10" loses its sign, then its prefix, and "10" in base 16 comes
// back as -16.
std::optional<std::int64_t> ParseNumber(std::string_view word) {
  bool negative = false;
  if (!word.empty() && word.front() == '-') {
    negative = true;
    word.remove_prefix(1);
  }
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  }
  // Twelve hexadecimal digits fill 48 bits, so the value fits and can be negated without overflow.
  // A longer run of digits ends up as a Name.
  if (word.empty() || word.size() > 12)
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (ec != std::errc() || end != word.data() + word.size())
    return std::nullopt;
  return negative ? -value : value;
}

bool SplitLine(std::string_view line, std::vector<Word>& words, std::string& error) {
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos]))
      ++pos;
    if (pos >= line.size() || line[pos] == '#')
      return true;
    Word word;
    if (line[pos] == '"') {
      word.kind = Word::Kind::Text;
      if (!ReadText(line, pos, word.value, error))
        return false;
    } else {
      const std::size_t start = pos;
      // A quote or # ends a bare word even with no blank before it: ab"c" gives two words, and 5#x
      // gives the number 5.
      while (pos < line.size() && !IsBlank(line[pos]) && line[pos] != '"' && line[pos] != '#')
        ++pos;
      word.value.assign(line.substr(start, pos - start));
      if (auto n = ParseNumber(word.value)) {
        word.kind = Word::Kind::Number;
        word.number = *n;
      }
    }
    words.push_back(std::move(word));
  }
}

}  // namespace

bool SplitSource(std::string_view source, std::vector<SourceLine>& out, std::string& error,
                 std::size_t& errorLine) {
  std::size_t number = 0;
  while (!source.empty()) {
    ++number;
    const std::size_t newline = source.find('\n');
    std::string_view line = source.substr(0, newline);
    // The last line may lack a newline; then the whole rest is dropped, which ends the loop.
    source.remove_prefix(newline == std::string_view::npos ? source.size() : newline + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    SourceLine parsed;
    parsed.number = number;
    if (!SplitLine(line, parsed.words, error)) {
      errorLine = number;
      return false;
    }
    // Blank and comment lines add nothing to the result but were counted, so the stored numbers
    // still match the source.
    if (!parsed.words.empty())
      out.push_back(std::move(parsed));
  }
  return true;
}

bool WordReader::fail(std::string what) {
  error_ = std::move(what);
  return false;
}

bool WordReader::peekName(std::string_view name) const {
  const Word* w = peek();
  return w != nullptr && w->kind == Word::Kind::Name && w->value == name;
}

bool WordReader::name(std::string& out, std::string_view what) {
  const Word* w = peek();
  // Numbers pass too, as their written text, which leaves it to the caller to judge a name such as
  // 12.
  if (w == nullptr || w->kind == Word::Kind::Text)
    return fail("expected " + std::string(what));
  out = w->value;
  ++pos_;
  return true;
}

bool WordReader::keyword(std::string_view expected) {
  if (!peekName(expected))
    return fail("expected \"" + std::string(expected) + "\"");
  ++pos_;
  return true;
}

bool WordReader::text(std::string& out, std::string_view what) {
  const Word* w = peek();
  if (w == nullptr || w->kind != Word::Kind::Text)
    return fail("expected " + std::string(what) + " in double quotes");
  out = w->value;
  ++pos_;
  return true;
}

bool WordReader::number(std::int64_t& out, std::int64_t low, std::int64_t high,
                        std::string_view what) {
  const Word* w = peek();
  if (w == nullptr || w->kind != Word::Kind::Number)
    return fail("expected " + std::string(what) + " (a number)");
  // Both bounds are inclusive, and the message shows the word as written, so a hexadecimal value
  // stays hexadecimal.
  if (w->number < low || w->number > high)
    return fail(std::string(what) + " " + w->value + " is out of range " + std::to_string(low) +
                " to " + std::to_string(high));
  out = w->number;
  ++pos_;
  return true;
}

bool WordReader::id(std::uint16_t& out, std::string_view what) {
  const Word* w = peek();
  // A Name must be defined already; any other word goes to number(), which also words the error
  // for a missing word or a quoted text.
  if (w != nullptr && w->kind == Word::Kind::Name) {
    const std::optional<std::uint16_t> named = names_.find(w->value);
    if (!named)
      return fail(std::string(what) + " \"" + w->value + "\" is not defined");
    out = *named;
    ++pos_;
    return true;
  }
  std::int64_t v = 0;
  if (!number(v, 0, 0xFFFF, what))
    return false;
  // The range check above makes this cast lossless.
  out = static_cast<std::uint16_t>(v);
  return true;
}

bool WordReader::end() {
  if (atEnd())
    return true;
  return fail("unexpected \"" + line_.words[pos_].value + "\"");
}

}  // namespace tools::rc::detail
