#include "editor/windows/user_container.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "editor/ini_values.h"
#include "editor/settings_store.h"
#include "editor/user_records.h"
#include "editor/windows/about_window.h"
#include "editor/windows/canvas.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"

namespace editor::app::windows {
namespace {

constexpr int kUserRole = Qt::UserRole;
// The standard icon arrangement, in pixels, with kArrangeMargin between cells. Its cells are as
// wide as the widest label needs, so that labels never run into each other, within these bounds;
// a label wider than the widest cell wraps at its blanks and is elided inside it, after at most
// kMaxLabelLines lines.
constexpr int kMinCellWidth = 96;
constexpr int kMaxCellWidth = 192;
constexpr int kMinCellHeight = 72;
constexpr int kMaxLabelLines = 3;
constexpr int kArrangeMargin = 8;

}  // namespace

QPoint& NewUserPosition() {
  static QPoint position{0, 0};
  return position;
}

// --- UserDragItem -------------------------------------------------------------------------------

UserDragItem::UserDragItem(UserContainer* container, const UserObject* user)
    : container_(container), user_(user) {
  std::string name;
  if (user != nullptr && user->name(name))
    setData(kDiscardFormat, QByteArray::fromStdString(name));
  else
    setData(kDiscardFormat, QByteArray());
}

void UserDragItem::discard() const {
  // The drag is still under way when the drop arrives; the user leaves after it.
  QPointer<UserContainer> container = container_;
  const UserObject* user = user_;
  QTimer::singleShot(0, [container, user] {
    if (container == nullptr || container->itemOf(user) == nullptr)
      return;
    container->setCursoredUser(user);
    container->sendCommand(command_id::kPopupDelete);
  });
}

// --- UserIconView -------------------------------------------------------------------------------

UserIconView::UserIconView(UserContainer& owner) : QListWidget(&owner), owner_(owner) {
  setObjectName(Canvas::ObjectName(control_id::kUserIcons));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Free);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(true);
  setIconSize(QSize(32, 32));
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setFocusPolicy(Qt::StrongFocus);
}

QPoint UserIconView::iconPosition(const QListWidgetItem* item) {
  executeDelayedItemsLayout();
  return rectForIndex(indexFromItem(item)).topLeft();
}

void UserIconView::moveIcon(QListWidgetItem* item, QPoint position) {
  executeDelayedItemsLayout();
  setPositionForIndex(position, indexFromItem(item));
}

std::vector<std::pair<QListWidgetItem*, QPoint>> UserIconView::positions() {
  std::vector<std::pair<QListWidgetItem*, QPoint>> out;
  for (int row = 0; row < count(); ++row)
    out.emplace_back(item(row), iconPosition(item(row)));
  return out;
}

void UserIconView::restorePositions(const std::vector<std::pair<QListWidgetItem*, QPoint>>& saved) {
  for (const auto& [icon, position] : saved)
    moveIcon(icon, position);
}

// The space a label's text keeps free on either side inside its item.
int UserIconView::labelMargin() const {
  return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
}

// The largest an arranged item may be: as wide as the widest label needs and as high as the icon
// with the most lines a label wraps into, within the bounds of a cell less the space between
// cells.
QSize UserIconView::arrangedItemBound() const {
  const QFontMetrics metrics = fontMetrics();
  int widest = iconSize().width();
  for (int row = 0; row < count(); ++row)
    widest = std::max(widest, metrics.horizontalAdvance(item(row)->text()) + 2 * labelMargin());
  const int width =
      std::clamp(widest, kMinCellWidth - kArrangeMargin, kMaxCellWidth - kArrangeMargin);

  int textHeight = 0;
  for (int row = 0; row < count(); ++row) {
    const QRect wrapped =
        metrics.boundingRect(QRect(0, 0, width - 2 * labelMargin(), QWIDGETSIZE_MAX),
                             Qt::TextWordWrap, item(row)->text());
    textHeight = std::max(textHeight, wrapped.height());
  }
  textHeight = std::min(textHeight, kMaxLabelLines * metrics.lineSpacing());
  const int height = iconSize().height() + textHeight + 2 * labelMargin();
  return {width, std::max(height, kMinCellHeight - kArrangeMargin)};
}

void UserIconView::arrangeIcons() {
  // As the grid, the bound keeps every item inside it: a longer label wraps and is elided.
  const QSize bound = arrangedItemBound();
  setGridSize(bound);
  executeDelayedItemsLayout();
  const QSize cell = bound + QSize(kArrangeMargin, kArrangeMargin);
  const int columns = std::max(1, (viewport()->width() - kArrangeMargin) / cell.width());
  for (int row = 0; row < count(); ++row) {
    const int itemWidth = rectForIndex(indexFromItem(item(row))).width();
    const QPoint position(kArrangeMargin + (row % columns) * cell.width() +
                              std::max(0, bound.width() - itemWidth) / 2,
                          kArrangeMargin + (row / columns) * cell.height());
    moveIcon(item(row), position);
  }
}

QMimeData* UserIconView::mimeData(const QList<QListWidgetItem*>& items) const {
  if (items.isEmpty())
    return nullptr;
  auto* dragItem = new UserDragItem(&owner_, owner_.userOf(items.front()));
  // Keep the view's own data, so that the icon can still be moved inside the container.
  std::unique_ptr<QMimeData> standard(QListWidget::mimeData(items));
  if (standard) {
    for (const QString& format : standard->formats())
      dragItem->setData(format, standard->data(format));
  }
  return dragItem;
}

QStringList UserIconView::mimeTypes() const {
  QStringList types = QListWidget::mimeTypes();
  types << QString::fromLatin1(UserDragItem::kDiscardFormat);
  return types;
}

void UserIconView::contextMenuEvent(QContextMenuEvent* event) {
  owner_.showPopupMenu(event->pos(), event->globalPos());
  event->accept();
}

// --- UserContainer ------------------------------------------------------------------------------

UserContainer::UserContainer(QWidget* parent) : QWidget(parent) {
  setObjectName(Canvas::ObjectName(window_id::kUserContainer));
  control_ = new UserIconView(*this);
  // The view lays icons out in its width before the window first sizes it.
  control_->resize(parent != nullptr ? parent->size() : size());
  fillFromIni();
  connect(control_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (UserObject* user = userOf(item)) {
      setCursoredUser(user);
      sendCommand(command_id::kPopupChange);
    }
  });
  changed_ = false;
}

UserContainer::~UserContainer() = default;

void UserContainer::resizeEvent(QResizeEvent*) {
  // The control's origin lies 10 pixels above the canvas's bottom edge and it is as large as the
  // canvas: a strip stays free at the bottom.
  control_->setGeometry(0, -10, width(), height());
  if (arrangeWhenSized_ && isVisible()) {
    arrangeWhenSized_ = false;
    control_->arrangeIcons();
  }
}

void UserContainer::fillFromIni() {
  removeAll();
  SettingsStore& settings = Settings();
  settings.resetUsers();
  bool somePosition = false;
  std::unique_ptr<UserObject> user;
  while (settings.nextUser(user, Program().cipherKey)) {
    IconPosition stored;
    const bool hasPosition = user->iconPosition(stored);
    UserObject* added = addUser(std::move(user), std::nullopt);
    if (hasPosition) {
      control_->moveIcon(itemOf(added), QPoint(stored.x, stored.y));
      somePosition = true;
    }
  }
  changed_ = false;
  if (!somePosition) {
    control_->arrangeIcons();
    // Before the window is shown the container has no width to arrange in yet.
    arrangeWhenSized_ = !isVisible();
  }
}

bool UserContainer::saveToIni() {
  if (!writeUsers())
    return false;
  changed_ = false;
  return true;
}

// The users, their removal and "FLAGS" go to the file in one commit: a crash in between leaves
// the editor INI as it was before or as it is after.
bool UserContainer::writeUsers() {
  std::vector<const UserObject*> all;
  for (UserObject* user : users()) {
    const QPoint position = control_->iconPosition(itemOf(user));
    user->setIconPosition(position.x(), position.y());
    all.push_back(user);
  }
  return Settings().saveAllUsers(all, Program().cipherKey);
}

void UserContainer::removeAll() {
  control_->clear();
  users_.clear();
}

UserObject* UserContainer::addUser(std::unique_ptr<UserObject> user,
                                   std::optional<QPoint> position) {
  UserObject* added = user.get();
  users_.push_back(std::move(user));
  auto* item = new QListWidgetItem(EditorIcon(), ToQString(added->text()));
  item->setData(kUserRole, QVariant::fromValue(reinterpret_cast<quintptr>(added)));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
  // The view lays every icon out anew when one is added; the others keep their places.
  const auto others = control_->positions();
  control_->addItem(item);
  control_->restorePositions(others);
  if (position)
    control_->moveIcon(item, *position);
  return added;
}

void UserContainer::removeUser(const UserObject* user) {
  QListWidgetItem* removed = itemOf(user);
  auto others = control_->positions();
  std::erase_if(others, [removed](const auto& entry) { return entry.first == removed; });
  delete removed;
  control_->restorePositions(others);
  std::erase_if(users_, [user](const auto& owned) { return owned.get() == user; });
}

UserObject* UserContainer::userOf(const QListWidgetItem* item) const {
  if (item == nullptr)
    return nullptr;
  return reinterpret_cast<UserObject*>(item->data(kUserRole).value<quintptr>());
}

QListWidgetItem* UserContainer::itemOf(const UserObject* user) const {
  if (user == nullptr)
    return nullptr;
  for (int row = 0; row < control_->count(); ++row) {
    if (userOf(control_->item(row)) == user)
      return control_->item(row);
  }
  return nullptr;
}

UserObject* UserContainer::cursoredUser() const {
  return userOf(control_->currentItem());
}

void UserContainer::setCursoredUser(const UserObject* user) {
  if (QListWidgetItem* item = itemOf(user))
    control_->setCurrentItem(item);
}

std::vector<UserObject*> UserContainer::users() const {
  std::vector<UserObject*> out;
  for (int row = 0; row < control_->count(); ++row)
    out.push_back(userOf(control_->item(row)));
  return out;
}

void UserContainer::refreshText(const UserObject* user) {
  if (QListWidgetItem* item = itemOf(user))
    item->setText(ToQString(user->text()));
}

void UserContainer::sortByText() {
  control_->sortItems(Qt::AscendingOrder);
  control_->arrangeIcons();
}

void UserContainer::sendCommand(ResourceId commandId) {
  if (commandSink_)
    commandSink_(commandId);
}

void UserContainer::showPopupMenu(QPoint controlPosition, QPoint globalPosition) {
  platform::win::MenuTemplate resource;
  EditorResources::current().menu(window_id::kUserPopupMenu, resource);
  QListWidgetItem* item = control_->itemAt(controlPosition);
  if (item != nullptr) {
    control_->setCurrentItem(item);
  } else {
    NewUserPosition() = controlPosition + QPoint(control_->horizontalScrollBar()->value(),
                                                 control_->verticalScrollBar()->value());
  }
  auto* menu = new QMenu(this);
  menu->setObjectName(Canvas::ObjectName(window_id::kUserPopupMenu));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const platform::win::MenuItemTemplate& entry : resource.items) {
    if (item == nullptr &&
        (entry.id == command_id::kPopupChange || entry.id == command_id::kPopupDelete))
      continue;
    if ((entry.style & platform::win::menu_style::kSeparator) != 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(ToControlText(entry.text));
    action->setObjectName(Canvas::ObjectName(entry.id));
    const ResourceId id = entry.id;
    connect(action, &QAction::triggered, this, [this, id] { sendCommand(id); });
  }
  menu->popup(globalPosition);
}

// --- DiscardTarget ------------------------------------------------------------------------------

DiscardTarget::DiscardTarget(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  setWindowTitle(ToQString(Text(text_id::kDiscardTarget)));
  setFixedSize(96, 96);
}

void DiscardTarget::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(UserDragItem::kDiscardFormat))
    event->acceptProposedAction();
}

void DiscardTarget::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(UserDragItem::kDiscardFormat))
    event->acceptProposedAction();
}

void DiscardTarget::dropEvent(QDropEvent* event) {
  const auto* item = dynamic_cast<const UserDragItem*>(event->mimeData());
  if (item == nullptr)
    return;
  item->discard();
  // The source must not remove anything itself: the Delete command does.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DiscardTarget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRect bin(width() / 4, height() / 5, width() / 2, height() / 2);
  painter.setPen(QPen(Qt::darkGray, 2));
  painter.drawRect(bin);
  for (int x = bin.left() + 6; x < bin.right(); x += 6)
    painter.drawLine(x, bin.bottom(), x, bin.bottom() + height() / 6);
  painter.drawText(QRect(0, height() - 20, width(), 18), Qt::AlignCenter,
                   ToQString(Text(text_id::kDiscardTarget)));
}

}  // namespace editor::app::windows
