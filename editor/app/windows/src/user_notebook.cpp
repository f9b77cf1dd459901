/*
 * Puts a user's setup pages into one tabbed window and saves them when that window closes. The
 * user name page is built in; the others come from a registry keyed by page id, so their kinds
 * must be registered before a notebook is constructed. The frame hands the user to the notebook,
 * which fills its pages. On closing, the pages are validated, then stored, and then onStored_ is
 * called; closeDiscarding() skips all three steps.
 */
#include "editor/windows/user_notebook.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <map>

#include "editor/windows/canvas.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/notebook_tab_bar.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/user_name_page.h"

namespace editor::app::windows {
namespace {

const QColor kPaleGrey(204, 204, 204);

// A local static is built on first use, so pages can be registered even during the start-up of
// other source files.
std::map<ResourceId, NotebookPageKind>& PageKinds() {
  static std::map<ResourceId, NotebookPageKind> kinds;
  return kinds;
}

// Major tabs on the right with their texts written across, left-aligned.
const MajorTabLook kTabLook{.side = QTabWidget::East,
                            .textAlignment = Qt::AlignLeft | Qt::AlignVCenter,
                            .textMargins = {6, 0, 2, 0}};

}  // namespace

// A second kind with the same id replaces the first. Notebooks already built keep the pages they
// have.
void RegisterNotebookPage(NotebookPageKind kind) {
  PageKinds()[kind.pageId] = std::move(kind);
}

void UnregisterNotebookPage(ResourceId pageId) {
  PageKinds().erase(pageId);
}

// --- UserNotebook -------------------------------------------------------------------------------

UserNotebook::UserNotebook(QWidget* frame, UserNameTaken nameTaken)
    : QWidget(frame), nameTaken_(std::move(nameTaken)) {
  setObjectName(Canvas::ObjectName(window_id::kUserNotebook));
  setFont(QFont(QStringLiteral("Helvetica"), 10));
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kPaleGrey);
  setPalette(colours);
  setAutoFillBackground(true);

  tabs_ = new MajorTabWidget(kTabLook, this);
  QPalette pageColours = tabs_->palette();
  pageColours.setColor(QPalette::Base, Qt::white);
  pageColours.setColor(QPalette::Button, Qt::white);
  tabs_->setPalette(pageColours);
  status_ = new QLabel(this);
  status_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(tabs_);
  layout->addWidget(status_);
  // Connected before the pages are added, so pageSelected() already runs while addPages() is
  // working.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { pageSelected(index); });

  addPages();
  tabs_->sizeTabs(font());
  // Shows the status text and sets the focus for the starting tab once all pages are in place.
  pageSelected(tabs_->currentIndex());
  QSize largestPage;
  for (const Page& page : pages_)
    largestPage = largestPage.expandedTo(page.holder->size());
  tabs_->fitPages(largestPage);
  adjustSize();
  setMinimumSize(sizeHint());
}

UserNotebook::~UserNotebook() = default;

void UserNotebook::addPages() {
  {
    auto* holder = new QWidget;
    holder->setObjectName(Canvas::ObjectName(window_id::kUserNamePage));
    auto* page = new UserNamePage(holder, nameTaken_);
    addPage(text_id::kUserNameStatus, text_id::kUserNameTab, holder, page);
  }
  // This list fixes the tab order, whatever the order of registration. An id with no registered
  // kind gets no tab.
  for (ResourceId id :
       {window_id::kAccessProfilesPage, window_id::kWorkplacePage, window_id::kUserLoginsPage}) {
    const auto found = PageKinds().find(id);
    if (found == PageKinds().end())
      continue;
    auto* holder = new QWidget;
    holder->setObjectName(Canvas::ObjectName(id));
    Canvas* page = found->second.make(*holder);
    addPage(found->second.statusTextId, found->second.tabTextId, holder, page);
  }
}

void UserNotebook::addPage(ResourceId statusTextId, ResourceId tabTextId, QWidget* holder,
                           Canvas* canvas) {
  QPalette colours = holder->palette();
  colours.setColor(QPalette::Window, kPaleGrey);
  holder->setPalette(colours);
  holder->setAutoFillBackground(true);
  canvas->setPalette(colours);
  canvas->setAutoFillBackground(true);
  // The holder is as large as its page; the notebook grows to hold it.
  holder->setFixedSize(canvas->size());
  // Recorded before addTab(), because the first tab added becomes current and emits
  // currentChanged(0), for which pageSelected() needs pages_[0]. Adding both in step also keeps
  // page and tab indexes equal. The cast gives null for a canvas that is not a UserNotebookPage;
  // such a page is shown but not filled, validated or stored.
  pages_.push_back(
      {canvas->id(), statusTextId, holder, canvas, dynamic_cast<UserNotebookPage*>(canvas)});
  tabs_->addTab(holder, ToControlText(Text(tabTextId)));
}

void UserNotebook::pageSelected(int index) {
  // Qt reports -1 when there is no current tab.
  if (index < 0 || index >= static_cast<int>(pages_.size()))
    return;
  status_->setText(ToQString(Text(pages_[static_cast<std::size_t>(index)].statusTextId)));
  pages_[static_cast<std::size_t>(index)].canvas->setFocus();
}

void UserNotebook::setUser(UserObject* user) {
  user_ = user;
  for (const Page& page : pages_) {
    if (page.page != nullptr)
      page.page->fill(user);
  }
}

// Stops at the first page that refuses and brings its tab to the front, so the user sees where the
// problem is. Later pages are not asked.
bool UserNotebook::validatePages() {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].page != nullptr && !pages_[i].page->validate()) {
      tabs_->setCurrentIndex(static_cast<int>(i));
      return false;
    }
  }
  return true;
}

// Call only after validatePages() has returned true, as the pages are stored one by one and
// nothing here undoes a partial store.
void UserNotebook::storePages() {
  for (const Page& page : pages_) {
    if (page.page != nullptr)
      page.page->store();
  }
}

int UserNotebook::pageCount() const {
  return static_cast<int>(pages_.size());
}

// Null means the notebook has no such page, for instance because its kind was not registered.
Canvas* UserNotebook::page(ResourceId pageId) const {
  for (const Page& page : pages_) {
    if (page.id == pageId)
      return page.canvas;
  }
  return nullptr;
}

// --- UserNotebookFrame --------------------------------------------------------------------------

UserNotebookFrame::UserNotebookFrame(QWidget* owner, UserObject* user, UserNameTaken nameTaken)
    : QWidget(owner, Qt::Window) {
  setObjectName(Canvas::ObjectName(window_id::kUserSetupFrame));
  // The frame deletes itself once a close is accepted, so its pointer must not be kept beyond
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ToQString(Text(window_id::kUserSetupFrame)));
  notebook_ = new UserNotebook(this, std::move(nameTaken));
  notebook_->setUser(user);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(notebook_);
  adjustSize();
}

UserNotebookFrame::~UserNotebookFrame() = default;

// False means that a page refused and the window is still open. After true the frame is due for
// deletion.
bool UserNotebookFrame::closeStoring() {
  return close();
}

void UserNotebookFrame::closeDiscarding() {
  // Set before close(), since closeEvent() runs inside that call and reads the flag.
  discarding_ = true;
  close();
}

// Closing the window by its title bar comes here too, so it stores just as closeStoring() does.
void UserNotebookFrame::closeEvent(QCloseEvent* event) {
  if (!discarding_) {
    if (!notebook_->validatePages()) {
      event->ignore();
      return;
    }
    notebook_->storePages();
    // The callback sees the user with all pages stored, while the notebook still exists.
    if (onStored_)
      onStored_(notebook_->user());
  }
  event->accept();
}

}  // namespace editor::app::windows
