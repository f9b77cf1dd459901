// Frame windows: menus and their attributes, accelerators, parking the menu bar, keys, the system
// menu, positions, closing the main window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/win/menu_template.h"
#include "platform/win/messages.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "win_test_environment.h"

namespace platform::win {
namespace {

using testing::PumpUntil;

struct Seen {
  MessageId message;
  Param p1;
  Param p2;
};
// Global because ClientProc is a plain function. SetUp clears it before the frame is made, so the
// client's kCreate is on record when a test begins.
std::vector<Seen> gSeen;
bool gTakeKeys = true;

// Recorded messages leave the switch by break and still get the default handling. The close test
// depends on this: kClose is noted here, and the default procedure then does the work that ends
// the program.
MessageResult ClientProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  switch (message) {
    case msg::kCreate:
    case msg::kCommand:
    case msg::kInitMenu:
    case msg::kHelp:
    case msg::kClose:
    case msg::kSaveApplication:
    case msg::kDestroy:
      gSeen.push_back({message, p1, p2});
      break;
    case msg::kChar:
      gSeen.push_back({message, p1, p2});
      // Answering 1 marks the key as taken and keeps it from the default procedure.
      if (gTakeKeys)
        return 1;
      break;
    default:
      break;
  }
  // Item 360 starts disabled in MainMenu, and this is where it is enabled, while pulldown 301
  // opens. Without it, choosing 360 from the menu would meet a disabled item.
  if (message == msg::kInitMenu && LowHalf(p1) == 301) {
    // As the main window does: enable an action only when the pulldown opens.
    EXPECT_EQ(SetMenuItemAttributes(TopLevelOf(window), 360, menu_attribute::kDisabled, 0),
              platform::Error::None);
    return 1;
  }
  return DefaultWindowProc(window, message, p1, p2);
}

// The items cover the cases the tests need: 360 starts disabled, 394 starts checked, 353 is plain,
// and 32788 has the help style, so it reaches the client as kHelp and not as kCommand.
MenuTemplate MainMenu() {
  MenuItemTemplate file{300, "~File", menu_style::kSubmenu, 0, {}};
  file.submenu = {MenuItemTemplate{353, "E~xit\tF3", menu_style::kText, 0, {}}};
  MenuItemTemplate action{301, "~Action", menu_style::kSubmenu, 0, {}};
  action.submenu = {
      MenuItemTemplate{
          360, "~Install...\tCtrl+I", menu_style::kText, menu_attribute::kDisabled, {}},
      MenuItemTemplate{0, "", menu_style::kSeparator, 0, {}},
      MenuItemTemplate{394, "Cu~rrent catalog", menu_style::kText, menu_attribute::kChecked, {}},
  };
  MenuItemTemplate help{305, "~Help", menu_style::kSubmenu, 0, {}};
  help.submenu = {MenuItemTemplate{32788, "~General help...", menu_style::kHelp, 0, {}}};
  return MenuTemplate{567, {file, action, help}};
}

AcceleratorTable MainKeys() {
  return AcceleratorTable{
      567,
      {AcceleratorEntry{accel::kChar | accel::kCtrl, 'I', 360},
       AcceleratorEntry{accel::kChar | accel::kCtrl, 'i', 360},
       AcceleratorEntry{accel::kVirtual, static_cast<std::uint16_t>(VirtualKey::F3), 353}}};
}

class FrameTest : public ::testing::Test {
 protected:
  // The class must be registered before CreateFrameWindow, which creates the client from the class
  // name in the spec.
  void SetUp() override {
    gSeen.clear();
    gTakeKeys = true;
    ASSERT_EQ(RegisterWindowClass("TestMain", ClientProc, class_style::kRedrawOnSize, 1),
              Error::None);
    FrameSpec spec;
    spec.flags = frame::kTitleBar | frame::kSystemMenu | frame::kSizeBorder | frame::kMenu |
                 frame::kAccelerators | frame::kMinimizeButton | frame::kMaximizeButton;
    spec.style = style::kVisible;
    spec.title = "Installation and Maintenance";
    spec.id = 567;
    spec.clientClass = "TestMain";
    spec.menu = MainMenu();
    spec.accelerators = MainKeys();
    // The numbers are edges, not sizes: 450 - 50 gives a width of 400 and 360 - 60 a height of
    // 300.
    spec.rect = Rect{50, 60, 450, 360};
    windows = CreateFrameWindow(spec);
    ASSERT_NE(windows.frame, kNoWindow);
    ASSERT_NE(windows.client, kNoWindow);
  }
  void TearDown() override {
    // A test may have destroyed the frame itself. Pending messages are drained in either case, so
    // that none are left for the next test.
    if (IsLiveWindow(windows.frame))
      BestEffort(DestroyWindowTree(windows.frame));
    ProcessPendingMessages();
  }

  std::size_t Count(MessageId message) const {
    std::size_t n = 0;
    for (const Seen& seen : gSeen)
      n += seen.message == message;
    return n;
  }
  // Searches from the newest entry back and gives null when there is no match. The pointer leads
  // into gSeen, so it holds only until the next message is recorded or the vector is cleared.
  const Seen* Last(MessageId message) const {
    for (auto it = gSeen.rbegin(); it != gSeen.rend(); ++it) {
      if (it->message == message)
        return &*it;
    }
    return nullptr;
  }

  FrameWindows windows;
};

TEST_F(FrameTest, TheClientIsCreatedInsideItsFrame) {
  EXPECT_EQ(Count(msg::kCreate), 1u);
  EXPECT_EQ(ClientOf(windows.frame), windows.client);
  EXPECT_EQ(ParentOf(windows.client), windows.frame);
  EXPECT_EQ(TopLevelOf(windows.client), windows.frame);
  EXPECT_EQ(TextOf(windows.frame), "Installation and Maintenance");
  EXPECT_EQ(WindowRect(windows.frame), (Rect{50, 60, 450, 360}));
  Size client = ClientSizeOf(windows.frame);
  // The full 400 of the frame's width is expected, so the size border takes nothing from the
  // client's width.
  EXPECT_EQ(client.cx, 400);
  EXPECT_LT(client.cy, 300);  // the menu bar takes its share
}

TEST_F(FrameTest, MenuItemsAskTheClientBeforeTheyOpenAndThenCommand) {
  EXPECT_EQ(MenuItemAttributes(windows.frame, 360),
            std::optional<std::uint16_t>(menu_attribute::kDisabled));
  EXPECT_EQ(MenuItemAttributes(windows.frame, 394),
            std::optional<std::uint16_t>(menu_attribute::kChecked));
  // The item is still disabled at this moment. Choosing it first opens pulldown 301, ClientProc
  // enables 360 in answer to kInitMenu, and the command can then follow.
  ASSERT_EQ(ChooseMenuItem(windows.frame, 360), Error::None);
  ASSERT_TRUE(PumpUntil([&] { return Count(msg::kCommand) == 1; }));
  ASSERT_NE(Last(msg::kInitMenu), nullptr);
  EXPECT_EQ(LowHalf(Last(msg::kInitMenu)->p1), 301);
  EXPECT_EQ(LowHalf(Last(msg::kCommand)->p1), 360);
  EXPECT_EQ(LowHalf(Last(msg::kCommand)->p2), static_cast<std::uint16_t>(CommandSource::Menu));

  // The third argument is the mask of bits to change and the fourth their new value: mask kChecked
  // with value 0 clears the check mark and leaves other bits alone.
  ASSERT_EQ(SetMenuItemAttributes(windows.frame, 394, menu_attribute::kChecked, 0), Error::None);
  EXPECT_EQ(MenuItemAttributes(windows.frame, 394), std::optional<std::uint16_t>(0));
  EXPECT_EQ(SetMenuItemAttributes(windows.frame, 9999, 1, 1), Error::InvalidParameter);

  // An item with the help style, so kHelp is awaited here and kCommand would not do.
  ASSERT_EQ(ChooseMenuItem(windows.frame, 32788), Error::None);
  ASSERT_TRUE(PumpUntil([&] { return Count(msg::kHelp) == 1; }));
  EXPECT_EQ(LowHalf(Last(msg::kHelp)->p1), 32788);
}

TEST_F(FrameTest, AcceleratorsBecomeCommandsBeforeAnyWindowSeesTheKey) {
  // Both keys are aimed at the client, yet the accelerator table turns them into commands: Ctrl+i
  // into 360 and F3 into 353.
  ASSERT_EQ(PressCharacter(windows.client, 'i', key::kCtrl), Error::None);
  ASSERT_EQ(PressKey(windows.client, VirtualKey::F3), Error::None);
  ASSERT_TRUE(PumpUntil([&] { return Count(msg::kCommand) == 2; }));
  // The two commands must be the last two entries. A kChar recorded between them would land in
  // this place and fail the comparison.
  EXPECT_EQ(LowHalf(gSeen[gSeen.size() - 2].p1), 360);
  EXPECT_EQ(LowHalf(gSeen.back().p1), 353);
  EXPECT_EQ(LowHalf(gSeen.back().p2), static_cast<std::uint16_t>(CommandSource::Accelerator));
}

TEST_F(FrameTest, KeysReachTheClientWithTheirFlags) {
  // Nothing is pumped in this test, so the key messages must have reached the client by the time
  // the press calls return.
  ASSERT_EQ(PressCharacter(windows.client, 'q'), Error::None);
  ASSERT_EQ(PressKey(windows.client, VirtualKey::Tab, key::kShift), Error::None);
  std::vector<Seen> keys;
  for (const Seen& seen : gSeen) {
    if (seen.message == msg::kChar)
      keys.push_back(seen);
  }
  ASSERT_EQ(keys.size(), 4u);  // each key goes down and up
  // The order is q down, q up, Tab down, Tab up. A character stands in the low half of p2 and a
  // virtual key in the high half, while the flags are in the low half of p1.
  EXPECT_EQ(LowHalf(keys[0].p2), 'q');
  EXPECT_TRUE(LowHalf(keys[0].p1) & key::kChar);
  EXPECT_FALSE(LowHalf(keys[0].p1) & key::kKeyUp);
  EXPECT_TRUE(LowHalf(keys[1].p1) & key::kKeyUp);
  // Tab with Shift arrives as a key of its own, BackTab, and still carries the shift flag.
  EXPECT_EQ(static_cast<VirtualKey>(HighHalf(keys[2].p2)), VirtualKey::BackTab);
  EXPECT_TRUE(LowHalf(keys[2].p1) & key::kVirtual);
  EXPECT_TRUE(LowHalf(keys[2].p1) & key::kShift);
}

TEST_F(FrameTest, AParkedMenuBarComesBack) {
  ASSERT_EQ(RegisterWindowClass("TestParking", DefaultWindowProc, 0, 0), Error::None);
  WindowSpec parkingSpec;
  // The parking window is an object window with the default procedure; it serves here as nothing
  // but a holder for the menu bar.
  parkingSpec.parent = kObjectWindowParent;
  parkingSpec.className = "TestParking";
  WindowHandle parking = CreateWindowOfClass(parkingSpec);
  ASSERT_EQ(MoveMenu(windows.frame, parking), Error::None);
  EXPECT_FALSE(HasMenu(windows.frame));
  EXPECT_TRUE(HasMenu(parking));
  // With its menu parked, the frame has nothing to choose from and nothing to move, and the two
  // calls report this with different errors.
  EXPECT_EQ(ChooseMenuItem(windows.frame, 360), Error::InvalidHandle);
  EXPECT_EQ(MoveMenu(windows.frame, parking), Error::InvalidParameter);
  ASSERT_EQ(MoveMenu(parking, windows.frame), Error::None);
  EXPECT_TRUE(HasMenu(windows.frame));
  // 353 is enabled from the start, so its command shows that the returned menu bar reports to the
  // frame's client again.
  ASSERT_EQ(ChooseMenuItem(windows.frame, 353), Error::None);
  ASSERT_TRUE(PumpUntil([&] { return Count(msg::kCommand) == 1; }));
  BestEffort(DestroyWindowTree(parking));
}

TEST_F(FrameTest, ClosingNeedsTheCloseItemAndEndsTheProgramFromTheMainWindow) {
  ASSERT_EQ(EnableSystemMenuItem(windows.frame, SystemMenuItem::Close, false), Error::None);
  // With the Close item disabled the request itself still succeeds, but no kClose reaches the
  // client.
  ASSERT_EQ(CloseByUser(windows.frame), Error::None);
  EXPECT_EQ(Count(msg::kClose), 0u);
  ASSERT_EQ(EnableSystemMenuItem(windows.frame, SystemMenuItem::Close, true), Error::None);
  ASSERT_EQ(CloseByUser(windows.frame), Error::None);
  EXPECT_EQ(Count(msg::kClose), 1u);
  EXPECT_EQ(Count(msg::kSaveApplication), 1u);
  // The loop returns at once because the quit is already queued. Without it the loop would go on
  // waiting for messages and the test would hang.
  EXPECT_EQ(RunMessageLoop(), 0);  // the close posted the end of the program

  // The frame outlives the close, so its system menu can still be changed. Removing goes further
  // than disabling: a removed item cannot be enabled again, and the call gives InvalidParameter.
  ASSERT_EQ(RemoveSystemMenuItem(windows.frame, SystemMenuItem::Maximize), Error::None);
  EXPECT_FALSE(HasSystemMenuItem(windows.frame, SystemMenuItem::Maximize));
  EXPECT_TRUE(HasSystemMenuItem(windows.frame, SystemMenuItem::Move));
  EXPECT_EQ(EnableSystemMenuItem(windows.frame, SystemMenuItem::Maximize, true),
            Error::InvalidParameter);
}

TEST_F(FrameTest, PositionsAndRestorePositionsAreKept) {
  ASSERT_EQ(PlaceWindow(windows.frame, Rect{10, 20, 310, 220}), Error::None);
  EXPECT_EQ(WindowRect(windows.frame), (Rect{10, 20, 310, 220}));
  // While the frame is in its normal state, placing it moves the restore position along with it.
  EXPECT_EQ(RestoreRectOf(windows.frame), (Rect{10, 20, 310, 220}));
  ASSERT_EQ(SetShowState(windows.frame, WindowShowState::Maximized), Error::None);
  EXPECT_EQ(ShowStateOf(windows.frame), WindowShowState::Maximized);
  // Set while the frame is maximized, the new position is used when the state goes back to Normal,
  // as the check after that shows.
  ASSERT_EQ(SetRestoreRect(windows.frame, Rect{30, 40, 330, 240}), Error::None);
  EXPECT_EQ(RestoreRectOf(windows.frame), (Rect{30, 40, 330, 240}));
  ASSERT_EQ(SetShowState(windows.frame, WindowShowState::Normal), Error::None);
  EXPECT_EQ(WindowRect(windows.frame), (Rect{30, 40, 330, 240}));
  EXPECT_GT(QueryScreenMetric(ScreenMetric::ScreenWidth), 0);
  EXPECT_GT(QueryScreenMetric(ScreenMetric::ScreenHeight), 0);
  EXPECT_EQ(BringToFront(windows.client), Error::None);
}

TEST_F(FrameTest, DestroyingTheFrameDestroysItsClientAndOwnedWindows) {
  FrameSpec owned;
  owned.owner = windows.frame;
  owned.clientClass = "TestMain";
  FrameWindows second = CreateFrameWindow(owned);
  ASSERT_NE(second.frame, kNoWindow);
  // Drops the messages from creating the second client, so the count below is about the
  // destruction alone.
  gSeen.clear();
  ASSERT_EQ(DestroyWindowTree(windows.frame), Error::None);
  // Both clients belong to class TestMain and record their own kDestroy in ClientProc, hence two.
  // The frames do not use that procedure.
  EXPECT_EQ(Count(msg::kDestroy), 2u);
  EXPECT_FALSE(IsLiveWindow(windows.client));
  EXPECT_FALSE(IsLiveWindow(second.frame));
  EXPECT_FALSE(IsLiveWindow(second.client));
}

}  // namespace
}  // namespace platform::win

namespace platform::win {
namespace {

TEST_F(FrameTest, AnotherProgramFindsTheFrameByIdAndBringsItToTheFront) {
  if (!testing::WindowTestEnvironment::HasPort())
    GTEST_SKIP() << "no message port";
  // Minimized and hidden, so that bringing it to the front has to undo both.
  ASSERT_EQ(SetShowState(windows.frame, WindowShowState::Minimized), Error::None);
  ASSERT_EQ(SetVisible(windows.frame, false), Error::None);
  EXPECT_EQ(FindTopLevelWindow(567), windows.frame);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second instance of the program: it has no windows of its own.
    WindowHandle found = FindTopLevelWindow(567);
    // 4711 is the id of no frame here and must not be found. The child reports through its exit
    // code, because a failed EXPECT in it would be noted only in its own copy of the test state.
    bool ok = found != kNoWindow && FindTopLevelWindow(4711) == kNoWindow &&
              BringToFront(found) == Error::None;
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // copied from the parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  // The parent pumps no messages while it waits, so the child's request must be able to finish
  // without an answer from this thread. The window changes in the pumping further down.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(PumpUntil([&] { return IsVisible(windows.frame); }));
  EXPECT_EQ(ShowStateOf(windows.frame), WindowShowState::Normal);
}

}  // namespace
}  // namespace platform::win

namespace platform::win {
namespace {

// A client that lays out its two children on every size change, as the main window does, and
// takes Tab from its buttons.
std::vector<VirtualKey> gKeysFromButtons;
// The list box is created with an empty rect, since kSize gives it its place. The button keeps the
// rect it is created with.
MessageResult LayoutProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  if (message == msg::kCreate) {
    CreateControl(window, kNoWindow, ControlClass::ListBox, 3, "", style::kVisible,
                  Rect{0, 0, 0, 0});
    CreateControl(window, kNoWindow, ControlClass::PushButton, 1021, "~OK",
                  style::kVisible | style::kTabStop, Rect{5, 5, 115, 30});
    return 0;
  }
  // p2 carries the new width in its low half and the height in its high half. A client of 400 by
  // 300 puts the list box at Rect{0, 40, 402, 280}: 2 past the right edge and 20 short of the full
  // height.
  if (message == msg::kSize) {
    EXPECT_EQ(PlaceWindow(ChildById(window, 3), Rect{0, 40, LowHalf(p2) + 2, HighHalf(p2) - 20}),
              platform::Error::None);
    return 0;
  }
  // Key releases are passed over, so that one press of Tab is noted once.
  if (message == msg::kChar && !(LowHalf(p1) & key::kKeyUp)) {
    auto virtualKey = static_cast<VirtualKey>(HighHalf(p2));
    if (virtualKey == VirtualKey::Tab) {
      gKeysFromButtons.push_back(virtualKey);
      // Taken here, so the default procedure does not get to act on Tab.
      return 1;
    }
  }
  return DefaultWindowProc(window, message, p1, p2);
}

TEST(FrameLayoutTest, ChildrenKeepTheirPlaceFromTheBottomAndTheProcedureLaysThemOut) {
  ASSERT_EQ(RegisterWindowClass("TestLayout", LayoutProc, class_style::kRedrawOnSize, 1),
            Error::None);
  FrameSpec spec;
  spec.clientClass = "TestLayout";
  spec.style = style::kVisible;  // hidden windows hear of their size when they are shown
  spec.rect = Rect{0, 0, 300, 200};
  FrameWindows windows = CreateFrameWindow(spec);
  ASSERT_NE(windows.client, kNoWindow);
  // The size changes from 300 by 200 to 400 by 300, which has to bring a new kSize to the client.
  ASSERT_EQ(PlaceWindow(windows.frame, Rect{0, 0, 400, 300}), Error::None);
  ASSERT_TRUE(PumpUntil([&] { return ClientSizeOf(windows.frame).cx == 400; }));
  Size client = ClientSizeOf(windows.frame);
  EXPECT_EQ(WindowRect(ChildById(windows.client, 1021)), (Rect{5, 5, 115, 30}));
  // Worked out from the measured client size, because the frame decides how much of its height the
  // client gets.
  EXPECT_EQ(WindowRect(ChildById(windows.client, 3)), (Rect{0, 40, client.cx + 2, client.cy - 20}));

  gKeysFromButtons.clear();
  // The key goes to the button and not to the client; it has to be handed on from there to reach
  // LayoutProc.
  ASSERT_EQ(PressKey(ChildById(windows.client, 1021), VirtualKey::Tab), Error::None);
  EXPECT_EQ(gKeysFromButtons, std::vector<VirtualKey>{VirtualKey::Tab});
  BestEffort(DestroyWindowTree(windows.frame));
}

}  // namespace
}  // namespace platform::win
