// The Login page of the user notebook, which changes the user's login records at once, command by
// command, and the login parameters window in which one record is edited.
#pragma once

#include <string>

#include "editor/login_parameters.h"
#include "editor/user_object.h"
#include "editor/windows/canvas.h"
#include "editor/windows/user_notebook.h"

class QListWidget;
class QLineEdit;

namespace editor::app::windows {

class UserLoginsPage : public Canvas, public UserNotebookPage {
 public:
  explicit UserLoginsPage(QWidget* holder);

  void fill(UserObject* user) override;
  // The records changed as each command ran: nothing is left to store.
  void store() override {}
  bool command(ResourceId commandId) override;

 private:
  void nameEdited();
  void listSelected();
  void newLogin();
  void changeLogin();
  void deleteLogin();
  // The listed name the name field matched, as the list has it; empty when none.
  std::string matchedName() const;
  int editRecord(LoginParameters& record);
  void enableActions(bool canAdd, bool canChange);

  UserObject* user_ = nullptr;
  QLineEdit* name_;
  QListWidget* list_;
};

class LoginParametersWindow : public Canvas {
 public:
  explicit LoginParametersWindow(QWidget* frame);

  void fill(LoginParameters& record);
  bool command(ResourceId commandId) override;

 private:
  LoginParameters* record_ = nullptr;
};

}  // namespace editor::app::windows
