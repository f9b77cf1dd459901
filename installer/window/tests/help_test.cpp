// Help: the help table of the resource library, the notices of the help manager as every
// procedure handles them, and the one help instance of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "platform/help/help_manager.h"
#include "platform/help/help_window.h"
#include "platform/res/resource_library.h"
#include "platform/testing/built_files.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window/description_window.h"
#include "window/help.h"
#include "window/kit_context.h"

namespace installer::window {
namespace {

namespace win = platform::win;

// The built resource library, where the program finds it.
class ProgramLibraryTest : public ::testing::Test {
 protected:
  // The file has to be in place before it is loaded. If the load fails, the ASSERT makes the
  // framework skip the test body.
  void SetUp() override {
    platform::testing::InstallBuiltFile(machine, "VKOIPII.DLL", "C:\\VKOI\\VKOIPII.DLL");
    ASSERT_EQ(library.load("C:\\VKOI\\VKOIPII.DLL"), platform::Error::None);
  }

  // Declared before the library so that it is destroyed after it: members go in reverse order, and
  // the library's file lives in this machine.
  platform::testing::TempMachine machine;
  platform::res::ResourceLibrary library;
};

TEST_F(ProgramLibraryTest, HelpTableHasWindowsAndMessages) {
  platform::res::HelpTable table;
  ASSERT_EQ(library.loadHelpTable(ID_HELP_TABLE, table), platform::res::ResourceError::None);
  // Finds an entry by its window number, or gives nullptr if there is none. The pointer leads into
  // table.entries, so it holds only while the table is unchanged.
  const auto Entry = [&table](std::uint16_t window) -> const platform::res::HelpTableEntry* {
    const auto it = std::find_if(table.entries.begin(), table.entries.end(),
                                 [window](const auto& e) { return e.window == window; });
    return it == table.entries.end() ? nullptr : &*it;
  };

  const auto* main = Entry(567);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->extendedPanel, 5028);
  // The count and the last control together show that the list was read to its end and not cut
  // short.
  EXPECT_EQ(main->controls.size(), 28u);
  EXPECT_EQ(main->controls.back().control, 384);
  const auto* directories = Entry(401);
  ASSERT_NE(directories, nullptr);
  EXPECT_EQ(directories->extendedPanel, 5044);
  EXPECT_EQ(directories->controls.size(), 7u);
  ASSERT_NE(Entry(332), nullptr);
  EXPECT_EQ(Entry(332)->controls.size(), 3u);

  struct Case {
    std::uint16_t message;
    bool listed;
    std::uint16_t panel;
  };
  // Three kinds of message: 99 has no entry at all, 100 has an entry with panel 0, and 107 has an
  // entry whose panel carries its own number. Messages share the table with windows and are looked
  // up by number in the same way.
  const Case cases[] = {{99, false, 0},   {100, true, 0},  {107, true, 107}, {135, true, 0},
                        {139, false, 0},  {146, false, 0}, {188, true, 188}, {217, false, 0},
                        {222, true, 0},   {228, false, 0}, {231, false, 0},  {232, true, 232},
                        {238, true, 238}, {239, false, 0}};
  for (const Case& c : cases) {
    const auto* entry = Entry(c.message);
    EXPECT_EQ(entry != nullptr, c.listed) << c.message;
    if (entry != nullptr) {
      EXPECT_EQ(entry->extendedPanel, c.panel) << c.message;
      // A message entry has only its panel; lists of controls belong to window entries.
      EXPECT_TRUE(entry->controls.empty());
    }
  }
}

TEST(HelpMessages, NoticesGiveAPanelOrAText) {
  struct Case {
    win::MessageId message;
    win::Param p1;
    bool handled;
    std::uint16_t panel;
    const char* text;
  };
  // An error code becomes lower-case hexadecimal text without leading zeros, and its upper half is
  // dropped: 0x7FFF0ABC gives "abc" and 0x0101 gives "101". The last case is an ordinary command,
  // which is not handled.
  const Case cases[] = {
      {HM_QUERY_KEYS_HELP, 0, true, 5029, "0"}, {HM_EXT_HELP_UNDEFINED, 0, true, 0, "232"},
      {HM_ERROR, 0x0101, true, 0, "101"},       {HM_ERROR, 0x7FFF0ABC, true, 0, "abc"},
      {win::msg::kCommand, 1, false, 0, "0"},
  };
  for (const Case& c : cases) {
    // Starts with values that no case expects, so a panel of 0 or a text of "0" proves that the
    // function wrote it. This holds for the command too: it returns false but still resets both
    // outputs.
    std::uint16_t panel = 77;
    std::array<char, 5> text{'x', 'x', 'x', 'x', '\0'};
    EXPECT_EQ(HandleHelpMessage(c.message, c.p1, panel, text), c.handled) << c.message;
    EXPECT_EQ(panel, c.panel);
    EXPECT_STREQ(text.data(), c.text);
  }
}

// Filled by NoticeProc and not cleared between tests, so a check should look at the newest entry
// rather than at the count.
std::vector<std::pair<win::MessageId, win::Param>> notices;

// Client procedure of both instance tests. A help notice is recorded and answered with its panel
// number, so the keys-help query returns 5029; everything else gets the default handling.
win::MessageResult NoticeProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                              win::Param p2) {
  std::uint16_t panel = 0;
  std::array<char, 8> text{};
  if (HandleHelpMessage(message, p1, panel, text)) {
    notices.push_back({message, p1});
    return panel;
  }
  return win::DefaultWindowProc(window, message, p1, p2);
}

TEST(HelpInstance, OneInstanceForTheProgram) {
  platform::testing::TempMachine machine;
  win::WindowSystem system;
  ASSERT_EQ(win::RegisterWindowClass("HelpTestClient", NoticeProc, 0, 1), platform::Error::None);
  win::FrameSpec spec;
  spec.title = "Main";
  spec.clientClass = "HelpTestClient";
  const win::FrameWindows main = win::CreateFrameWindow(spec);
  ASSERT_NE(main.frame, win::kNoWindow);

  // A help file that is missing: the handle is kept, and help asked for reports the error.
  KitContext& kit = WindowKit();
  kit = KitContext{};
  // A missing file does not make the creation fail: the handle is 1 even though no main frame is
  // set. The error shows only when help is asked for.
  EXPECT_EQ(CreateHelpInstance("C:\\VKOI\\VKOIHPLB.HLP", "Help for the installer"), 1u);
  EXPECT_EQ(HelpInstance(), 1u);
  AssociateHelpInstance(main.client);
  auto* instance = platform::help::HelpInstance::InstanceOf(main.client);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->title(), "Help for the installer");
  // The call fails, and the associated window is also told: HM_ERROR arrives with 0x0101, recorded
  // by NoticeProc.
  EXPECT_NE(instance->showKeysHelp(main.client), platform::help::HelpError::None);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().first, HM_ERROR);
  EXPECT_EQ(notices.back().second, 0x0101u);
  // Removes the link between window and instance first; DestroyHelp then ends the instance and
  // sets the handle back to 0.
  DissociateHelpInstance(main.client);
  EXPECT_EQ(platform::help::HelpInstance::InstanceOf(main.client), nullptr);
  DestroyHelp();
  EXPECT_EQ(HelpInstance(), 0u);

  // A good help file without a main frame: the instance is forgotten; with one, associated.
  machine.writeFile("C:\\VKOI\\VKOIHPLB.HLP", ".panel 5029 Keys help\r\nThe keys.\r\n");
  // The kit was reset above, so it has no main frame. With a good file that makes the result 0,
  // unlike the missing file, which gave 1.
  EXPECT_EQ(CreateHelpInstance("C:\\VKOI\\VKOIHPLB.HLP", "Help"), 0u);
  EXPECT_EQ(HelpInstance(), 0u);
  // The main frame is the only thing that changes between the two calls. The second returns 1 and
  // links the instance to the frame itself, without a call to AssociateHelpInstance.
  kit.mainFrame = main.frame;
  EXPECT_EQ(CreateHelpInstance("C:\\VKOI\\VKOIHPLB.HLP", "Help"), 1u);
  EXPECT_NE(platform::help::HelpInstance::InstanceOf(main.frame), nullptr);
  // Help goes first, while the kit still names the main frame and the frame window still exists.
  DestroyHelp();
  kit = KitContext{};
  platform::BestEffort(win::DestroyWindowTree(main.frame));
}

// The program's help instance answers from the help table of the program's resource library.
TEST_F(ProgramLibraryTest, HelpInstanceServesTheLibrarysHelpTable) {
  win::WindowSystem system;
  // However the test ends, the program's instance goes before the window system does.
  struct Cleanup {
    // Locals are destroyed in reverse order, so this runs before the window system's destructor,
    // even when an ASSERT returns early. Resetting the kit also drops its pointer to the fixture's
    // library.
    ~Cleanup() {
      DestroyHelp();
      WindowKit() = KitContext{};
    }
  } cleanup;
  ASSERT_EQ(win::RegisterWindowClass("HelpTableTestClient", NoticeProc, 0, 1),
            platform::Error::None);
  win::FrameSpec spec;
  spec.title = "Main";
  spec.clientClass = "HelpTableTestClient";
  const win::FrameWindows main = win::CreateFrameWindow(spec);
  ASSERT_NE(main.frame, win::kNoWindow);
  // Holds one panel for each case below, so a wrong lookup cannot find its panel by chance among
  // the others' numbers.
  machine.writeFile("C:\\VKOI\\VKOIHPLB.HLP",
                    ".panel 5100 File\r\nThe File pulldown.\r\n"
                    ".panel 5064 Description\r\nThe description window.\r\n"
                    ".panel 107 Message\r\nHelp for message 107.\r\n");
  KitContext& kit = WindowKit();
  kit = KitContext{};
  // Set before the instance is created, so that it can answer from this library's help table.
  kit.resources = &library;
  kit.mainFrame = main.frame;
  ASSERT_EQ(CreateHelpInstance("C:\\VKOI\\VKOIHPLB.HLP", "Help"), 1u);
  auto* instance = platform::help::HelpInstance::InstanceOf(main.frame);
  ASSERT_NE(instance, nullptr);

  // Each case goes from window and control through the help table to a panel. Window 567 with
  // control 300 leads to 5100; message 107 has no controls, so control 0 is passed and the entry's
  // own panel 107 is shown.
  const struct {
    std::uint16_t window;
    std::uint16_t control;
    std::uint16_t panel;
  } cases[] = {
      {567, 300, 5100},                                   // a control's own panel
      {ID_DESCRIPTION_FRAME, ID_DESCRIPTION_TEXT, 5064},  // named in the ids source
      {107, 0, 107},                                      // a message box, by its number
  };
  for (const auto& c : cases) {
    EXPECT_EQ(instance->requestHelp(main.client, c.window, c.control),
              platform::help::HelpError::None)
        << c.window;
    // Checked before it is used below: a null help window ends the test here instead of crashing
    // it.
    ASSERT_NE(instance->window(), nullptr);
    EXPECT_EQ(instance->window()->shownPanel(), c.panel) << c.window;
  }
  platform::BestEffort(win::DestroyWindowTree(main.frame));
}

}  // namespace
}  // namespace installer::window
