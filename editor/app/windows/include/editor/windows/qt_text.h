// Texts cross into Qt only here: code-page bytes become QString for a widget and back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace editor::app::windows {

QString ToQString(std::string_view codePageText);
std::string FromQString(const QString& text);
// A control text: "~" marks the mnemonic (Qt's "&"); a literal "&" is doubled.
QString ToControlText(std::string_view codePageText);
// Upper-cased with the machine's code page and country.
std::string UpperCased(std::string text);

}  // namespace editor::app::windows
