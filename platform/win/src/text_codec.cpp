/*
 * Carries text between code-page bytes and QString with UTF-8 as the step in between, and rewrites
 * or drops mnemonic tildes on the way to Qt.
 */
#include "text_codec.h"

#include "platform/nls.h"

namespace platform::win::detail {

QString ToQt(std::string_view bytes) {
  std::string utf8 = platform::nls::ToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQt(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  return platform::nls::FromUtf8(
      std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Ampersands are doubled so that Qt shows them instead of taking them as mnemonic marks: "~Cut &
// paste" becomes "&Cut && paste".
QString ToQtMnemonic(std::string_view bytes) {
  QString text = ToQt(bytes);
  QString out;
  out.reserve(text.size() + 2);
  for (QChar c : text) {
    if (c == u'&') {
      out += QStringLiteral("&&");
    } else if (c == u'~') {
      out += u'&';
    } else {
      out += c;
    }
  }
  return out;
}

QString ToQtPlain(std::string_view bytes) {
  QString text = ToQt(bytes);
  text.remove(u'~');
  return text;
}

}  // namespace platform::win::detail
