/*
 * Shows a message box and turns the button pressed into a MessageAnswer, unless an installed
 * provider answers in its place.
 */
#include "editor/windows/message_box.h"

#include <QMessageBox>
#include <utility>

#include "editor/windows/qt_text.h"

namespace editor::app::windows {
namespace {

// A local static is built on first use, so it is ready even for a call made during the start-up of
// other statics.
MessageAnswerProvider& AnswerProvider() {
  static MessageAnswerProvider provider;
  return provider;
}

QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Query:
      return QMessageBox::Question;
    case MessageIcon::Error:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// Returns the previous provider so that the caller can put it back. Installing an empty one brings
// back the real box.
MessageAnswerProvider SetMessageAnswerProvider(MessageAnswerProvider provider) {
  return std::exchange(AnswerProvider(), std::move(provider));
}

// Blocks until there is an answer. With a provider set no Qt box is created, and its answer is
// returned unchecked.
MessageAnswer ShowMessage(QWidget* owner, const MessageRequest& request) {
  if (AnswerProvider())
    return AnswerProvider()(request);

  QMessageBox box(QtIcon(request.icon), ToQString(request.title), ToQString(request.text),
                  QMessageBox::NoButton, owner);
  switch (request.buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    case QMessageBox::Cancel:
      return MessageAnswer::Cancel;
    // The OK button comes here too and gets its answer from the inner default. A YesNo box that
    // ends without a button gives No, a YesNoCancel box Cancel.
    default:
      // A box closed without a button: the answer that changes least.
      switch (request.buttons) {
        case MessageButtons::YesNo:
          return MessageAnswer::No;
        case MessageButtons::YesNoCancel:
          return MessageAnswer::Cancel;
        default:
          return MessageAnswer::Ok;
      }
  }
}

}  // namespace editor::app::windows
