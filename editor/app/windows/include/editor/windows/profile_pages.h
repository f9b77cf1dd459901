// The Access Profiles and Workplace pages of the user notebook: each chooses among names listed
// once, when the page is made (the access-profile files of the administrative directory, the
// workplaces of the setup), with a no-choice entry first.
#pragma once

#include <string>
#include <vector>

#include "editor/user_object.h"
#include "editor/windows/canvas.h"
#include "editor/windows/user_notebook.h"

namespace editor::app::windows {

class SimpleComboBox;

// A page whose lists each set one text of the user.
class ChoicePage : public Canvas, public UserNotebookPage {
 public:
  void fill(UserObject* user) override;
  // A list whose item the administrator picked sets the user's value (the no-choice entry
  // clears it). A list without a picked item leaves the value as it is: a stored name that is
  // not listed today (a profile file gone, no administrative directory) is kept.
  void store() override;
  bool command(ResourceId commandId) override;

 protected:
  struct Choice {
    SimpleComboBox* box;
    ResourceId noChoiceText;
    bool (UserObject::*read)(std::string&) const;
    void (UserObject::*write)(std::string_view);
  };
  ChoicePage(ResourceId id, QWidget* holder, ResourceId undoId, ResourceId helpId);
  void addChoice(const Choice& choice) { choices_.push_back(choice); }

 private:
  ResourceId undoId_;
  ResourceId helpId_;
  UserObject* user_ = nullptr;
  std::vector<Choice> choices_;
};

class AccessProfilesPage : public ChoicePage {
 public:
  static constexpr std::uint32_t kProfileFileAttributes = 0x21;  // archived and read-only may be
  explicit AccessProfilesPage(QWidget* holder);

 private:
  void listProfileFiles(SimpleComboBox& userProfile, SimpleComboBox& groupProfile);
};

class WorkplacePage : public ChoicePage {
 public:
  explicit WorkplacePage(QWidget* holder);
};

}  // namespace editor::app::windows
