#include "editor/windows/qt_text.h"

#include <QLineEdit>
#include <QValidator>
#include <span>

#include "platform/nls.h"

namespace editor::app::windows {
namespace {

class CodePageByteLimit : public QValidator {
 public:
  CodePageByteLimit(std::size_t maxBytes, QObject* parent)
      : QValidator(parent), maxBytes_(maxBytes) {}

  // What was just typed or pasted ends at the cursor: characters go from there backwards.
  State validate(QString& input, int& position) const override {
    while (FromQString(input).size() > maxBytes_) {
      if (position <= 0)
        return Invalid;
      const bool pair = position >= 2 && input.at(position - 1).isLowSurrogate() &&
                        input.at(position - 2).isHighSurrogate();
      const int length = pair ? 2 : 1;
      input.remove(position - length, length);
      position -= length;
    }
    return Acceptable;
  }

 private:
  std::size_t maxBytes_;
};

}  // namespace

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

void LimitToCodePageBytes(QLineEdit& field, std::size_t maxBytes) {
  field.setValidator(new CodePageByteLimit(maxBytes, &field));
}

}  // namespace editor::app::windows
