// Help files: the panels that the help manager shows, in a plain text format of our own.
//
// A help file is code-page bytes read line by line (LF or CR LF). A line that begins with "."
// is a command; every other line is text of the current panel.
//   .panel ID TITLE    starts panel ID (0 to 65535, each id once) with the rest of the line,
//                      blanks dropped at both ends, as its title
//   .* ...             a comment
//   ..text             a text line that begins with "." (the first "." is dropped)
// Text lines before the first panel must be blank. In a panel's text, consecutive lines form a
// paragraph (joined with one blank); blank lines end paragraphs. Blanks at the ends of lines are
// dropped.
//
// The reader trusts nothing: a file that breaks these rules is refused with the line and the
// reason, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::help {

struct HelpPanel {
  std::uint16_t id = 0;
  std::string title;                    // code-page bytes
  std::vector<std::string> paragraphs;  // code-page bytes
};

struct HelpFile {
  std::vector<HelpPanel> panels;  // in file order
  const HelpPanel* find(std::uint16_t id) const;
};

struct HelpFileError {
  std::size_t line = 0;  // 1-based
  std::string what;
};

bool ParseHelpFile(std::string_view text, HelpFile& out, HelpFileError& error);

}  // namespace platform::help
