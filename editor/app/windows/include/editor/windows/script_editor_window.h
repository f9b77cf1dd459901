// The editor of one logon script: a frame with a menu bar over a multi-line edit control. A
// script that is not stored yet starts from the template "SCRIPT.TPL" of the program's own
// directory. It is shown modally and ends with kSaved or kNotSaved.
#pragma once

#include <QFont>
#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "editor/windows/exception_reporter.h"
#include "editor/windows/modal_frame.h"

class QAction;
class QMenuBar;
class QPlainTextEdit;

namespace editor::app::windows {

// Keeps the Edit and Options menus up to date as they open; it takes no event for itself.
class ScriptEditMenuHandler : public QObject {
 public:
  ScriptEditMenuHandler(QPlainTextEdit& edit, QObject* parent);
  void attach(QMenuBar& menuBar);
  // What the submenu with this id offers now.
  void update(QMenuBar& menuBar, ResourceId submenu) const;

 private:
  QPlainTextEdit& edit_;
};

class ScriptEditorWindow : public ModalFrame {
 public:
  static constexpr int kSaved = 1;
  static constexpr int kNotSaved = 2;
  static constexpr std::string_view kTemplateName = "SCRIPT.TPL";

  ScriptEditorWindow(QWidget* owner, std::string name);
  ~ScriptEditorWindow() override;

  bool command(ResourceId commandId);
  // The close request of the frame (its close control, Escape): asks when the text changed.
  void reject() override;

  QPlainTextEdit& edit() const { return *edit_; }
  QMenuBar& menuBar() const { return *menuBar_; }
  QAction* action(ResourceId commandId) const;
  // The whole text as the control holds it, lines ending in CR LF; nothing when the machine's
  // code page cannot hold it.
  std::optional<std::string> text() const;

  // The template's place: "SCRIPT.TPL" in the directory of the running program; empty when the
  // program's directory is not known.
  static std::string TemplatePath();

  // Tests (and nothing else) replace the platform's font dialog: it is given the font to change.
  using FontChooser = std::function<void(QFont& font, QWidget* owner)>;
  static FontChooser SetFontChooser(FontChooser chooser);

 private:
  void buildMenuBar();
  void buildAccelerators();
  void load();
  void save();
  void askToSave();
  void chooseFont();
  void toggleWordWrap();

  std::string name_;
  QPlainTextEdit* edit_;
  QMenuBar* menuBar_;
  ScriptEditMenuHandler* menuHandler_;
  QFont font_;
  std::map<ResourceId, QAction*> actions_;
  ExceptionReporter exceptionReporter_;
  ExceptionReporter* previousReporter_;
};

}  // namespace editor::app::windows
