/*
 * Turns menus, accelerator tables, help tables and dialogs into resource bytes and back, and reads
 * the size of a PNG image. Each encoder clears its output and appends fields through a ByteWriter;
 * the matching decoder reads them in the same order through a ByteReader, so a change to one
 * side's field order must be made on the other. Apart from DecodeImage, the decoders run inside
 * DecodeWhole, which empties the record on failure and refuses leftover bytes. Flags and control
 * kinds are checked by the same limits in both directions.
 */
#include "platform/res/resource_codec.h"

#include "platform/byte_io.h"
#include "platform/win/messages.h"

namespace platform::res {
namespace {

// The bits a menu item may carry. A flag missing from these masks is refused by both encoder and
// decoder, so a new one has to be added here before it can be stored.
constexpr std::uint16_t kMenuStyleMask =
    win::menu_style::kSeparator | win::menu_style::kSubmenu | win::menu_style::kHelp;
constexpr std::uint16_t kMenuAttributeMask =
    win::menu_attribute::kDisabled | win::menu_attribute::kChecked;
constexpr std::uint16_t kAccelFlagMask = win::accel::kChar | win::accel::kVirtual |
                                         win::accel::kShift | win::accel::kCtrl | win::accel::kAlt |
                                         win::accel::kHelp;

bool ValidMenuItem(const win::MenuItemTemplate& item) {
  return (item.style & ~kMenuStyleMask) == 0 && (item.attributes & ~kMenuAttributeMask) == 0;
}

// Writes one menu list and calls itself for each submenu, right after the item that opens it. The
// bar is depth 1, so a list at depth 8 is the last one accepted. After false the output may hold
// part of the menu and is not to be used.
bool EncodeMenuItems(const std::vector<win::MenuItemTemplate>& items, int depth,
                     ByteWriter& writer) {
  if (depth > kMaxMenuDepth || items.size() > 0xFFFF)
    return false;
  writer.u16(static_cast<std::uint16_t>(items.size()));
  for (const win::MenuItemTemplate& item : items) {
    if (!ValidMenuItem(item))
      return false;
    writer.u16(item.id);
    writer.u16(item.style);
    writer.u16(item.attributes);
    if (!writer.text(item.text))
      return false;
    // The style bit, not the contents of `submenu`, decides whether a nested list follows, because
    // the decoder has only that bit to go by. A submenu without items is still written, as a count
    // of 0.
    if ((item.style & win::menu_style::kSubmenu) != 0 &&
        !EncodeMenuItems(item.submenu, depth + 1, writer))
      return false;
  }
  return true;
}

// Mirror of EncodeMenuItems. The depth is checked before anything is read, so nested lists in
// damaged bytes cannot drive the recursion deeper than kMaxMenuDepth.
bool DecodeMenuItems(ByteReader& reader, int depth, std::vector<win::MenuItemTemplate>& items) {
  std::uint16_t count = 0;
  if (depth > kMaxMenuDepth || !reader.u16(count))
    return false;
  // The list grows item by item rather than being reserved from the count: a count of 65,535 over
  // a few bytes ends at the first read that fails.
  for (std::uint16_t i = 0; i < count; ++i) {
    win::MenuItemTemplate item;
    if (!reader.u16(item.id) || !reader.u16(item.style) || !reader.u16(item.attributes) ||
        !reader.text(item.text) || !ValidMenuItem(item))
      return false;
    if ((item.style & win::menu_style::kSubmenu) != 0 &&
        !DecodeMenuItems(reader, depth + 1, item.submenu))
      return false;
    items.push_back(std::move(item));
  }
  return true;
}

// Exactly one of kChar and kVirtual must be set, for it decides how `key` is read: a character
// from 1 to 255, or a virtual key from Backspace to F12 inclusive. An entry with both or neither
// is refused.
bool ValidAccelerator(const win::AcceleratorEntry& a) {
  if ((a.flags & ~kAccelFlagMask) != 0)
    return false;
  const bool character = (a.flags & win::accel::kChar) != 0;
  const bool virtualKey = (a.flags & win::accel::kVirtual) != 0;
  if (character == virtualKey)
    return false;
  if (character)
    return a.key != 0 && a.key <= 0xFF;
  return a.key >= static_cast<std::uint16_t>(win::VirtualKey::Backspace) &&
         a.key <= static_cast<std::uint16_t>(win::VirtualKey::F12);
}

void WriteRect(ByteWriter& writer, const win::DialogRect& r) {
  writer.i16(r.x);
  writer.i16(r.y);
  writer.i16(r.cx);
  writer.i16(r.cy);
}

bool ReadRect(ByteReader& reader, win::DialogRect& r) {
  return reader.i16(r.x) && reader.i16(r.y) && reader.i16(r.cx) && reader.i16(r.cy);
}

// Control data has the same layout as a text, a 16-bit length and then the bytes, so it shares the
// limit of 65,535 bytes; an empty vector becomes a length of 0.
bool WriteBytes(ByteWriter& writer, const std::vector<std::uint8_t>& bytes) {
  return writer.text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool ReadBytes(ByteReader& reader, std::vector<std::uint8_t>& bytes) {
  std::string text;
  if (!reader.text(text))
    return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

// User is the highest kind accepted here and in DecodeControl; a kind numbered above it would be
// refused both ways.
bool EncodeControl(const win::ControlTemplate& c, ByteWriter& writer) {
  if (c.kind > win::ControlClass::User)
    return false;
  writer.u16(static_cast<std::uint16_t>(c.kind));
  if (!writer.text(c.className))
    return false;
  writer.u16(c.id);
  if (!writer.text(c.text))
    return false;
  writer.u32(c.style);
  WriteRect(writer, c.rect);
  if (!WriteBytes(writer, c.controlData))
    return false;
  writer.u16(c.imageId);
  return true;
}

bool DecodeControl(ByteReader& reader, win::ControlTemplate& c) {
  std::uint16_t kind = 0;
  // The number is checked before the cast, so `c.kind` never gets a value above User.
  if (!reader.u16(kind) || kind > static_cast<std::uint16_t>(win::ControlClass::User))
    return false;
  c.kind = static_cast<win::ControlClass>(kind);
  // The && chain reads the fields in the order EncodeControl writes them and stops at the first
  // that fails.
  return reader.text(c.className) && reader.u16(c.id) && reader.text(c.text) &&
         reader.u32(c.style) && ReadRect(reader, c.rect) && ReadBytes(reader, c.controlData) &&
         reader.u16(c.imageId);
}

// PNG stores its integers with the high byte first, unlike the blob: 00 00 00 0D gives 13. The
// caller makes sure that four bytes lie at `at`.
std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Runs a decoder over the whole of `bytes`; `out` is reset unless every byte was used.
template <typename Record, typename Body>
bool DecodeWhole(std::string_view bytes, Record& out, Body body) {
  // Cleared before the body runs, because the bodies append to the vectors in `out`; a record used
  // before would otherwise keep its old items.
  out = {};
  ByteReader reader(bytes);
  if (body(reader) && reader.atEnd())
    return true;
  // The body may have filled part of the record before it failed; this drops that part.
  out = {};
  return false;
}

}  // namespace

bool EncodeMenu(const win::MenuTemplate& menu, std::string& out) {
  out.clear();
  ByteWriter writer(out);
  return EncodeMenuItems(menu.items, 1, writer);
}

bool DecodeMenu(std::string_view bytes, win::MenuTemplate& out) {
  return DecodeWhole(bytes, out,
                     [&](ByteReader& reader) { return DecodeMenuItems(reader, 1, out.items); });
}

bool EncodeAcceleratorTable(const win::AcceleratorTable& table, std::string& out) {
  out.clear();
  // The count is stored in 16 bits: without this check 65,536 entries would be written as a count
  // of 0.
  if (table.entries.size() > 0xFFFF)
    return false;
  ByteWriter writer(out);
  writer.u16(static_cast<std::uint16_t>(table.entries.size()));
  for (const win::AcceleratorEntry& a : table.entries) {
    if (!ValidAccelerator(a))
      return false;
    writer.u16(a.flags);
    writer.u16(a.key);
    writer.u16(a.command);
  }
  return true;
}

bool DecodeAcceleratorTable(std::string_view bytes, win::AcceleratorTable& out) {
  return DecodeWhole(bytes, out, [&](ByteReader& reader) {
    std::uint16_t count = 0;
    if (!reader.u16(count))
      return false;
    for (std::uint16_t i = 0; i < count; ++i) {
      win::AcceleratorEntry a;
      if (!reader.u16(a.flags) || !reader.u16(a.key) || !reader.u16(a.command) ||
          !ValidAccelerator(a))
        return false;
      out.entries.push_back(a);
    }
    return true;
  });
}

// Each window is written with its pairs directly behind it. One window with two pairs takes 2 + 6
// + 8 = 16 bytes.
bool EncodeHelpTable(const HelpTable& table, std::string& out) {
  out.clear();
  if (table.entries.size() > 0xFFFF)
    return false;
  ByteWriter writer(out);
  writer.u16(static_cast<std::uint16_t>(table.entries.size()));
  for (const HelpTableEntry& e : table.entries) {
    if (e.controls.size() > 0xFFFF)
      return false;
    writer.u16(e.window);
    writer.u16(e.extendedPanel);
    writer.u16(static_cast<std::uint16_t>(e.controls.size()));
    for (const HelpControlPanel& pair : e.controls) {
      writer.u16(pair.control);
      writer.u16(pair.panel);
    }
  }
  return true;
}

bool DecodeHelpTable(std::string_view bytes, HelpTable& out) {
  return DecodeWhole(bytes, out, [&](ByteReader& reader) {
    std::uint16_t count = 0;
    if (!reader.u16(count))
      return false;
    for (std::uint16_t i = 0; i < count; ++i) {
      HelpTableEntry e;
      std::uint16_t pairs = 0;
      if (!reader.u16(e.window) || !reader.u16(e.extendedPanel) || !reader.u16(pairs))
        return false;
      for (std::uint16_t p = 0; p < pairs; ++p) {
        HelpControlPanel pair;
        if (!reader.u16(pair.control) || !reader.u16(pair.panel))
          return false;
        e.controls.push_back(pair);
      }
      // An entry is added only once all its pairs are read, and moved so that the pairs are not
      // copied.
      out.entries.push_back(std::move(e));
    }
    return true;
  });
}

// The count of controls comes last of the fixed fields, directly before the controls. A text that
// is too long or a control that is refused ends the work with part of the dialog already in `out`.
bool EncodeDialog(const win::DialogTemplate& dialog, std::string& out) {
  out.clear();
  if (dialog.controls.size() > 0xFFFF)
    return false;
  ByteWriter writer(out);
  if (!writer.text(dialog.className))
    return false;
  writer.u32(dialog.style);
  writer.u32(dialog.frameFlags);
  if (!writer.text(dialog.title))
    return false;
  WriteRect(writer, dialog.rect);
  if (!writer.text(dialog.fontName))
    return false;
  writer.u16(dialog.fontPointSize);
  writer.u16(static_cast<std::uint16_t>(dialog.controls.size()));
  for (const win::ControlTemplate& c : dialog.controls) {
    if (!EncodeControl(c, writer))
      return false;
  }
  return true;
}

bool DecodeDialog(std::string_view bytes, win::DialogTemplate& out) {
  return DecodeWhole(bytes, out, [&](ByteReader& reader) {
    std::uint16_t count = 0;
    // The fixed fields go straight into `out`; if a later control fails, DecodeWhole clears them
    // again.
    if (!reader.text(out.className) || !reader.u32(out.style) || !reader.u32(out.frameFlags) ||
        !reader.text(out.title) || !ReadRect(reader, out.rect) || !reader.text(out.fontName) ||
        !reader.u16(out.fontPointSize) || !reader.u16(count))
      return false;
    for (std::uint16_t i = 0; i < count; ++i) {
      win::ControlTemplate c;
      if (!DecodeControl(reader, c))
        return false;
      out.controls.push_back(std::move(c));
    }
    return true;
  });
}

// Checks only the start of the file. The least size of 33 is the 8-byte signature plus the whole
// first chunk: 4 bytes of length, 4 of type, 13 of data and 4 of checksum, which is not verified.
// `png` must not view into `out`, which is cleared before the bytes are read.
bool DecodeImage(std::string_view png, Image& out) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  out = {};
  // Signature, then the first chunk: length 13, type "IHDR", width, height.
  if (png.size() < 33 || png.substr(0, 8) != kSignature || BigEndian32(png, 8) != 13 ||
      png.substr(12, 4) != "IHDR")
    return false;
  // The chunk's data starts at 8 + 4 + 4 = 16, with the width first and the height four bytes
  // later.
  const std::uint32_t width = BigEndian32(png, 16);
  const std::uint32_t height = BigEndian32(png, 20);
  // An image without width or height is refused, so a successful decode has both above 0.
  if (width == 0 || height == 0)
    return false;
  out.width = width;
  out.height = height;
  out.png.assign(png);
  return true;
}

}  // namespace platform::res
