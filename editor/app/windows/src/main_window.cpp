/*
 * Builds the editor's main window and carries out its commands. Menu items, accelerators and the
 * user container all send their ids to command(), which opens setup windows, edits users or asks
 * for help. A user's edits sit in a notebook until closeStoring puts them into the user object,
 * and the container then saves the users to the INI. Code that saves or leaves therefore closes
 * the notebooks first. When the setup files move, the users are saved to the INI in use, the
 * settings are replaced and the users are read again.
 */
#include "editor/windows/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

#include "editor/windows/about_window.h"
#include "editor/windows/accelerator_keys.h"
#include "editor/windows/canvas.h"
#include "editor/windows/editor_help.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/message_box.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/setup_files_window.h"
#include "editor/windows/setup_windows.h"
#include "editor/windows/user_container.h"
#include "editor/windows/user_notebook.h"

namespace editor::app::windows {
namespace {

constexpr int kAdminPathMoved = SetupFilesWindow::kAdminPathMoved;

struct SetupEntry {
  ResourceId command;
  ResourceId frame;
};
// The Setup menu: each entry opens its window in the frame of that id.
constexpr SetupEntry kSetupEntries[] = {
    {command_id::kSetupFiles, window_id::kSetupFilesFrame},
    {command_id::kSetupWorkplace, window_id::kSetupWorkplaceFrame},
    {command_id::kSetupOptions, window_id::kSetupOptionsFrame},
    {command_id::kSetupPassword, window_id::kPasswordSettingsFrame},
    {command_id::kSetupAccessProfiles, window_id::kProfileListFrame},
    {command_id::kSetupLogonScripts, window_id::kLogonScriptsFrame},
    {command_id::kSetupServerAccess, window_id::kServerAccessFrame},
};

// Returns null for a command outside the Setup menu, which command() then looks up in its switch.
const SetupEntry* FindSetupEntry(ResourceId commandId) {
  const auto* found =
      std::find_if(std::begin(kSetupEntries), std::end(kSetupEntries),
                   [commandId](const SetupEntry& e) { return e.command == commandId; });
  return found == std::end(kSetupEntries) ? nullptr : found;
}

}  // namespace

// --- PointerHandler -----------------------------------------------------------------------------

void PointerHandler::attach(QWidget& window) {
  // Without tracking, Qt reports mouse moves only while a button is held, and the pointer would
  // not change on a plain hover.
  window.setMouseTracking(true);
  window.installEventFilter(this);
}

bool PointerHandler::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && hasPointer_ && watched->isWidgetType()) {
    // The cast holds because isWidgetType() was tested first.
    static_cast<QWidget*>(watched)->setCursor(pointer_);
    return false;  // the window still sees its mouse moves
  }
  return false;
}

// --- MainWindow ---------------------------------------------------------------------------------

MainWindow::MainWindow() {
  setObjectName(Canvas::ObjectName(window_id::kMainWindow));
  setWindowTitle(ToQString(Text(window_id::kMainWindow)));
  setWindowIcon(EditorIcon());
  buildMenuBar();
  buildAccelerators();

  container_ = new UserContainer(this);
  container_->setCommandSink([this](ResourceId id) { command(id); });

  if (WindowRect stored; Settings().loadWindowRect(stored)) {
    // The stored rectangle counts upwards from the bottom of the screen, while Qt counts down from
    // the top. On a screen 1080 high, left 100, top 900, right 700 and bottom 500 become x 100, y
    // 180, width 600 and height 400.
    const int screenHeight = screen()->geometry().height();
    setGeometry(stored.left, screenHeight - stored.top, stored.right - stored.left,
                stored.top - stored.bottom);
  } else {
    resize(480, 320);
  }
  setCentralWidget(container_);
  pointerHandler_.setPointer(Qt::ArrowCursor);
  pointerHandler_.attach(*container_);
  exceptionReporter_.makeActive();

  discardTarget_ = new DiscardTarget(this);
  // Makes it a window of its own, although this window is its parent.
  discardTarget_->setWindowFlags(Qt::Tool);

  if (Program().languageLoadFailed) {
    ShowMessage(this, {"TALVIREN: Language DLL Problem",
                       "Selected language not found, proceeding in English !", MessageButtons::Ok,
                       MessageIcon::Information});
  }
  setUpHelp();
}

MainWindow::~MainWindow() {
  // Notebooks still open are closed without storing, while the container still exists: as a child
  // widget it is deleted only after this body. Entries whose frame is already gone are null.
  for (const auto& notebook : notebooks_) {
    if (notebook)
      notebook->closeDiscarding();
  }
}

void MainWindow::buildMenuBar() {
  platform::win::MenuTemplate menu;
  EditorResources::current().menu(window_id::kMainWindow, menu);
  // A lambda cannot name itself, so it receives itself as the last argument to descend into
  // submenus.
  const auto addItems = [this](QMenu& pulldown,
                               const std::vector<platform::win::MenuItemTemplate>& items,
                               const auto& self) -> void {
    for (const platform::win::MenuItemTemplate& item : items) {
      if ((item.style & platform::win::menu_style::kSeparator) != 0) {
        pulldown.addSeparator();
      } else if ((item.style & platform::win::menu_style::kSubmenu) != 0) {
        QMenu* sub = pulldown.addMenu(ToControlText(item.text));
        self(*sub, item.submenu, self);
      } else {
        QAction* action = pulldown.addAction(ToControlText(item.text));
        action->setObjectName(Canvas::ObjectName(item.id));
        // Copied, because the menu template that item refers to is gone by the time the action is
        // triggered.
        const ResourceId id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { command(id); });
        // Kept by id so that action() can find the item later to enable or disable it.
        actions_[id] = action;
      }
    }
  };
  for (const platform::win::MenuItemTemplate& pulldown : menu.items) {
    QMenu* sub = menuBar()->addMenu(ToControlText(pulldown.text));
    sub->setObjectName(Canvas::ObjectName(pulldown.id));
    addItems(*sub, pulldown.submenu, addItems);
  }
  // A setup window that the program does not hold is not offered.
  for (const SetupEntry& entry : kSetupEntries) {
    if (QAction* a = action(entry.command))
      a->setEnabled(SetupWindowAvailable(entry.frame));
  }
}

void MainWindow::buildAccelerators() {
  AddAccelerators(*this, window_id::kMainWindow, [this](ResourceId id) { command(id); });
}

void MainWindow::setUpHelp() {
  std::string language;
  // A language of "GERMAN" gives "GERMAN.HLP"; with no language set the file is "TALVIREN.HLP".
  const std::string helpFile =
      Settings().language(language) ? language + ".HLP" : std::string("TALVIREN.HLP");
  // Missing help does not stop the program: help_ stays null and the Help items below are
  // disabled. command() tests help_ as well, since it can be called without the menu.
  try {
    help_ = std::make_unique<HelpInstance>(this, window_id::kHelpTable, helpFile, "TALVIREN");
  } catch (const HelpUnavailable&) {
    ShowMessage(this, {"TALVIREN: Help Problem", "Help file not found, proceeding without Help !",
                       MessageButtons::Ok, MessageIcon::Information});
  }
  if (help_)
    MainHelpHandler::attach(*help_);
  for (ResourceId id : {command_id::kHelpForHelp, command_id::kExtendedHelpItem,
                        command_id::kKeysHelpItem, command_id::kHelpIndexItem}) {
    if (QAction* a = action(id))
      a->setEnabled(help_ != nullptr);
  }
}

QAction* MainWindow::action(ResourceId commandId) const {
  const auto found = actions_.find(commandId);
  return found == actions_.end() ? nullptr : found->second;
}

// Visibility is tested as well as null, because a closed notebook can stay in the list until it is
// destroyed or swept out.
std::vector<UserNotebookFrame*> MainWindow::openNotebooks() const {
  std::vector<UserNotebookFrame*> out;
  for (const auto& notebook : notebooks_) {
    if (notebook && notebook->isVisible())
      out.push_back(notebook);
  }
  return out;
}

// The reverse of the conversion in the constructor, with the values in the order left, bottom,
// right, top. On a screen 1080 high, y 180 with height 400 gives bottom 500 and top 900.
WindowRect MainWindow::frameRect() const {
  const QRect g = geometry();
  const int screenHeight = screen()->geometry().height();
  return {g.x(), screenHeight - (g.y() + g.height()), g.x() + g.width(), screenHeight - g.y()};
}

// Returns true for a known id even when there was nothing to do, such as a change with no user
// under the cursor, and false for an unknown one.
bool MainWindow::command(ResourceId commandId) {
  if (const SetupEntry* entry = FindSetupEntry(commandId)) {
    // This window has its own path, because a move of the files means the users must be read
    // again.
    if (commandId == command_id::kSetupFiles)
      setupFiles();
    else
      runSetupWindow(entry->frame);
    return true;
  }
  switch (commandId) {
    case command_id::kExit:
      close();
      return true;
    case command_id::kSave:
      save();
      return true;
    case command_id::kNewUser:
      // The menu places a new user at a fixed point, while the popup's New uses the position as it
      // stands.
      NewUserPosition() = QPoint(20, 20);
      newUser();
      return true;
    case command_id::kPopupNew:
      newUser();
      return true;
    case command_id::kPopupChange:
      changeUser(container_->cursoredUser());
      return true;
    case command_id::kPopupDelete:
      deleteCursoredUser();
      return true;
    case command_id::kPopupSort:
    case command_id::kSort:
      container_->sortByText();
      // A new order counts as a change, so leaving asks whether to save it.
      container_->markChanged();
      return true;
    case command_id::kPopupArrange:
    case command_id::kArrange:
      container_->arrange();
      container_->markChanged();
      return true;
    case command_id::kHelpForHelp:
      if (help_)
        help_->showHelpForHelp();
      return true;
    case command_id::kExtendedHelpItem:
      if (help_)
        help_->showExtendedHelp(window_id::kMainWindow);
      return true;
    case command_id::kKeysHelpItem:
      if (help_)
        help_->showKeysHelp();
      return true;
    case command_id::kHelpIndexItem:
      if (help_)
        help_->showIndex();
      return true;
    case command_id::kAbout:
      showAbout();
      return true;
    default:
      return false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!exitSteps()) {
    event->ignore();
    return;
  }
  event->accept();
  // Ends the event loop even if other windows are still open.
  QCoreApplication::exit(0);
}

// Returns false, which keeps the window open, when a notebook will not store or when the wanted
// save fails. Answering No goes on without saving. The window position is written only once
// leaving is certain.
bool MainWindow::exitSteps() {
  // What open notebooks hold goes into the users first, so that the question counts it.
  if (!closeNotebooks(nullptr, true))
    return false;
  if (container_->isChanged()) {
    const MessageAnswer answer =
        ShowMessage(this, {Text(text_id::kNotSavedTitle), Text(text_id::kNotSavedQuestion),
                           MessageButtons::YesNo, MessageIcon::Query});
    if (answer == MessageAnswer::Yes && !save())
      return false;
  }
  Settings().saveWindowRect(frameRect());
  container_->removeAll();
  return true;
}

bool MainWindow::save() {
  if (container_->saveToIni())
    return true;
  ShowMessage(this, {Text(text_id::kSaveFailedTitle), Text(text_id::kSaveFailed),
                     MessageButtons::Ok, MessageIcon::Warning});
  return false;
}

// The container takes ownership and returns the plain pointer that the notebook works on. The user
// counts as a change at once, whatever becomes of the notebook.
void MainWindow::newUser() {
  UserObject* user = container_->addUser(std::make_unique<UserObject>(), NewUserPosition());
  openNotebook(user);
  container_->markChanged();
}

void MainWindow::changeUser(UserObject* user) {
  if (user == nullptr)
    return;
  openNotebook(user);
  container_->markChanged();
}

UserNotebookFrame* MainWindow::openNotebook(UserObject* user) {
  auto* frame = new UserNotebookFrame(
      this, user,
      [this](std::string_view name, const UserObject* self) { return nameTaken(name, self); });
  // Runs when the notebook has stored its user, so the container shows the new text and knows it
  // has something to save.
  frame->setOnStored([this](UserObject* stored) {
    container_->refreshText(stored);
    container_->markChanged();
  });
  // Entries of destroyed notebooks are swept out here, so the list does not grow with each one
  // opened.
  std::erase_if(notebooks_, [](const auto& n) { return n.isNull(); });
  notebooks_.emplace_back(frame);
  frame->show();
  frame->activateWindow();
  return frame;
}

// The caller passes the name in upper case already: a user "guest" is compared as "GUEST". The
// user being edited is left out, so it can keep its own name, and users without a name are passed
// over.
bool MainWindow::nameTaken(std::string_view upperName, const UserObject* self) const {
  for (const UserObject* user : container_->users()) {
    std::string name;
    if (user != self && user->name(name) && UpperCased(name) == upperName)
      return true;
  }
  return false;
}

// A null onlyOf means the notebooks of all users. With store set, the first notebook that refuses
// is raised and ends the loop; those before it are stored and closed already. Entries are erased
// only after the loop, since erasing inside it would upset the iteration.
bool MainWindow::closeNotebooks(const UserObject* onlyOf, bool store) {
  for (const auto& notebook : notebooks_) {
    if (!notebook || !notebook->isVisible() || (onlyOf != nullptr && notebook->user() != onlyOf))
      continue;
    if (!store) {
      notebook->closeDiscarding();
    } else if (!notebook->closeStoring()) {
      notebook->raise();
      return false;
    }
  }
  std::erase_if(notebooks_, [](const auto& n) { return n.isNull() || !n->isVisible(); });
  return true;
}

void MainWindow::deleteCursoredUser() {
  UserObject* user = container_->cursoredUser();
  if (user == nullptr)
    return;
  // Its notebook would write into a user that is gone.
  closeNotebooks(user, false);
  container_->removeUser(user);
  container_->markChanged();
}

// Unlike closeNotebooks, this lets no notebook hold up the move: one that will not store is closed
// and its edits are dropped.
void MainWindow::storeForMove() {
  for (const auto& notebook : notebooks_) {
    if (notebook && notebook->isVisible() && !notebook->closeStoring())
      notebook->closeDiscarding();
  }
  save();
}

void MainWindow::setupFiles() {
  const auto result = RunSetupWindow(window_id::kSetupFilesFrame, this, [this](ModalFrame& frame) {
    // An INI copied to the new place takes the users as they are now.
    if (auto* files = dynamic_cast<SetupFilesWindow*>(frame.client()))
      files->setBeforeCopy([this] { storeForMove(); });
  });
  if (result != kAdminPathMoved)
    return;
  // The users go into the editor INI still open, then come from the one at the new place.
  storeForMove();
  // The order matters: the users must be saved before they are removed, and the settings replaced
  // before fillFromIni, which would otherwise read from the old place.
  container_->removeAll();
  ReplaceSettings();
  container_->fillFromIni();
}

void MainWindow::runSetupWindow(ResourceId frameId) {
  RunSetupWindow(frameId, this);
}

void MainWindow::showAbout() {
  ModalFrame frame(window_id::kAbout, this);
  // The frame is the parent, so the window is deleted with it at the end of this method.
  frame.setClient(new AboutWindow(&frame));
  frame.run();
}

}  // namespace editor::app::windows
