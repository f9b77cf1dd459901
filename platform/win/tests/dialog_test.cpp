// Dialogs from templates: messages from real widget actions, modal dialogs inside modal dialogs,
// hidden and collapsed dialogs, controls by id and the default keys.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "registry.h"
#include "win_test_environment.h"

namespace platform::win {
namespace {

// First of the tests' own messages. The procedures below also use kScript + 1 and kScript + 2,
// each with its own meaning.
constexpr MessageId kScript = 0x2000;
constexpr std::uint16_t kEntry = 515, kList = 521, kCheck = 390, kHelpButton = 456;
constexpr std::uint32_t kShown = style::kVisible | style::kTabStop;

// The rectangle is the same for every control. The last test repeats its numbers to compute the
// expected position, so change both together.
ControlTemplate Control(ControlClass kind, std::uint16_t id, std::string text,
                        std::uint32_t bits = kShown) {
  ControlTemplate control;
  control.kind = kind;
  control.id = id;
  control.text = std::move(text);
  control.style = bits;
  control.rect = DialogRect{5, 5, 60, 12};
  return control;
}

// The template shared by most tests. It contains id 700 twice, a hidden text 610, and buttons 1
// and 2, whose ids come back as dialog results. Tests that need other controls change their own
// copy.
DialogTemplate InstallLikeDialog() {
  DialogTemplate dialog;
  dialog.id = 400;
  dialog.title = "Install";
  dialog.rect = DialogRect{10, 10, 200, 120};
  dialog.controls = {
      Control(ControlClass::Static, 700, "Product number:", style::kVisible),
      Control(ControlClass::EntryField, kEntry, "", kShown | style::kEntryMargin),
      Control(ControlClass::ListBox, kList, "", kShown | style::kListMultipleSelection),
      Control(ControlClass::CheckBox, kCheck, "Update CONFIG.SYS"),
      Control(ControlClass::Static, 610, "hidden state", 0),
      Control(ControlClass::Static, 700, "second 700", style::kVisible),
      Control(ControlClass::PushButton, 1, "~OK", kShown | style::kButtonDefault),
      Control(ControlClass::PushButton, 2, "Cancel"),
      Control(ControlClass::PushButton, kHelpButton, "Help",
              kShown | style::kButtonHelp | style::kButtonNoPointerFocus),
  };
  return dialog;
}

// One message as the procedure received it, kept so that it can be examined after the dialog has
// ended.
struct Seen {
  MessageId message;
  Param p1;
  Param p2;
};
// Messages in order of arrival. This and the next three variables carry what ActionsProc saw out
// of the modal dialog, whose controls can no longer be asked once it has returned.
std::vector<Seen> gSeen;
std::string gTyped;
// -1 means that no command has arrived, which differs from both unchecked (0) and checked (1).
int gChecked = -1;
std::vector<int> gSelected;

// Plays the user from inside the dialog. The init message fills the list and posts kScript,
// kScript works the controls, and the resulting command collects their state before default
// processing ends the dialog.
MessageResult ActionsProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case msg::kInitDialog:
      gSeen.push_back({message, p1, p2});
      // Sorted insertion gives alpha, mid, zeta, so the indexes 0 and 2 selected later are alpha
      // and zeta.
      for (const char* item : {"zeta", "alpha", "mid"}) {
        InsertListItem(ControlOf(dialog, kList), kInsertSortedAscending, item);
      }
      // Posted, not sent, so that initialization finishes first and the actions run from the
      // dialog's own message loop.
      EXPECT_EQ(PostToWindow(dialog, kScript, 0, 0), platform::Error::None);
      return 0;
    case kScript:
      // What a person does: type, pick two list items, tick the box, press Help, press OK.
      EXPECT_EQ(TypeText(ControlOf(dialog, kEntry), "5871-AB"), platform::Error::None);
      EXPECT_EQ(SelectListItem(ControlOf(dialog, kList), 0), platform::Error::None);
      EXPECT_EQ(SelectListItem(ControlOf(dialog, kList), 2), platform::Error::None);
      EXPECT_EQ(ClickControl(ControlOf(dialog, kCheck)), platform::Error::None);
      EXPECT_EQ(ClickControl(ControlOf(dialog, kHelpButton)), platform::Error::None);
      EXPECT_EQ(ClickControl(ControlOf(dialog, 1)), platform::Error::None);
      return 0;
    case msg::kControl:
    case msg::kHelp:
      gSeen.push_back({message, p1, p2});
      return 0;
    case msg::kCommand:
      gSeen.push_back({message, p1, p2});
      // The controls must be read here, while the dialog still exists, as the default processing
      // below ends it.
      gTyped = TextOf(ControlOf(dialog, kEntry));
      gChecked = CheckStateOf(ControlOf(dialog, kCheck));
      // Each call continues after the index it is given, until kNoItem. With items 0 and 2
      // selected it yields 0, then 2, then stops.
      for (int i = NextSelectedItem(ControlOf(dialog, kList)); i != kNoItem;
           i = NextSelectedItem(ControlOf(dialog, kList), i)) {
        gSelected.push_back(i);
      }
      // Unlike the notices above, the command must go on to DefaultDialogProc. It ends the dialog
      // with the button's id; returning here would leave the modal loop running.
      break;
    default:
      break;
  }
  return DefaultDialogProc(dialog, message, p1, p2);
}

// Searches everything recorded so far for a notice with this id and code, whatever its position.
bool SawControl(std::uint16_t id, std::uint16_t code) {
  for (const Seen& seen : gSeen) {
    if (seen.message == msg::kControl && LowHalf(seen.p1) == id && HighHalf(seen.p1) == code) {
      return true;
    }
  }
  return false;
}

class DialogTest : public ::testing::Test {
 protected:
  // Resets only what ActionsProc fills. The globals of the other procedures are reset by the tests
  // that use them.
  void SetUp() override {
    gSeen.clear();
    gTyped.clear();
    gChecked = -1;
    gSelected.clear();
  }
};

TEST_F(DialogTest, ProcedureGetsInitCommandAndControlMessagesFromWidgetActions) {
  // Only the address matters: it is a recognizable value that must arrive unchanged with the init
  // message. Nobody reads through it.
  int creationData = 0;
  MessageResult result = RunModalDialog(kDesktopWindow, InstallLikeDialog(), ActionsProc,
                                        reinterpret_cast<Param>(&creationData));
  EXPECT_EQ(result, 1u);
  ASSERT_FALSE(gSeen.empty());
  // Notices and commands are recorded too, so this also shows that none of them came before
  // initialization.
  EXPECT_EQ(gSeen.front().message, msg::kInitDialog);
  EXPECT_EQ(gSeen.front().p2, reinterpret_cast<Param>(&creationData));
  EXPECT_TRUE(SawControl(kEntry, notice::kEntryChanged));
  EXPECT_TRUE(SawControl(kList, notice::kListSelected));
  EXPECT_TRUE(SawControl(kCheck, notice::kButtonClicked));
  // Gives the distance of the latest such message from the end of gSeen, or -1 if there is none.
  // The newest entry is 0, so a larger result means an earlier message: Help followed by the
  // command gives 1 and 0.
  auto last = [](MessageId message) {
    for (auto it = gSeen.rbegin(); it != gSeen.rend(); ++it) {
      if (it->message == message)
        return it - gSeen.rbegin();
    }
    // The explicit type matches the iterator difference returned above; a lambda with two
    // different return types would not compile.
    return std::ptrdiff_t{-1};
  };
  // These two checks have to stop the test on failure, because the results are used as iterator
  // offsets below and -1 would point outside the list.
  ASSERT_GE(last(msg::kHelp), 0);
  ASSERT_GE(last(msg::kCommand), 0);
  EXPECT_GT(last(msg::kHelp), last(msg::kCommand));  // Help was pressed first
  const Seen& help = *(gSeen.rbegin() + last(msg::kHelp));
  EXPECT_EQ(LowHalf(help.p1), kHelpButton);
  const Seen& command = *(gSeen.rbegin() + last(msg::kCommand));
  EXPECT_EQ(LowHalf(command.p1), 1);
  EXPECT_EQ(LowHalf(command.p2), static_cast<std::uint16_t>(CommandSource::PushButton));
  EXPECT_EQ(gTyped, "5871-AB");
  EXPECT_EQ(gChecked, 1);
  EXPECT_EQ(gSelected, (std::vector<int>{0, 2}));
}

// Each level opens the next from a posted message; the innermost posts to the outermost before
// it ends, and checks that every owner is disabled while it runs.
std::vector<WindowHandle> gLevels;
// Filled by the innermost dialog with one entry for each dialog above it.
std::vector<bool> gOwnerEnabledWhileInner;
bool gOuterHeardInner = false;
constexpr int kDepth = 5;

// The creation parameter is the depth, starting at 1. It travels from p2 of the init message to p1
// of kScript, which opens the next level or, at kDepth, runs the checks.
MessageResult NestedProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case msg::kInitDialog:
      gLevels.push_back(dialog);
      EXPECT_EQ(PostToWindow(dialog, kScript, p2, 0), platform::Error::None);
      return 0;
    case kScript: {
      int depth = static_cast<int>(p1);
      if (depth < kDepth) {
        // This call does not return until the inner dialog has ended, so every outer level is
        // still inside its kScript case while the innermost one runs.
        MessageResult inner =
            RunModalDialog(dialog, InstallLikeDialog(), NestedProc, static_cast<Param>(depth + 1));
        // Each level adds one to the result from below: level 5 ends with 1000, level 4 with 1001,
        // and level 1 with 1004.
        EXPECT_EQ(FinishDialog(dialog, inner + 1), platform::Error::None);
      } else {
        // The last entry of gLevels is the innermost dialog itself, so the loop stops before it
        // and records the four owners.
        for (std::size_t i = 0; i + 1 < gLevels.size(); ++i) {
          gOwnerEnabledWhileInner.push_back(IsEnabled(gLevels[i]));
        }
        // The order of the two posts matters. The outermost dialog must handle its message first,
        // although it is disabled and waiting, because the next one checks that it did and then
        // ends the innermost dialog.
        EXPECT_EQ(PostToWindow(gLevels.front(), kScript + 1, 0, 0), platform::Error::None);
        EXPECT_EQ(PostToWindow(dialog, kScript + 2, 0, 0), platform::Error::None);
      }
      return 0;
    }
    case kScript + 1:
      gOuterHeardInner = true;
      return 0;
    case kScript + 2:
      EXPECT_TRUE(gOuterHeardInner);
      EXPECT_EQ(FinishDialog(dialog, 1000), platform::Error::None);
      return 0;
    default:
      break;
  }
  return DefaultDialogProc(dialog, message, p1, p2);
}

TEST_F(DialogTest, ModalDialogsNestAndReturnTheirResults) {
  gLevels.clear();
  gOwnerEnabledWhileInner.clear();
  gOuterHeardInner = false;
  EXPECT_EQ(RunModalDialog(kDesktopWindow, InstallLikeDialog(), NestedProc, 1), 1000u + kDepth - 1);
  ASSERT_EQ(gLevels.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(gOwnerEnabledWhileInner, std::vector<bool>(kDepth - 1, false));
  EXPECT_TRUE(gOuterHeardInner);
  // Each dialog window must be gone once its modal call has returned.
  for (WindowHandle level : gLevels)
    EXPECT_FALSE(IsLiveWindow(level));
}

// Handed to CollapsingProc as the creation parameter to choose how the dialog disappears.
enum class Collapse { Hide, ZeroSize };
// Set to true before each run, so a false value afterwards proves that the procedure ran and
// looked.
bool gWasVisible = true;

// Makes the dialog vanish during initialization, then passes two posted messages through it. The
// second carries 41 and ends the dialog with 41 + 1, so the result 42 shows that both the messages
// and their parameter arrived.
MessageResult CollapsingProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  if (message == msg::kInitDialog) {
    if (static_cast<Collapse>(p2) == Collapse::Hide) {
      EXPECT_EQ(SetVisible(dialog, false), platform::Error::None);
    } else {
      // A dialog of zero size must also count as not visible, just like a hidden one.
      EXPECT_EQ(PlaceWindow(dialog, Rect{0, 0, 0, 0}), platform::Error::None);
    }
    EXPECT_EQ(PostToWindow(dialog, kScript, 0, 0), platform::Error::None);
    return 0;
  }
  if (message == kScript) {
    gWasVisible = IsVisible(dialog);
    // The engine's messages still reach it, and it can answer them.
    EXPECT_EQ(PostToWindow(dialog, kScript + 1, 41, 0), platform::Error::None);
    return 0;
  }
  if (message == kScript + 1) {
    EXPECT_EQ(FinishDialog(dialog, p1 + 1), platform::Error::None);
    return 0;
  }
  return DefaultDialogProc(dialog, message, p1, p2);
}

TEST_F(DialogTest, HiddenAndCollapsedDialogsStillHandleMessages) {
  for (Collapse how : {Collapse::Hide, Collapse::ZeroSize}) {
    gWasVisible = true;
    EXPECT_EQ(RunModalDialog(kDesktopWindow, InstallLikeDialog(), CollapsingProc,
                             static_cast<Param>(how)),
              42u);
    EXPECT_FALSE(gWasVisible);
  }
}

TEST_F(DialogTest, ControlsAreFoundByIdAndKeepTheirTemplateState) {
  WindowHandle dialog = CreateDialogWindow(kDesktopWindow, InstallLikeDialog(), nullptr);
  ASSERT_NE(dialog, kNoWindow);
  WindowHandle first700 = ControlOf(dialog, 700);
  ASSERT_NE(first700, kNoWindow);
  EXPECT_EQ(TextOf(first700), "Product number:");  // duplicates: the first in template order
  EXPECT_EQ(ControlOf(dialog, 9999), kNoWindow);
  EXPECT_EQ(TextOf(ControlOf(dialog, 1)), "~OK");
  EXPECT_TRUE(HasDefaultEmphasis(ControlOf(dialog, 1)));
  EXPECT_FALSE(IsVisible(ControlOf(dialog, 610)));  // hidden fields hold state
  // Hidden controls must accept new text and return it just as visible ones do.
  ASSERT_EQ(SetTextOf(ControlOf(dialog, 610), "12345"), Error::None);
  EXPECT_EQ(TextOf(ControlOf(dialog, 610)), "12345");
  EXPECT_EQ(ControlClassOf(ControlOf(dialog, kList)), ControlClass::ListBox);
  EXPECT_EQ(WindowIdOf(dialog), 400);
  EXPECT_EQ(TextOf(dialog), "Install");
  EXPECT_FALSE(IsVisible(dialog));  // the template did not ask to be shown
  // Destroying the dialog must take its controls along, which the old handle of the first 700
  // shows.
  ASSERT_EQ(DestroyWindowTree(dialog), Error::None);
  EXPECT_FALSE(IsLiveWindow(first700));
}

TEST_F(DialogTest, ListsInsertSortedFindByTextAndSelectInOrder) {
  WindowHandle dialog = CreateDialogWindow(kDesktopWindow, InstallLikeDialog(), nullptr);
  WindowHandle list = ControlOf(dialog, kList);
  // The results are positions at the time of insertion: b goes to 0, a sorts before it at 0, c
  // goes to 2, and a2 is put at 1. The list is then a, a2, b, c.
  EXPECT_EQ(InsertListItem(list, kInsertEnd, "b"), 0);
  EXPECT_EQ(InsertListItem(list, kInsertSortedAscending, "a"), 0);
  EXPECT_EQ(InsertListItem(list, kInsertSortedAscending, "c"), 2);
  EXPECT_EQ(InsertListItem(list, 1, "a2"), 1);
  EXPECT_EQ(ListItemCount(list), 4);
  EXPECT_EQ(ListItemText(list, 3), std::optional<std::string>("c"));
  // The search ignores case: A2 finds a2.
  EXPECT_EQ(FindListItem(list, "A2"), 1);
  // The search begins after the given index 0, so the prefix A skips a and finds a2 at 1.
  EXPECT_EQ(FindListItem(list, "A", ListMatch::Prefix, 0), 1);
  EXPECT_EQ(FindListItem(list, "zz"), kNoItem);
  ASSERT_EQ(SetListItemData(list, 2, 77), Error::None);
  EXPECT_EQ(ListItemData(list, 2), 77u);
  // Selected in the order 3, 1 but reported as 1, 3, because the walk follows the list and not the
  // order of selection.
  ASSERT_EQ(SelectListItem(list, 3), Error::None);
  ASSERT_EQ(SelectListItem(list, 1), Error::None);
  EXPECT_EQ(NextSelectedItem(list), 1);
  EXPECT_EQ(NextSelectedItem(list, 1), 3);
  EXPECT_EQ(NextSelectedItem(list, 3), kNoItem);
  // The items behind the deleted one move up, so a2 becomes item 0. Three items remain, which puts
  // index 9 out of range.
  ASSERT_EQ(DeleteListItem(list, 0), Error::None);
  EXPECT_EQ(ListItemText(list, 0), std::optional<std::string>("a2"));
  EXPECT_EQ(DeleteListItem(list, 9), Error::InvalidParameter);
  BestEffort(DestroyWindowTree(dialog));
}

// One way of ending the dialog and the result it must give. VirtualKey::None stands for closing
// the window instead of pressing a key.
struct KeyCase {
  const char* name;
  VirtualKey key;
  MessageResult expected;
};

// Presses the key given as creation parameter, or closes the dialog, from a posted message. It
// answers none of the consequences itself, so the result comes from default processing.
MessageResult KeyProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  if (message == msg::kInitDialog) {
    EXPECT_EQ(PostToWindow(dialog, kScript, p2, 0), platform::Error::None);
    return 0;
  }
  if (message == kScript) {
    if (static_cast<VirtualKey>(p1) == VirtualKey::None) {
      EXPECT_EQ(CloseByUser(dialog), platform::Error::None);
    } else {
      EXPECT_EQ(PressKey(dialog, static_cast<VirtualKey>(p1)), platform::Error::None);
    }
    return 0;
  }
  return DefaultDialogProc(dialog, message, p1, p2);
}

TEST_F(DialogTest, DefaultProcessingAnswersEscEnterAndClose) {
  const KeyCase cases[] = {
      {"Esc cancels", VirtualKey::Esc, 2},
      {"Enter presses the default button", VirtualKey::NewLine, 1},
      {"closing cancels", VirtualKey::None, 2},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(
        RunModalDialog(kDesktopWindow, InstallLikeDialog(), KeyProc, static_cast<Param>(c.key)),
        c.expected)
        << c.name;
  }
}

TEST_F(DialogTest, TabStopsMoveAtRunTime) {
  DialogTemplate buttons;
  buttons.id = 410;
  buttons.title = "Delete";
  buttons.rect = DialogRect{10, 10, 200, 120};
  // Button 2 is left without the tab stop style, so the first Tab from button 1 must skip it and
  // land on 3.
  buttons.controls = {Control(ControlClass::PushButton, 1, "~Delete"),
                      Control(ControlClass::PushButton, 2, "Cancel", style::kVisible),
                      Control(ControlClass::PushButton, 3, "Help")};
  const WindowHandle dialog = CreateDialogWindow(kDesktopWindow, buttons, DefaultDialogProc);
  ASSERT_NE(dialog, kNoWindow);
  // Qt gives the keyboard focus only to shown widgets, and nothing in this template asks for the
  // dialog to be visible.
  ASSERT_EQ(SetVisible(dialog, true), platform::Error::None);
  // Puts the focus on one control, presses Tab there and returns the id that has the focus
  // afterwards. Messages are processed after both steps so that each focus change is complete
  // before the next step relies on it.
  const auto tabFrom = [dialog](std::uint16_t id) {
    EXPECT_EQ(FocusWindow(ControlOf(dialog, id)), platform::Error::None);
    ProcessPendingMessages();
    EXPECT_EQ(PressKey(ControlOf(dialog, id), VirtualKey::Tab), platform::Error::None);
    ProcessPendingMessages();
    return WindowIdOf(FocusedWindow());
  };
  EXPECT_EQ(tabFrom(1), 3);
  EXPECT_EQ(StyleOf(ControlOf(dialog, 2)) & style::kTabStop, 0u);

  // The tab stops change places: 2 gains one and 3 loses it. Tab from 1 now reaches 2, and Tab
  // from 2 skips 3 and wraps around to 1.
  ASSERT_EQ(SetTabStop(ControlOf(dialog, 2), true), platform::Error::None);
  ASSERT_EQ(SetTabStop(ControlOf(dialog, 3), false), platform::Error::None);
  EXPECT_EQ(tabFrom(1), 2);
  EXPECT_EQ(tabFrom(2), 1);
  EXPECT_NE(StyleOf(ControlOf(dialog, 2)) & style::kTabStop, 0u);
  EXPECT_EQ(StyleOf(ControlOf(dialog, 3)) & style::kTabStop, 0u);
  EXPECT_EQ(SetTabStop(kNoWindow, true), platform::Error::InvalidHandle);
  BestEffort(DestroyWindowTree(dialog));
}

std::vector<Seen> gScrolls;
// Records the scroll requests but never moves the bar, so the test can see whether it stays where
// it was.
MessageResult ScrollOwnerProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  if (message == msg::kVerticalScroll)
    gScrolls.push_back({message, p1, p2});
  return DefaultDialogProc(dialog, message, p1, p2);
}

TEST_F(DialogTest, ScrollBarsReportAndLeaveMovingToTheirOwner) {
  DialogTemplate dialog = InstallLikeDialog();
  dialog.controls.push_back(
      Control(ControlClass::ScrollBar, 511, "", style::kVisible | style::kScrollVertical));
  WindowHandle window = CreateDialogWindow(kDesktopWindow, dialog, ScrollOwnerProc);
  WindowHandle bar = ControlOf(window, 511);
  // Position 3 in a range from 0 to 17.
  ASSERT_EQ(SetScrollRange(bar, 3, 0, 17), Error::None);
  // Goes through the window registry to the Qt widget itself, so that the scrolling starts from a
  // real widget action and not from a call of this layer.
  auto* widget = qobject_cast<QScrollBar*>(detail::Find(bar)->widget.data());
  ASSERT_NE(widget, nullptr);
  // Anything reported while the bar was being set up must not count towards the two expected
  // messages.
  gScrolls.clear();
  widget->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  widget->triggerAction(QAbstractSlider::SliderPageStepSub);
  ASSERT_EQ(gScrolls.size(), 2u);
  EXPECT_EQ(LowHalf(gScrolls[0].p1), 511);
  EXPECT_EQ(HighHalf(gScrolls[0].p2), static_cast<std::uint16_t>(ScrollCommand::LineDown));
  // The message carries the position 3, and the bar is still at 3 after both actions. It moves
  // only when the owner calls SetScrollPosition, as done below.
  EXPECT_EQ(LowHalf(gScrolls[0].p2), 3);
  EXPECT_EQ(HighHalf(gScrolls[1].p2), static_cast<std::uint16_t>(ScrollCommand::PageUp));
  EXPECT_EQ(ScrollPositionOf(bar), 3);
  ASSERT_EQ(SetScrollPosition(bar, 9), Error::None);
  EXPECT_EQ(ScrollPositionOf(bar), 9);
  BestEffort(DestroyWindowTree(window));
}

TEST_F(DialogTest, RadioButtonsFormGroupsFromTheirGroupStart) {
  DialogTemplate dialog = InstallLikeDialog();
  // A group runs from a button with kGroup up to the next one that has it: 953 and 954 form the
  // first, 960 and 961 the second.
  dialog.controls = {
      Control(ControlClass::RadioButton, 953, "~KRO", kShown | style::kGroup),
      Control(ControlClass::RadioButton, 954, "Z~RO"),
      Control(ControlClass::RadioButton, 960, "other", kShown | style::kGroup),
      Control(ControlClass::RadioButton, 961, "other 2"),
  };
  WindowHandle window = CreateDialogWindow(kDesktopWindow, dialog, nullptr);
  ASSERT_EQ(ClickControl(ControlOf(window, 953)), Error::None);
  ASSERT_EQ(ClickControl(ControlOf(window, 960)), Error::None);
  // Must clear 953 in its own group and leave 960, in the other group, checked.
  ASSERT_EQ(ClickControl(ControlOf(window, 954)), Error::None);
  EXPECT_EQ(CheckStateOf(ControlOf(window, 953)), 0);
  EXPECT_EQ(CheckStateOf(ControlOf(window, 954)), 1);
  EXPECT_EQ(CheckStateOf(ControlOf(window, 960)), 1);
  BestEffort(DestroyWindowTree(window));
}

TEST_F(DialogTest, DialogUnitsBecomePixelsFromTheBottomLeft) {
  // Pixel sizes depend on the font, so only ratios are tested: the width 40 is ten times the left
  // edge 4, and the height 16 is twice the bottom edge 8.
  Rect pixels = DialogUnitsToPixels(DialogRect{4, 8, 40, 16});
  EXPECT_GT(pixels.left, 0);
  EXPECT_GT(pixels.bottom, 0);
  EXPECT_EQ(pixels.width(), pixels.left * 10);
  EXPECT_EQ(pixels.height(), pixels.bottom * 2);

  WindowHandle dialog = CreateDialogWindow(kDesktopWindow, InstallLikeDialog(), nullptr);
  WindowHandle entry = ControlOf(dialog, kEntry);
  // The same numbers that Control() gives to every control.
  Rect expected = DialogUnitsToPixels(DialogRect{5, 5, 60, 12});
  EXPECT_EQ(WindowRect(entry), expected);  // measured from the dialog's bottom left
  BestEffort(DestroyWindowTree(dialog));
}

}  // namespace
}  // namespace platform::win
