// The user notebook: one page per aspect of a user. Pages write into the user when the notebook's
// frame closes, and only after every page agreed to what was typed.
#pragma once

#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "editor/user_object.h"
#include "editor/windows/editor_ids.h"
#include "editor/windows/notebook_tab_bar.h"

class QLabel;

namespace editor::app::windows {

class Canvas;

// What the notebook asks of each page.
class UserNotebookPage {
 public:
  virtual ~UserNotebookPage() = default;
  // Shows the user (none: the user shown before, again).
  virtual void fill(UserObject* user) = 0;
  // Whether what was typed can be stored; tells the administrator why not.
  virtual bool validate() { return true; }
  virtual void store() = 0;
};

// True when another user than `self` already has this (upper-cased) name.
using UserNameTaken = std::function<bool(std::string_view upperName, const UserObject* self)>;

// The pages that other modules add: their canvas (also a UserNotebookPage) made inside `holder`.
struct NotebookPageKind {
  ResourceId pageId = 0;
  ResourceId statusTextId = 0;
  ResourceId tabTextId = 0;
  std::function<Canvas*(QWidget& holder)> make;
};
void RegisterNotebookPage(NotebookPageKind kind);
void UnregisterNotebookPage(ResourceId pageId);

class UserNotebook : public QWidget {
 public:
  UserNotebook(QWidget* frame, UserNameTaken nameTaken);
  ~UserNotebook() override;

  void setUser(UserObject* user);
  UserObject* user() const { return user_; }
  // Every page agrees (the first that does not is shown).
  bool validatePages();
  void storePages();

  int pageCount() const;
  Canvas* page(ResourceId pageId) const;
  QTabWidget& tabs() const { return *tabs_; }

 protected:
  virtual void addPages();

 private:
  struct Page {
    ResourceId id;
    ResourceId statusTextId;
    QWidget* holder;
    Canvas* canvas;
    UserNotebookPage* page;
  };
  void addPage(ResourceId statusTextId, ResourceId tabTextId, QWidget* holder, Canvas* canvas);
  void pageSelected(int index);

  UserNameTaken nameTaken_;
  UserObject* user_ = nullptr;
  MajorTabWidget* tabs_;
  QLabel* status_;
  std::vector<Page> pages_;
};

// The modeless frame "User Setup" around one notebook. Closing it stores the pages when they all
// agree; otherwise it stays open with what was typed.
class UserNotebookFrame : public QWidget {
 public:
  UserNotebookFrame(QWidget* owner, UserObject* user, UserNameTaken nameTaken);
  ~UserNotebookFrame() override;

  UserNotebook& notebook() const { return *notebook_; }
  UserObject* user() const { return notebook_->user(); }
  // Closes storing the pages; false when a page refused and the frame stays open.
  bool closeStoring();
  // Closes without storing (the user is about to go).
  void closeDiscarding();
  // Called after the pages were stored.
  void setOnStored(std::function<void(UserObject*)> onStored) { onStored_ = std::move(onStored); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  UserNotebook* notebook_;
  bool discarding_ = false;
  std::function<void(UserObject*)> onStored_;
};

}  // namespace editor::app::windows
