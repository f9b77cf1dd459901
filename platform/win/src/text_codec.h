// Text at the edge between the system (code-page bytes) and Qt (QString).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform::win::detail {

QString ToQt(std::string_view bytes);
std::string FromQt(const QString& text);
// A tilde marks the mnemonic letter in the system's texts; Qt marks it with an ampersand.
QString ToQtMnemonic(std::string_view bytes);
// The text without its mnemonic tilde, for widgets that show no mnemonics.
QString ToQtPlain(std::string_view bytes);

}  // namespace platform::win::detail
