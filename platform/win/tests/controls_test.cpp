// Controls: combination boxes, spin buttons, the details container, entry limits, clipboard,
// controls made at run time, windows of registered classes inside dialogs, and subclassed
// controls that keep their previous procedure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/nls.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "win_test_environment.h"

namespace platform::win {
namespace {

using testing::PumpUntil;

// The usual style for controls the user can tab to. Frames and static texts are given
// style::kVisible alone, so they stay out of the tab order.
constexpr std::uint32_t kShown = style::kVisible | style::kTabStop;

// Filled by NoticeProc and searched by Noticed(). It is a global because a window procedure has no
// access to the fixture, so SetUp empties it before each test.
std::vector<std::pair<std::uint16_t, std::uint16_t>> gNotices;  // (id, code)

// Records each control notice before default processing sees it. The first parameter packs the
// control id in its low half and the notice code in its high half.
MessageResult NoticeProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  if (message == msg::kControl)
    gNotices.emplace_back(LowHalf(p1), HighHalf(p1));
  return DefaultDialogProc(dialog, message, p1, p2);
}

// A field frame: its control data names the field it frames; it keeps that id in word 0.
MessageResult FieldFrameProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  if (message == msg::kCreate) {
    if (p1 == 0)
      return 1;  // no field to frame: the creation fails
    const auto* data = reinterpret_cast<const std::uint8_t*>(p1);
    // The two bytes are read low byte first: 0x02 | (0x01 << 8) is 0x0102, which is 258.
    EXPECT_EQ(WriteWindowWord(window, 0, static_cast<Param>(data[0] | (data[1] << 8))),
              platform::Error::None);
    return 0;
  }
  return DefaultWindowProc(window, message, p1, p2);
}

// All controls get the same rectangle and so lie on top of each other. That does no harm here,
// because the tests reach them by id or class name and not by position.
ControlTemplate Control(ControlClass kind, std::uint16_t id, std::uint32_t bits = kShown,
                        std::string text = {}) {
  ControlTemplate control;
  control.kind = kind;
  control.id = id;
  control.style = bits;
  control.text = std::move(text);
  control.rect = DialogRect{4, 4, 80, 12};
  return control;
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNotices.clear();
    // The class has to be registered before the dialog is created, since the template refers to it
    // by name. This runs for every test, so registering the same name again in one process must
    // also succeed.
    ASSERT_EQ(RegisterWindowClass("TEST_WC_REF", FieldFrameProc, 0, 1), Error::None);
    DialogTemplate dialog;
    dialog.id = 5500;
    dialog.title = "Search";
    dialog.rect = DialogRect{0, 0, 220, 160};
    // The frame shares id 258 with the entry field and stands after it in the template. The order
    // matters: ControlOf returns the first match, and the tests expect that to be the entry field.
    ControlTemplate frame = Control(ControlClass::User, 258, style::kVisible);
    frame.className = "TEST_WC_REF";
    frame.controlData = {0x02, 0x01};  // frames field 258 (0x0102 would be 258)
    dialog.controls = {
        Control(ControlClass::EntryField, 258, kShown | style::kEntryMargin),
        frame,
        Control(ControlClass::DropDownList, 260),
        Control(ControlClass::ComboBox, 1104),
        Control(ControlClass::SpinButton, 386, kShown | style::kSpinNumeric),
        Control(ControlClass::Container, 5603),
        Control(ControlClass::MultiLineEdit, 1000, kShown | style::kEditWordWrap),
        Control(ControlClass::Static, 981, style::kVisible, "Please wait"),
    };
    window = CreateDialogWindow(kDesktopWindow, dialog, NoticeProc);
    ASSERT_NE(window, kNoWindow);
  }
  // Also runs when SetUp stopped at a failed assertion, hence the check for a live window. Pending
  // messages are processed at the end so that none are left for the next test.
  void TearDown() override {
    if (IsLiveWindow(window))
      BestEffort(DestroyWindowTree(window));
    ProcessPendingMessages();
  }
  // Tells whether a notice has arrived since gNotices was last cleared. It says nothing about how
  // often or in what order.
  bool Noticed(std::uint16_t id, std::uint16_t code) const {
    for (const auto& [noticeId, noticeCode] : gNotices) {
      if (noticeId == id && noticeCode == code)
        return true;
    }
    return false;
  }

  WindowHandle window = kNoWindow;
};

TEST_F(ControlsTest, RegisteredClassesInTemplatesGetTheirControlData) {
  EXPECT_EQ(ControlClassOf(ControlOf(window, 258)), ControlClass::EntryField);  // the first 258
  WindowHandle frame = kNoWindow;
  // The frame has to be looked up by class name, because a lookup by id 258 ends at the entry
  // field.
  for (WindowHandle child : ChildrenOf(window)) {
    if (ClassNameOf(child) == "TEST_WC_REF")
      frame = child;
  }
  ASSERT_NE(frame, kNoWindow);
  EXPECT_EQ(WindowIdOf(frame), 258);
  EXPECT_EQ(ReadWindowWord(frame, 0), 0x0102u);

  // A template whose registered-class control refuses its creation gives no dialog.
  DialogTemplate broken;
  // No control data is set, so FieldFrameProc gets 0 in its first parameter and returns 1. One
  // refused control must make the whole dialog fail.
  ControlTemplate refused = Control(ControlClass::User, 1, style::kVisible);
  refused.className = "TEST_WC_REF";
  broken.controls = {refused};
  EXPECT_EQ(RunModalDialog(kDesktopWindow, broken, nullptr), kDialogFailed);
  // An unknown class name has to fail as well, here through the modeless call. The braces copy the
  // template, so the list must be assigned again after className changes.
  refused.className = "NO_SUCH_CLASS";
  broken.controls = {refused};
  EXPECT_EQ(CreateDialogWindow(kDesktopWindow, broken, nullptr), kNoWindow);
}

TEST_F(ControlsTest, CombinationBoxesReportSelectionAndTyping) {
  WindowHandle dropDown = ControlOf(window, 260);
  // Drops whatever was reported while the dialog was being created, so that the check for an empty
  // list below covers the insertions alone.
  gNotices.clear();
  // Inserted out of order on purpose: sorting gives A:, C:, D:, so index 0 is A: and index 2,
  // chosen below, is D:.
  for (const char* drive : {"C:", "D:", "A:"})
    InsertListItem(dropDown, kInsertSortedAscending, drive);
  EXPECT_EQ(ListItemText(dropDown, 0), std::optional<std::string>("A:"));
  EXPECT_TRUE(gNotices.empty());  // filling is not choosing
  ASSERT_EQ(ChooseListItem(dropDown, 2), Error::None);
  EXPECT_TRUE(Noticed(260, notice::kComboSelected));
  EXPECT_EQ(TextOf(dropDown), "D:");
  EXPECT_EQ(NextSelectedItem(dropDown), 2);

  WindowHandle combo = ControlOf(window, 1104);
  InsertListItem(combo, kInsertEnd, "VKOICAT.PKG");
  // The typed name is not in the list, so the text read back can only come from the entry part of
  // the box.
  ASSERT_EQ(TypeText(combo, "HALVEX.ICF"), Error::None);
  EXPECT_TRUE(Noticed(1104, notice::kComboEntryChanged));
  EXPECT_EQ(TextOf(combo), "HALVEX.ICF");
  ASSERT_EQ(SetTextOf(combo, "OTHER.PKG"), Error::None);
  EXPECT_EQ(TextOf(combo), "OTHER.PKG");
}

TEST_F(ControlsTest, SpinButtonsKeepToTheirLimits) {
  WindowHandle spin = ControlOf(window, 386);
  ASSERT_EQ(SetSpinLimits(spin, 1, 15), Error::None);
  // A value above the upper limit is no error: 20 is cut to 15 and the call still returns None.
  // The Down key then steps from 15 to 14, and the text follows the value.
  ASSERT_EQ(SetSpinValue(spin, 20), Error::None);
  EXPECT_EQ(SpinValueOf(spin), 15);
  EXPECT_TRUE(Noticed(386, notice::kSpinChanged));
  ASSERT_EQ(PressKey(spin, VirtualKey::Down), Error::None);
  EXPECT_EQ(SpinValueOf(spin), 14);
  EXPECT_TRUE(Noticed(386, notice::kSpinDown));
  EXPECT_EQ(TextOf(spin), "14");
}

TEST_F(ControlsTest, TheContainerShowsDatesInTheCountrysFormat) {
  WindowHandle container = ControlOf(window, 5603);
  ASSERT_EQ(SetContainerColumns(container, {{"Install date", ColumnKind::Date, 125},
                                            {"Origin", ColumnKind::Text, 80},
                                            {"Level", ColumnKind::Text, 0}}),
            Error::None);
  // The result is the index of the new row, counted from 0. The trailing 7 is the caller's own
  // value for the row, read back below with ContainerRowData.
  EXPECT_EQ(
      AddContainerRow(container,
                      {CalendarDate{2024, 3, 5}, std::string("JQ"), std::string("WQ00123")}, 7),
      0);
  // This row has two cells for three columns. The missing cell must read as an empty string, while
  // a row that does not exist gives no value at all.
  EXPECT_EQ(AddContainerRow(container, {CalendarDate{1999, 12, 31}, std::string("DRIVE")}), 1);
  EXPECT_EQ(ContainerRowCount(container), 2);

  // The expected text is built from the country settings of the machine running the test, so it
  // passes under any date order. For 5 March 2024 with day first and a slash as separator it is
  // 05/03/24.
  nls::CountryInfo country = nls::QueryCountryInfo();
  char expected[16];
  char sep = country.dateSeparator;
  switch (country.dateOrder) {
    case nls::DateOrder::DayMonthYear:
      std::snprintf(expected, sizeof expected, "05%c03%c24", sep, sep);
      break;
    case nls::DateOrder::YearMonthDay:
      std::snprintf(expected, sizeof expected, "24%c03%c05", sep, sep);
      break;
    default:
      std::snprintf(expected, sizeof expected, "03%c05%c24", sep, sep);
      break;
  }
  EXPECT_EQ(ContainerCellText(container, 0, 0), std::optional<std::string>(expected));
  EXPECT_EQ(ContainerCellText(container, 0, 2), std::optional<std::string>("WQ00123"));
  EXPECT_EQ(ContainerCellText(container, 1, 2), std::optional<std::string>(""));
  EXPECT_EQ(ContainerCellText(container, 5, 0), std::nullopt);
  EXPECT_EQ(ContainerRowData(container, 0), 7u);
  ASSERT_EQ(SelectContainerRow(container, 1), Error::None);
  EXPECT_EQ(SelectedContainerRow(container), 1);
  EXPECT_TRUE(Noticed(5603, notice::kContainerSelected));
  ASSERT_EQ(ClearContainer(container), Error::None);
  EXPECT_EQ(ContainerRowCount(container), 0);
}

TEST_F(ControlsTest, EntryFieldsKeepTheirLimitAndReadOnlyState) {
  WindowHandle field = ControlOf(window, 258);
  // Typing past the limit is not reported as an error. The surplus is dropped, so 1234567 leaves
  // 12345.
  ASSERT_EQ(SetTextLimit(field, 5), Error::None);
  ASSERT_EQ(TypeText(field, "1234567"), Error::None);
  EXPECT_EQ(TextOf(field), "12345");
  EXPECT_TRUE(Noticed(258, notice::kEntryChanged));
  ASSERT_EQ(SetReadOnly(field, true), Error::None);
  EXPECT_TRUE(IsReadOnly(field));
  // Selecting text must still work once the field is read-only.
  ASSERT_EQ(SelectText(field, 0, 0), Error::None);
  EXPECT_EQ(SetTextLimit(ControlOf(window, 981), 5), Error::InvalidHandle);  // a static text
}

TEST_F(ControlsTest, MultiLineEditCopiesToTheClipboard) {
  WindowHandle edit = ControlOf(window, 1000);
  ASSERT_EQ(SetTextOf(edit, "first line\nsecond line"), Error::None);
  // Nothing has been selected by the test yet, and the whole text is copied.
  ASSERT_EQ(CopyToClipboard(edit), Error::None);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "first line\nsecond line");
  // The end position is exclusive: 0 to 5 takes characters 0 through 4, which spell "first".
  ASSERT_EQ(SelectText(edit, 0, 5), Error::None);
  ASSERT_EQ(CopyToClipboard(edit), Error::None);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "first");
}

TEST_F(ControlsTest, ControlsMadeAtRunTimeNotifyTheirOwner) {
  WindowHandle button = CreateControl(window, kNoWindow, ControlClass::PushButton, 1021, "~Close",
                                      kShown, Rect{5, 5, 115, 30});
  ASSERT_NE(button, kNoWindow);
  EXPECT_EQ(ControlOf(window, 1021), button);
  EXPECT_EQ(WindowRect(button), (Rect{5, 5, 115, 30}));
  EXPECT_EQ(OwnerOf(button), window);
  ASSERT_EQ(ClickControl(button), Error::None);
  QueuedMessage posted;
  // The click leaves its command in the owner's queue instead of calling the owner directly. Using
  // the same message as both ends of the range picks out that one kind, and no messages may be
  // processed between the click and this look.
  ASSERT_TRUE(PeekQueue(posted, window, msg::kCommand, msg::kCommand));
  EXPECT_EQ(LowHalf(posted.p1), 1021);
  // A parent handle that names no window must give no control.
  EXPECT_EQ(CreateControl(0x12345u, kNoWindow, ControlClass::Static, 1, "", 0, Rect{}), kNoWindow);
}

// A subclassed static text that appends a dot on every tick, as the scrolling text does; the
// previous procedure is kept in the control's word.
MessageResult DottingProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  // The previous procedure is called without a check, so word 0 must be filled before any message
  // reaches the control. The tests therefore store it in the same statement that replaces the
  // procedure.
  auto previous = reinterpret_cast<WindowProc>(ReadWindowWord(window, 0));
  // Only the timer with id 2500, the one the test starts, is consumed here. Other timers go on to
  // the previous procedure.
  if (message == msg::kTimer && p1 == 2500) {
    EXPECT_EQ(SetTextOf(window, TextOf(window) + "."), platform::Error::None);
    return 0;
  }
  return previous(window, message, p1, p2);
}

// Swallows the letter x typed into an entry field; everything else goes on to the field.
MessageResult NoXProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  auto previous = reinterpret_cast<WindowProc>(ReadWindowWord(window, 0));
  // The character is in the low half of the second parameter. Returning without calling the
  // previous procedure is what keeps it out of the field.
  if (message == msg::kChar && LowHalf(p2) == 'x')
    return 1;
  return previous(window, message, p1, p2);
}

TEST_F(ControlsTest, SubclassedControlsSeeMessagesFirstAndPassTheRestOn) {
  WindowHandle text = ControlOf(window, 981);
  ASSERT_EQ(WriteWindowWord(text, 0, reinterpret_cast<Param>(ReplaceWindowProc(text, DottingProc))),
            platform::Error::None);
  ASSERT_EQ(StartWindowTimer(text, 2500, 5), Error::None);
  // Ticks arrive only while messages are processed, so the test pumps until three dots have been
  // added: 11 characters become 14. Further ticks may come before the timer stops, so only the
  // first 14 characters are compared.
  ASSERT_TRUE(
      PumpUntil([&] { return TextOf(text).size() >= std::string("Please wait...").size(); }));
  ASSERT_EQ(StopWindowTimer(text, 2500), Error::None);
  EXPECT_EQ(TextOf(text).substr(0, 14), "Please wait...");

  WindowHandle field = ControlOf(window, 258);
  ASSERT_EQ(WriteWindowWord(field, 0, reinterpret_cast<Param>(ReplaceWindowProc(field, NoXProc))),
            platform::Error::None);
  ASSERT_EQ(FocusWindow(field), Error::None);
  // Both letters x are swallowed, so axbx leaves ab.
  for (char c : std::string("axbx"))
    ASSERT_EQ(PressCharacter(field, c), Error::None);
  EXPECT_EQ(TextOf(field), "ab");
}

// Passes typed small letters on as capitals.
MessageResult CapitalsProc(WindowHandle window, MessageId message, Param p1, Param p2) {
  auto previous = reinterpret_cast<WindowProc>(ReadWindowWord(window, 0));
  const std::uint16_t c = LowHalf(p2);
  // Only key messages flagged as carrying a character are changed, and only a to z. The new value
  // replaces the low half of p2 and keeps the high half, so the rest of the key data reaches the
  // field untouched.
  if (message == msg::kChar && (LowHalf(p1) & key::kChar) && c >= 'a' && c <= 'z')
    p2 = MakeParam(static_cast<std::uint16_t>(c - 'a' + 'A'), HighHalf(p2));
  return previous(window, message, p1, p2);
}

TEST_F(ControlsTest, AFieldTypesTheCharacterItsSubclassPassesOn) {
  WindowHandle field = ControlOf(window, 258);
  ASSERT_EQ(
      WriteWindowWord(field, 0, reinterpret_cast<Param>(ReplaceWindowProc(field, CapitalsProc))),
      platform::Error::None);
  ASSERT_EQ(FocusWindow(field), Error::None);
  for (char c : std::string("a1b-C"))
    ASSERT_EQ(PressCharacter(field, c), Error::None);
  // By now the field holds A1B-C. Backspace must pass through the subclass and remove the C, and
  // the z that follows arrives as Z.
  ASSERT_EQ(PressKey(field, VirtualKey::Backspace), Error::None);
  ASSERT_EQ(PressCharacter(field, 'z'), Error::None);
  EXPECT_EQ(TextOf(field), "A1B-Z");
}

TEST(PointerTest, WaitAndArrowPointers) {
  SetPointerShape(PointerShape::Wait);
  EXPECT_EQ(CurrentPointerShape(), PointerShape::Wait);
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  // Qt's override cursor applies to the whole application. Going back to the arrow must remove it,
  // not lay an arrow on top, so no override may remain.
  SetPointerShape(PointerShape::Arrow);
  EXPECT_EQ(CurrentPointerShape(), PointerShape::Arrow);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace platform::win
