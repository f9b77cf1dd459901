// Exceptions that escape an event handler reach the active reporter.
#include <QEvent>

#include "editor/windows/exception_reporter.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

// A window whose handler of one event fails.
class Throwing : public QWidget {
 public:
  static constexpr QEvent::Type kFailingEvent = QEvent::User;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != kFailingEvent)
      return QWidget::event(event);
    // The first text goes in through the constructor, the second through addText. The report below
    // must hold only the second, which proves that the last text wins.
    WindowException exception("IAccessError", "first text");
    exception.addText("text added last");
    throw exception;
  }
};

class ExceptionReporterTest : public EditorTest {};

TEST_F(ExceptionReporterTest, ReportShowsTheLastTextAndOkGoesOn) {
  ExceptionReporter reporter;
  reporter.makeActive();
  Throwing widget;
  QEvent failing(Throwing::kFailingEvent);
  answers_ = {MessageAnswer::Ok};
  // The exception must not leave sendEvent: the call returns true once the box has its scripted
  // Ok, and the test carries on.
  EXPECT_TRUE(QCoreApplication::sendEvent(&widget, &failing));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "IAccessError");
  EXPECT_EQ(messages_[0].text, "Encountered an exception:\n\ntext added last");
  EXPECT_EQ(messages_[0].buttons, MessageButtons::OkCancel);

  // With an empty text the report falls back to a fixed sentence; reportText builds it directly,
  // so no box is involved.
  WindowException empty("IAccessError", "");
  EXPECT_EQ(ExceptionReporter::reportText(empty),
            "Encountered an exception:\n\nNo error text available");
}

}  // namespace
}  // namespace editor::app::windows::testing
