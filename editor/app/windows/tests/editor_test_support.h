// What the window tests share: an application object, a machine with an editor INI, and scripted
// answers for message boxes and modal frames, so that no window waits for a person.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/settings_store.h"
#include "editor/user_object.h"
#include "editor/windows/canvas.h"
#include "editor/windows/editor_main.h"
#include "editor/windows/exception_reporter.h"
#include "editor/windows/message_box.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/program_state.h"
#include "editor/windows/setup_windows.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "testing/temp_machine.h"

namespace editor::app::windows::testing {

inline constexpr std::string_view kEditorDirectory = "C:\\TALVIREN";
inline constexpr std::string_view kEditorIni = "C:\\TALVIREN\\TALVIREN.INI";

// A help file of the help manager's format with the panels the tests ask for.
inline constexpr std::string_view kHelpFile =
    ".panel 1007 User Profile Manager\nThe users of the product.\n"
    ".panel 201 Username\nThe name the user logs on with.\n"
    ".panel 5012 Keys\nF2 saves, F3 ends.\n";

// The application object lives from the first test that needs it until all tests ended; it must
// go before the program's static objects do.
inline std::unique_ptr<QApplication>& ApplicationObject() {
  static std::unique_ptr<QApplication> application;
  return application;
}

inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "editor_windows_test";
  static char* argv[] = {name, nullptr};
  if (!ApplicationObject())
    ApplicationObject() = std::make_unique<EditorApplication>(argc, argv);
  return *ApplicationObject();
}

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { ApplicationObject().reset(); }
};
inline ::testing::Environment* const kApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Presses a push button of a canvas (or of any widget) by its id.
inline void Press(QWidget& window, ResourceId id) {
  auto* button = window.findChild<QPushButton*>(Canvas::ObjectName(id));
  ASSERT_NE(button, nullptr) << "no button " << id;
  button->click();
}

// Lets the window thread run until the condition holds (false after a generous time).
inline bool WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (condition())
      return true;
    QThread::msleep(5);
  }
  return false;
}

inline void Type(QWidget& window, ResourceId id, const QString& text) {
  auto* field = window.findChild<QLineEdit*>(Canvas::ObjectName(id));
  ASSERT_NE(field, nullptr) << "no field " << id;
  field->setText(text);
}

// The drives of the usual test machine, for a test that needs more of them.
inline std::vector<platform::DriveConfig> UsualDrives() {
  return {{'A', {}, platform::DriveKind::Removable, "", false},
          {'C', {}, platform::DriveKind::Fixed, "SYSTEM", true},
          {'D', {}, platform::DriveKind::Fixed, "DATA", true}};
}

// Sends the text to the widget as typed keys, one character at a time.
inline void TypeKeys(QWidget& widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(&widget, &press);
  }
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() = default;
  // A machine of other drives or another code page.
  EditorTest(std::vector<platform::DriveConfig> drives, std::uint16_t codePage)
      : machine_(std::move(drives), 'C', codePage) {}

  void SetUp() override {
    Application();
    for (const char* directory : {"C:\\TRV", "C:\\TRV\\SYSTEM", "C:\\TALVIREN"})
      ASSERT_FALSE(platform::Failed(platform::CreateDirectory(directory)));
    // A help file beside the editor INI, so that help comes up without a notice.
    machine_.writeFile("C:\\TALVIREN\\TALVIREN.HLP", kHelpFile);
    previousAnswers_ = SetMessageAnswerProvider([this](const MessageRequest& request) {
      messages_.push_back(request);
      if (!answers_.empty()) {
        const MessageAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
      }
      return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    });
    previousFrameHook_ = ModalFrame::SetHook([this](ModalFrame& frame) {
      framesShown_.push_back(frame.frameId());
      const auto script = frameScripts_.find(frame.frameId());
      if (script != frameScripts_.end() && !script->second.empty()) {
        auto step = script->second.front();
        script->second.pop_front();
        step(frame);
      } else {
        frame.done(2);  // unscripted: Cancel
      }
    });
  }

  void TearDown() override {
    SetMessageAnswerProvider(previousAnswers_);
    ModalFrame::SetHook(previousFrameHook_);
    SetMainWindowHook({});
    ResetProgram();
  }

  // An editor INI recorded in the system profile, with these users (and FLAGS bit 2 when one
  // of them is an administrator).
  void makeEditorIni(const std::vector<std::unique_ptr<UserObject>>& users = {}) {
    SettingsStore store(kEditorIni);
    bool administrator = false;
    for (const auto& user : users) {
      ASSERT_TRUE(store.writeUser(*user, kDefaultCipherKey));
      administrator = administrator || user->isAdministrator();
    }
    ASSERT_TRUE(store.setFlag(kFlagAdministratorExists, administrator));
  }

  static std::unique_ptr<UserObject> MakeUser(std::string_view name, std::string_view password,
                                              bool administrator) {
    auto user = std::make_unique<UserObject>();
    user->setName(name);
    user->setPassword(password);
    user->setAdministrator(administrator);
    return user;
  }

  // Runs the program with these arguments after the program name.
  int run(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), "TALVIREN.EXE");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A window left waiting for an answer no script gives must not hang the test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      ADD_FAILURE() << "the program was still waiting after 30 s";
      QCoreApplication::exit(0);
    });
    watchdog.start(30000);
    return TalvirenMain(static_cast<int>(arguments.size()), argv.data());
  }

  // Users as the editor INI holds them now.
  static std::vector<std::string> StoredUserNames() {
    platform::IniProfile ini;
    EXPECT_FALSE(platform::Failed(ini.open(kEditorIni)));
    std::vector<std::string> names;
    for (const std::string& app : ini.applications()) {
      if (!app.starts_with('_'))
        names.push_back(app);
    }
    return names;
  }

  static std::unique_ptr<UserObject> StoredUser(std::string_view name) {
    SettingsStore store;
    std::unique_ptr<UserObject> user;
    store.loadUser(user, name, kDefaultCipherKey);
    return user;
  }

  // Runs a setup window: `steps` act on it as it opens, then `button` is pressed; the window's
  // result, or -1 when it did not run.
  int runSetupWindow(ResourceId frameId, const std::function<void(ModalFrame&)>& steps,
                     ResourceId button = 1) {
    frameScripts_[frameId].push_back([steps, button](ModalFrame& frame) {
      steps(frame);
      Press(frame, button);
    });
    return RunSetupWindow(frameId, nullptr).value_or(-1);
  }

  // The logon frame's answers: a name and password typed, then OK (or Cancel).
  void scriptLogon(QString name, QString password) {
    frameScripts_[1024].push_back([name, password](ModalFrame& frame) {
      Type(frame, 412, name);
      Type(frame, 413, password);
      Press(frame, 1);
    });
  }

  bool messageShown(std::string_view title) const {
    for (const MessageRequest& m : messages_) {
      if (m.title == title)
        return true;
    }
    return false;
  }

  int framesShownWithId(ResourceId id) const {
    return static_cast<int>(std::count(framesShown_.begin(), framesShown_.end(), id));
  }

  platform::testing::TempMachine machine_;
  std::vector<MessageRequest> messages_;
  std::deque<MessageAnswer> answers_;
  std::vector<ResourceId> framesShown_;
  std::map<ResourceId, std::deque<std::function<void(ModalFrame&)>>> frameScripts_;

 private:
  MessageAnswerProvider previousAnswers_;
  ModalFrame::Hook previousFrameHook_;
};

}  // namespace editor::app::windows::testing
