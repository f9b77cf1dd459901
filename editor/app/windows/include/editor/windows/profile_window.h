// The objects of one open access-profile file in a details view. Edits stay in memory until OK
// rewrites the whole file; Cancel leaves it as it was.
#pragma once

#include <QPointer>
#include <string_view>
#include <vector>

#include "editor/windows/canvas.h"
#include "editor/windows/user_container.h"
#include "profiles/profile_entry.h"

class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;

namespace editor::profiles {
class ProfileFile;
}

namespace editor::app::windows {

class ProfileWindow : public Canvas {
 public:
  static constexpr int kWidth = 330;
  static constexpr int kHeight = 190;

  explicit ProfileWindow(QWidget* frame);

  // The file stays the opener's; the window only reads and rewrites it.
  void setFile(profiles::ProfileFile& file);
  void loadEntries(profiles::ProfileFile& file);
  // False when the file was not rewritten (the administrator has been told why).
  bool saveEntries();

  bool command(ResourceId commandId) override;

  const std::vector<profiles::ProfileEntry>& entries() const { return entries_; }
  // Inserts in front of the cursored row, or appends when none is cursored.
  void insertEntry(const profiles::ProfileEntry& entry);
  void appendEntry(const profiles::ProfileEntry& entry);
  // The row Change and Delete act on; -1 when none.
  int cursoredRow() const;

  // Marks the container shows on a row besides its selection: in use while the row's object
  // settings are open, source while a popup menu or an open acts on it.
  enum class Emphasis { InUse = 1, Source = 2 };
  bool hasEmphasis(int row, Emphasis emphasis) const;

  // The object rendering: one desktop object a line, its container name and its source name
  // separated by a tab.
  static constexpr const char* kObjectFormat = "application/x-tarvo-drm-object";
  // Every object of a drop in the object rendering becomes an entry at the end; false when the
  // data are not in that rendering.
  bool dropObjects(const QMimeData& dropped);
  void dropObject(std::string_view containerName, std::string_view sourceName);
  // An entry dragged onto the shredder leaves the profile (the file changes at the next OK).
  void discardRow(int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeControls(int width, int height);
  void showPopupMenu(QPoint position);
  void newObject();
  void changeObject();
  void deleteObject();
  void showRow(QTreeWidgetItem& row, const profiles::ProfileEntry& entry) const;
  static void SetEmphasis(QTreeWidgetItem& row, Emphasis emphasis, bool on);
  friend class ProfileDragItem;

  QTreeWidget* objects_;
  std::vector<profiles::ProfileEntry> entries_;
  profiles::ProfileFile* file_ = nullptr;
};

// A dragged entry: it offers itself only for discarding.
class ProfileDragItem : public UserDragItem {
 public:
  ProfileDragItem(ProfileWindow& window, int row);
  void discard() const override;

 private:
  QPointer<ProfileWindow> window_;
  const QTreeWidgetItem* row_;  // compared only, never used: the row may be gone by the drop
};

// Shows the object settings of one entry modally, owned by `owner`; the window's result (1 for
// OK). The entry is changed only by OK.
int EditProfileEntry(QWidget* owner, profiles::ProfileEntry& entry);

}  // namespace editor::app::windows
