/*
 * Asks the user a question and returns the chosen answer. RunMessageBox bundles the arguments into
 * a request and offers it first to an installed responder, then falls back to the default answer
 * on a platform without a screen, and otherwise runs a modal Qt box. The button set and the
 * default come from the same style bits on the last two paths, so both agree on what the default
 * is. The responder is shared by the whole process and stays until it is replaced.
 */
#include "platform/win/message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "registry.h"
#include "system_state.h"
#include "text_codec.h"

namespace platform::win {
namespace {

// Returns a reference so that SetBoxResponder can swap the one shared instance in place.
BoxResponder& Responder() {
  static BoxResponder responder;
  return responder;
}

// The tilde marks the mnemonic letter, and the labels go through ToQtMnemonic before Qt sees them.
const char* ButtonText(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Ok:
      return "~OK";
    case BoxAnswer::Cancel:
      return "Cancel";
    case BoxAnswer::Abort:
      return "~Abort";
    case BoxAnswer::Retry:
      return "~Retry";
    case BoxAnswer::Ignore:
      return "~Ignore";
    case BoxAnswer::Yes:
      return "~Yes";
    case BoxAnswer::No:
      return "~No";
    case BoxAnswer::Help:
      return "Help";
    case BoxAnswer::Enter:
      return "~Enter";
    // Error is an outcome, not a button: BoxButtons never yields it.
    case BoxAnswer::Error:
      break;
  }
  return "";
}

QMessageBox::Icon IconOf(std::uint16_t style) {
  switch (style & box::kIconMask) {
    case box::kQuestionIcon:
      return QMessageBox::Question;
    case box::kWarningIcon:
      return QMessageBox::Warning;
    case box::kInformationIcon:
      return QMessageBox::Information;
    case box::kErrorIcon:
      return QMessageBox::Critical;
    default:
      return QMessageBox::NoIcon;
  }
}

// With the offscreen platform nobody can click, so exec() would wait forever.
bool WithoutScreen() {
  return QGuiApplication::platformName() == QStringLiteral("offscreen");
}

// Maps each Qt button back to its answer through a list of pairs, because exec()'s own return
// value does not name custom buttons.
BoxAnswer AskOnScreen(const BoxRequest& request) {
  QMessageBox box;
  box.setWindowTitle(detail::ToQt(request.caption));
  box.setText(detail::ToQt(request.text));
  box.setIcon(IconOf(request.style));
  std::vector<BoxAnswer> answers = BoxButtons(request.style);
  BoxAnswer preferred = DefaultBoxAnswer(request.style);
  std::vector<std::pair<QPushButton*, BoxAnswer>> buttons;
  for (BoxAnswer answer : answers) {
    QPushButton* button =
        box.addButton(detail::ToQtMnemonic(ButtonText(answer)), QMessageBox::ActionRole);
    buttons.emplace_back(button, answer);
    if (answer == preferred)
      box.setDefaultButton(button);
  }
  QPushButton* help = nullptr;
  if (request.style & box::kHelpButton) {
    help = box.addButton(detail::ToQtMnemonic(ButtonText(BoxAnswer::Help)), QMessageBox::HelpRole);
    // Tab can reach the help button, but a mouse click on it leaves the focus on the answer
    // buttons.
    help->setFocusPolicy(Qt::TabFocus);
    // Help shows the box's help and keeps the box open.
    help->disconnect();
    // This connection must follow the disconnect, which would otherwise drop it along with Qt's
    // own handler that closes the box. The request is captured by value.
    QObject::connect(help, &QPushButton::clicked, help, [request] {
      SendToWindow(request.owner, msg::kHelp, request.windowId,
                   MakeParam(static_cast<std::uint16_t>(CommandSource::PushButton), 0));
    });
  }
  for (auto& [button, answer] : buttons) {
    // The ActionRole buttons tell Qt nothing about rejecting, so Escape and the close button are
    // tied to Cancel here.
    if (answer == BoxAnswer::Cancel)
      box.setEscapeButton(button);
  }
  // A QPointer, because exec() runs a nested event loop in which the owner's widget can be
  // deleted.
  QPointer<QWidget> owner;
  if (detail::WindowRecord* record = detail::Find(TopLevelOf(request.owner));
      record != nullptr && record->widget != nullptr) {
    owner = record->widget;
    owner->setEnabled(false);
  }
  box.exec();
  if (owner != nullptr)
    owner->setEnabled(true);
  for (auto& [button, answer] : buttons) {
    if (box.clickedButton() == button)
      return answer;
  }
  // Reached when the box ended without a click on one of the answer buttons.
  return answers.empty() ? BoxAnswer::Error : preferred;
}

}  // namespace

// The order is both the display order and the one DefaultBoxAnswer counts in. The list is never
// empty, as an unknown style gives Ok.
std::vector<BoxAnswer> BoxButtons(std::uint16_t style) {
  switch (style & box::kButtonMask) {
    case box::kOk:
      return {BoxAnswer::Ok};
    case box::kOkCancel:
      return {BoxAnswer::Ok, BoxAnswer::Cancel};
    case box::kRetryCancel:
      return {BoxAnswer::Retry, BoxAnswer::Cancel};
    case box::kAbortRetryIgnore:
      return {BoxAnswer::Abort, BoxAnswer::Retry, BoxAnswer::Ignore};
    case box::kYesNo:
      return {BoxAnswer::Yes, BoxAnswer::No};
    case box::kYesNoCancel:
      return {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel};
    case box::kCancel:
      return {BoxAnswer::Cancel};
    case box::kEnter:
      return {BoxAnswer::Enter};
    case box::kEnterCancel:
      return {BoxAnswer::Enter, BoxAnswer::Cancel};
    default:
      return {BoxAnswer::Ok};
  }
}

// The third-button bit is tested before the second. With Yes, No, Cancel it gives index 2, Cancel;
// with Ok, Cancel index 2 is out of range and the first button, Ok, is used.
BoxAnswer DefaultBoxAnswer(std::uint16_t style) {
  std::vector<BoxAnswer> buttons = BoxButtons(style);
  std::size_t index = (style & box::kDefaultThird) ? 2 : (style & box::kDefaultSecond) ? 1 : 0;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

BoxAnswer RunMessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                        std::uint16_t windowId, std::uint16_t style) {
  BoxRequest request{owner, std::string(text), std::string(caption), windowId, style};
  // Comes before the check of the system state, so a responder answers even when that state does
  // not exist.
  if (Responder())
    return Responder()(request);
  if (detail::State() == nullptr)
    return BoxAnswer::Error;
  if (WithoutScreen())
    return DefaultBoxAnswer(style);
  return AskOnScreen(request);
}

// Returns the previous responder so the caller can restore it; an empty one brings back the normal
// path.
BoxResponder SetBoxResponder(BoxResponder responder) {
  BoxResponder previous = std::move(Responder());
  Responder() = std::move(responder);
  return previous;
}

}  // namespace platform::win
