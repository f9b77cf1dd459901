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

// Compiles sources into a library held in memory; names defined in one source serve the next.
ResourceLibrary Compile(std::initializer_list<std::string_view> sources,
                        const std::filesystem::path& folder = {}, IdNames* names = nullptr) {
  IdNames own;
  std::vector<platform::res::CompiledResource> resources;
  for (std::string_view source : sources) {
    SourceError error;
    EXPECT_TRUE(
        CompileResourceSource(source, folder, names != nullptr ? *names : own, resources, error))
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

TEST(ResourceSourceTest, NamesStandForIdsEverywhereAndBecomeAHeader) {
  IdNames names;
  const ResourceLibrary library = Compile({R"(# the ids, shared by the sources after this one
define STR_TITLE 310
define window_id::kMain 567
define window_id::kAbout 1022
define command_id::kExit 353
define command_id::kAbout 5016
define command_id::kFileMenu 300
define control_id::kOk 1
define control_id::kIcon 983
define kIconImage 984
define kSamePanel 1022
define kAlias control_id::kOk
)",
                                           R"(
string STR_TITLE "Title"
strings
  window_id::kAbout "About"
end
menu window_id::kMain
  pulldown command_id::kFileMenu "~File"
    item command_id::kExit "E~xit"
  end
  item command_id::kAbout "~About"
end
keys window_id::kMain
  F3 command_id::kExit
end
icon kIconImage pixels 1 1
  colour k 000000
  row k
end
helptable window_id::kMain
  window window_id::kMain panel kSamePanel command_id::kExit 5104
end
dialog window_id::kAbout "About" at 0 0 size 100 50
  iconfield control_id::kIcon at 4 20 size 20 20 image kIconImage
  button kAlias "~OK" at 4 4 size 40 12
end
)"},
                                          {}, &names);
  std::string text;
  EXPECT_EQ(library.loadString(310, text), ResourceError::None);
  EXPECT_EQ(library.loadString(1022, text), ResourceError::None);
  win::MenuTemplate menu;
  ASSERT_EQ(library.loadMenu(567, menu), ResourceError::None);
  ASSERT_EQ(menu.items.size(), 2u);
  EXPECT_EQ(menu.items[0].id, 300);
  EXPECT_EQ(menu.items[0].submenu.at(0).id, 353);
  EXPECT_EQ(menu.items[1].id, 5016);
  win::AcceleratorTable keys;
  ASSERT_EQ(library.loadAccelerators(567, keys), ResourceError::None);
  EXPECT_EQ(keys.entries.at(0).command, 353);
  platform::res::Image image;
  EXPECT_EQ(library.loadIcon(984, image), ResourceError::None);
  platform::res::HelpTable help;
  ASSERT_EQ(library.loadHelpTable(567, help), ResourceError::None);
  ASSERT_EQ(help.entries.size(), 1u);
  EXPECT_EQ(help.entries[0].window, 567);
  EXPECT_EQ(help.entries[0].extendedPanel, 1022);
  EXPECT_EQ(help.entries[0].controls.at(0).control, 353);
  win::DialogTemplate dialog;
  ASSERT_EQ(library.loadDialog(1022, dialog), ResourceError::None);
  ASSERT_EQ(dialog.controls.size(), 2u);
  EXPECT_EQ(dialog.controls[0].id, 983);
  EXPECT_EQ(dialog.controls[0].imageId, 984);
  EXPECT_EQ(dialog.controls[1].id, 1);

  // Groups become namespaces in the order they were first used; "::std" keeps a group named
  // "std" from hiding the type.
  EXPECT_EQ(
      IdsHeader(names, "editor::windows"),
      R"(// Generated by the resource compiler from the "define" statements of resource sources:
// do not edit.
#pragma once

#include <cstdint>

namespace editor::windows {

inline constexpr ::std::uint16_t STR_TITLE = 310;
inline constexpr ::std::uint16_t kIconImage = 984;
inline constexpr ::std::uint16_t kSamePanel = 1022;
inline constexpr ::std::uint16_t kAlias = 1;

namespace window_id {
inline constexpr ::std::uint16_t kMain = 567;
inline constexpr ::std::uint16_t kAbout = 1022;
}  // namespace window_id

namespace command_id {
inline constexpr ::std::uint16_t kExit = 353;
inline constexpr ::std::uint16_t kAbout = 5016;
inline constexpr ::std::uint16_t kFileMenu = 300;
}  // namespace command_id

namespace control_id {
inline constexpr ::std::uint16_t kOk = 1;
inline constexpr ::std::uint16_t kIcon = 983;
}  // namespace control_id

}  // namespace editor::windows
)");
  IdNames nested;
  std::string error;
  ASSERT_TRUE(nested.define("a::b::kC", 7, error)) << error;
  EXPECT_EQ(
      IdsHeader(nested, ""),
      R"(// Generated by the resource compiler from the "define" statements of resource sources:
// do not edit.
#pragma once

#include <cstdint>

namespace a::b {
inline constexpr ::std::uint16_t kC = 7;
}  // namespace a::b
)");
}

TEST(ResourceSourceTest, BadNamesAndUndefinedNamesAreErrors) {
  const struct {
    const char* source;
    std::size_t line;
    const char* what;
  } cases[] = {
      {"define kA 1\ndefine kA 2\n", 2, "\"kA\" is defined twice"},
      {"define kA 1\ndefine kA 1\n", 2, "\"kA\" is defined twice"},
      {"define g::kA 1\ndefine g::kB 0x1\n", 2, "1 is named \"g::kA\" already"},
      {"define g 1\ndefine g::kA 2\n", 2, "\"g\" names an id already"},
      {"define g::h::kA 1\ndefine g::h 2\n", 2, "\"g::h\" is a group already"},
      {"define 1st 1\n", 1, "\"1st\" is no C++ name"},
      {"define 12 1\n", 1, "\"12\" is no C++ name"},
      {"define k-A 1\n", 1, "no C++ name"},
      {"define int 1\n", 1, "\"int\" is no C++ name"},
      {"define g::class 1\n", 1, "no C++ name"},
      {"define ::kA 1\n", 1, "no C++ name"},
      {"define g:: 1\n", 1, "no C++ name"},
      {"define g:::kA 1\n", 1, "no C++ name"},
      {"define \"kA\" 1\n", 1, "expected the name"},
      {"define kA\n", 1, "expected the id"},
      {"define kA 65536\n", 1, "out of range"},
      {"define kA kB\n", 1, "the id \"kB\" is not defined"},
      {"define kA 1 2\n", 1, "unexpected \"2\""},
      {"string kA \"a\"\ndefine kA 1\n", 1, "string id \"kA\" is not defined"},
      {"strings\n  1 \"a\"\n  kB \"b\"\nend\n", 3, "\"kB\" is not defined"},
      {"menu 1\n  item kExit \"E~xit\"\nend\n", 2, "item id \"kExit\" is not defined"},
      {"keys 1\n  F3 kExit\nend\n", 2, "command id \"kExit\" is not defined"},
      {"helptable 1\n  window 2 panel kPanel\nend\n", 2, "panel id \"kPanel\" is not defined"},
      {"dialog 1 \"t\" at 0 0 size 10 10\n  button kOk \"OK\" at 0 0 size 1 1\nend\n", 2,
       "control id \"kOk\" is not defined"},
      {"dialog kAbout \"t\" at 0 0 size 10 10\nend\n", 1, "dialog id \"kAbout\" is not defined"},
  };
  for (const auto& c : cases) {
    std::vector<platform::res::CompiledResource> out;
    SourceError error;
    EXPECT_FALSE(CompileResourceSource(c.source, {}, out, error)) << c.source;
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_NE(error.what.find(c.what), std::string::npos) << c.source << " -> " << error.what;
  }

  // Outside a group two names may share an id; a source alone knows no other source's names.
  IdNames names;
  std::vector<platform::res::CompiledResource> out;
  SourceError error;
  EXPECT_TRUE(
      CompileResourceSource("define kA 1\ndefine kB 1\ndefine g::kA 1\n", {}, names, out, error))
      << error.what;
  EXPECT_EQ(names.find("kB"), std::optional<std::uint16_t>(1));
  EXPECT_EQ(names.find("g::kB"), std::nullopt);
  EXPECT_FALSE(CompileResourceSource("string kA \"a\"\n", {}, out, error));
  EXPECT_TRUE(CompileResourceSource("string kA \"a\"\n", {}, names, out, error)) << error.what;
}

}  // namespace
}  // namespace tools::rc
