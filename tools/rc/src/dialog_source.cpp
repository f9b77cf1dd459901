/*
 * Turns a dialog block of a resource source into the encoded bytes of a dialog resource.
 * CompileDialog reads the header, then gives each body line to CompileControl, which looks up the
 * control's kind in a fixed table and lets the flags on the line adjust that kind's defaults. The
 * finished template goes to the resource codec in one piece. Words are read strictly from left to
 * right, so their order on a line is part of the format. The first error stops the work and leaves
 * its text in the caller's error string.
 */
#include "dialog_source.h"

#include <map>

#include "platform/byte_io.h"
#include "platform/res/resource_codec.h"
#include "platform/win/dialog_template.h"

namespace tools::rc::detail {
namespace {

namespace style = platform::win::style;
using platform::win::ControlClass;
using platform::win::ControlTemplate;
using platform::win::DialogRect;
using platform::win::DialogTemplate;

// What a control kind brings along before the flags on its line are read.
struct KindInfo {
  ControlClass kind;
  // The bits a control starts with; flags add to them, and some flags take bits out again.
  std::uint32_t baseStyle;
  // The default, which "tabstop" and "notabstop" on the control's line override.
  bool tabStop;
  std::map<std::string, std::uint32_t, std::less<>> flags;  // the kind's own flags
};

// The table is built on the first call and then shared. The same flag word can stand for different
// bits in different kinds: "readonly" has its own bit for entry, mle, spin and container. That is
// why each kind keeps its own flag map.
const std::map<std::string, KindInfo, std::less<>>& Kinds() {
  static const std::map<std::string, KindInfo, std::less<>> kinds = {
      {"text",
       {ControlClass::Static,
        style::kTextLeft | style::kTextVerticalCenter,
        false,
        {{"left", style::kTextLeft},
         {"center", style::kTextCenter},
         {"right", style::kTextRight},
         {"top", style::kTextTop},
         {"vcenter", style::kTextVerticalCenter},
         {"bottom", style::kTextBottom},
         {"wrap", style::kTextWordBreak},
         {"mnemonic", style::kTextMnemonic}}}},
      {"groupbox", {ControlClass::GroupBox, 0, false, {}}},
      {"frame", {ControlClass::Frame, 0, false, {}}},
      {"iconfield", {ControlClass::Icon, 0, false, {}}},
      {"bitmapfield", {ControlClass::Bitmap, 0, false, {}}},
      {"entry",
       {ControlClass::EntryField,
        style::kEntryAutoScroll | style::kEntryMargin,
        true,
        {{"readonly", style::kEntryReadOnly},
         {"password", style::kEntryUnreadable},
         {"rightaligned", style::kEntryRightAligned}}}},
      {"mle",
       {ControlClass::MultiLineEdit,
        0,
        true,
        {{"readonly", style::kEditReadOnly},
         {"wrap", style::kEditWordWrap},
         {"border", style::kEditBorder},
         {"vscroll", style::kEditVerticalScroll},
         {"hscroll", style::kEditHorizontalScroll}}}},
      {"button",
       {ControlClass::PushButton,
        0,
        true,
        {{"default", style::kButtonDefault},
         {"help", style::kButtonHelp | style::kButtonNoPointerFocus}}}},
      {"checkbox", {ControlClass::CheckBox, 0, true, {}}},
      {"tristate", {ControlClass::ThreeState, 0, true, {}}},
      {"radio", {ControlClass::RadioButton, 0, true, {}}},
      {"listbox",
       {ControlClass::ListBox,
        0,
        true,
        {{"multiple", style::kListMultipleSelection},
         {"extended", style::kListExtendedSelection},
         {"hscroll", style::kListHorizontalScroll}}}},
      {"dropdownlist", {ControlClass::DropDownList, 0, true, {}}},
      {"combobox", {ControlClass::ComboBox, 0, true, {}}},
      {"scrollbar",
       {ControlClass::ScrollBar,
        style::kScrollVertical,
        false,
        {{"vertical", style::kScrollVertical}, {"horizontal", style::kScrollHorizontal}}}},
      {"spin",
       {ControlClass::SpinButton,
        0,
        true,
        {{"numeric", style::kSpinNumeric}, {"readonly", style::kSpinReadOnly}}}},
      {"container",
       {ControlClass::Container,
        0,
        true,
        {{"single", style::kContainerSingleSelection}, {"readonly", style::kContainerReadOnly}}}},
      {"window", {ControlClass::User, 0, false, {}}},
  };
  return kinds;
}

// Reads "at X Y size WIDTH HEIGHT". Positions may be negative and sizes may not, and all ranges
// fit 16 bits, so the casts lose nothing. For example, "at -5 20 size 100 14" gives {-5, 20, 100,
// 14}. The rectangle is left untouched when a word is missing or wrong.
bool ReadGeometry(WordReader& words, DialogRect& rect) {
  std::int64_t x = 0, y = 0, cx = 0, cy = 0;
  if (!words.keyword("at") || !words.number(x, -32768, 32767, "x") ||
      !words.number(y, -32768, 32767, "y") || !words.keyword("size") ||
      !words.number(cx, 0, 32767, "width") || !words.number(cy, 0, 32767, "height"))
    return false;
  rect = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(cx),
          static_cast<std::int16_t>(cy)};
  return true;
}

// The optional text before "at".
bool ReadOptionalText(WordReader& words, std::string& text) {
  // The word is looked at without being consumed, so "at" is still there for ReadGeometry. A line
  // without a text succeeds and leaves the string as it was.
  const Word* next = words.peek();
  if (next != nullptr && next->kind == Word::Kind::Text)
    return words.text(text, "the text");
  return true;
}

// Reads one control line: kind, window class (for "window"), id or "-", optional text, geometry,
// then flags. In "text - "Name" at 4 6 size 40 8 right" the id becomes 0xFFFF, and "right"
// replaces the default horizontal alignment while the vertical centring stays.
bool CompileControl(WordReader& words, ControlTemplate& control, std::string& error) {
  std::string kindName;
  if (!words.name(kindName, "a control kind"))
    return false;
  const auto kind = Kinds().find(kindName);
  if (kind == Kinds().end()) {
    error = "unknown control kind \"" + kindName + "\"";
    return false;
  }
  const KindInfo& info = kind->second;
  control.kind = info.kind;
  if (info.kind == ControlClass::User && !words.text(control.className, "the window class"))
    return false;

  // A control that needs no id is written with "-" and gets 0xFFFF. peekName leaves the dash in
  // place, so it has to be read away before the text.
  if (words.peekName("-")) {
    std::string dash;
    words.name(dash, "-");
    control.id = 0xFFFF;
  } else if (!words.id(control.id, "control id")) {
    return false;
  }
  if (!ReadOptionalText(words, control.text) || !ReadGeometry(words, control.rect))
    return false;

  // Bits of the kind and bits that any control can have are collected apart and joined at the end.
  // Visibility and tab stop are kept as booleans so that the last word on the line decides.
  std::uint32_t own = info.baseStyle;
  bool visible = true;
  bool tabStop = info.tabStop;
  std::uint32_t common = 0;
  while (!words.atEnd()) {
    std::string flag;
    if (!words.name(flag, "a flag"))
      return false;
    // The kind's own flags are tried first, so they win over a general flag of the same name.
    if (const auto found = info.flags.find(flag); found != info.flags.end()) {
      // Alignment flags replace the default alignment rather than add to it.
      if (info.kind == ControlClass::Static &&
          (flag == "left" || flag == "center" || flag == "right"))
        own &= ~(style::kTextCenter | style::kTextRight);
      // The vertical group is cleared separately from the horizontal one, so "right bottom" keeps
      // both. Of two flags in the same group the later one wins.
      if (info.kind == ControlClass::Static &&
          (flag == "top" || flag == "vcenter" || flag == "bottom"))
        own &= ~(style::kTextVerticalCenter | style::kTextBottom);
      // A scroll bar starts out vertical, so that bit must go before "horizontal" is added;
      // "vertical" simply puts it back.
      if (info.kind == ControlClass::ScrollBar)
        own &= ~style::kScrollVertical;
      own |= found->second;
    } else if (flag == "hidden") {
      visible = false;
    } else if (flag == "disabled") {
      common |= style::kDisabled;
    } else if (flag == "group") {
      common |= style::kGroup;
    } else if (flag == "tabstop") {
      tabStop = true;
    } else if (flag == "notabstop") {
      tabStop = false;
    } else if (flag == "noborder" && info.kind == ControlClass::EntryField) {
      // The flag map can only add bits, so a flag that removes one is handled here.
      own &= ~style::kEntryMargin;
    } else if (flag == "image" &&
               (info.kind == ControlClass::Icon || info.kind == ControlClass::Bitmap)) {
      if (!words.id(control.imageId, "image id"))
        return false;
    } else if (flag == "class" && info.kind == ControlClass::User) {
      std::int64_t bits = 0;
      if (!words.number(bits, 0, 0xFFFF, "class style"))
        return false;
      own |= static_cast<std::uint32_t>(bits);
    } else if (flag == "data" && info.kind == ControlClass::User) {
      std::int64_t word = 0;
      if (!words.number(word, 0, 0xFFFF, "a data word"))
        return false;
      // Takes numbers up to the first word that is not one; at least one is required. "data 1 2
      // hidden" stores two 16-bit words and leaves "hidden" to be read as the next flag.
      do {
        platform::BasicByteWriter(control.controlData).u16(static_cast<std::uint16_t>(word));
        const Word* next = words.peek();
        if (next == nullptr || next->kind != Word::Kind::Number)
          break;
      } while (words.number(word, 0, 0xFFFF, "a data word"));
    } else {
      error = "\"" + flag + "\" is no flag of " + kindName;
      return false;
    }
  }
  if (visible)
    common |= style::kVisible;
  if (tabStop)
    common |= style::kTabStop;
  control.style = own | common;
  return true;
}

}  // namespace

// Fills id, bytes and error for the caller. The line number is changed for a bad control line but
// not when the finished dialog fails to encode, so that error stays at the line the caller set
// beforehand.
bool CompileDialog(WordReader& header, const std::vector<const SourceLine*>& body,
                   std::uint16_t& id, std::string& bytes, std::string& error,
                   std::size_t& errorLine) {
  DialogTemplate dialog;
  if (!header.id(id, "dialog id") || !header.text(dialog.title, "the dialog's title") ||
      !ReadGeometry(header, dialog.rect))
    return false;
  dialog.style = style::kVisible;
  while (!header.atEnd()) {
    std::string flag;
    header.name(flag, "a flag");
    if (flag == "hidden") {
      dialog.style &= ~style::kVisible;
    } else if (flag == "sizeable") {
      // The dialog border is exchanged for a sizing border; the other frame flags of the template
      // keep their values.
      dialog.frameFlags = (dialog.frameFlags & ~platform::win::frame::kDialogBorder) |
                          platform::win::frame::kSizeBorder;
    } else if (flag == "nosysmenu") {
      dialog.frameFlags &= ~platform::win::frame::kSystemMenu;
    } else {
      error = "\"" + flag + "\" is no flag of a dialog";
      return false;
    }
  }
  for (const SourceLine* line : body) {
    // Control lines share the header's name table, so they can use the ids defined earlier in the
    // source.
    WordReader words(*line, error, header.names());
    ControlTemplate control;
    if (!CompileControl(words, control, error)) {
      errorLine = line->number;
      return false;
    }
    // Controls keep the order of their lines in the source.
    dialog.controls.push_back(std::move(control));
  }
  if (!platform::res::EncodeDialog(dialog, bytes)) {
    error = "the dialog does not fit a resource";
    return false;
  }
  return true;
}

}  // namespace tools::rc::detail
