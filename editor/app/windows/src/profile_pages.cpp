/*
 * Lets an administrator pick a user's access profiles and workplace from combo boxes. ChoicePage
 * holds the shared work: each choice links a box to a reader and a writer of UserObject, fill
 * shows the values and store writes them back. The derived pages only build their controls,
 * register their choices and fill the lists. Item 0 of a list has to be the "no choice" text,
 * because store writes an empty string for it. The user given to fill is kept by pointer and must
 * stay alive for store and Undo.
 */
#include "editor/windows/profile_pages.h"

#include "editor/code_page_text.h"
#include "editor/file_finder.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/list_controls.h"
#include "editor/windows/program_state.h"

namespace editor::app::windows {

// --- ChoicePage ---------------------------------------------------------------------------------

ChoicePage::ChoicePage(ResourceId id, QWidget* holder, ResourceId undoId, ResourceId helpId)
    : Canvas(id, holder), undoId_(undoId), helpId_(helpId) {}

// A null user means the one filled in before, which is how Undo restores the page. With no user at
// all nothing is changed.
void ChoicePage::fill(UserObject* user) {
  if (user != nullptr)
    user_ = user;
  if (user_ == nullptr)
    return;
  for (const Choice& choice : choices_) {
    std::string value;
    // A user without a value gets the text of item 0. Selecting that item below makes store write
    // an empty string again, so an untouched page does not turn the display text into a name.
    if (!(user_->*choice.read)(value))
      value = Text(choice.noChoiceText);
    choice.box->setText(value);
    // The list follows the text, so that a page nobody touched stores what it showed.
    choice.box->select(choice.box->find(value));
  }
}

void ChoicePage::store() {
  if (user_ == nullptr)
    return;
  for (const Choice& choice : choices_) {
    // A box with no row selected is skipped and the user's value stays as it is. Row 0 is stored
    // as an empty string, any other row as the text in the box.
    const int picked = choice.box->selectedIndex();
    if (picked < 0)
      continue;
    (user_->*choice.write)(picked == 0 ? std::string() : choice.box->text());
  }
}

bool ChoicePage::command(ResourceId commandId) {
  if (commandId == undoId_) {
    fill(nullptr);
    return true;
  }
  return commandId == helpId_;
}

// --- AccessProfilesPage -------------------------------------------------------------------------

AccessProfilesPage::AccessProfilesPage(QWidget* holder)
    : ChoicePage(window_id::kAccessProfilesPage, holder, control_id::kProfilesUndo,
                 control_id::kProfilesHelp) {
  setDialogSize(215, 160);
  SimpleComboBox* userProfile = addSimpleComboBox(control_id::kUserProfileList, {20, 95, 190, 145});
  SimpleComboBox* groupProfile =
      addSimpleComboBox(control_id::kGroupProfileList, {20, 30, 190, 80});
  addPushButton(control_id::kProfilesUndo, text_id::kUndo, {10, 10, 70, 24});
  addHelpButton(control_id::kProfilesHelp, text_id::kHelp, {145, 10, 205, 24});
  addGroupBox(text_id::kUserProfileGroup, {10, 95, 205, 155});
  addGroupBox(text_id::kGroupProfileGroup, {10, 30, 205, 90});
  addChoice(
      {userProfile, text_id::kNoProfile, &UserObject::userProfile, &UserObject::setUserProfile});
  addChoice(
      {groupProfile, text_id::kNoProfile, &UserObject::groupProfile, &UserObject::setGroupProfile});
  setFocusProxy(userProfile);
  listProfileFiles(*userProfile, *groupProfile);
}

// Fills both boxes with the same files. Without an administration directory it leaves them empty,
// without even the "no profile" item.
void AccessProfilesPage::listProfileFiles(SimpleComboBox& userProfile,
                                          SimpleComboBox& groupProfile) {
  std::string directory;
  if (!Settings().adminPath(directory) || directory.empty())
    return;
  directory = WithPathSeparator(std::move(directory));
  for (SimpleComboBox* box : {&userProfile, &groupProfile})
    box->addItem(Text(text_id::kNoProfile));
  FileFinder finder;
  std::string name;
  for (bool found = finder.findFirst(name, directory + "*.qvh", kProfileFileAttributes); found;
       found = finder.findNext(name)) {
    // The whole file name goes in, extension included, since this text is what gets stored with
    // the user. The 1 keeps the sorted names behind item 0.
    for (SimpleComboBox* box : {&userProfile, &groupProfile})
      box->insertSorted(name, 1);
  }
}

// --- WorkplacePage ------------------------------------------------------------------------------

WorkplacePage::WorkplacePage(QWidget* holder)
    : ChoicePage(window_id::kWorkplacePage, holder, control_id::kWorkplaceUndo,
                 control_id::kWorkplaceHelp) {
  setDialogSize(215, 160);
  SimpleComboBox* workplace = addSimpleComboBox(control_id::kWorkplaceList, {20, 35, 195, 140});
  addPushButton(control_id::kWorkplaceUndo, text_id::kUndo, {10, 10, 70, 24});
  addHelpButton(control_id::kWorkplaceHelp, text_id::kHelp, {145, 10, 205, 24});
  addGroupBox(text_id::kUserWorkplaceGroup, {10, 35, 205, 150});
  addChoice({workplace, text_id::kDefaultDesktop, &UserObject::desktop, &UserObject::setDesktop});
  setFocusProxy(workplace);

  // Must go in before the names, so that it becomes item 0, which store writes as an empty string.
  workplace->addItem(Text(text_id::kDefaultDesktop));
  SettingsStore& settings = Settings();
  // Starts the walk at the first workplace, wherever an earlier one stopped. The call also
  // delivers rcFile, but only the name is listed.
  settings.resetWorkplaces();
  std::string name;
  std::string rcFile;
  while (settings.nextWorkplace(name, rcFile))
    workplace->insertSorted(name, 1);
}

}  // namespace editor::app::windows
