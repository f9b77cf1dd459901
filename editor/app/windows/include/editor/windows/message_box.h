// The editor's message boxes. Tests (and nothing else) may install an answer provider, which is
// asked instead of showing the box.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace editor::app::windows {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { Information, Warning, Query, Error };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
  std::string title;  // code-page bytes
  std::string text;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::Information;
};

MessageAnswer ShowMessage(QWidget* owner, const MessageRequest& request);

using MessageAnswerProvider = std::function<MessageAnswer(const MessageRequest&)>;
// Installs the provider (an empty one removes it); returns the one it replaces.
MessageAnswerProvider SetMessageAnswerProvider(MessageAnswerProvider provider);

}  // namespace editor::app::windows
