// The standard file dialog over the machine's drives: moving through drives and directories,
// choosing a file from the list or by its typed name, a typed pattern, the caller's say over a
// chosen file, Cancel, and a dialog that cannot run.
#include "platform/win/file_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/user_actions.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "win_test_environment.h"

namespace platform::win {
namespace {

namespace fd = file_dialog;
// One kScript in the queue runs one user step. RunFileDialog does not return until the dialog has
// ended, so the steps must come through the dialog's own messages: kInitDialog posts the first,
// and the handler posts the next after a step has run.
constexpr MessageId kScript = 0x2000;

ControlTemplate Control(ControlClass kind, std::uint16_t id, std::string text = {}) {
  ControlTemplate control;
  control.kind = kind;
  control.id = id;
  control.text = std::move(text);
  control.style = style::kVisible | style::kTabStop;
  control.rect = DialogRect{5, 5, 60, 40};
  return control;
}

// The fd ids matter here, because the steps find the controls through ControlOf by id. The shared
// rect from Control() does no harm, since no step works by position.
DialogTemplate SearchTemplate() {
  DialogTemplate dialog;
  dialog.id = 5500;
  dialog.title = "Search";
  dialog.rect = DialogRect{10, 10, 280, 160};
  dialog.controls = {Control(ControlClass::EntryField, fd::kFileName),
                     Control(ControlClass::DropDownList, fd::kDrives),
                     Control(ControlClass::ListBox, fd::kFiles),
                     Control(ControlClass::ListBox, fd::kDirectories),
                     Control(ControlClass::PushButton, fd::kOk, "~OK"),
                     Control(ControlClass::PushButton, fd::kCancel, "Cancel")};
  return dialog;
}

// The user's steps, one per posted kScript, and what the caller's procedure saw.
struct UserRun {
  std::vector<std::function<void(WindowHandle)>> steps;
  std::size_t next = 0;
  // Filled from p2 of kInitDialog, and expected to be the userData of the spec.
  Param initData = 0;
  std::vector<std::string> validated;
  // 1 lets the chosen file end the dialog, 0 refuses it and keeps the dialog open.
  MessageResult validateAnswer = 1;
};
// CallerProc is a plain function and can capture nothing, so it reaches its run through this
// pointer. It is set just while RunWith is inside RunFileDialog.
UserRun* theRun = nullptr;

MessageResult CallerProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case msg::kInitDialog:
      theRun->initData = p2;
      // Posted and not called directly, so that DefaultFileDialogProc below first handles the
      // initialisation and step one finds the lists filled.
      WindowMayBeGone(PostToWindow(dialog, kScript, 0, 0));
      break;
    case kScript:
      if (theRun->next < theRun->steps.size()) {
        // The index moves on before the step is called, so a kScript handled inside a step would
        // run the following step and not the same one again.
        theRun->steps[theRun->next++](dialog);
        // This post queues behind whatever the step posted itself, such as the command from Press,
        // so the next step sees its effect. After the last step one more kScript arrives, finds
        // nothing to run and ends the chain.
        WindowMayBeGone(PostToWindow(dialog, kScript, 0, 0));
      }
      return 0;
    case msg::kFileDialogValidate:
      theRun->validated.emplace_back(reinterpret_cast<const char*>(p1));
      return theRun->validateAnswer;
    default:
      break;
  }
  return DefaultFileDialogProc(dialog, message, p1, p2);
}

// An item without text becomes an empty string, which keeps the result as long as the list and
// lets a comparison show the gap.
std::vector<std::string> Items(WindowHandle dialog, std::uint16_t id) {
  std::vector<std::string> items;
  const WindowHandle list = ControlOf(dialog, id);
  for (int i = 0; i < ListItemCount(list); ++i)
    items.push_back(ListItemText(list, i).value_or(""));
  return items;
}

void Type(WindowHandle dialog, std::string_view text) {
  WindowMayBeGone(SetTextOf(ControlOf(dialog, fd::kFileName), text));
}

// The command waits in the queue until the current step has returned, so the result of a press can
// be checked no earlier than the next step.
void Press(WindowHandle dialog, std::uint16_t button) {
  WindowMayBeGone(PostToWindow(dialog, msg::kCommand, button, 0));
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory may be left from an earlier test, so a failure here is let pass; the file
    // writes below would show a directory that is really absent.
    BestEffort(CreateDirectory("D:\\CAT"));
    ASSERT_EQ(ReplaceFileAtomically("D:\\CAT\\A.ICF", "a"), Error::None);
    ASSERT_EQ(ReplaceFileAtomically("D:\\CAT\\B.TXT", "b"), Error::None);
    ASSERT_EQ(ReplaceFileAtomically("C:\\ROOT.ICF", "r"), Error::None);
  }

  MessageResult RunWith(UserRun& run, FileDialogOutcome& outcome) {
    theRun = &run;
    // The spec holds a pointer to this template, so it must live until RunFileDialog returns.
    const DialogTemplate dialog = SearchTemplate();
    FileDialogSpec spec;
    spec.dialogTemplate = &dialog;
    spec.procedure = CallerProc;
    spec.userData = 4711;
    spec.drive = "D:";
    spec.drives = {"C:", "D:"};
    spec.fileName = "*.ICF";
    spec.centred = true;
    const MessageResult result = RunFileDialog(kNoWindow, spec, outcome);
    theRun = nullptr;
    return result;
  }
};

TEST_F(FileDialogTest, AFileIsChosenThroughDrivesDirectoriesAndTheFileList) {
  UserRun run;
  run.steps = {
      [](WindowHandle d) {
        EXPECT_EQ(Items(d, fd::kDrives), (std::vector<std::string>{"C:", "D:"}));
        EXPECT_EQ(TextOf(ControlOf(d, fd::kDrives)), "D:");
        EXPECT_EQ(TextOf(ControlOf(d, fd::kFileName)), "*.ICF");
        EXPECT_EQ(Items(d, fd::kDirectories), std::vector<std::string>{"CAT"});
        EXPECT_TRUE(Items(d, fd::kFiles).empty());
        // A failed ASSERT inside a step leaves that lambda alone; CallerProc still posts the next
        // step.
        ASSERT_EQ(ChooseListItem(ControlOf(d, fd::kDrives), 0), Error::None);
      },
      [](WindowHandle d) {
        EXPECT_EQ(FileDialogDirectory(d), "C:\\");
        EXPECT_EQ(Items(d, fd::kFiles), std::vector<std::string>{"ROOT.ICF"});
        ASSERT_EQ(ChooseListItem(ControlOf(d, fd::kDrives), 1), Error::None);
        // Item 0 is CAT only if the directory list already shows D: again when the ChooseListItem
        // above returns.
        ASSERT_EQ(OpenListItem(ControlOf(d, fd::kDirectories), 0), Error::None);
      },
      [](WindowHandle d) {
        EXPECT_EQ(FileDialogDirectory(d), "D:\\CAT");
        EXPECT_EQ(Items(d, fd::kDirectories), std::vector<std::string>{".."});
        EXPECT_EQ(Items(d, fd::kFiles), std::vector<std::string>{"A.ICF"}) << "the pattern holds";
        ASSERT_EQ(ChooseListItem(ControlOf(d, fd::kFiles), 0), Error::None);
        EXPECT_EQ(TextOf(ControlOf(d, fd::kFileName)), "A.ICF");
        Press(d, fd::kOk);
      },
  };
  FileDialogOutcome outcome;
  EXPECT_EQ(RunWith(run, outcome), fd::kOk);
  EXPECT_EQ(run.initData, 4711);
  EXPECT_EQ(run.validated, std::vector<std::string>{"D:\\CAT\\A.ICF"});
  EXPECT_EQ(outcome.fullName, "D:\\CAT\\A.ICF");
  EXPECT_EQ(outcome.errorCode, 0);
}

TEST_F(FileDialogTest, TypedNamesPatternsAndTheCallersRefusal) {
  UserRun run;
  run.validateAnswer = 0;
  run.steps = {
      [](WindowHandle d) {
        // The leading backslash starts at the root of the current drive, so on D: this means
        // D:\CAT.
        Type(d, "\\CAT");  // a directory is entered
        Press(d, fd::kOk);
      },
      [](WindowHandle d) {
        EXPECT_EQ(FileDialogDirectory(d), "D:\\CAT");
        Type(d, "*.TXT");
        Press(d, fd::kOk);
      },
      [](WindowHandle d) {
        EXPECT_EQ(Items(d, fd::kFiles), std::vector<std::string>{"B.TXT"});
        Type(d, "MISSING.ICF");  // nothing to choose: the dialog stays
        Press(d, fd::kOk);
      },
      [](WindowHandle d) {
        EXPECT_TRUE(IsVisible(d));
        Type(d, "b.txt");  // the caller refuses it: the dialog stays
        Press(d, fd::kOk);
      },
      [](WindowHandle d) {
        EXPECT_TRUE(IsVisible(d));
        Press(d, fd::kCancel);
      },
  };
  FileDialogOutcome outcome;
  EXPECT_EQ(RunWith(run, outcome), fd::kCancel);
  // One entry for four presses of OK: the directory, the pattern and the missing file did not
  // reach the caller. The name keeps the case it was typed in, though the file was created as
  // B.TXT.
  EXPECT_EQ(run.validated, std::vector<std::string>{"D:\\CAT\\b.txt"});
  EXPECT_TRUE(outcome.fullName.empty());
}

TEST_F(FileDialogTest, ADialogThatCannotRunSaysWhy) {
  const DialogTemplate dialog = SearchTemplate();
  FileDialogSpec spec;
  FileDialogOutcome outcome;
  // The spec still has no template, which is reported as an error code in the outcome beside the
  // kDialogFailed result.
  EXPECT_EQ(RunFileDialog(kNoWindow, spec, outcome), kDialogFailed);
  EXPECT_EQ(outcome.errorCode, fd::kNoTemplate);

  spec.dialogTemplate = &dialog;
  spec.drive = "A:";  // removable, no disk in it
  EXPECT_EQ(RunFileDialog(kNoWindow, spec, outcome), kDialogFailed);
  EXPECT_EQ(outcome.errorCode, fd::kDriveError);
}

}  // namespace
}  // namespace platform::win
