// The Access Profiles, Workplace and Login pages of the user notebook and the login parameters
// window: what they list, what they store into the user and how it comes back from the INI.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <map>

#include "editor/windows/list_controls.h"
#include "editor/windows/profile_pages.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/user_logins_page.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

using Strings = std::vector<std::string>;

// Gives the page tests a filled setup: profile files in the administrative directory, two
// workplaces and two scripts. A test builds a page on holder_, fills it from a UserObject, works
// its controls and calls store(), which writes the choices back into that user. ThroughIni then
// saves the user and loads a fresh object, so a check on the result covers the INI as well as the
// page.
class UserPagesTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    makeEditorIni();
    ReplaceSettings();
    // The administrative directory is the editor INI's.
    for (const char* file : {"B.QVH", "1ST.QVH", "A.QVH", "NOTES.TXT"})
      machine_.writeFile(std::string(kEditorDirectory) + "\\" + file, "");
    // The workplaces and scripts go in unsorted, so the order LAB, OFFICE and BYE, START in the
    // windows shows that the lists are sorted.
    ASSERT_TRUE(Settings().addWorkplace("OFFICE", "OFFICE.RC"));
    ASSERT_TRUE(Settings().addWorkplace("LAB", "LAB.RC"));
    ASSERT_TRUE(Settings().writeScript("START", "net use"));
    ASSERT_TRUE(Settings().writeScript("BYE", "net drop"));
    holder_ = std::make_unique<QWidget>();
  }

  // The control is fetched as a plain QWidget and cast at run time; a control of another type is
  // reported with its id.
  static SimpleComboBox& Combo(const Canvas& page, ResourceId id) {
    auto* box = dynamic_cast<SimpleComboBox*>(page.control<QWidget>(id));
    EXPECT_NE(box, nullptr) << id;
    return *box;
  }
  static Strings Items(const SimpleComboBox& box) {
    Strings items;
    for (int i = 0; i < box.count(); ++i)
      items.push_back(box.itemText(i));
    return items;
  }
  static Strings Items(const QListWidget& list) {
    Strings items;
    for (int i = 0; i < list.count(); ++i)
      items.push_back(FromQString(list.item(i)->text()));
    return items;
  }
  // What the INI holds of the user after the users are saved (as File > Save does) and read again.
  static std::unique_ptr<UserObject> ThroughIni(const UserObject& user) {
    // The user is saved as the whole list of users, a list of one.
    const UserObject* users[] = {&user};
    EXPECT_TRUE(Settings().saveAllUsers(users, kDefaultCipherKey));
    std::string name;
    user.name(name);
    std::unique_ptr<UserObject> read;
    // Loading needs the key the users were saved with. A user that cannot be loaded comes back as
    // null, so callers check the result before using it.
    EXPECT_TRUE(Settings().loadUser(read, name, kDefaultCipherKey));
    return read;
  }
  // Takes the getter as a member pointer, so one helper reads any text field. "(absent)" keeps a
  // field that is missing apart from one that is stored empty.
  static std::string Value(const UserObject& user, bool (UserObject::*read)(std::string&) const) {
    std::string value;
    return (user.*read)(value) ? value : "(absent)";
  }

  // Parent of the pages. It has to outlive them: the tests keep pages as locals, and the login
  // tests drop theirs in TearDown.
  std::unique_ptr<QWidget> holder_;
};

// --- Access Profiles and Workplace --------------------------------------------------------------

TEST_F(UserPagesTest, ProfileListsHoldTheFilesAfterTheNoChoiceEntry) {
  AccessProfilesPage page(holder_.get());
  // The no-choice entry stays on top, outside the sorting. NOTES.TXT lies in the same directory
  // but is not listed.
  const Strings expected = {"<No Profile>", "1ST.QVH", "A.QVH", "B.QVH"};
  EXPECT_EQ(Items(Combo(page, control_id::kUserProfileList)), expected);
  EXPECT_EQ(Items(Combo(page, control_id::kGroupProfileList)), expected);

  WorkplacePage workplaces(holder_.get());
  EXPECT_EQ(Items(Combo(workplaces, control_id::kWorkplaceList)),
            (Strings{"<Default Desktop>", "LAB", "OFFICE"}));
}

TEST_F(UserPagesTest, ChoicesAreStoredIntoTheUserAndComeBackFromTheIni) {
  struct Case {
    const char* what;
    const char* storedProfile;  // nullptr: none
    int pickUser;               // -1: untouched
    bool undo;
    std::string userProfile;
    std::string groupProfile;
  };
  // Picks are rows of the list: 0 is the no-choice entry, 1 is 1ST.QVH, 2 is A.QVH and 3 is B.QVH.
  // GONE.QVH is shown without becoming a row, which is why row 2 is still A.QVH in the case that
  // replaces it.
  const std::vector<Case> cases = {
      {"untouched keeps the profile", "A.QVH", -1, false, "A.QVH", "(absent)"},
      {"a file picked", "A.QVH", 1, false, "1ST.QVH", "(absent)"},
      {"the no-choice entry clears", "A.QVH", 0, false, "(absent)", "(absent)"},
      {"Undo forgets the pick", "A.QVH", 3, true, "A.QVH", "(absent)"},
      {"a profile not listed today is kept", "GONE.QVH", -1, false, "GONE.QVH", "(absent)"},
      {"and can be replaced", "GONE.QVH", 2, false, "A.QVH", "(absent)"},
      {"no profile, untouched", nullptr, -1, false, "(absent)", "(absent)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserObject user;
    user.setName("ANNA");
    if (c.storedProfile != nullptr)
      user.setUserProfile(c.storedProfile);
    {
      AccessProfilesPage page(holder_.get());
      page.fill(&user);
      SimpleComboBox& profiles = Combo(page, control_id::kUserProfileList);
      // The stored name is shown even when no such file is listed; without one the no-choice entry
      // stands in.
      EXPECT_EQ(profiles.text(), c.storedProfile != nullptr ? c.storedProfile : "<No Profile>");
      EXPECT_EQ(Combo(page, control_id::kGroupProfileList).text(), "<No Profile>");
      if (c.pickUser >= 0)
        profiles.list().item(c.pickUser)->setSelected(true);
      // Undo comes after the pick and before store(), so B.QVH from row 3 must not reach the user.
      if (c.undo)
        Press(page, control_id::kProfilesUndo);
      page.store();
    }
    // The page is gone by now and the values come from a newly loaded object, so nothing can be
    // right merely because it was still in memory.
    const auto read = ThroughIni(user);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Value(*read, &UserObject::userProfile), c.userProfile);
    EXPECT_EQ(Value(*read, &UserObject::groupProfile), c.groupProfile);
  }
}

TEST_F(UserPagesTest, WithoutAnAdministrativeDirectoryTheStoredProfilesStay) {
  // With no directory to list, even the no-choice entry is missing and the count is 0. store()
  // must not take the empty list for a choice of "no profile", or it would erase both names.
  ASSERT_TRUE(Settings().setAdminPath(""));
  UserObject user;
  user.setUserProfile("A.QVH");
  user.setGroupProfile("STAFF.QVH");
  {
    AccessProfilesPage page(holder_.get());
    EXPECT_EQ(Combo(page, control_id::kUserProfileList).count(), 0);
    page.fill(&user);
    page.store();
  }
  EXPECT_EQ(Value(user, &UserObject::userProfile), "A.QVH");
  EXPECT_EQ(Value(user, &UserObject::groupProfile), "STAFF.QVH");
}

TEST_F(UserPagesTest, TheWorkplaceIsStoredIntoTheUserAndComesBackFromTheIni) {
  struct Case {
    const char* stored;
    int pick;
    std::string desktop;
  };
  // Row 0 is the default desktop and clears the stored name; row 1 is LAB. REMOVED is not among
  // the workplaces and is kept as long as nothing is picked.
  for (const Case& c : {Case{nullptr, 1, "LAB"}, Case{"LAB", 0, "(absent)"}, Case{"LAB", -1, "LAB"},
                        Case{"REMOVED", -1, "REMOVED"}, Case{nullptr, -1, "(absent)"}}) {
    SCOPED_TRACE(c.stored != nullptr ? c.stored : "none");
    UserObject user;
    user.setName("BERT");
    if (c.stored != nullptr)
      user.setDesktop(c.stored);
    {
      WorkplacePage page(holder_.get());
      page.fill(&user);
      SimpleComboBox& workplaces = Combo(page, control_id::kWorkplaceList);
      EXPECT_EQ(workplaces.text(), c.stored != nullptr ? c.stored : "<Default Desktop>");
      if (c.pick >= 0)
        workplaces.list().item(c.pick)->setSelected(true);
      // A picked row must show its own text at once. With a pick of -1 there is nothing to
      // compare.
      EXPECT_EQ(workplaces.text(), c.pick >= 0 ? workplaces.itemText(c.pick) : workplaces.text());
      page.store();
    }
    const auto read = ThroughIni(user);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Value(*read, &UserObject::desktop), c.desktop);
  }
}

// --- Logins -------------------------------------------------------------------------------------

class UserLoginsTest : public UserPagesTest {
 protected:
  // The records are added as ZED, Mail, alpha. The user keeps that order while the page's list
  // sorts its rows, so the tests can tell the two apart. The page is given the address of user_
  // and changes that very object.
  void SetUp() override {
    UserPagesTest::SetUp();
    user_.setName("CARL");
    for (const char* name : {"ZED", "Mail", "alpha"})
      ASSERT_TRUE(user_.addLogin(std::make_unique<LoginParameters>(name)));
    page_ = std::make_unique<UserLoginsPage>(holder_.get());
    page_->fill(&user_);
  }
  // The page goes first, while its parent, its user and the settings it was built on still exist.
  void TearDown() override {
    page_.reset();
    UserPagesTest::TearDown();
  }

  QListWidget& list() const { return *page_->control<QListWidget>(control_id::kLoginList); }
  QLineEdit& nameField() const { return *page_->control<QLineEdit>(control_id::kLoginRecordName); }
  bool enabled(ResourceId id) const { return page_->control<QPushButton>(id)->isEnabled(); }
  // New, Change, Delete.
  std::array<bool, 3> actions() const {
    return {enabled(control_id::kLoginNew), enabled(control_id::kLoginChange),
            enabled(control_id::kLoginDelete)};
  }
  // Gives the user's own order of records, not the order of the list. The position of the walk is
  // kept inside the user, so two walks over one user must not be mixed.
  Strings records() {
    Strings names;
    for (const LoginParameters* r = user_.firstLogin(); r != nullptr; r = user_.nextLogin())
      names.push_back(r->name());
    return names;
  }
  // The next login parameters window: checks its title, types into the fields and ends it.
  void scriptWindow(std::string title, std::map<ResourceId, QString> typed, ResourceId button) {
    // Title, fields and button are captured by value, because the script runs later, when the
    // window opens. Each call serves one window, so a test queues its script before the press that
    // opens it.
    frameScripts_[window_id::kLoginParametersFrame].push_back(
        [this, title, typed, button](ModalFrame& frame) {
          // The title is kept as well as checked: a script that never ran would check nothing, and
          // the size of titles_ shows whether it did.
          titles_.push_back(FromQString(frame.windowTitle()));
          EXPECT_EQ(titles_.back(), title);
          for (const auto& [id, text] : typed) {
            // Script fields are combo boxes and take their text through the edit line; the other
            // fields are typed into.
            if (auto* list = frame.findChild<QComboBox*>(Canvas::ObjectName(id)))
              list->setEditText(text);
            else
              Type(frame, id, text);
          }
          Press(frame, button);
        });
  }

  UserObject user_;
  std::unique_ptr<UserLoginsPage> page_;
  Strings titles_;
};

TEST_F(UserLoginsTest, TypingSelectsTheMatchingNameWithoutRegardToCase) {
  // Capitals sort before small letters, so "alpha" comes last.
  EXPECT_EQ(Items(list()), (Strings{"Mail", "ZED", "alpha"}));
  struct Case {
    QString typed;
    int selected;
    std::array<bool, 3> actions;
  };
  // Only a whole name matches. "Mai" is the start of "Mail" but counts as a new name, so New alone
  // is on. An empty field leaves all three buttons off.
  for (const Case& c :
       {Case{"mail", 0, {false, true, true}}, Case{"ALPHA", 2, {false, true, true}},
        Case{"Mai", -1, {true, false, false}}, Case{"", -1, {false, false, false}}}) {
    SCOPED_TRACE(FromQString(c.typed));
    nameField().setText(c.typed);
    // -1 stands for "nothing selected".
    EXPECT_EQ(list().selectedItems().isEmpty() ? -1 : list().row(list().selectedItems().front()),
              c.selected);
    EXPECT_EQ(actions(), c.actions);
  }
  // The other direction: a selected row puts its name into the field and sets the buttons as a
  // typed match does.
  list().item(1)->setSelected(true);
  EXPECT_EQ(nameField().text(), "ZED");
  EXPECT_EQ(actions(), (std::array<bool, 3>{false, true, true}));
}

TEST_F(UserLoginsTest, NewAddsTheRecordOnOkOnly) {
  nameField().setText("Files");
  scriptWindow("Login Parameters - Files", {}, control_id::kCancel);
  Press(*page_, control_id::kLoginNew);
  EXPECT_EQ(records(), (Strings{"ZED", "Mail", "alpha"}));
  // Cancel drops the new record but still clears the name field, so the name has to be typed again
  // for the next try.
  EXPECT_TRUE(nameField().text().isEmpty());

  nameField().setText("Files");
  scriptWindow("Login Parameters - Files",
               {{control_id::kLoginName, "carl"}, {control_id::kLoginScript, "START"}},
               control_id::kOk);
  Press(*page_, control_id::kLoginNew);
  // "Files" takes its sorted place in the list at once.
  EXPECT_EQ(Items(list()), (Strings{"Files", "Mail", "ZED", "alpha"}));
  EXPECT_TRUE(nameField().text().isEmpty());
  LoginParameters* added = user_.findLogin("Files");
  ASSERT_NE(added, nullptr);
  // OK stores every shown field, marking even the empty ones present.
  EXPECT_EQ(added->presenceFlags(), 0x77u);
  std::string text;
  EXPECT_TRUE(added->loginName(text));
  EXPECT_EQ(text, "carl");
  EXPECT_TRUE(added->loginScript(text));
  EXPECT_EQ(text, "START");

  // An empty name makes no record: New stays off, and pressing it opens nothing.
  nameField().clear();
  EXPECT_FALSE(enabled(control_id::kLoginNew));
  page_->command(control_id::kLoginNew);
  // The two windows are the cancelled and the accepted one above; the direct command has added
  // none.
  EXPECT_EQ(framesShownWithId(window_id::kLoginParametersFrame), 2);
}

TEST_F(UserLoginsTest, ChangeEditsTheMatchedRecordInPlace) {
  // The pointer is taken before the change and read after it, so the test holds only if Change
  // edits this object instead of putting a new record in its place.
  LoginParameters* mail = user_.findLogin("Mail");
  mail->setLoginScript("OLDSCRIPT");
  mail->setChangePasswordScript("PWD");
  nameField().setText("MAIL");  // the listed name is "Mail"
  // The title carries the name of the record, not the letters typed to find it.
  scriptWindow("Login Parameters - Mail",
               {{control_id::kLoginDomain, "WORK"}, {control_id::kLoginPassword, "pw"}},
               control_id::kOk);
  Press(*page_, control_id::kLoginChange);
  // Shows that the window really opened and its script ran.
  ASSERT_EQ(titles_.size(), 1u);
  std::string text;
  EXPECT_TRUE(mail->domain(text));
  EXPECT_EQ(text, "WORK");
  EXPECT_TRUE(mail->password(text));
  EXPECT_EQ(text, "pw");
  // Scripts the window could not offer went back as they were shown.
  EXPECT_TRUE(mail->loginScript(text));
  EXPECT_EQ(text, "OLDSCRIPT");
  EXPECT_TRUE(mail->changePasswordScript(text));
  EXPECT_EQ(text, "PWD");
  // Unlike New and Delete, Change leaves the typed name in the field.
  EXPECT_EQ(nameField().text(), "MAIL");
  EXPECT_EQ(records(), (Strings{"ZED", "Mail", "alpha"}));

  // Cancel leaves the record.
  scriptWindow("Login Parameters - Mail", {{control_id::kLoginDomain, "HOME"}},
               control_id::kCancel);
  Press(*page_, control_id::kLoginChange);
  EXPECT_TRUE(mail->domain(text));
  EXPECT_EQ(text, "WORK");
}

TEST_F(UserLoginsTest, TheWindowOffersTheSetupsScriptsAndKeepsChangePasswordOff) {
  frameScripts_[window_id::kLoginParametersFrame].push_back([](ModalFrame& frame) {
    for (ResourceId id :
         {control_id::kLoginScript, control_id::kLogoutScript, control_id::kChangePasswordScript}) {
      auto* list = frame.findChild<QComboBox*>(Canvas::ObjectName(id));
      // A failed ASSERT leaves only this script, not the whole test, and the rest of the script is
      // then skipped.
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->count(), 2);
      EXPECT_EQ(list->itemText(0), "BYE");
      EXPECT_EQ(list->itemText(1), "START");
      EXPECT_EQ(list->currentText(), "") << "an absent field shows nothing";
      // Both login and logout scripts can be chosen; the field for changing the password is the
      // one that stays off.
      EXPECT_EQ(list->isEnabled(), id != control_id::kChangePasswordScript);
    }
    Press(frame, control_id::kCancel);
  });
  nameField().setText("zed");
  Press(*page_, control_id::kLoginChange);
  EXPECT_EQ(framesShownWithId(window_id::kLoginParametersFrame), 1);
}

TEST_F(UserLoginsTest, DeleteAsksAndRemovesTheMatchedRecord) {
  nameField().setText("zed");
  // The answer is queued before the press, since the question is asked while the press is being
  // handled.
  answers_ = {MessageAnswer::No};
  Press(*page_, control_id::kLoginDelete);
  EXPECT_EQ(records(), (Strings{"ZED", "Mail", "alpha"}));
  // Even a "No" clears the name field, so the name is typed again before the second try.
  EXPECT_TRUE(nameField().text().isEmpty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Are you sure ?");
  EXPECT_EQ(messages_[0].buttons, MessageButtons::YesNo);

  nameField().setText("zed");
  answers_ = {MessageAnswer::Yes};
  Press(*page_, control_id::kLoginDelete);
  EXPECT_EQ(records(), (Strings{"Mail", "alpha"}));
  EXPECT_EQ(Items(list()), (Strings{"Mail", "alpha"}));
  EXPECT_TRUE(nameField().text().isEmpty());
  // With the name gone from the field nothing can be matched or added, so all three buttons are
  // off.
  EXPECT_EQ(actions(), (std::array<bool, 3>{false, false, false}));
}

TEST_F(UserLoginsTest, ChangedRecordsComeBackFromTheIni) {
  // One record is added and one deleted before saving, so the INI must gain "Web" and lose "alpha"
  // while the untouched records stay.
  nameField().setText("Web");
  scriptWindow("Login Parameters - Web",
               {{control_id::kLoginName, "carl"}, {control_id::kLogoutScript, "BYE"}},
               control_id::kOk);
  Press(*page_, control_id::kLoginNew);
  nameField().setText("alpha");
  answers_ = {MessageAnswer::Yes};
  Press(*page_, control_id::kLoginDelete);

  const auto read = ThroughIni(user_);
  ASSERT_NE(read, nullptr);
  Strings names;
  for (const LoginParameters* r = read->firstLogin(); r != nullptr; r = read->nextLogin())
    names.push_back(r->name());
  // Sorted first, so the check is on which records came back and not on their order in the INI.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"Mail", "Web", "ZED"}));
  std::string text;
  // Checked for null because the next line calls through the result.
  ASSERT_NE(read->findLogin("Web"), nullptr);
  EXPECT_TRUE(read->findLogin("Web")->logoutScript(text));
  EXPECT_EQ(text, "BYE");
}

}  // namespace
}  // namespace editor::app::windows::testing
