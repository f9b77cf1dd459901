/*
 * Shows the entries of a profile as rows and lets the user add, change, discard and save them, or
 * drop desktop objects in to make new ones. entries_ and the rows run in parallel, row n showing
 * entries_[n], so whatever inserts or removes must do it in both at the same place. Edits stay in
 * memory until OK saves them through file_, which setFile or loadEntries must have set and which
 * must outlive the window. Buttons, menu and row activation all meet in command. The settings of
 * one entry are edited in a modal window run by EditProfileEntry.
 */
#include "editor/windows/profile_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QTreeWidget>
#include <array>

#include "editor/ascii_ea.h"

#include "editor/windows/about_window.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/message_box.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/object_settings_window.h"
#include "editor/windows/qt_text.h"
#include "profiles/profile_file.h"

namespace editor::app::windows {
namespace {

using profiles::ProfileEntry;

// The header labels in the constructor follow this order. kColumnCount must stay last, as it
// serves as the number of columns.
enum Column { kIconColumn, kTitle, kClass, kType, kDefaultTitle, kPhysicalName, kColumnCount };

// The label has no id of its own, so the resize finds it by this name.
constexpr const char* kLabelName = "objectListLabel";

// The reader's result is ignored: value starts empty, so an entry without the text gives an empty
// cell.
std::string Field(const ProfileEntry& entry, bool (ProfileEntry::*read)(std::string&) const) {
  std::string value;
  (entry.*read)(value);
  return value;
}

// Limit for each half of a dropped object's path, the container and the name. The buffer for the
// long name is one larger, leaving room for a closing zero.
constexpr std::size_t kMaxDragName = 255;

// The row's emphasis marks, kept with its first column.
constexpr int kEmphasisRole = Qt::UserRole + 1;

// The container: entries are dragged out for discarding, desktop objects dropped in as links.
class ObjectView : public QTreeWidget {
 public:
  ObjectView(ProfileWindow& window) : QTreeWidget(&window), window_(window) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
  }

 protected:
  QStringList mimeTypes() const override {
    return {QString::fromLatin1(ProfileDragItem::kDiscardFormat),
            QString::fromLatin1(ProfileWindow::kObjectFormat)};
  }
  // Selection is limited to one row, so the first item is the whole drag. Null tells Qt that there
  // is nothing to drag; otherwise Qt takes over the returned object.
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    if (items.isEmpty())
      return nullptr;
    return new ProfileDragItem(window_, indexOfTopLevelItem(items.front()));
  }
  // Offering only a link keeps Qt from removing the row itself, as it does after a move. The row
  // leaves through ProfileDragItem::discard, which removes the entry with it.
  Qt::DropActions supportedDropActions() const override { return Qt::LinkAction; }
  // The normal row is painted first, so that the lines and emphasis marks lie on top of it.
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
    QTreeWidget::drawRow(painter, option, index);
    const QRect row = visualRect(index.siblingAtColumn(kIconColumn))
                          .united(visualRect(index.siblingAtColumn(kColumnCount - 1)));
    // The same painter goes on to draw other rows, so the pen and brush set here are put back at
    // the end.
    painter->save();
    // Every column shows separator lines: one under the row, one at each column's right edge.
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    for (int column = 0; column < kColumnCount; ++column) {
      const QRect cell = visualRect(index.siblingAtColumn(column));
      painter->drawLine(cell.topRight(), cell.bottomRight());
    }
    // The marks are separate bits and can show together: hatching over the row for InUse, a dotted
    // frame for Source.
    const int marks = index.siblingAtColumn(kIconColumn).data(kEmphasisRole).toInt();
    const QColor ink = palette().color(QPalette::Text);
    if ((marks & static_cast<int>(ProfileWindow::Emphasis::InUse)) != 0)
      painter->fillRect(row, QBrush(ink, Qt::BDiagPattern));
    if ((marks & static_cast<int>(ProfileWindow::Emphasis::Source)) != 0) {
      painter->setPen(QPen(ink, 1, Qt::DotLine));
      painter->setBrush(Qt::NoBrush);
      // A one-pixel pen draws the right and bottom sides one pixel outside the rectangle, so it is
      // made smaller by one to stay inside the row.
      painter->drawRect(row.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }
  void dragEnterEvent(QDragEnterEvent* event) override { acceptObjects(*event); }
  void dragMoveEvent(QDragMoveEvent* event) override { acceptObjects(*event); }
  void dropEvent(QDropEvent* event) override {
    // A drop never moves or copies the desktop object: it is only linked to.
    if (event->source() == this || !window_.dropObjects(*event->mimeData()))
      return;
    event->setDropAction(Qt::LinkAction);
    event->accept();
  }

 private:
  // Takes a drag only if it comes from elsewhere, carries desktop objects and allows a link. Rows
  // of this list are refused, so they cannot be dropped back as new entries.
  void acceptObjects(QDragMoveEvent& event) {
    if (event.source() != this && event.mimeData()->hasFormat(ProfileWindow::kObjectFormat) &&
        (event.possibleActions() & Qt::LinkAction) != 0) {
      event.setDropAction(Qt::LinkAction);
      event.accept();
    } else {
      event.ignore();
    }
  }

  ProfileWindow& window_;
};

}  // namespace

// --- ProfileDragItem ----------------------------------------------------------------------------

ProfileDragItem::ProfileDragItem(ProfileWindow& window, int row)
    : UserDragItem(nullptr, nullptr), window_(&window), row_(window.objects_->topLevelItem(row)) {}

void ProfileDragItem::discard() const {
  // The drag is still under way when the drop arrives; the entry leaves after it.
  QPointer<ProfileWindow> window = window_;
  // Used only for comparison and never followed, so it does no harm if the row has been deleted by
  // the time the timer fires.
  const QTreeWidgetItem* row = row_;
  QTimer::singleShot(0, [window, row] {
    if (window == nullptr)
      return;
    // Rows may have moved since the drag began, so the row number is looked up now. If the row is
    // no longer there, nothing is removed.
    for (int i = 0; i < window->objects_->topLevelItemCount(); ++i) {
      if (window->objects_->topLevelItem(i) == row)
        window->discardRow(i);
    }
  });
}

// --- ProfileWindow ------------------------------------------------------------------------------

ProfileWindow::ProfileWindow(QWidget* frame) : Canvas(window_id::kProfileWindowFrame, frame) {
  setDialogSize(kWidth, kHeight);
  // The window follows the size of its frame, so no limits of its own may hold it back.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  addStaticText(text_id::kObjectListLabel, {5, 180, 190, 188})->setObjectName(kLabelName);
  objects_ = new ObjectView(*this);
  objects_->setObjectName(ObjectName(control_id::kProfileObjects));
  objects_->setRootIsDecorated(false);
  // mimeData and cursoredRow work with a single row, so more than one must not be selectable.
  objects_->setSelectionMode(QAbstractItemView::SingleSelection);
  objects_->setIconSize(QSize(16, 16));
  objects_->setColumnCount(kColumnCount);
  // In the order of Column; the icon column comes first and has no heading.
  objects_->setHeaderLabels(
      {QString(), ToQString(Text(text_id::kTitleColumn)), ToQString(Text(text_id::kClassColumn)),
       ToQString(Text(text_id::kTypeColumn)), ToQString(Text(text_id::kDefaultTitleColumn)),
       ToQString(Text(text_id::kPhysicalNameColumn))});
  objects_->header()->resizeSection(kIconColumn, 24);
  // The application workspace's colour behind the rows (an item view paints its base colour).
  QPalette workspace = objects_->palette();
  workspace.setColor(QPalette::Base, workspace.color(QPalette::Dark));
  objects_->setPalette(workspace);
  objects_->setContextMenuPolicy(Qt::CustomContextMenu);
  place(objects_, {5, 25, 325, 175});
  addPushButton(control_id::kOk, text_id::kOk, {5, 5, 55, 19});
  addPushButton(control_id::kCancel, text_id::kCancel, {140, 5, 190, 19});
  addHelpButton(control_id::kProfileWindowHelp, text_id::kHelp, {275, 5, 325, 19});
  connect(objects_, &QWidget::customContextMenuRequested, this,
          [this](QPoint position) { showPopupMenu(position); });
  connect(objects_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    if (item == nullptr)
      return;
    // The mark shows which row the open acts on while its settings are open.
    SetEmphasis(*item, Emphasis::Source, true);
    // The command acts on the current row, so the activated one must be made current first. The
    // call returns after the settings window has closed, and only then is the mark removed.
    objects_->setCurrentItem(item);
    command(command_id::kObjectChange);
    SetEmphasis(*item, Emphasis::Source, false);
  });
}

// For a newly created file: nothing is read, and the list stays empty until the user adds to it.
void ProfileWindow::setFile(profiles::ProfileFile& file) {
  file_ = &file;
}

// Appends to what is already there without clearing it, so it is meant to run once for each
// window.
void ProfileWindow::loadEntries(profiles::ProfileFile& file) {
  file_ = &file;
  // What a damaged file holds before the damage is shown; the save asks before it drops the rest.
  for (const ProfileEntry& entry : file.load().entries)
    appendEntry(entry);
}

// Returns true only once the file is written. The first save may answer that it needs
// confirmation; a Yes repeats it with overwriting allowed, while a No returns false and leaves the
// window open with its edits.
bool ProfileWindow::saveEntries() {
  if (file_ == nullptr)
    return false;
  profiles::SaveResult result = file_->save(entries_);
  if (result.status == profiles::SaveStatus::NeedsOverwriteConfirmation) {
    if (ShowMessage(this,
                    {Text(window_id::kProfileWindowFrame), Text(text_id::kProfilePartlyLoaded),
                     MessageButtons::YesNo, MessageIcon::Warning}) != MessageAnswer::Yes)
      return false;
    result = file_->save(entries_, true);
  }
  if (result.status == profiles::SaveStatus::Saved)
    return true;
  std::string text = Text(text_id::kProfileNotSaved);
  if (result.status == profiles::SaveStatus::WriteFailed) {
    text += ": ";
    text += platform::ErrorText(result.error);
  } else if (result.status == profiles::SaveStatus::EntryTooLong) {
    // entryIndex counts in entries_, which has not changed since the save, so it still names the
    // entry that was too long.
    text += ": " + entries_[result.entryIndex].iconText();
  }
  ShowMessage(this, {Text(window_id::kProfileWindowFrame), std::move(text), MessageButtons::Ok,
                     MessageIcon::Error});
  return false;
}

bool ProfileWindow::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kOk:
      // A failed save keeps the window open, so that the edits are not lost.
      if (saveEntries())
        dismiss(1);
      return true;
    // Entries are changed in memory only, so closing without a save leaves the file's contents
    // alone.
    case control_id::kCancel:
      dismiss(2);
      return true;
    case control_id::kProfileWindowHelp:
      return true;
    case command_id::kObjectNew:
      newObject();
      return true;
    case command_id::kObjectChange:
      changeObject();
      return true;
    case command_id::kObjectDelete:
      deleteObject();
      return true;
    default:
      return false;
  }
}

// A row number outside the list gives a null item and so the answer false.
bool ProfileWindow::hasEmphasis(int row, Emphasis emphasis) const {
  const QTreeWidgetItem* item = objects_->topLevelItem(row);
  return item != nullptr &&
         (item->data(kIconColumn, kEmphasisRole).toInt() & static_cast<int>(emphasis)) != 0;
}

// Sets or clears one bit and leaves the other. A row opened by activation carries Source, gets
// InUse on top while its settings are open, and still has Source when InUse is cleared.
void ProfileWindow::SetEmphasis(QTreeWidgetItem& row, Emphasis emphasis, bool on) {
  int marks = row.data(kIconColumn, kEmphasisRole).toInt();
  marks = on ? marks | static_cast<int>(emphasis) : marks & ~static_cast<int>(emphasis);
  row.setData(kIconColumn, kEmphasisRole, marks);
}

// Returns -1 when no row is current; callers must test for this before they use the number as an
// index.
int ProfileWindow::cursoredRow() const {
  QTreeWidgetItem* item = objects_->currentItem();
  return item == nullptr ? -1 : objects_->indexOfTopLevelItem(item);
}

void ProfileWindow::showRow(QTreeWidgetItem& row, const ProfileEntry& entry) const {
  row.setIcon(kIconColumn, EditorIcon());
  row.setText(kTitle, ToQString(entry.iconText()));
  row.setText(kClass, ToQString(Field(entry, &ProfileEntry::objectClass)));
  row.setText(kType, ToQString(Field(entry, &ProfileEntry::objectType)));
  row.setText(kDefaultTitle, ToQString(Field(entry, &ProfileEntry::defaultTitle)));
  row.setText(kPhysicalName, ToQString(Field(entry, &ProfileEntry::physicalName)));
}

// Creating the row with the list as its parent puts it at the end, which matches the push_back
// above it.
void ProfileWindow::appendEntry(const ProfileEntry& entry) {
  entries_.push_back(entry);
  auto* row = new QTreeWidgetItem(objects_);
  showRow(*row, entry);
}

// Inserts before the cursored row: with the cursor on row 2 the new entry becomes number 2 and the
// old one number 3. Without a cursor it goes to the end.
void ProfileWindow::insertEntry(const ProfileEntry& entry) {
  const int at = cursoredRow();
  if (at < 0) {
    appendEntry(entry);
    return;
  }
  entries_.insert(entries_.begin() + at, entry);
  auto* row = new QTreeWidgetItem;
  showRow(*row, entry);
  objects_->insertTopLevelItem(at, row);
}

// The entry is added only for the answer 1. It can be a local because the settings window, which
// points to it, is gone when the call returns.
void ProfileWindow::newObject() {
  ProfileEntry entry;
  if (EditProfileEntry(this, entry) == 1)
    insertEntry(entry);
}

void ProfileWindow::changeObject() {
  const int row = cursoredRow();
  if (row < 0)
    return;
  QTreeWidgetItem* item = objects_->topLevelItem(row);
  SetEmphasis(*item, Emphasis::InUse, true);
  // The pages point straight at this element while the window is open, so entries_ must not grow
  // or shrink until the call returns. The result is not needed: after a Cancel the row is shown
  // again with the same texts.
  EditProfileEntry(this, entries_[static_cast<std::size_t>(row)]);
  SetEmphasis(*item, Emphasis::InUse, false);
  showRow(*item, entries_[static_cast<std::size_t>(row)]);
}

void ProfileWindow::deleteObject() {
  const int row = cursoredRow();
  if (row >= 0)
    discardRow(row);
}

// Removes entry and row together to keep the two in step. takeTopLevelItem hands the row over to
// the caller, so it has to be deleted here.
void ProfileWindow::discardRow(int row) {
  if (row < 0 || row >= static_cast<int>(entries_.size()))
    return;
  entries_.erase(entries_.begin() + row);
  delete objects_->takeTopLevelItem(row);
}

// Expects one object per line, as container name, tab and object name. Returns false only if the
// format is missing; data without a usable line still counts as taken.
bool ProfileWindow::dropObjects(const QMimeData& dropped) {
  if (!dropped.hasFormat(kObjectFormat))
    return false;
  const QByteArray objects = dropped.data(kObjectFormat);
  for (const QByteArray& line : objects.split('\n')) {
    // The first tab divides the line. For "AB", a tab and "CD" it is at 2, so the name starts at 3
    // and has 5 - 2 - 1 = 2 characters. Lines without a tab are skipped, such as the empty piece
    // after a final line break.
    const qsizetype tab = line.indexOf('\t');
    if (tab < 0)
      continue;
    dropObject(std::string_view(line.constData(), static_cast<std::size_t>(tab)),
               std::string_view(line.constData() + tab + 1,
                                static_cast<std::size_t>(line.size() - tab - 1)));
  }
  return true;
}

// Makes an entry from a dropped object and adds it at the end, wherever the cursor is. Longer
// names are cut to 255 characters in each half before the path is joined.
void ProfileWindow::dropObject(std::string_view containerName, std::string_view sourceName) {
  containerName = containerName.substr(0, kMaxDragName);
  sourceName = sourceName.substr(0, kMaxDragName);
  // The desktop's container name ends with its separator already.
  const std::string physicalName = std::string(containerName) + std::string(sourceName);
  std::array<char, kMaxDragName + 1> longName{};
  // Goes in as the size of the buffer and is read afterwards as the length of the text found.
  std::size_t length = longName.size();
  const bool read = ReadAsciiEa(physicalName, ".LONGNAME", longName, length);
  ProfileEntry entry;
  // The title is the file's long name from its extended attribute. If that cannot be read or is
  // empty, the dropped object's own name is used.
  entry.setTitle(read && length > 0 ? std::string_view(longName.data()) : sourceName);
  entry.setPhysicalName(physicalName);
  appendEntry(entry);
}

void ProfileWindow::showPopupMenu(QPoint position) {
  platform::win::MenuTemplate resource;
  EditorResources::current().menu(window_id::kProfileObjectMenu, resource);
  QTreeWidgetItem* item = objects_->itemAt(position);
  auto* menu = new QMenu(this);
  menu->setObjectName(ObjectName(window_id::kProfileObjectMenu));
  // popup returns at once, so the menu outlives this function and has to delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (item != nullptr) {
    SetEmphasis(*item, Emphasis::Source, true);
    objects_->setCurrentItem(item);
    // The row may leave while the menu is open (a discard), so it is looked for again.
    connect(menu, &QMenu::aboutToHide, this, [this, item] {
      for (int i = 0; i < objects_->topLevelItemCount(); ++i) {
        if (objects_->topLevelItem(i) == item)
          SetEmphasis(*item, Emphasis::Source, false);
      }
    });
  }
  for (const platform::win::MenuItemTemplate& entry : resource.items) {
    QAction* action = menu->addAction(ToControlText(entry.text));
    action->setObjectName(ObjectName(entry.id));
    // Over an empty part of the list there is no row to act on, so only New can be chosen.
    action->setEnabled(item != nullptr || entry.id == command_id::kObjectNew);
    // Copied because the menu template is gone by the time the user picks an item.
    const ResourceId id = entry.id;
    connect(action, &QAction::triggered, this, [this, id] { command(id); });
  }
  menu->popup(objects_->viewport()->mapToGlobal(position));
}

void ProfileWindow::resizeEvent(QResizeEvent* event) {
  Canvas::resizeEvent(event);
  placeControls(event->size().width(), event->size().height());
}

void ProfileWindow::placeControls(int width, int height) {
  // Dialog units of the new size, the inverse of the conversion the controls are placed with.
  const int w = width * 4 / DialogUnitsRect::averageCharWidth();
  // Whole-number division rounds down. With characters 16 pixels high, a height of 320 pixels
  // gives 160 units.
  const int h = height * 8 / DialogUnitsRect::maxCharHeight();
  // Fills the space between the button row, which ends at 19, and the label, which starts 10 units
  // below the top edge.
  place(objects_, {5, 25, w - 10, h - 15});
  place(control<QPushButton>(control_id::kOk), {5, 5, 55, 19});
  // Keeps Cancel 50 units wide in the middle and Help 5 units from the right edge. At a width of
  // 330 this gives 140 to 190 and 275 to 325, the places used in the constructor.
  place(control<QPushButton>(control_id::kCancel), {w / 2 - 25, 5, w / 2 + 25, 19});
  place(control<QPushButton>(control_id::kProfileWindowHelp), {w - 55, 5, w - 5, 19});
  if (auto* label = findChild<QLabel*>(kLabelName))
    place(label, {5, h - 10, 100, h - 2});
}

// Returns 1 when the settings were written to entry and another value when they were not. The call
// blocks until the window is closed, so entry has to stay valid, and in the same place, only for
// that long.
int EditProfileEntry(QWidget* owner, ProfileEntry& entry) {
  ModalFrame frame(window_id::kObjectSettingsFrame, owner);
  auto* window = new ObjectSettingsWindow(&frame);
  window->loadPages(entry);
  frame.setClient(window);
  return frame.run();
}

}  // namespace editor::app::windows
