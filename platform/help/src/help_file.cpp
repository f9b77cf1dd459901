/*
 * Turns the text of a help file into panels, each with an id, a title and paragraphs, and looks a
 * panel up by id. ParseHelpFile walks the text line by line: a panel command opens a panel, and
 * the text lines after it go into the latest one. The first bad line ends the parse with its
 * number and empties the result, so a caller gets the whole file or nothing.
 */
#include "platform/help/help_file.h"

#include <charconv>
#include <set>

namespace platform::help {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// ".panel ID TITLE": false with a reason when the id is missing or out of range.
bool ParsePanelLine(std::string_view rest, HelpPanel& panel, std::string& what) {
  rest = TrimBlanks(rest);
  const std::size_t digits = rest.find_first_of(" \t");
  const std::string_view number = rest.substr(0, digits);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The number must fill its whole word: "12x" stops at the x and is refused, and 70000 converts
  // but does not fit a 16-bit id.
  if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
      value > 0xFFFF) {
    what = "a panel needs an id from 0 to 65535";
    return false;
  }
  panel.id = static_cast<std::uint16_t>(value);
  panel.title =
      TrimBlanks(digits == std::string_view::npos ? std::string_view{} : rest.substr(digits));
  return true;
}

}  // namespace

const HelpPanel* HelpFile::find(std::uint16_t id) const {
  for (const HelpPanel& panel : panels) {
    if (panel.id == id)
      return &panel;
  }
  return nullptr;
}

bool ParseHelpFile(std::string_view text, HelpFile& out, HelpFileError& error) {
  out = {};
  error = {};
  std::set<std::uint16_t> seen;
  bool paragraphOpen = false;
  std::size_t number = 0;
  // Captures by reference, so the error carries the number of the line being read when it is
  // called.
  auto fail = [&](std::string what) {
    error = {number, std::move(what)};
    out = {};
    return false;
  };
  while (!text.empty()) {
    ++number;
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // The last line may lack its newline; npos + 1 would wrap to 0, remove nothing and loop
    // forever.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);

    if (line.starts_with(".*"))
      continue;
    // The seventh character must be a blank or absent, so ".panelling" falls through to the
    // unknown commands.
    if (line.starts_with(".panel") && (line.size() == 6 || line[6] == ' ' || line[6] == '\t')) {
      HelpPanel panel;
      std::string what;
      if (!ParsePanelLine(line.substr(6), panel, what))
        return fail(what);
      if (!seen.insert(panel.id).second)
        return fail("panel " + std::to_string(panel.id) + " is given twice");
      out.panels.push_back(std::move(panel));
      paragraphOpen = false;
      continue;
    }
    // A doubled dot escapes text that starts with one: "..profile" is read as ".profile".
    if (line.starts_with(".."))
      line.remove_prefix(1);
    else if (line.starts_with("."))
      return fail("unknown command \"" + std::string(line.substr(0, line.find(' '))) + "\"");

    const std::string_view content = TrimBlanks(line);
    if (content.empty()) {
      paragraphOpen = false;
      continue;
    }
    if (out.panels.empty())
      return fail("text before the first panel");
    auto& paragraphs = out.panels.back().paragraphs;
    if (paragraphOpen) {
      paragraphs.back() += ' ';
      paragraphs.back() += content;
    } else {
      paragraphs.emplace_back(content);
      paragraphOpen = true;
    }
  }
  return true;
}

}  // namespace platform::help
