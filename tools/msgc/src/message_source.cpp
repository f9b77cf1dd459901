/*
 * Turns a message source into a list of numbered texts in one pass, line by line. A numbered line
 * opens an entry at the back of the output, and continuation lines add to that entry until the
 * next number or the end of the source closes it with CR LF. Both kinds of line pass through
 * AppendEscaped, which resolves escapes straight into the entry's text. The first error stops the
 * pass and leaves the entries read so far in the output.
 */
#include "msgc/message_source.h"

#include <charconv>
#include <set>

namespace tools::msgc {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Gives -1 for anything but a hexadecimal digit, which AppendEscaped uses as its test before it
// does the sum.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Appends one line's text with its escapes resolved; false with `what` set on a bad escape.
bool AppendEscaped(std::string_view text, std::string& out, std::string& what) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // Blanks at the line's end are already gone, so a backslash followed only by blanks ends up
    // here too.
    if (i + 1 >= text.size()) {
      what = "backslash at the end of a line";
      return false;
    }
    const char kind = text[++i];
    if (kind == 'n') {
      out += "\r\n";
    } else if (kind == '\\') {
      out.push_back('\\');
    } else if (kind == 'x' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // "\x81" gives 8 * 16 + 1 = 129, stored as one byte. The two digits are then skipped; the
      // loop itself steps past the "x".
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      what = "unknown escape \"\\" + std::string(1, kind) + "\"";
      return false;
    }
  }
  return true;
}

std::string_view TrimRight(std::string_view line) {
  while (!line.empty() && IsBlank(line.back()))
    line.remove_suffix(1);
  return line;
}

std::string_view TrimLeft(std::string_view line) {
  while (!line.empty() && IsBlank(line.front()))
    line.remove_prefix(1);
  return line;
}

}  // namespace

bool ParseMessageSource(std::string_view source, std::vector<platform::MessageEntry>& out,
                        SourceError& error) {
  out.clear();
  std::set<std::uint32_t> seen;
  bool inMessage = false;
  std::size_t lineNumber = 0;
  // Takes the current line number by reference and returns false, so the parser can end with
  // "return fail(...)".
  auto fail = [&](std::string what) {
    error = {lineNumber, std::move(what)};
    return false;
  };
  // The CR LF waits until the message is known to be complete, because a continuation line may
  // still add to it.
  auto finishMessage = [&] {
    if (inMessage)
      out.back().text += "\r\n";
    inMessage = false;
  };

  while (!source.empty()) {
    ++lineNumber;
    const std::size_t lf = source.find('\n');
    std::string_view line = source.substr(0, lf);
    source = lf == std::string_view::npos ? std::string_view() : source.substr(lf + 1);
    // The CR has to go before the blanks are trimmed, or those in front of it would stay.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = TrimRight(line);

    // Such lines do not close the message, so a continuation may follow them. A "#" after a blank
    // is no comment but continuation text.
    if (line.empty() || line.front() == '#')
      continue;
    std::string what;
    if (IsBlank(line.front())) {
      if (!inMessage)
        return fail("continuation line without a message above it");
      std::string& text = out.back().text;
      // "1 First" and "  and" join as "First and". No blank is added to an empty text or after a
      // "\n" escape, whose CR LF leaves LF as the last character.
      if (!text.empty() && text.back() != '\n')
        text.push_back(' ');
      if (!AppendEscaped(TrimLeft(line), text, what))
        return fail(what);
      continue;
    }

    std::uint32_t number = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), number);
    // Catches a line without a number and one too large for 32 bits, such as 4294967296.
    if (ec != std::errc() || end == line.data())
      return fail("a line must begin with a message number, a blank or \"#\"");
    std::string_view rest = line.substr(static_cast<std::size_t>(end - line.data()));
    if (!rest.empty() && !IsBlank(rest.front()))
      return fail("a blank must follow the message number");
    if (!seen.insert(number).second)
      return fail("message " + std::to_string(number) + " is given twice");
    // Must come before the push, since it writes to the last entry, which until then is the
    // previous message.
    finishMessage();
    out.push_back({number, std::string()});
    inMessage = true;
    if (!AppendEscaped(TrimLeft(rest), out.back().text, what))
      return fail(what);
  }
  // Closes the last message, which has no following number to do it; does nothing when the source
  // held no message.
  finishMessage();
  return true;
}

}  // namespace tools::msgc
