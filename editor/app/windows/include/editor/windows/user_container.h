// The main window's client: one icon per user at the position the user stored, loaded from and
// saved to the editor INI, with a flag for changes since the last load or save.
#pragma once

#include <QListWidget>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "editor/user_object.h"
#include "editor/windows/editor_ids.h"

namespace editor::app::windows {

class UserContainer;

// Where the New commands put a new user's icon (container coordinates).
QPoint& NewUserPosition();

// A dragged user icon. It offers itself for discarding (the shredder's rendering) besides the
// container's own moving of icons.
class UserDragItem : public QMimeData {
 public:
  // The rendering "DRM_DISCARD" with the format "DRF_UNKNOWN".
  static constexpr const char* kDiscardFormat = "application/x-tarvo-drm-discard";

  UserDragItem(UserContainer* container, const UserObject* user);
  const UserObject* user() const { return user_; }
  // Dropped on a discard target: the user is deleted through the main window's Delete command.
  virtual void discard() const;

 private:
  QPointer<UserContainer> container_;
  const UserObject* user_;
};

// The container control (id 101): icon view, single selection, free icon positions.
class UserIconView : public QListWidget {
 public:
  explicit UserIconView(UserContainer& owner);

  QPoint iconPosition(const QListWidgetItem* item);
  void moveIcon(QListWidgetItem* item, QPoint position);
  std::vector<std::pair<QListWidgetItem*, QPoint>> positions();
  void restorePositions(const std::vector<std::pair<QListWidgetItem*, QPoint>>& saved);
  // The standard arrangement: rows from the top left in container order, in cells sized for the
  // widest label.
  void arrangeIcons();

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  QStringList mimeTypes() const override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int labelMargin() const;
  QSize arrangedItemBound() const;

  UserContainer& owner_;
};

class UserContainer : public QWidget {
 public:
  explicit UserContainer(QWidget* parent);
  ~UserContainer() override;

  // Refills from the editor INI; clears the changed flag.
  void fillFromIni();
  // Writes every user back in one commit; clears the changed flag. False (flag kept) when the
  // editor INI could not be written.
  bool saveToIni();
  void removeAll();

  UserIconView& containerControl() { return *control_; }
  bool isChanged() const { return changed_; }
  void markChanged() { changed_ = true; }

  // Takes the user and shows it at `position`.
  UserObject* addUser(std::unique_ptr<UserObject> user, std::optional<QPoint> position);
  void removeUser(const UserObject* user);
  UserObject* cursoredUser() const;
  void setCursoredUser(const UserObject* user);
  std::vector<UserObject*> users() const;  // in container order
  UserObject* userOf(const QListWidgetItem* item) const;
  QListWidgetItem* itemOf(const UserObject* user) const;
  // Shows the user's current text under its icon.
  void refreshText(const UserObject* user);
  void sortByText();
  void arrange() { control_->arrangeIcons(); }

  // Commands of the popup menu, of Enter and double click and of discards go to the main window.
  void setCommandSink(std::function<void(ResourceId)> sink) { commandSink_ = std::move(sink); }
  void sendCommand(ResourceId commandId);

  // The popup menu of the user icons (or of empty space) at a point of the container control.
  void showPopupMenu(QPoint controlPosition, QPoint globalPosition);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool writeUsers();

  UserIconView* control_;
  std::vector<std::unique_ptr<UserObject>> users_;
  bool changed_ = false;
  bool arrangeWhenSized_ = false;
  std::function<void(ResourceId)> commandSink_;
};

// A small window that takes dropped user icons and discards them, as the desktop's shredder does.
class DiscardTarget : public QWidget {
 public:
  explicit DiscardTarget(QWidget* parent = nullptr);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace editor::app::windows
