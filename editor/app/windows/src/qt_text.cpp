#include "editor/windows/qt_text.h"

#include <span>

#include "platform/nls.h"

namespace editor::app::windows {

QString ToQString(std::string_view codePageText) {
  return QString::fromStdString(platform::nls::ToUtf8(codePageText));
}

std::string FromQString(const QString& text) {
  return platform::nls::FromUtf8(text.toStdString());
}

QString ToControlText(std::string_view codePageText) {
  QString text = ToQString(codePageText);
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  text.replace(QLatin1Char('~'), QLatin1Char('&'));
  return text;
}

std::string UpperCased(std::string text) {
  platform::nls::UpperCase(std::span<char>(text.data(), text.size()));
  return text;
}

}  // namespace editor::app::windows
