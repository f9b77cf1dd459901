/*
 * Converts between Qt strings and code page bytes, and keeps line edits to text the code page can
 * hold. ToCodePage finds a loss by converting back, and CodePageGuard relies on it to drop
 * characters and trim to a byte limit. KeepToCodePage installs a new guard while
 * LimitToCodePageBytes reuses the one present, so a limit has to be set after KeepToCodePage, not
 * before.
 */
#include "editor/windows/qt_text.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <limits>
#include <span>

#include "platform/nls.h"

namespace editor::app::windows {
namespace {

// One character: a surrogate pair is one.
int CharacterLength(const QString& text, int at) {
  return at + 1 < text.size() && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate()
             ? 2
             : 1;
}

class CodePageGuard : public QValidator {
 public:
  CodePageGuard(std::function<void()> refused, QObject* parent)
      : QValidator(parent), refused_(std::move(refused)) {}

  void setMaxBytes(std::size_t maxBytes) { maxBytes_ = maxBytes; }

  // Repairs the text in place and accepts it, rather than refusing the edit. Invalid is left for
  // text that is still too long when the cursor has reached the start.
  State validate(QString& input, int& position) const override {
    std::optional<std::string> bytes = ToCodePage(input);
    if (!bytes) {
      dropUnheld(input, position);
      bytes = ToCodePage(input);
      if (refused_)
        refused_();
    }
    // What was just typed or pasted ends at the cursor: characters go from there backwards.
    while (bytes && bytes->size() > maxBytes_) {
      if (position <= 0)
        return Invalid;
      // With a limit of 4 and one byte per character, "abXYcd" with the cursor at 4 loses Y, then
      // X, and ends as "abcd" with the cursor at 2. A surrogate pair goes as a whole, so no half
      // is left behind.
      const bool pair = position >= 2 && input.at(position - 1).isLowSurrogate() &&
                        input.at(position - 2).isHighSurrogate();
      const int length = pair ? 2 : 1;
      input.remove(position - length, length);
      position -= length;
      bytes = ToCodePage(input);
    }
    return Acceptable;
  }

 private:
  static void dropUnheld(QString& input, int& position) {
    for (int at = 0; at < input.size();) {
      const int length = CharacterLength(input, at);
      if (ToCodePage(input.mid(at, length))) {
        at += length;
        continue;
      }
      input.remove(at, length);
      // The cursor moves back only by the removed units before it: a pair removed at 3 with the
      // cursor at 4 moves it by 1, to 3.
      if (at < position)
        position -= std::min(length, position - at);
    }
  }

  std::function<void()> refused_;
  std::size_t maxBytes_ = std::numeric_limits<std::size_t>::max();
};

CodePageGuard& GuardOf(QLineEdit& field) {
  // A validator of another type is replaced by a new guard that has no callback.
  if (auto* guard = dynamic_cast<CodePageGuard*>(const_cast<QValidator*>(field.validator())))
    return *guard;
  auto* guard = new CodePageGuard({}, &field);
  field.setValidator(guard);
  return *guard;
}

}  // namespace

QString ToQString(std::string_view codePageText) {
  return QString::fromStdString(platform::nls::ToUtf8(codePageText));
}

std::string FromQString(const QString& text) {
  return platform::nls::FromUtf8(text.toStdString());
}

std::optional<std::string> ToCodePage(const QString& text) {
  const std::string utf8 = text.toStdString();
  std::string bytes = platform::nls::FromUtf8(utf8);
  // A character the code page lacks comes back as "?", or as another character.
  if (platform::nls::ToUtf8(bytes) != utf8)
    return std::nullopt;
  return bytes;
}

QString ToControlText(std::string_view codePageText) {
  QString text = ToQString(codePageText);
  // Ampersands are doubled first, or those made from tildes would be doubled too: "~Cut & go"
  // becomes "&Cut && go".
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  text.replace(QLatin1Char('~'), QLatin1Char('&'));
  return text;
}

std::string UpperCased(std::string text) {
  platform::nls::UpperCase(std::span<char>(text.data(), text.size()));
  return text;
}

void KeepToCodePage(QLineEdit& field, std::function<void()> refused) {
  field.setValidator(new CodePageGuard(std::move(refused), &field));
}

void LimitToCodePageBytes(QLineEdit& field, std::size_t maxBytes) {
  GuardOf(field).setMaxBytes(maxBytes);
}

}  // namespace editor::app::windows
