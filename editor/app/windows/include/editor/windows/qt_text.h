// Texts cross into Qt only here: code-page bytes become QString for a widget and back.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

class QLineEdit;

namespace editor::app::windows {

QString ToQString(std::string_view codePageText);
std::string FromQString(const QString& text);
// A control text: "~" marks the mnemonic (Qt's "&"); a literal "&" is doubled.
QString ToControlText(std::string_view codePageText);
// Upper-cased with the machine's code page and country.
std::string UpperCased(std::string text);

// Limits the field to `maxBytes` bytes of the machine's code page, in which a character may take
// two: what is typed or pasted beyond it is dropped a whole character at a time.
void LimitToCodePageBytes(QLineEdit& field, std::size_t maxBytes);

}  // namespace editor::app::windows
