/*
 * Edits one named script as plain text in a modal frame with a menu bar and accelerator keys, both
 * of which end in command(). The text comes from the settings, or else from a template file, and
 * its CR LF line ends become line feeds for the widget; text() turns them back and checks the code
 * page before save() writes. The document's modified flag decides whether leaving asks to save
 * first. The frame ends with kSaved or kNotSaved, and a failed save keeps it open.
 */
#include "editor/windows/script_editor_window.h"

#include <QAction>
#include <QClipboard>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <utility>

#include "editor/code_page_text.h"
#include "editor/windows/about_window.h"
#include "editor/windows/accelerator_keys.h"
#include "editor/windows/canvas.h"
#include "editor/windows/editor_resources.h"
#include "editor/windows/message_box.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "platform/file.h"
#include "platform/process.h"

namespace editor::app::windows {
namespace {

// Empty until SetFontChooser fills it; while it is empty, chooseFont falls back to Qt's own
// dialog.
ScriptEditorWindow::FontChooser& Chooser() {
  static ScriptEditorWindow::FontChooser chooser;
  return chooser;
}

// The control's text format ends lines with CR LF; the widget holds them as line feeds.
QString ToWidgetText(std::string_view controlText) {
  QString text = ToQString(controlText);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

// --- ScriptEditMenuHandler ----------------------------------------------------------------------

ScriptEditMenuHandler::ScriptEditMenuHandler(QPlainTextEdit& edit, QObject* parent)
    : QObject(parent), edit_(edit) {}

// Finds the menus by the object names buildMenuBar gives them, so it has to run after that: a menu
// not found is skipped silently and its items are never updated. The lambda keeps a reference to
// the menu bar, which must live as long as the connection.
void ScriptEditMenuHandler::attach(QMenuBar& menuBar) {
  for (const ResourceId id : {command_id::kScriptEditMenu, command_id::kScriptOptionsMenu}) {
    if (auto* menu = menuBar.findChild<QMenu*>(Canvas::ObjectName(id)))
      connect(menu, &QMenu::aboutToShow, this, [this, &menuBar, id] { update(menuBar, id); });
  }
}

// Runs just before a pulldown opens, so the items reflect the selection and clipboard of that
// moment and not later changes.
void ScriptEditMenuHandler::update(QMenuBar& menuBar, ResourceId submenu) const {
  const auto enable = [&menuBar](ResourceId id, bool on) {
    if (auto* action = menuBar.findChild<QAction*>(Canvas::ObjectName(id)))
      action->setEnabled(on);
  };
  if (submenu == command_id::kScriptEditMenu) {
    const bool selected = edit_.textCursor().hasSelection();
    enable(command_id::kScriptCut, selected);
    enable(command_id::kScriptCopy, selected);
    enable(command_id::kScriptDelete, selected);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    enable(command_id::kScriptInsert, clipboard != nullptr && !clipboard->text().isEmpty());
  } else if (submenu == command_id::kScriptOptionsMenu) {
    enable(command_id::kScriptFonts, false);
  }
}

// --- ScriptEditorWindow -------------------------------------------------------------------------

ScriptEditorWindow::FontChooser ScriptEditorWindow::SetFontChooser(FontChooser chooser) {
  // Returns the chooser that was in place, so a caller can put it back afterwards.
  return std::exchange(Chooser(), std::move(chooser));
}

ScriptEditorWindow::ScriptEditorWindow(QWidget* owner, std::string name)
    : ModalFrame(window_id::kScriptEditor, owner),
      name_(std::move(name)),
      edit_(new QPlainTextEdit(this)),
      menuBar_(new QMenuBar(this)),
      menuHandler_(new ScriptEditMenuHandler(*edit_, this)),
      previousReporter_(ExceptionReporter::active()) {
  setWindowTitle(ToQString(Text(window_id::kScriptEditor) + name_));
  setSizeGripEnabled(true);
  buildMenuBar();
  buildAccelerators();
  menuHandler_->attach(*menuBar_);

  edit_->setObjectName(Canvas::ObjectName(window_id::kScriptEditor));
  edit_->setFrameShape(QFrame::StyledPanel);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QPalette colours = edit_->palette();
  // Set explicitly, these two colours win over whatever the edit field would inherit from the
  // window's palette.
  colours.setColor(QPalette::Base, QGuiApplication::palette().color(QPalette::Base));
  colours.setColor(QPalette::Text, QGuiApplication::palette().color(QPalette::Text));
  edit_->setPalette(colours);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar_);
  layout->addWidget(edit_);
  resize(480, 320);

  load();
  edit_->moveCursor(QTextCursor::Start);
  edit_->setFocus();
  // The template or the stored text is where the editing starts from: not a change.
  edit_->document()->setModified(false);
  // The reporter that was active before is kept in previousReporter_, for the destructor to bring
  // back.
  exceptionReporter_.makeActive();
}

ScriptEditorWindow::~ScriptEditorWindow() {
  // Only undone while this window's reporter is still the active one; a reporter made active later
  // stays in place.
  if (ExceptionReporter::active() == &exceptionReporter_) {
    if (previousReporter_ != nullptr)
      previousReporter_->makeActive();
  }
}

// Turns the menu template into Qt menus, one level of items under each pulldown. The ids serve
// twice: as object names, by which ScriptEditMenuHandler finds menus and actions, and as keys of
// actions_, by which action() does.
void ScriptEditorWindow::buildMenuBar() {
  platform::win::MenuTemplate menu;
  EditorResources::current().menu(window_id::kScriptEditor, menu);
  for (const platform::win::MenuItemTemplate& pulldown : menu.items) {
    QMenu* sub = menuBar_->addMenu(ToControlText(pulldown.text));
    sub->setObjectName(Canvas::ObjectName(pulldown.id));
    for (const platform::win::MenuItemTemplate& item : pulldown.submenu) {
      if ((item.style & platform::win::menu_style::kSeparator) != 0) {
        sub->addSeparator();
        continue;
      }
      QAction* action = sub->addAction(ToControlText(item.text));
      action->setObjectName(Canvas::ObjectName(item.id));
      // Copied because the item belongs to the local template, which is gone by the time the
      // action is triggered.
      const ResourceId id = item.id;
      connect(action, &QAction::triggered, this, [this, id] { command(id); });
      actions_[id] = action;
    }
  }
  if (QAction* wrap = action(command_id::kScriptWordWrap)) {
    // Checked by the command alone, not by Qt on the way to it.
    wrap->setCheckable(true);
    // Matches the WidgetWidth mode that the constructor gives the edit field.
    wrap->setChecked(true);
    // On a click Qt flips the check mark before it emits triggered. This handler flips it back, so
    // toggleWordWrap finds the old state: checked, cleared by Qt, checked again here, then cleared
    // by the command together with the wrapping. Without the blocker, setChecked would emit
    // toggled again and the handler would call itself without end.
    connect(wrap, &QAction::toggled, this, [wrap](bool on) {
      const QSignalBlocker quiet(wrap);
      wrap->setChecked(!on);
    });
  }
}

void ScriptEditorWindow::buildAccelerators() {
  AddAccelerators(*this, window_id::kScriptEditor, [this](ResourceId id) { command(id); });
}

// Null when the menu template has no item with this id; callers must check.
QAction* ScriptEditorWindow::action(ResourceId commandId) const {
  const auto found = actions_.find(commandId);
  return found == actions_.end() ? nullptr : found->second;
}

// Empty when the program directory can't be determined, which load() takes as having no template.
std::string ScriptEditorWindow::TemplatePath() {
  std::string directory;
  if (platform::Failed(platform::ProgramDirectory(directory)))
    return {};
  return WithPathSeparator(std::move(directory)) + std::string(kTemplateName);
}

// Tries the stored script, then the template. If neither can be read, the editor stays empty and a
// warning names the template it looked for.
void ScriptEditorWindow::load() {
  std::string text;
  if (Settings().scriptText(name_, text)) {
    edit_->setPlainText(ToWidgetText(text));
    return;
  }
  // Taken from the program's own directory only: a template in whatever directory is current
  // would become the script of everyone who saves it.
  const std::string path = TemplatePath();
  if (!path.empty() && !platform::Failed(platform::ReadWholeFile(path, text))) {
    edit_->setPlainText(ToWidgetText(text));
    return;
  }
  // The message belongs to the owner, because load() runs in the constructor, before this window
  // is shown.
  ShowMessage(parentWidget(), {Text(window_id::kScriptEditor) + name_,
                               Text(text_id::kScriptTemplateMissing) + "\n" +
                                   (path.empty() ? std::string(kTemplateName) : path),
                               MessageButtons::Ok, MessageIcon::Warning});
}

// Gives no value when some character has no exact code page equivalent, so that save() can refuse
// instead of storing a substitute.
std::optional<std::string> ScriptEditorWindow::text() const {
  QString text = edit_->toPlainText();
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return ToCodePage(text);
}

// Closes the window only after a successful write. Both failures show a message and return with
// the text still in the editor.
void ScriptEditorWindow::save() {
  const std::optional<std::string> script = text();
  if (!script) {
    ShowMessage(this, {Text(text_id::kWarning), Text(text_id::kTextNotInCodePage),
                       MessageButtons::Ok, MessageIcon::Warning});
    return;
  }
  if (Settings().writeScript(name_, *script)) {
    done(kSaved);
    return;
  }
  // The text stays in the editor for another try.
  ShowMessage(this, {Text(text_id::kScriptNotSavedTitle), Text(text_id::kScriptWriteFailed),
                     MessageButtons::Ok, MessageIcon::Warning});
}

// Unchanged text closes at once. After Yes the outcome is up to save(), so a failed write leaves
// the window open; any other answer discards the changes.
void ScriptEditorWindow::askToSave() {
  if (!edit_->document()->isModified()) {
    done(kNotSaved);
    return;
  }
  const MessageAnswer answer = ShowMessage(
      this, {Text(text_id::kScriptNotSavedTitle), Text(text_id::kScriptNotSavedQuestion),
             MessageButtons::YesNo, MessageIcon::Query});
  if (answer == MessageAnswer::Yes)
    save();
  else
    done(kNotSaved);
}

// Escape and the window's close button reach a Qt dialog through reject(), so they ask the same
// question as the discard command. done() doesn't come back through here, so the question isn't
// put twice.
void ScriptEditorWindow::reject() {
  askToSave();
}

void ScriptEditorWindow::chooseFont() {
  // The choice starts from the font in use. Cancelling Qt's dialog returns that same font, so
  // setting it again below changes nothing.
  font_ = edit_->font();
  if (Chooser()) {
    Chooser()(font_, this);
  } else {
    bool chosen = false;
    font_ = QFontDialog::getFont(&chosen, font_, this);
  }
  edit_->setFont(font_);
}

void ScriptEditorWindow::toggleWordWrap() {
  QAction* wrap = action(command_id::kScriptWordWrap);
  // With no menu item there is no state to flip, and wrapping is simply switched on.
  const bool on = wrap == nullptr || !wrap->isChecked();
  if (wrap != nullptr) {
    // Blocked so that the toggled handler from buildMenuBar doesn't undo this change of the check
    // mark.
    const QSignalBlocker quiet(wrap);
    wrap->setChecked(on);
  }
  edit_->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

// Returns whether the id is one this window handles; an id not listed changes nothing.
bool ScriptEditorWindow::command(ResourceId commandId) {
  switch (commandId) {
    case command_id::kScriptSave:
      save();
      return true;
    case command_id::kScriptDiscard:
      askToSave();
      return true;
    case command_id::kScriptCut:
      edit_->cut();
      return true;
    case command_id::kScriptCopy:
      edit_->copy();
      return true;
    case command_id::kScriptInsert:
      edit_->paste();
      return true;
    case command_id::kScriptDelete:
      // The cursor is a copy, but it works on the same document, so the selected text does go.
      // Unlike cut(), this leaves the clipboard alone.
      edit_->textCursor().removeSelectedText();
      return true;
    case command_id::kScriptFonts:
      chooseFont();
      return true;
    case command_id::kScriptWordWrap:
      toggleWordWrap();
      return true;
    case command_id::kScriptAbout: {
      ModalFrame frame(window_id::kAbout, this);
      frame.setClient(new AboutWindow(&frame));
      frame.run();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace editor::app::windows
