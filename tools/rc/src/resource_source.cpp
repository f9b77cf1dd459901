/*
 * Compiles the text of a resource source into a list of binary resources. The text is first split
 * into lines of words; the compiler then walks through them once, choosing a handler by the first
 * word of each statement. Handlers for blocks take their lines from the same list and move the
 * shared position past them, so the main loop goes on after the block. Each finished resource
 * passes through one function that refuses duplicates. Names must be defined before they are used,
 * and the first error ends the compilation with its text and line in the caller's error object.
 */
#include "rc/resource_source.h"

#include <fstream>
#include <iterator>
#include <map>

#include "dialog_source.h"
#include "platform/res/resource_codec.h"
#include "platform/win/menu_template.h"
#include "platform/win/messages.h"
#include "rc/png_encoder.h"
#include "source_lines.h"

namespace tools::rc {
namespace {

using detail::SourceLine;
using detail::Word;
using detail::WordReader;
using platform::res::CompiledResource;
using platform::res::ResourceType;

// A resource source being compiled: its statements and the place of the next one.
class Compiler {
 public:
  // The lines are taken over, but folder, names, out and error are kept as references, so they
  // must outlive the compiler.
  Compiler(std::vector<SourceLine> lines, const std::filesystem::path& folder, IdNames& names,
           std::vector<CompiledResource>& out, SourceError& error)
      : lines_(std::move(lines)), folder_(folder), names_(names), out_(out), error_(error) {}

  // The position moves on before the statement is handled, so a block handler finds its first body
  // line there. Resources added before an error remain in the output list.
  bool run() {
    while (next_ < lines_.size()) {
      if (!statement(lines_[next_++]))
        return false;
    }
    return true;
  }

 private:
  bool statement(const SourceLine& line) {
    std::string keyword;
    // The reader writes its messages straight into the shared error text, so handlers need to set
    // a message just for the checks they make themselves.
    WordReader words(line, error_.what, names_);
    if (!words.name(keyword, "a statement"))
      return fail(line);
    bool ok = false;
    if (keyword == "define")
      ok = defineStatement(words);
    else if (keyword == "string")
      ok = stringStatement(words);
    else if (keyword == "strings")
      ok = words.end() && stringsBlock(line);
    else if (keyword == "menu")
      ok = menuBlock(words, line);
    else if (keyword == "keys")
      ok = keysBlock(words, line);
    else if (keyword == "icon")
      ok = imageStatement(words, line, ResourceType::Icon);
    else if (keyword == "bitmap")
      ok = imageStatement(words, line, ResourceType::Bitmap);
    else if (keyword == "helptable")
      ok = helpTableBlock(words, line);
    else if (keyword == "dialog")
      ok = dialogBlock(words, line);
    else
      error_.what = "unknown statement \"" + keyword + "\"";
    // A block reports the line of its own error; a statement's error is its line's.
    if (!ok && error_.line == 0)
      error_.line = line.number;
    return ok;
  }

  // Keeps a line that was set deeper down, since that one is more exact. It returns false so that
  // callers can report and leave in one statement.
  bool fail(const SourceLine& line) {
    if (error_.line == 0)
      error_.line = line.number;
    return false;
  }

  // The lines of a block up to its "end", which is consumed. False when the source ends first.
  bool blockLines(const SourceLine& opening, std::vector<const SourceLine*>& body) {
    while (next_ < lines_.size()) {
      const SourceLine& line = lines_[next_++];
      // The word must stand alone and unquoted to close the block. A line such as "end 5" becomes
      // a body line and is left to the block's handler.
      if (line.words.size() == 1 && line.words[0].kind == Word::Kind::Name &&
          line.words[0].value == "end")
        return true;
      body.push_back(&line);
    }
    error_.what = "block without its \"end\"";
    error_.line = opening.number;
    return false;
  }

  // Ids are unique per type, not overall: icon 5 and bitmap 5 can stand side by side, while a
  // second icon 5 is an error. The word in kind serves the message alone.
  bool add(ResourceType type, std::uint16_t id, std::string bytes, std::string_view kind) {
    const auto key = std::make_pair(type, id);
    if (!seen_.emplace(key, true).second) {
      error_.what = std::string(kind) + " " + std::to_string(id) + " is defined twice";
      return false;
    }
    out_.push_back({type, id, std::move(bytes)});
    return true;
  }

  // The name is entered after the whole line has been checked, so a line with surplus words
  // defines nothing. Since statements run in order, the name is known from the next statement on,
  // and in later sources that share the table.
  bool defineStatement(WordReader& words) {
    std::string name;
    std::uint16_t id = 0;
    return words.name(name, "the name") && words.id(id, "the id") && words.end() &&
           names_.define(std::move(name), id, error_.what);
  }

  // Serves both the single statement, whose keyword has already been read, and the lines of a
  // "strings" block, which start directly with the id.
  bool stringStatement(WordReader& words) {
    std::uint16_t id = 0;
    std::string text;
    return words.id(id, "string id") && words.text(text, "the string") && words.end() &&
           add(ResourceType::String, id, std::move(text), "string");
  }

  bool stringsBlock(const SourceLine& opening) {
    std::vector<const SourceLine*> body;
    if (!blockLines(opening, body))
      return false;
    for (const SourceLine* line : body) {
      WordReader words(*line, error_.what, names_);
      // The line is set here because the statement's own fallback would name the opening line of
      // the block.
      if (!stringStatement(words))
        return fail(*line);
    }
    return true;
  }

  // Menu items of one level; `body` is consumed from `pos` up to the level's "end".
  bool menuItems(const std::vector<const SourceLine*>& body, std::size_t& pos, int depth,
                 std::vector<platform::win::MenuItemTemplate>& items, bool nested) {
    // The position is shared by all levels of the recursion. For the lines "pulldown", "item",
    // "end", "item", the inner call takes the second and third lines, and the outer call continues
    // with the fourth at its own level.
    while (pos < body.size()) {
      const SourceLine& line = *body[pos++];
      WordReader words(line, error_.what, names_);
      std::string keyword;
      if (!words.name(keyword, "a menu item"))
        return fail(line);
      // The menu's own closing line is not in the body, so an "end" met at the top level is an
      // error, as is one followed by other words.
      if (keyword == "end") {
        if (nested && words.end())
          return true;
        error_.what = "\"end\" without its pulldown";
        return fail(line);
      }
      platform::win::MenuItemTemplate item;
      // A separator has no id, text or flags; a word after it is an error.
      if (keyword == "separator") {
        item.style = platform::win::menu_style::kSeparator;
        if (!words.end())
          return fail(line);
        items.push_back(std::move(item));
        continue;
      }
      if (keyword != "item" && keyword != "pulldown") {
        error_.what = "unknown menu item \"" + keyword + "\"";
        return fail(line);
      }
      if (!words.id(item.id, "item id") || !words.text(item.text, "the item's text") ||
          !menuFlags(words, item))
        return fail(line);
      if (keyword == "pulldown") {
        // The top level counts as depth 1. The test comes before the recursion, so a pulldown on
        // the deepest permitted level is refused and its lines are never read.
        if (depth >= platform::res::kMaxMenuDepth) {
          error_.what = "menus nest too deep";
          return fail(line);
        }
        item.style |= platform::win::menu_style::kSubmenu;
        // The submenu is filled inside the local item, which is moved into the list once all its
        // lines have been read.
        if (!menuItems(body, pos, depth + 1, item.submenu, true))
          return false;
      }
      items.push_back(std::move(item));
    }
    if (nested) {
      error_.what = "pulldown without its \"end\"";
      // The body cannot be empty here, because a nested call follows a pulldown line that was
      // taken from it.
      return fail(*body.back());
    }
    return true;
  }

  // Flags may come in any order, and repeating one changes nothing. Some set attribute bits and
  // others style bits, so the two fields must not be mixed up.
  bool menuFlags(WordReader& words, platform::win::MenuItemTemplate& item) {
    while (!words.atEnd()) {
      std::string flag;
      words.name(flag, "a flag");
      if (flag == "disabled")
        item.attributes |= platform::win::menu_attribute::kDisabled;
      else if (flag == "checked")
        item.attributes |= platform::win::menu_attribute::kChecked;
      else if (flag == "helpitem")
        item.style |= platform::win::menu_style::kHelp;
      else {
        error_.what = "unknown menu flag \"" + flag + "\"";
        return false;
      }
    }
    return true;
  }

  bool menuBlock(WordReader& words, const SourceLine& opening) {
    std::uint16_t id = 0;
    if (!words.id(id, "menu id") || !words.end())
      return false;
    // Pulldowns nest, each with its own "end".
    std::vector<const SourceLine*> body;
    // The whole block is collected before any item is read, so the position in the source already
    // stands after the menu when its items are compiled.
    if (!nestedBlockLines(opening, body))
      return false;
    platform::win::MenuTemplate menu;
    std::size_t pos = 0;
    if (!menuItems(body, pos, 1, menu.items, false))
      return false;
    std::string bytes;
    if (!platform::res::EncodeMenu(menu, bytes)) {
      error_.what = "the menu does not fit a resource";
      return false;
    }
    return add(ResourceType::Menu, id, std::move(bytes), "menu");
  }

  // Like blockLines, for a block whose lines may open nested blocks ("pulldown" lines).
  bool nestedBlockLines(const SourceLine& opening, std::vector<const SourceLine*>& body) {
    // Counts the pulldowns still open. With the lines "pulldown", "item", "end", "end", the first
    // "end" takes the level from 1 back to 0 and stays in the body, where menuItems needs it; the
    // second closes the menu and is left out.
    int level = 0;
    while (next_ < lines_.size()) {
      const SourceLine& line = lines_[next_++];
      const bool isEnd = line.words.size() == 1 && line.words[0].value == "end" &&
                         line.words[0].kind == Word::Kind::Name;
      if (isEnd && level == 0)
        return true;
      if (isEnd)
        --level;
      else if (line.words[0].kind == Word::Kind::Name && line.words[0].value == "pulldown")
        ++level;
      body.push_back(&line);
    }
    error_.what = "block without its \"end\"";
    error_.line = opening.number;
    return false;
  }

  // Reads modifiers in any order, then one key, then the command id. "ctrl shift F5 100" gives the
  // flags kCtrl, kShift and kVirtual with the key F5 and the command 100. A quoted key such as "a"
  // gives kChar and the character code 97 instead.
  bool accelerator(WordReader& words, platform::win::AcceleratorEntry& a) {
    using platform::win::VirtualKey;
    namespace accel = platform::win::accel;
    // Built once and then shared by all calls. The lookup minds upper and lower case, so "f1" is
    // not found.
    static const std::map<std::string, VirtualKey, std::less<>> kVirtualKeys = {
        {"F1", VirtualKey::F1},         {"F2", VirtualKey::F2},
        {"F3", VirtualKey::F3},         {"F4", VirtualKey::F4},
        {"F5", VirtualKey::F5},         {"F6", VirtualKey::F6},
        {"F7", VirtualKey::F7},         {"F8", VirtualKey::F8},
        {"F9", VirtualKey::F9},         {"F10", VirtualKey::F10},
        {"F11", VirtualKey::F11},       {"F12", VirtualKey::F12},
        {"Delete", VirtualKey::Delete}, {"Insert", VirtualKey::Insert},
        {"Home", VirtualKey::Home},     {"End", VirtualKey::End},
        {"PageUp", VirtualKey::PageUp}, {"PageDown", VirtualKey::PageDown},
        {"Up", VirtualKey::Up},         {"Down", VirtualKey::Down},
        {"Left", VirtualKey::Left},     {"Right", VirtualKey::Right},
        {"Enter", VirtualKey::NewLine}, {"Escape", VirtualKey::Esc},
        {"Tab", VirtualKey::Tab},       {"Backspace", VirtualKey::Backspace},
        {"Space", VirtualKey::Space},
    };
    a.flags = 0;
    while (true) {
      // peekName does not consume the word, so a recognised modifier is read away at the end of
      // each round; otherwise the loop would never get past it.
      if (words.peekName("ctrl"))
        a.flags |= accel::kCtrl;
      else if (words.peekName("shift"))
        a.flags |= accel::kShift;
      else if (words.peekName("alt"))
        a.flags |= accel::kAlt;
      else
        break;
      std::string skipped;
      words.name(skipped, "a modifier");
    }
    const Word* key = words.peek();
    // Quotation marks make the difference here: a quoted text is a character, a bare word is the
    // name of a virtual key.
    if (key != nullptr && key->kind == Word::Kind::Text) {
      std::string character;
      words.text(character, "the key");
      if (character.size() != 1) {
        error_.what = "a key text holds exactly one character";
        return false;
      }
      a.flags |= accel::kChar;
      // The cast to unsigned char keeps a character above 0x7F from being widened as a negative
      // number.
      a.key = static_cast<unsigned char>(character[0]);
    } else {
      std::string name;
      if (!words.name(name, "a key"))
        return false;
      const auto found = kVirtualKeys.find(name);
      if (found == kVirtualKeys.end()) {
        error_.what = "unknown key \"" + name + "\"";
        return false;
      }
      a.flags |= accel::kVirtual;
      a.key = static_cast<std::uint16_t>(found->second);
    }
    return words.id(a.command, "command id") && words.end();
  }

  bool keysBlock(WordReader& words, const SourceLine& opening) {
    std::uint16_t id = 0;
    if (!words.id(id, "accelerator table id") || !words.end())
      return false;
    std::vector<const SourceLine*> body;
    if (!blockLines(opening, body))
      return false;
    platform::win::AcceleratorTable table;
    // Entries are stored in the order of their lines, and an error is reported at the line of the
    // key rather than at the block's opening.
    for (const SourceLine* line : body) {
      WordReader keyWords(*line, error_.what, names_);
      platform::win::AcceleratorEntry a;
      if (!accelerator(keyWords, a))
        return fail(*line);
      table.entries.push_back(a);
    }
    std::string bytes;
    if (!platform::res::EncodeAcceleratorTable(table, bytes)) {
      error_.what = "the accelerator table does not fit a resource";
      return false;
    }
    return add(ResourceType::Accelerators, id, std::move(bytes), "accelerator table");
  }

  // Icons and bitmaps are both stored as PNG data and differ only in the resource type and the
  // word used in messages. The "file" form is a single line, while the "pixels" form opens a block
  // that runs to its "end".
  bool imageStatement(WordReader& words, const SourceLine& opening, ResourceType type) {
    const std::string_view kind = type == ResourceType::Icon ? "icon" : "bitmap";
    std::uint16_t id = 0;
    std::string how;
    if (!words.id(id, "image id") || !words.name(how, "\"file\" or \"pixels\""))
      return false;
    std::string png;
    if (how == "file") {
      std::string name;
      if (!words.text(name, "the file name") || !words.end() || !readPng(name, png))
        return false;
    } else if (how == "pixels") {
      std::int64_t width = 0;
      std::int64_t height = 0;
      // The limits make sure that the casts below are exact and that an image is never empty.
      if (!words.number(width, 1, 256, "width") || !words.number(height, 1, 256, "height") ||
          !words.end() ||
          !pixelImage(opening, static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(height), png))
        return false;
    } else {
      error_.what = "expected \"file\" or \"pixels\"";
      return false;
    }
    return add(type, id, std::move(png), kind);
  }

  bool readPng(const std::string& name, std::string& png) {
    // A relative name is looked up in the folder given by the caller, not in the working
    // directory; joining an absolute name drops the folder.
    std::ifstream in(folder_ / name, std::ios::binary);
    if (!in) {
      error_.what = "cannot read " + (folder_ / name).string();
      return false;
    }
    png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Decoding is a check and nothing more: the image is thrown away and the bytes of the file are
    // stored unchanged.
    platform::res::Image image;
    if (!platform::res::DecodeImage(png, image)) {
      error_.what = name + " is not a PNG file";
      return false;
    }
    return true;
  }

  // Builds the image from "colour" and "row" lines. Characters are replaced by colours as soon as
  // a row is read, so a colour must be given before the first row that uses it. The pixels are
  // collected from left to right and top to bottom, the order EncodePng expects.
  bool pixelImage(const SourceLine& opening, std::uint32_t width, std::uint32_t height,
                  std::string& png) {
    std::vector<const SourceLine*> body;
    if (!blockLines(opening, body))
      return false;
    std::map<char, Rgba> palette;
    std::vector<Rgba> pixels;
    for (const SourceLine* line : body) {
      WordReader words(*line, error_.what, names_);
      std::string keyword;
      if (!words.name(keyword, "\"colour\" or \"row\""))
        return fail(*line);
      if (keyword == "colour") {
        std::string key;
        std::string value;
        if (!words.name(key, "the colour's character") || !words.name(value, "the colour") ||
            !words.end())
          return fail(*line);
        Rgba colour;
        if (key.size() != 1 || !ParseColour(value, colour)) {
          error_.what = "a colour is one character and RRGGBB or \"none\"";
          return fail(*line);
        }
        // Giving a character a second time replaces its colour for the rows that follow; earlier
        // rows keep the old one.
        palette[key[0]] = colour;
      } else if (keyword == "row") {
        std::string row;
        if (!words.name(row, "the row's pixels") || !words.end())
          return fail(*line);
        // With every row of the right width, the final count can be wrong only through the number
        // of rows.
        if (row.size() != width) {
          error_.what = "a row holds " + std::to_string(width) + " pixels";
          return fail(*line);
        }
        for (char c : row) {
          const auto found = palette.find(c);
          if (found == palette.end()) {
            error_.what = std::string("no colour for '") + c + "'";
            return fail(*line);
          }
          pixels.push_back(found->second);
        }
      } else {
        error_.what = "expected \"colour\" or \"row\"";
        return fail(*line);
      }
    }
    // A 3 by 2 image needs 6 pixels, so a single row with 3 is reported as needing 2 rows. No
    // single row is at fault, so the error points to the opening line.
    if (pixels.size() != static_cast<std::size_t>(width) * height) {
      error_.what = "the image needs " + std::to_string(height) + " rows";
      error_.line = opening.number;
      return false;
    }
    png = EncodePng(width, height, pixels);
    return true;
  }

  // Accepts "none" or exactly six hexadecimal digits in either case. "FF8000" becomes red 255,
  // green 128, blue 0 with alpha 0xFF. On failure the output is not touched.
  static bool ParseColour(std::string_view value, Rgba& out) {
    if (value == "none") {
      out = {};
      return true;
    }
    if (value.size() != 6)
      return false;
    std::uint32_t rgb = 0;
    for (char c : value) {
      // Stays -1 for a character that is no hexadecimal digit.
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      if (digit < 0)
        return false;
      rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
    }
    // The narrowing casts cut off the higher colour parts, so no masks are needed.
    out = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
           static_cast<std::uint8_t>(rgb), 0xFF};
    return true;
  }

  // Each line reads "window ID panel ID", followed by any number of control and panel pairs.
  // "window 10 panel 20 101 201 102 202" makes one entry with two pairs.
  bool helpTableBlock(WordReader& words, const SourceLine& opening) {
    std::uint16_t id = 0;
    if (!words.id(id, "help table id") || !words.end())
      return false;
    std::vector<const SourceLine*> body;
    if (!blockLines(opening, body))
      return false;
    platform::res::HelpTable table;
    for (const SourceLine* line : body) {
      WordReader entryWords(*line, error_.what, names_);
      platform::res::HelpTableEntry entry;
      if (!entryWords.keyword("window") || !entryWords.id(entry.window, "window id") ||
          !entryWords.keyword("panel") || !entryWords.id(entry.extendedPanel, "panel id"))
        return fail(*line);
      // Ids are taken two at a time, so a control without its panel fails on the second read.
      while (!entryWords.atEnd()) {
        platform::res::HelpControlPanel pair;
        if (!entryWords.id(pair.control, "control id") || !entryWords.id(pair.panel, "panel id"))
          return fail(*line);
        entry.controls.push_back(pair);
      }
      table.entries.push_back(std::move(entry));
    }
    std::string bytes;
    if (!platform::res::EncodeHelpTable(table, bytes)) {
      error_.what = "the help table does not fit a resource";
      return false;
    }
    return add(ResourceType::HelpTable, id, std::move(bytes), "help table");
  }

  bool dialogBlock(WordReader& words, const SourceLine& opening) {
    std::vector<const SourceLine*> body;
    // The body is collected before the header is read, because CompileDialog wants both at once.
    if (!blockLines(opening, body))
      return false;
    std::uint16_t id = 0;
    std::string bytes;
    // CompileDialog changes this just for a bad control line, so errors in the header or in
    // encoding point to the opening line.
    std::size_t errorLine = opening.number;
    if (!detail::CompileDialog(words, body, id, bytes, error_.what, errorLine)) {
      error_.line = errorLine;
      return false;
    }
    return add(ResourceType::Dialog, id, std::move(bytes), "dialog");
  }

  // Block handlers hold pointers to these elements, so the vector must not grow or shrink while
  // the compiler runs.
  std::vector<SourceLine> lines_;
  const std::filesystem::path& folder_;
  IdNames& names_;
  std::vector<CompiledResource>& out_;
  SourceError& error_;
  // Index of the first line not yet consumed, moved on by the main loop and by the two functions
  // that collect blocks.
  std::size_t next_ = 0;
  // Used as a set: the presence of a key counts, and the bool carries no meaning. It covers one
  // source, as each call makes a new compiler.
  std::map<std::pair<ResourceType, std::uint16_t>, bool> seen_;
};

}  // namespace

bool CompileResourceSource(std::string_view source, const std::filesystem::path& folder,
                           IdNames& names, std::vector<CompiledResource>& out, SourceError& error) {
  // Clearing the error matters beyond tidiness: a line number of 0 means that no place has been
  // set yet, and the compiler relies on it when it fills in the line.
  error = {};
  std::vector<SourceLine> lines;
  if (!detail::SplitSource(source, lines, error.what, error.line))
    return false;
  Compiler compiler(std::move(lines), folder, names, out, error);
  return compiler.run();
}

// For a source that stands alone: the name table starts empty and is dropped afterwards, so no
// names are passed on to other sources.
bool CompileResourceSource(std::string_view source, const std::filesystem::path& folder,
                           std::vector<CompiledResource>& out, SourceError& error) {
  IdNames names;
  return CompileResourceSource(source, folder, names, out, error);
}

}  // namespace tools::rc
