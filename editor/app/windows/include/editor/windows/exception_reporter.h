// Exceptions that escape a window's event handler are reported by the program's active
// ExceptionReporter: OK goes on, Cancel leaves them to the default handling (the program ends).
#pragma once

#include <QApplication>
#include <exception>
#include <string>
#include <vector>

namespace editor::app::windows {

// The exceptions of the editor's windows: a name and texts added as they travel up.
class WindowException : public std::exception {
 public:
  WindowException(std::string name, std::string text);
  void addText(std::string text) { texts_.push_back(std::move(text)); }
  const std::string& name() const { return name_; }
  const std::vector<std::string>& texts() const { return texts_; }
  const char* what() const noexcept override;

 private:
  std::string name_;
  std::vector<std::string> texts_;
};

class ExceptionReporter {
 public:
  ExceptionReporter();
  ~ExceptionReporter();
  ExceptionReporter(const ExceptionReporter&) = delete;
  ExceptionReporter& operator=(const ExceptionReporter&) = delete;

  void makeActive();
  static ExceptionReporter* active();

  // The report's text for an exception.
  static std::string reportText(const std::exception& exception);
  // Shows the report, owned by `window`; true (handled) for OK.
  bool report(const std::exception& exception, QWidget* window);
};

// The application object of the editor: routes escaping exceptions to the active reporter.
class EditorApplication : public QApplication {
 public:
  EditorApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace editor::app::windows
