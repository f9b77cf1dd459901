/*
 * Checks the encoders and decoders of menus, accelerator tables, help tables and dialogs, and the
 * decoder of images. Sample records are encoded, decoded and compared field by field; then the
 * same bytes are cut, lengthened or altered to show what is refused. Encoders are held to the
 * rules too: a record outside the format must fail when written, not only when read. Some tests
 * patch bytes at fixed offsets, so they depend on the exact texts of the samples.
 */
#include "platform/res/resource_codec.h"

#include <gtest/gtest.h>

#include "platform/win/messages.h"

namespace platform::res {
namespace {

namespace ms = win::menu_style;
namespace ma = win::menu_attribute;
namespace accel = win::accel;

win::MenuTemplate SampleMenu() {
  win::MenuTemplate menu;
  win::MenuItemTemplate file{300, "~File", ms::kSubmenu, 0, {}};
  file.submenu.push_back({351, "~Host...\tCtrl+H", ms::kText, ma::kDisabled, {}});
  file.submenu.push_back({0, "", ms::kSeparator, 0, {}});
  file.submenu.push_back({32788, "~General help...", ms::kHelp, ma::kChecked, {}});
  // Added last because push_back copies: items put into `file` after this would not reach the
  // menu.
  menu.items.push_back(file);
  return menu;
}

// The three controls differ in what they carry: a text of the default kind, a class given by name
// with control data, and an icon that refers to a picture by id. The negative left edge shows that
// coordinates keep their sign. The lengths of the title and font name enter an offset computed in
// a later test.
win::DialogTemplate SampleDialog() {
  win::DialogTemplate dialog;
  dialog.title = "Install";
  dialog.rect = {-5, 10, 280, 140};
  dialog.style = win::style::kVisible;
  dialog.fontName = "Helv";
  dialog.fontPointSize = 8;
  win::ControlTemplate text;
  text.id = 700;
  text.text = "Product number:";
  text.style = win::style::kVisible | win::style::kTextWordBreak;
  text.rect = {6, 112, 70, 8};
  win::ControlTemplate frame;
  frame.kind = win::ControlClass::User;
  frame.className = "VKO_WC_REF";
  frame.id = 518;
  frame.style = 2;
  frame.controlData = {0x03, 0x02};
  win::ControlTemplate icon;
  icon.kind = win::ControlClass::Icon;
  icon.id = 983;
  icon.imageId = 984;
  dialog.controls = {text, frame, icon};
  return dialog;
}

void ExpectSameItems(const std::vector<win::MenuItemTemplate>& a,
                     const std::vector<win::MenuItemTemplate>& b) {
  // Guards the indexing of `b` below. A failed ASSERT leaves only this call, so the levels above
  // go on comparing.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].id, b[i].id);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].style, b[i].style);
    EXPECT_EQ(a[i].attributes, b[i].attributes);
    // Ends by itself at items without a submenu, where both lists are empty and the loop does not
    // run.
    ExpectSameItems(a[i].submenu, b[i].submenu);
  }
}

TEST(ResourceCodecTest, RecordsSurviveEncodingAndDecoding) {
  std::string bytes;
  const win::MenuTemplate menu = SampleMenu();
  ASSERT_TRUE(EncodeMenu(menu, bytes));
  win::MenuTemplate menuBack;
  ASSERT_TRUE(DecodeMenu(bytes, menuBack));
  ExpectSameItems(menuBack.items, menu.items);

  win::AcceleratorTable keys;
  keys.entries = {{accel::kChar | accel::kCtrl | accel::kShift, 'h', 351},
                  {accel::kVirtual, static_cast<std::uint16_t>(win::VirtualKey::F3), 353}};
  // `bytes` still holds the encoded menu here. The encoder has to replace it, since a decoder
  // refuses bytes left over around its record.
  ASSERT_TRUE(EncodeAcceleratorTable(keys, bytes));
  win::AcceleratorTable keysBack;
  ASSERT_TRUE(DecodeAcceleratorTable(bytes, keysBack));
  EXPECT_EQ(keysBack.entries, keys.entries);

  HelpTable help;
  // The second window has no controls and no panel of its own, which covers the empty inner list.
  help.entries = {{567, 5028, {{3, 5028}, {300, 5100}}}, {100, 0, {}}};
  ASSERT_TRUE(EncodeHelpTable(help, bytes));
  HelpTable helpBack;
  ASSERT_TRUE(DecodeHelpTable(bytes, helpBack));
  ASSERT_EQ(helpBack.entries.size(), 2u);
  EXPECT_EQ(helpBack.entries[0].controls[1].panel, 5100);
  EXPECT_EQ(helpBack.entries[1].window, 100);

  const win::DialogTemplate dialog = SampleDialog();
  ASSERT_TRUE(EncodeDialog(dialog, bytes));
  win::DialogTemplate back;
  ASSERT_TRUE(DecodeDialog(bytes, back));
  EXPECT_EQ(back.title, dialog.title);
  EXPECT_EQ(back.rect, dialog.rect);
  EXPECT_EQ(back.frameFlags, dialog.frameFlags);
  EXPECT_EQ(back.fontName, "Helv");
  ASSERT_EQ(back.controls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.controls[i].kind, dialog.controls[i].kind);
    EXPECT_EQ(back.controls[i].className, dialog.controls[i].className);
    EXPECT_EQ(back.controls[i].id, dialog.controls[i].id);
    EXPECT_EQ(back.controls[i].text, dialog.controls[i].text);
    EXPECT_EQ(back.controls[i].style, dialog.controls[i].style);
    EXPECT_EQ(back.controls[i].rect, dialog.controls[i].rect);
    EXPECT_EQ(back.controls[i].controlData, dialog.controls[i].controlData);
    EXPECT_EQ(back.controls[i].imageId, dialog.controls[i].imageId);
  }
}

// Every cut of a good resource, and every good resource with a byte more, is refused and leaves
// an empty record.
TEST(ResourceCodecTest, CutOrLengthenedResourcesAreDamaged) {
  std::string menu, dialog, help, keys;
  ASSERT_TRUE(EncodeMenu(SampleMenu(), menu));
  ASSERT_TRUE(EncodeDialog(SampleDialog(), dialog));
  ASSERT_TRUE(EncodeHelpTable({{{567, 5028, {{3, 5028}}}}}, help));
  ASSERT_TRUE(EncodeAcceleratorTable({0, {{accel::kChar, 'x', 1}}}, keys));
  // The bound is inclusive on purpose: the rounds below size() test every shorter prefix, starting
  // with no bytes at all, and the last one tests the whole dialog plus one byte. For 100 bytes
  // that makes 101 rounds.
  for (std::size_t cut = 0; cut <= dialog.size(); ++cut) {
    std::string bytes = dialog.substr(0, cut);
    if (cut == dialog.size())
      bytes.push_back('\0');
    win::DialogTemplate out;
    EXPECT_FALSE(DecodeDialog(bytes, out)) << cut;
    EXPECT_TRUE(out.controls.empty());
  }
  for (std::size_t cut = 0; cut <= menu.size(); ++cut) {
    std::string bytes = cut == menu.size() ? menu + "x" : menu.substr(0, cut);
    win::MenuTemplate out;
    EXPECT_FALSE(DecodeMenu(bytes, out)) << cut;
    EXPECT_TRUE(out.items.empty());
  }
  for (std::size_t cut = 0; cut <= help.size(); ++cut) {
    std::string bytes = cut == help.size() ? help + "x" : help.substr(0, cut);
    HelpTable out;
    EXPECT_FALSE(DecodeHelpTable(bytes, out)) << cut;
  }
  // Round 0 shows that an empty input is no empty table: even a table without entries needs some
  // bytes of its own.
  for (std::size_t cut = 0; cut <= keys.size(); ++cut) {
    std::string bytes = cut == keys.size() ? keys + "x" : keys.substr(0, cut);
    win::AcceleratorTable out;
    EXPECT_FALSE(DecodeAcceleratorTable(bytes, out)) << cut;
  }
}

TEST(ResourceCodecTest, RecordsOutsideTheFormatAreRefused) {
  std::string bytes;
  win::DialogTemplate badKind = SampleDialog();
  badKind.controls[0].kind = static_cast<win::ControlClass>(200);
  EXPECT_FALSE(EncodeDialog(badKind, bytes));

  // A control kind that is not known when read.
  ASSERT_TRUE(EncodeDialog(SampleDialog(), bytes));
  win::DialogTemplate out;
  // The terms add up to 37. The 7 is the length of "Install" and the last 4 that of "Helv", so
  // changing either sample text moves this offset.
  const std::size_t firstKind = 2 + 4 + 4 + 2 + 7 + 8 + 2 + 4 + 2 + 2;  // after the dialog's head
  // Confirms that the offset meets the first control's kind, which is written as 0, before the
  // byte is overwritten. Otherwise the refusal below could come from damage to some other field.
  ASSERT_EQ(bytes[firstKind], 0);
  bytes[firstKind] = 99;
  EXPECT_FALSE(DecodeDialog(bytes, out));

  // Each of these four entries breaks one rule: a key that is both character and virtual key, a
  // character above 0xFF, an unknown virtual key, and an unknown flag bit beside a valid one.
  EXPECT_FALSE(EncodeAcceleratorTable({0, {{accel::kChar | accel::kVirtual, 'x', 1}}}, bytes));
  EXPECT_FALSE(EncodeAcceleratorTable({0, {{accel::kChar, 0x100, 1}}}, bytes));
  EXPECT_FALSE(EncodeAcceleratorTable({0, {{accel::kVirtual, 999, 1}}}, bytes));
  EXPECT_FALSE(EncodeAcceleratorTable({0, {{0x8000 | accel::kChar, 'x', 1}}}, bytes));

  win::MenuTemplate badStyle;
  badStyle.items.push_back({1, "x", 0x4000, 0, {}});
  EXPECT_FALSE(EncodeMenu(badStyle, bytes));

  win::DialogTemplate longTitle;
  // 70000 characters exceed 65535, the largest length that two bytes can hold.
  longTitle.title.assign(70000, 'x');
  EXPECT_FALSE(EncodeDialog(longTitle, bytes));
}

TEST(ResourceCodecTest, MenusNestOnlySoDeep) {
  // Builds `depth` levels counting the one with the leaf: for 3, submenu 1 holds submenu 2, which
  // holds item 99.
  auto nested = [](int depth) {
    win::MenuTemplate menu;
    std::vector<win::MenuItemTemplate>* level = &menu.items;
    for (int i = 1; i < depth; ++i) {
      level->push_back({static_cast<std::uint16_t>(i), "sub", ms::kSubmenu, 0, {}});
      // The pointer leads into the element just added. It stays valid because nothing more is
      // added to a list once `level` has moved below it.
      level = &level->back().submenu;
    }
    level->push_back({99, "leaf", ms::kText, 0, {}});
    return menu;
  };
  std::string bytes;
  ASSERT_TRUE(EncodeMenu(nested(kMaxMenuDepth), bytes));
  win::MenuTemplate out;
  EXPECT_TRUE(DecodeMenu(bytes, out));
  EXPECT_FALSE(EncodeMenu(nested(kMaxMenuDepth + 1), bytes));

  // Hand-made bytes that claim one submenu inside the other without end.
  std::string deep;
  // The length of 10 is needed because the bytes contain zeros: without it each round would add
  // only the single byte before the first zero. The result is 10000 bytes.
  for (int i = 0; i < 1000; ++i)
    deep += std::string("\x01\x00\x01\x00\x02\x00\x00\x00\x00\x00", 10);
  EXPECT_FALSE(DecodeMenu(deep, out));
}

TEST(ResourceCodecTest, ImagesArePngFilesWithTheirSize) {
  // The lengths are given because of the zero bytes inside. The file is 33 bytes: 8 of signature,
  // 8 of chunk length and name, 13 of header data, and 4 for the checksum. PNG numbers are
  // big-endian, so 00 00 00 20 is the width 32 and 00 00 00 10 the height 16. The checksum is left
  // zero and no pixel data follows, yet the image is accepted.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR", 8);
  png += std::string("\0\0\0\x20\0\0\0\x10\x08\x06\0\0\0", 13);
  png += std::string(4, '\0');
  Image image;
  ASSERT_TRUE(DecodeImage(png, image));
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 16u);
  EXPECT_EQ(image.png, png);
  // 20 bytes end right behind the width, so the height is missing.
  EXPECT_FALSE(DecodeImage(png.substr(0, 20), image));
  EXPECT_FALSE(DecodeImage("GIF89a" + png, image));
  // `image` held a good picture before the two failures, so this shows that a refusal clears it.
  EXPECT_TRUE(image.png.empty());
}

}  // namespace
}  // namespace platform::res
