// The editor's one top-level window, "User Profile Manager": the user icons as its client, the
// menus that lead to every other window, Save, and Exit with its question about unsaved changes.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "editor/settings_store.h"
#include "editor/windows/editor_ids.h"
#include "editor/windows/exception_reporter.h"

class QAction;

namespace editor::app {
class UserObject;
}

namespace editor::app::windows {

class DiscardTarget;
class HelpInstance;
class UserContainer;
class UserNotebookFrame;

// Shows one mouse pointer over the window it is attached to.
class PointerHandler : public QObject {
 public:
  PointerHandler() = default;
  explicit PointerHandler(Qt::CursorShape pointer) : pointer_(pointer), hasPointer_(true) {}
  void setPointer(Qt::CursorShape pointer) {
    pointer_ = pointer;
    hasPointer_ = true;
  }
  void attach(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Qt::CursorShape pointer_ = Qt::ArrowCursor;
  bool hasPointer_ = false;
};

class MainWindow : public QMainWindow {
 public:
  MainWindow();
  ~MainWindow() override;

  // True when the command was handled.
  bool command(ResourceId commandId);

  UserContainer& userContainer() const { return *container_; }
  DiscardTarget& discardTarget() const { return *discardTarget_; }
  HelpInstance* help() const { return help_.get(); }
  QAction* action(ResourceId commandId) const;
  std::vector<UserNotebookFrame*> openNotebooks() const;

  // The frame's rectangle in pixels, origin at the bottom left of the screen.
  WindowRect frameRect() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenuBar();
  void buildAccelerators();
  void setUpHelp();

  bool exitSteps();
  void newUser();
  void changeUser(UserObject* user);
  UserNotebookFrame* openNotebook(UserObject* user);
  void deleteCursoredUser();
  bool save();
  void setupFiles();
  // Closes the notebooks storing and saves the users into the editor INI that is open.
  void storeForMove();
  void runSetupWindow(ResourceId frameId);
  void showAbout();
  // Closes the notebooks (of one user, or all): storing what they agree to, or discarding.
  // False when a notebook refused to be closed storing.
  bool closeNotebooks(const UserObject* onlyOf, bool store);
  bool nameTaken(std::string_view upperName, const UserObject* self) const;

  PointerHandler pointerHandler_;
  ExceptionReporter exceptionReporter_;
  std::unique_ptr<HelpInstance> help_;
  UserContainer* container_;
  DiscardTarget* discardTarget_;
  std::vector<QPointer<UserNotebookFrame>> notebooks_;
  std::map<ResourceId, QAction*> actions_;
};

}  // namespace editor::app::windows
