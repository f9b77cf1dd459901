#include "rc/resource_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/res/resource_library.h"
#include "platform/win/messages.h"

namespace tools::rc {
namespace {

using platform::res::ResourceError;
using platform::res::ResourceLibrary;
namespace win = platform::win;

// Compiles sources into a library held in memory.
ResourceLibrary Compile(std::initializer_list<std::string_view> sources,
                        const std::filesystem::path& folder = {}) {
  std::vector<platform::res::CompiledResource> resources;
  for (std::string_view source : sources) {
    SourceError error;
    EXPECT_TRUE(CompileResourceSource(source, folder, resources, error))
        << error.line << ": " << error.what;
  }
  std::string blob;
  EXPECT_TRUE(platform::res::EncodeResourceBlob(resources, blob));
  ResourceLibrary library;
  EXPECT_EQ(library.loadBlob(blob), platform::Error::None);
  return library;
}

TEST(ResourceSourceTest, EveryStatementCompilesToWhatItSays) {
  const ResourceLibrary library = Compile({R"(# comment line
string 1 "Tab\there, quote \" and \\ and \xE9"   # trailing comment
strings
  2 "two"
  0x10 "sixteen\r"
end

menu 5
  pulldown 300 "~File"
    pulldown 350 "~Open"
      item 351 "~Host...\tCtrl+H" disabled
    end
    separator
    item 353 "E~xit"
  end
  pulldown 305 "~Help"
    item 32788 "~General help..." helpitem checked
  end
end

keys 5
  ctrl shift "h" 351
  alt F3 353
end

helptable 1
  window 567 panel 5028 3 5028 300 5100
  window 100 panel 0
end

dialog 400 "Install" at -3 7 size 280 140 sizeable
  text 700 at 6 126 size 268 8 right wrap
  entry 515 at 106 78 size 168 8 noborder readonly
  window "VKO_WC_REF" 518 at 104 77 size 172 9 class 2 data 515
  button 1 "~OK" at 6 4 size 54 12 default
  button 456 "Help" at 64 4 size 54 12 help
  listbox - at 6 20 size 100 40 multiple hidden group
  text 612 "1" at 0 0 size 10 8 hidden
end
)"});

  std::string text;
  ASSERT_EQ(library.loadString(1, text), ResourceError::None);
  EXPECT_EQ(text, "Tab\there, quote \" and \\ and \xE9");
  ASSERT_EQ(library.loadString(16, text), ResourceError::None);
  EXPECT_EQ(text, "sixteen\r");

  win::MenuTemplate menu;
  ASSERT_EQ(library.loadMenu(5, menu), ResourceError::None);
  ASSERT_EQ(menu.items.size(), 2u);
  const auto& file = menu.items[0];
  EXPECT_EQ(file.style, win::menu_style::kSubmenu);
  ASSERT_EQ(file.submenu.size(), 3u);
  EXPECT_EQ(file.submenu[0].submenu.at(0).attributes, win::menu_attribute::kDisabled);
  EXPECT_EQ(file.submenu[1].style, win::menu_style::kSeparator);
  EXPECT_EQ(file.submenu[2].id, 353);
  const auto& general = menu.items[1].submenu.at(0);
  EXPECT_EQ(general.style, win::menu_style::kHelp);
  EXPECT_EQ(general.attributes, win::menu_attribute::kChecked);

  win::AcceleratorTable keys;
  ASSERT_EQ(library.loadAccelerators(5, keys), ResourceError::None);
  ASSERT_EQ(keys.entries.size(), 2u);
  EXPECT_EQ(keys.entries[0],
            (win::AcceleratorEntry{win::accel::kChar | win::accel::kCtrl | win::accel::kShift, 'h',
                                   351}));
  EXPECT_EQ(keys.entries[1],
            (win::AcceleratorEntry{win::accel::kVirtual | win::accel::kAlt,
                                   static_cast<std::uint16_t>(win::VirtualKey::F3), 353}));

  platform::res::HelpTable help;
  ASSERT_EQ(library.loadHelpTable(1, help), ResourceError::None);
  ASSERT_EQ(help.entries.size(), 2u);
  EXPECT_EQ(help.entries[0].controls.size(), 2u);
  EXPECT_EQ(help.entries[0].controls[1].panel, 5100);

  win::DialogTemplate dialog;
  ASSERT_EQ(library.loadDialog(400, dialog), ResourceError::None);
  EXPECT_EQ(dialog.rect, (win::DialogRect{-3, 7, 280, 140}));
  EXPECT_NE(dialog.frameFlags & win::frame::kSizeBorder, 0u);
  EXPECT_EQ(dialog.frameFlags & win::frame::kDialogBorder, 0u);
  ASSERT_EQ(dialog.controls.size(), 7u);
  const auto& t = dialog.controls[0];
  EXPECT_EQ(t.style, win::style::kVisible | win::style::kTextRight |
                         win::style::kTextVerticalCenter | win::style::kTextWordBreak);
  const auto& entry = dialog.controls[1];
  EXPECT_EQ(entry.style, win::style::kVisible | win::style::kTabStop |
                             win::style::kEntryAutoScroll | win::style::kEntryReadOnly);
  const auto& frame = dialog.controls[2];
  EXPECT_EQ(frame.kind, win::ControlClass::User);
  EXPECT_EQ(frame.className, "VKO_WC_REF");
  EXPECT_EQ(frame.style, win::style::kVisible | 2u);
  EXPECT_EQ(frame.controlData, (std::vector<std::uint8_t>{0x03, 0x02}));
  EXPECT_NE(dialog.controls[3].style & win::style::kButtonDefault, 0u);
  EXPECT_NE(dialog.controls[4].style & win::style::kButtonHelp, 0u);
  const auto& list = dialog.controls[5];
  EXPECT_EQ(list.id, 0xFFFF);
  EXPECT_EQ(list.style,
            win::style::kTabStop | win::style::kGroup | win::style::kListMultipleSelection);
  EXPECT_EQ(dialog.controls[6].style & win::style::kVisible, 0u);
}

TEST(ResourceSourceTest, ImagesComeFromPixelsOrFiles) {
  const ResourceLibrary drawn = Compile({R"(
icon 1 pixels 3 2
  colour k 000000
  colour . none
  row k.k
  row .k.
end
)"});
  platform::res::Image image;
  ASSERT_EQ(drawn.loadIcon(1, image), ResourceError::None);
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);

  const auto folder = std::filesystem::temp_directory_path() / "rc_source_test_images";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "one.png", std::ios::binary) << image.png;
  const ResourceLibrary fromFile = Compile({"bitmap 9 file \"one.png\"\n"}, folder);
  platform::res::Image again;
  ASSERT_EQ(fromFile.loadBitmap(9, again), ResourceError::None);
  EXPECT_EQ(again.png, image.png);
  std::filesystem::remove_all(folder);
}

TEST(ResourceSourceTest, ErrorsNameTheirLine) {
  const struct {
    const char* source;
    std::size_t line;
    const char* what;
  } cases[] = {
      {"string 1 \"a\"\nstring 1 \"b\"\n", 2, "defined twice"},
      {"string 70000 \"a\"\n", 1, "out of range"},
      {"string 1 \"open\n", 1, "closing quote"},
      {"string 1 \"\\q\"\n", 1, "unknown escape"},
      {"string 1 \"\\x4\"\n", 1, "two hexadecimal"},
      {"strings\n  1 \"a\"\n  2\n", 1, "without its \"end\""},
      {"strings\n  1 \"a\"\n  2\nend\n", 3, "expected the string"},
      {"sound 1\n", 1, "unknown statement"},
      {"menu 1\n  item 2 \"x\" bold\nend\n", 2, "unknown menu flag"},
      {"menu 1\n  pulldown 2 \"x\"\n  item 3 \"y\"\nend\n", 1, "without its \"end\""},
      {"keys 1\n  ctrl \"ab\" 3\nend\n", 2, "one character"},
      {"keys 1\n  ctrl F13 3\nend\n", 2, "unknown key"},
      {"icon 1 pixels 2 1\n  colour k 00000\n  row kk\nend\n", 2, "RRGGBB"},
      {"icon 1 pixels 2 1\n  colour k 000000\n  row k\nend\n", 3, "holds 2 pixels"},
      {"icon 1 pixels 2 1\n  row kk\nend\n", 2, "no colour"},
      {"icon 1 pixels 2 2\n  colour k 000000\n  row kk\nend\n", 1, "needs 2 rows"},
      {"icon 1 file \"absent.png\"\n", 1, "cannot read"},
      {"dialog 1 \"t\" at 0 0 size 10 10\n  text 1 \"a\" at 0 0\nend\n", 2, "expected \"size\""},
      {"dialog 1 \"t\" at 0 0 size 10 10\n  knob 1 at 0 0 size 1 1\nend\n", 2,
       "unknown control kind"},
      {"dialog 1 \"t\" at 0 0 size 10 10\n  text 1 at 0 0 size 1 1 default\nend\n", 2,
       "no flag of text"},
      {"dialog 1 \"t\" at 0 0 size 10 -1\nend\n", 1, "out of range"},
      {"helptable 1\n  window 2 panel\nend\n", 2, "panel id"},
  };
  for (const auto& c : cases) {
    std::vector<platform::res::CompiledResource> out;
    SourceError error;
    EXPECT_FALSE(CompileResourceSource(c.source, {}, out, error)) << c.source;
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_NE(error.what.find(c.what), std::string::npos) << c.source << " -> " << error.what;
  }
}

}  // namespace
}  // namespace tools::rc
