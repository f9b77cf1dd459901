/*
 * Catches exceptions that escape from Qt event handlers and lets the user decide whether to go on.
 * EditorApplication::notify passes them to the active reporter, which shows a message; OK
 * continues, while any other answer, or no active reporter, ends the event loop.
 */
#include "editor/windows/exception_reporter.h"

#include <QWidget>

#include "editor/windows/message_box.h"

namespace editor::app::windows {
namespace {
// Not owned; a reporter clears it in its destructor if it is still the active one.
ExceptionReporter* activeReporter = nullptr;
}

WindowException::WindowException(std::string name, std::string text) : name_(std::move(name)) {
  texts_.push_back(std::move(text));
}

const char* WindowException::what() const noexcept {
  // The last text is the one shown; the name stands in when there is none. The pointer is valid
  // only as long as the exception lives.
  return texts_.empty() ? name_.c_str() : texts_.back().c_str();
}

ExceptionReporter::ExceptionReporter() = default;

ExceptionReporter::~ExceptionReporter() {
  if (activeReporter == this)
    activeReporter = nullptr;
}

void ExceptionReporter::makeActive() {
  activeReporter = this;
}

ExceptionReporter* ExceptionReporter::active() {
  return activeReporter;
}

std::string ExceptionReporter::reportText(const std::exception& exception) {
  std::string text = "Encountered an exception:\n\n";
  const auto* windowException = dynamic_cast<const WindowException*>(&exception);
  if (windowException != nullptr) {
    const auto& texts = windowException->texts();
    // The empty check must come first, as back on an empty list is undefined.
    text += texts.empty() || texts.back().empty() ? "No error text available" : texts.back();
  } else {
    const std::string what = exception.what();
    text += what.empty() ? "No error text available" : what;
  }
  return text;
}

bool ExceptionReporter::report(const std::exception& exception, QWidget* window) {
  const auto* windowException = dynamic_cast<const WindowException*>(&exception);
  MessageRequest request;
  request.title = windowException != nullptr ? windowException->name() : "exception";
  request.text = reportText(exception);
  request.buttons = MessageButtons::OkCancel;
  request.icon = MessageIcon::Information;
  return ShowMessage(window, request) == MessageAnswer::Ok;
}

EditorApplication::EditorApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Closing the last window does not end exec; the program has to quit explicitly.
  setQuitOnLastWindowClosed(false);
}

// Exceptions not derived from std::exception pass through uncaught.
bool EditorApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& exception) {
    ExceptionReporter* reporter = ExceptionReporter::active();
    // Receivers that are not widgets have no window, so their message gets no parent.
    QWidget* window =
        receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
    if (reporter != nullptr && reporter->report(exception, window))
      return true;
    // Not handled: the program ends quietly, as when start-up catches it.
    exit(0);
    // The exit above is QCoreApplication::exit, not the C function: it tells the event loop to
    // stop and returns, so the event still needs a result.
    return true;
  }
}

}  // namespace editor::app::windows
