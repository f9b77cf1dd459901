// The resource source: the text from which the resource compiler builds a resource library.
//
// The source is code-page bytes (no conversion is made), read line by line; a line ends with LF or
// CR LF. A line is a statement: words separated by blanks or TABs. "#" outside a quoted text ends
// the line's statement (a comment). Blank lines are passed over.
//
// Words:
//   number   decimal digits, or "0x" and hexadecimal digits; a negative number starts with "-"
//   text     "..." in double quotes; escapes "\"" "\\" "\t" (TAB) "\r" (CR) "\n" (LF) and "\xHH"
//            (the byte of two hexadecimal digits); any other escape is an error
//   name     any other run of characters (keywords, virtual key names, image rows)
// Keywords are lower case. Ids are numbers from 0 to 65535; a (kind, id) pair may occur once in a
// library, however many sources it is built from. Wherever an id is asked for, a name that a
// "define" gave it may stand instead.
//
// Statements at the top level:
//
//   define NAME ID                    names an id, for the sources and for the C++ code that uses
//                                     them (the compiler writes the names as a C++ header). NAME is
//                                     a C++ identifier, or identifiers joined by "::": the part
//                                     before the last "::" is a group (a C++ namespace) of ids of
//                                     one kind, in which an id has one name only. A name is known
//                                     from its line on, in its source and in the sources compiled
//                                     after it into the same library, and is defined once.
//
//   string ID TEXT                    one text of the string table
//   strings ... end                   several: each line inside is "ID TEXT"
//
//   menu ID ... end                   a menu bar; inside:
//     pulldown ID TEXT [FLAGS] ... end   an item that opens a submenu (pulldowns nest)
//     item ID TEXT [FLAGS]               a command item
//     separator
//   FLAGS: "disabled", "checked", "helpitem" (handled by the help manager)
//
//   keys ID ... end                   an accelerator table; each line inside is
//     [ctrl] [shift] [alt] KEY COMMAND
//   where KEY is a text of one character ("H"; case counts) or a virtual key name: F1 to F12,
//   Delete, Insert, Home, End, PageUp, PageDown, Up, Down, Left, Right, Enter, Escape, Tab,
//   Backspace, Space; COMMAND is the command id the key gives.
//
//   icon ID file TEXT                 an icon or bitmap from a PNG file, named relative to the
//   bitmap ID file TEXT               source's own folder
//   icon ID pixels WIDTH HEIGHT ... end
//   bitmap ID pixels WIDTH HEIGHT ... end
//                                     an image drawn in the source; inside:
//     colour C RRGGBB                 the character C (any but a blank, a double quote or "#")
//     colour C none                   stands for that colour (six hexadecimal digits), or for a
//                                     transparent pixel
//     row CCCC...                     one row of pixels from the top, WIDTH characters; HEIGHT rows
//
//   helptable ID ... end              a help table; each line inside is
//     window ID panel PANEL [CONTROL PANEL]...
//
//   dialog ID TEXT at X Y size CX CY [DIALOG-FLAGS] ... end
//                                     a dialog template titled TEXT; each line inside is a control
//     KIND ID [TEXT] at X Y size CX CY [FLAGS]
//   Geometry is in dialog units with the origin at the bottom left and y growing upwards: of the
//   owner for the dialog, of the dialog for its controls. ID "-" is a control without an id of its
//   own. The same id may be given to several controls; a lookup by id answers the first. Controls
//   keep the order of the lines (also the tab order).
//
//   DIALOG-FLAGS: "hidden" (created invisible), "sizeable" (a sizing border instead of the fixed
//   dialog border), "nosysmenu".
//
//   KIND, and the flags it takes besides the common ones:
//     text          a static text: left, center, right, top, vcenter (the default), bottom, wrap,
//                   mnemonic
//     groupbox      a framed group with its title
//     frame         an empty frame (something is drawn inside it)
//     iconfield     an icon field: image N (shows the icon of id N of the same library)
//     bitmapfield   a bitmap field: image N (shows the bitmap of id N)
//     entry         an entry field: readonly, password, rightaligned, noborder
//     mle           a multi-line edit: readonly, wrap, border, vscroll, hscroll
//     button        a push button: default, help (gives help instead of a command and takes no
//                   focus from the mouse)
//     checkbox, tristate, radio
//     listbox       multiple, extended, hscroll
//     dropdownlist  a drop-down list without typing
//     combobox      an entry field with a drop-down list
//     scrollbar     vertical (the default), horizontal
//     spin          numeric, readonly
//     container     a details view: single, readonly
//     window "CLASS"  a window of a class the program registers: class N (the class's own style
//                   bits, 0 to 65535), data N... (16-bit words handed to the window when it is
//                   created, little-endian)
//   Common flags: hidden, disabled, group (starts a group), tabstop, notabstop. Entry fields,
//   edits, buttons, check boxes, radio buttons, lists, combination boxes, spin buttons and
//   containers are tab stops unless "notabstop" is given; the other kinds only with "tabstop".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/res/resource_blob.h"

namespace tools::rc {

struct SourceError {
  std::size_t line = 0;  // 1-based line of the source
  std::string what;
};

struct NamedId {
  std::string name;  // as defined, maybe with its group: "command_id::kExit"
  std::uint16_t id = 0;
};

// The names that "define" statements gave, in the order they were given; one set serves all the
// sources of a library.
class IdNames {
 public:
  // False with `error` set when `name` is no C++ name, is defined already, clashes with a group,
  // or its group already names `id`.
  bool define(std::string name, std::uint16_t id, std::string& error);
  std::optional<std::uint16_t> find(std::string_view name) const;
  const std::vector<NamedId>& all() const { return names_; }

 private:
  std::vector<NamedId> names_;
  std::map<std::string, std::uint16_t, std::less<>> byName_;
  std::map<std::pair<std::string, std::uint16_t>, std::string> byGroupAndId_;
  std::set<std::string, std::less<>> groups_;
};

// Compiles one source and appends its resources to `out`; files named in the source are looked
// for in `folder`. Names defined by earlier sources are known and the source's own are added to
// `names`. On an error returns false with the first error; `out` and `names` are then
// unspecified.
bool CompileResourceSource(std::string_view source, const std::filesystem::path& folder,
                           IdNames& names, std::vector<platform::res::CompiledResource>& out,
                           SourceError& error);
// The same for a source that stands alone.
bool CompileResourceSource(std::string_view source, const std::filesystem::path& folder,
                           std::vector<platform::res::CompiledResource>& out, SourceError& error);

// True for a C++ identifier (not a keyword), or several joined by "::".
bool IsCppName(std::string_view name);

// A C++ header that declares every name as an `inline constexpr std::uint16_t` in the namespace
// `cppNamespace` (a C++ name; empty for the global namespace), each group in a namespace of its
// own, the groups in the order they were first used.
std::string IdsHeader(const IdNames& names, std::string_view cppNamespace);

}  // namespace tools::rc
