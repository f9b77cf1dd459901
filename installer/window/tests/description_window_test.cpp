// The description window: a file or a text shown in its edit control, the file read whole and
// only its real ending dropped, the messages about a file that cannot be opened, its buttons,
// keys and layout, modal and modeless runs, and one window at a time.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window/description_window.h"
#include "window/inst_message.h"

namespace installer::window {
namespace {

namespace win = platform::win;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

// One window system for the whole program, as in the window program.
class WindowSystemEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { system_ = std::make_unique<win::WindowSystem>(); }
  void TearDown() override { system_.reset(); }

 private:
  std::unique_ptr<win::WindowSystem> system_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

// What the caller's subclass procedure saw and how it answers 5125.
struct Caller {
  WindowHandle client = win::kNoWindow;
  std::vector<std::pair<Param, Param>> messages;  // 5125: number and style
  std::vector<std::uint16_t> commands;
  std::function<std::uint16_t(int message)> answer = [](int) { return MBID_CANCEL; };
};
Caller* theCaller = nullptr;

// The caller's subclass procedure as the program's callers write it: 5125 shows the message and
// closes the window with 1022 unless the answer is Retry.
MessageResult CallerProc(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  if (message == INSTM_DESCR_MESSAGE) {
    theCaller->messages.push_back({p1, p2});
    const std::uint16_t answer = theCaller->answer(static_cast<int>(p1));
    if (answer != MBID_RETRY)
      (void)win::SendToWindow(window, win::msg::kCommand, ID_DESCRIPTION_CLOSE, 0);
    return answer;
  }
  if (message == win::msg::kCreate)
    theCaller->client = window;
  if (message == win::msg::kCommand)
    theCaller->commands.push_back(win::LowHalf(p1));
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(window, 0));
  return previous(window, message, p1, p2);
}

class DescriptionWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterDescriptionClass(0));
    theCaller = &caller_;
    std::snprintf(params_.title, sizeof params_.title, "Description");
    std::snprintf(params_.firstButtonText, sizeof params_.firstButtonText, "~Install");
    std::snprintf(params_.closeButtonText, sizeof params_.closeButtonText, "~Close");
    std::snprintf(params_.fileName, sizeof params_.fileName, "C:\\WORK\\README.TXT");
    params_.kind = DESCR_KIND_FILE;
    params_.cx = 500;
    params_.cy = 300;
    params_.subclassProcedure = CallerProc;
  }
  void TearDown() override {
    if (frame_ != win::kNoWindow && win::IsLiveWindow(frame_))
      platform::BestEffort(win::DestroyWindowTree(frame_));
    win::ProcessPendingMessages();
    theCaller = nullptr;
  }

  // Opens the window modeless and lets it handle what it posted to itself.
  void Open() {
    ASSERT_EQ(OpenDescriptionWindow(win::kNoWindow, params_), 0);
    Settle();
    Found();
  }
  // Lets the windows handle what they posted, and what that posted in turn.
  static void Settle() {
    for (int round = 0; round < 4; ++round)
      win::ProcessPendingMessages();
  }
  void Found() {
    client_ = caller_.client;
    ASSERT_NE(client_, win::kNoWindow);
    frame_ = win::TopLevelOf(client_);
    ASSERT_NE(frame_, win::kNoWindow);
  }
  WindowHandle Edit() const { return win::ChildById(client_, ID_DESCRIPTION_TEXT); }
  WindowHandle Button(std::uint16_t id) const { return win::ChildById(client_, id); }

  platform::testing::TempMachine machine_;
  Caller caller_;
  DescriptionWindowParams params_;
  WindowHandle frame_ = win::kNoWindow;
  WindowHandle client_ = win::kNoWindow;
};

TEST(DescriptionText, OnlyTheRealEndingIsDropped) {
  struct Case {
    std::string_view bytes;
    std::string_view shown;
  };
  const Case cases[] = {
      {"", ""},
      {"\x1A", ""},
      {"\r\n", ""},
      {"\r\n\x1A", ""},
      {"ab", "ab"},
      {"abc", "abc"},
      {"abc\r\n\x1A", "abc"},
      {"abc\n", "abc"},
      {"abc\r", "abc"},
      {"abc\r\n\r\n", "abc\r\n"},
      {"abc\x1A\x1A", "abc\x1A"},
      {std::string_view("a\0b\r\n", 5), std::string_view("a\0b", 3)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescriptionTextOf(c.bytes), c.shown) << c.bytes;
}

TEST_F(DescriptionWindowTest, ShowsAFileReadWholeAndDeletesIt) {
  std::string contents;
  for (int line = 0; contents.size() < 70000; ++line)
    contents += "Line " + std::to_string(line) + " of a long description.\n";
  machine_.writeFile(params_.fileName, contents + "\r\n\x1A");
  Open();
  ASSERT_NE(Edit(), win::kNoWindow);
  EXPECT_EQ(win::TextOf(Edit()), contents);
  EXPECT_TRUE(win::IsReadOnly(Edit()));
  EXPECT_EQ(win::FocusedWindow(), Edit());
  EXPECT_FALSE(machine_.exists(params_.fileName));
  EXPECT_TRUE(caller_.messages.empty());
  EXPECT_EQ(win::TextOf(frame_), "Description");
  EXPECT_EQ(win::WindowIdOf(frame_), ID_DESCRIPTION_FRAME);
}

TEST_F(DescriptionWindowTest, AShortFileShowsEmptyAndAKeptFileStays) {
  machine_.writeFile(params_.fileName, "\r\n");
  params_.keepFile = 1;
  Open();
  ASSERT_NE(Edit(), win::kNoWindow);
  EXPECT_EQ(win::TextOf(Edit()), "");
  EXPECT_TRUE(machine_.exists(params_.fileName));
}

TEST_F(DescriptionWindowTest, AFileThatCannotBeOpenedIsAskedAbout) {
  // Retry after the file came into being shows it.
  caller_.answer = [this](int) {
    machine_.writeFile(params_.fileName, "Now it is here.\r\n");
    return MBID_RETRY;
  };
  Open();
  ASSERT_EQ(caller_.messages.size(), 1u);
  EXPECT_EQ(caller_.messages[0], (std::pair<Param, Param>{188, STYLE_HELP_ERROR_RETRY_CANCEL}));
  ASSERT_NE(Edit(), win::kNoWindow);
  EXPECT_EQ(win::TextOf(Edit()), "Now it is here.");
  platform::BestEffort(win::DestroyWindowTree(frame_));
  Settle();

  // Cancel closes the window.
  caller_ = Caller{};
  std::snprintf(params_.fileName, sizeof params_.fileName, "C:\\WORK\\MISSING.TXT");
  ASSERT_EQ(OpenDescriptionWindow(win::kNoWindow, params_), 0);
  Found();
  Settle();
  ASSERT_EQ(caller_.messages.size(), 1u);
  EXPECT_FALSE(win::IsLiveWindow(frame_));
}

TEST_F(DescriptionWindowTest, ButtonsAndLayout) {
  params_.kind = DESCR_KIND_TEXT;
  params_.text = "Some text.";
  std::snprintf(params_.helpButtonText, sizeof params_.helpButtonText, "Help");
  Open();  // no help instance: no help button
  EXPECT_EQ(Button(ID_DESCRIPTION_HELP), win::kNoWindow);
  const win::Rect first = win::WindowRect(Button(ID_DESCRIPTION_FIRST));
  const win::Rect close = win::WindowRect(Button(ID_DESCRIPTION_CLOSE));
  EXPECT_EQ(first, (win::Rect{5, 5, 115, 30}));
  EXPECT_EQ(close, (win::Rect{124, 5, 234, 30}));
  EXPECT_TRUE(win::HasDefaultEmphasis(Button(ID_DESCRIPTION_FIRST)));
  EXPECT_FALSE(win::HasDefaultEmphasis(Button(ID_DESCRIPTION_CLOSE)));
  EXPECT_EQ(win::TextOf(Edit()), "Some text.");

  const win::Size client = win::ClientSizeOf(client_);
  EXPECT_EQ(win::WindowRect(Edit()), (win::Rect{0, 35, client.cx, client.cy}));
  // The edit control follows a change of size.
  EXPECT_EQ(win::PlaceWindow(frame_, win::Rect{50, 50, 700, 500}), platform::Error::None);
  Settle();
  const win::Size larger = win::ClientSizeOf(client_);
  EXPECT_EQ(win::WindowRect(Edit()), (win::Rect{0, 35, larger.cx, larger.cy}));

  // Close (1022) closes the window.
  ASSERT_EQ(win::ClickControl(Button(ID_DESCRIPTION_CLOSE)), platform::Error::None);
  Settle();
  EXPECT_FALSE(win::IsLiveWindow(frame_));
}

TEST_F(DescriptionWindowTest, AHelpButtonOnlyWithAHelpInstance) {
  params_.kind = DESCR_KIND_TEXT;
  params_.text = "Text";
  params_.helpInstance = 1;
  std::snprintf(params_.helpButtonText, sizeof params_.helpButtonText, "Help");
  Open();
  const WindowHandle help = Button(ID_DESCRIPTION_HELP);
  ASSERT_NE(help, win::kNoWindow);
  EXPECT_EQ(win::WindowRect(help), (win::Rect{243, 5, 353, 30}));
  EXPECT_FALSE(win::HasDefaultEmphasis(help));
  // The arrows reach the help button from the close button, and come back.
  EXPECT_EQ(win::FocusWindow(Button(ID_DESCRIPTION_CLOSE)), platform::Error::None);
  ASSERT_EQ(win::PressKey(Button(ID_DESCRIPTION_CLOSE), win::VirtualKey::Right),
            platform::Error::None);
  EXPECT_EQ(win::FocusedWindow(), help);
  ASSERT_EQ(win::PressKey(help, win::VirtualKey::Down), platform::Error::None);
  EXPECT_EQ(win::FocusedWindow(), Button(ID_DESCRIPTION_CLOSE));
}

TEST_F(DescriptionWindowTest, KeysInTheEditControlAndOnTheButtons) {
  params_.kind = DESCR_KIND_TEXT;
  params_.text = "Text";
  Open();
  const WindowHandle first = Button(ID_DESCRIPTION_FIRST);
  const WindowHandle close = Button(ID_DESCRIPTION_CLOSE);

  // Tab in the edit control goes to the first button.
  ASSERT_EQ(win::PressKey(Edit(), win::VirtualKey::Tab), platform::Error::None);
  EXPECT_EQ(win::FocusedWindow(), first);
  // Keys on the buttons, as the buttons hand them to the window: arrows move the focus and the
  // default emphasis, Tab goes back to the edit control, Enter is the button's command.
  auto press = [](WindowHandle at, win::VirtualKey k) {
    EXPECT_EQ(win::PressKey(at, k), platform::Error::None);
  };
  press(first, win::VirtualKey::Right);
  EXPECT_EQ(win::FocusedWindow(), close);
  EXPECT_TRUE(win::HasDefaultEmphasis(close));
  EXPECT_FALSE(win::HasDefaultEmphasis(first));
  press(close, win::VirtualKey::Left);  // no help button: back to 1021
  EXPECT_EQ(win::FocusedWindow(), first);
  EXPECT_EQ(win::FocusWindow(close), platform::Error::None);
  press(close, win::VirtualKey::Tab);
  EXPECT_EQ(win::FocusedWindow(), Edit());
  EXPECT_TRUE(win::HasDefaultEmphasis(first));
  EXPECT_FALSE(win::HasDefaultEmphasis(close));
  EXPECT_EQ(win::FocusWindow(first), platform::Error::None);
  press(first, win::VirtualKey::NewLine);
  ASSERT_FALSE(caller_.commands.empty());
  EXPECT_EQ(caller_.commands.back(), ID_DESCRIPTION_FIRST);
  caller_.commands.clear();
  // Enter in the edit control is the first button's command; typing changes nothing.
  EXPECT_EQ(win::FocusWindow(Edit()), platform::Error::None);
  ASSERT_EQ(win::PressKey(Edit(), win::VirtualKey::Enter), platform::Error::None);
  EXPECT_EQ(caller_.commands.back(), ID_DESCRIPTION_FIRST);
  ASSERT_EQ(win::PressCharacter(Edit(), 'x'), platform::Error::None);
  EXPECT_EQ(win::TextOf(Edit()), "Text");
  // Esc closes.
  ASSERT_EQ(win::PressKey(Edit(), win::VirtualKey::Esc), platform::Error::None);
  Settle();
  EXPECT_FALSE(win::IsLiveWindow(frame_));
}

TEST_F(DescriptionWindowTest, TabGoesToTheCloseButtonWithoutAFirstButton) {
  params_.kind = DESCR_KIND_TEXT;
  params_.text = "Text";
  params_.firstButtonText[0] = '\0';
  Open();
  EXPECT_EQ(Button(ID_DESCRIPTION_FIRST), win::kNoWindow);
  EXPECT_EQ(win::WindowRect(Button(ID_DESCRIPTION_CLOSE)), (win::Rect{5, 5, 115, 30}));
  EXPECT_TRUE(win::HasDefaultEmphasis(Button(ID_DESCRIPTION_CLOSE)));
  ASSERT_EQ(win::PressKey(Edit(), win::VirtualKey::BackTab), platform::Error::None);
  EXPECT_EQ(win::FocusedWindow(), Button(ID_DESCRIPTION_CLOSE));
}

TEST_F(DescriptionWindowTest, TheHeadingStaysUntilATextComes) {
  params_.kind = 0;  // the caller supplies the text later
  std::snprintf(params_.heading, sizeof params_.heading, "Fetching the description...");
  ASSERT_EQ(OpenDescriptionWindow(win::kNoWindow, params_), 0);
  Settle();
  Found();
  EXPECT_EQ(Edit(), win::kNoWindow);
  const char text[] = "Fetched.";
  (void)win::SendToWindow(client_, INSTM_DESCR_SHOW_TEXT, reinterpret_cast<Param>(text));
  ASSERT_NE(Edit(), win::kNoWindow);
  EXPECT_EQ(win::TextOf(Edit()), "Fetched.");
}

TEST_F(DescriptionWindowTest, OneWindowAtATimeAndModalRuns) {
  params_.kind = DESCR_KIND_TEXT;
  params_.text = "First";
  Open();
  DescriptionWindowParams second = params_;
  EXPECT_EQ(OpenDescriptionWindow(win::kNoWindow, second), 1);  // refused while one is open
  EXPECT_EQ(win::TextOf(Edit()), "First");
  (void)win::SendToWindow(client_, win::msg::kClose);
  Settle();
  EXPECT_FALSE(win::IsLiveWindow(frame_));

  // A modal run returns when the window is closed and leaves no window behind.
  second.modal = 1;
  second.text = "Second";
  caller_.answer = [](int) { return MBID_CANCEL; };
  static WindowHandle shownIn = win::kNoWindow;
  static std::string shown;
  second.subclassProcedure = [](WindowHandle window, win::MessageId message, Param p1,
                                Param p2) -> MessageResult {
    const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(window, 0));
    const MessageResult result = previous(window, message, p1, p2);
    if (message == INSTM_DESCR_SHOW_TEXT) {
      shownIn = window;
      shown = win::TextOf(win::ChildById(window, ID_DESCRIPTION_TEXT));
      EXPECT_EQ(win::PostToWindow(window, win::msg::kClose, 0, 0), platform::Error::None);
    }
    return result;
  };
  EXPECT_EQ(OpenDescriptionWindow(win::kNoWindow, second), 0);
  EXPECT_EQ(shown, "Second");
  EXPECT_FALSE(win::IsLiveWindow(shownIn));
  // And the next one opens again.
  caller_.client = win::kNoWindow;
  EXPECT_EQ(OpenDescriptionWindow(win::kNoWindow, params_), 0);
  Settle();
  Found();
  EXPECT_TRUE(win::IsLiveWindow(frame_));
}

}  // namespace
}  // namespace installer::window
