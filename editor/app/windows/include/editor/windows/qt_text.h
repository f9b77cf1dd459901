// Texts cross into Qt only here: code-page bytes become QString for a widget and back.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;

namespace editor::app::windows {

QString ToQString(std::string_view codePageText);
// For texts the code page holds (those that came from it): any other character becomes "?".
std::string FromQString(const QString& text);
// The text in the machine's code page; nothing when the code page cannot hold one of its
// characters, so that no text is stored changed.
std::optional<std::string> ToCodePage(const QString& text);
// A control text: "~" marks the mnemonic (Qt's "&"); a literal "&" is doubled.
QString ToControlText(std::string_view codePageText);
// Upper-cased with the machine's code page and country.
std::string UpperCased(std::string text);

// Keeps the field to text the machine's code page holds: a character it lacks is dropped as it
// is typed or pasted, and `refused` is told.
void KeepToCodePage(QLineEdit& field, std::function<void()> refused);
// Limits a field kept to the code page to `maxBytes` bytes of it, in which a character may take
// two: what is typed or pasted beyond it is dropped a whole character at a time.
void LimitToCodePageBytes(QLineEdit& field, std::size_t maxBytes);

}  // namespace editor::app::windows
