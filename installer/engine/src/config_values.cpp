// UPDATECONFIG statements: a line that sets a variable (LIBPATH=, SET PATH=) edited as a list of
// elements between the delimiter characters.
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config_lines.h"
#include "engine/config_statements.h"
#include "foundation/dbcs.h"
#include "shared/drive_queries.h"

using namespace installer::foundation;
using namespace installer::language;

namespace installer::engine {
namespace {

using namespace config;

// The key of `text` (as NormalizeLine builds it) with, for each of its bytes, the place in
// `text` it was taken from, so that a place found in the key leads back to the line.
struct MappedKey {
  std::string key;
  std::vector<std::size_t> from;
};

MappedKey KeyWithPlaces(std::string_view text) {
  MappedKey mapped;
  WalkLineKey(
      text,
      [&](std::size_t at, std::size_t length) {
        mapped.key.append(text.substr(at, length));
        for (std::size_t i = 0; i < length; ++i)
          mapped.from.push_back(at + i);
      },
      [&](std::size_t length) {
        mapped.key.resize(length);
        mapped.from.resize(length);
      });
  return mapped;
}

std::string Key(std::string_view text) {
  std::string key;
  if (NormalizeLine(text, key) != 0)
    throw std::bad_alloc();
  return key;
}

std::size_t LineEndOf(std::string_view text) {
  return text.ends_with(kLineEnd) ? text.size() - kLineEnd.size() : text.size();
}

struct ValueEditing {
  const UpdateConfigStatement& statement;
  char delimiter;
  bool caseSensitive;

  bool IsBoundary(char c) const { return c == '=' || c == delimiter || c == '\r'; }
  bool ValueStartsWithDelimiter() const {
    return !statement.addText.empty() && statement.addText.front() == delimiter;
  }
  bool ValueEndsWithDelimiter() const {
    return !statement.addText.empty() && statement.addText.back() == delimiter;
  }
};

// Where the statement's value stands as a whole element of the line's value part, or nothing.
std::optional<std::size_t> FindWholeElement(const ValueEditing& editing, std::string_view text) {
  const std::string sought = Key(editing.statement.addText);
  std::size_t place = DbcsStrChr(text, '=');
  if (sought.empty() || place == std::string_view::npos)
    return std::nullopt;
  const std::size_t length = editing.statement.addText.size();
  while (place < text.size()) {
    const MappedKey copy = KeyWithPlaces(text.substr(place));
    std::size_t found = FindText(copy.key, sought, editing.caseSensitive);
    if (found == std::string::npos)
      return std::nullopt;
    if (found > 0 && copy.key[found - 1] == ' ')
      --found;
    place += copy.from[found];
    const bool startsElement =
        (place > 0 && (text[place - 1] == editing.delimiter || text[place - 1] == '=')) ||
        editing.ValueStartsWithDelimiter();
    const std::size_t after = place + length;
    const bool endsElement =
        (after < text.size() && (text[after] == '\r' || text[after] == editing.delimiter)) ||
        editing.ValueEndsWithDelimiter();
    if (startsElement && endsElement)
      return place;
    place += LineCharLength(text, place);
  }
  return std::nullopt;
}

// From `from` back to the boundary before it, back over delimiters just before that, then one
// forward: the start of the element that holds `from`.
std::size_t ElementStart(const ValueEditing& editing, std::string_view text, std::size_t from,
                         std::size_t equals) {
  std::size_t at = from;
  while (at > equals && !editing.IsBoundary(text[at]))
    --at;
  while (at > equals && text[at - 1] == editing.delimiter)
    --at;
  return at + 1;
}

// The place of the new element in the line text.
std::size_t NewElementPlace(const ValueEditing& editing, std::string_view text,
                            std::size_t equals) {
  const UpdateConfigStatement& statement = editing.statement;
  const std::size_t lineEnd = LineEndOf(text);
  if (!statement.lineSearchText.empty()) {
    const std::size_t valueStart = equals + 1;
    const MappedKey copy = KeyWithPlaces(text.substr(valueStart));
    const std::size_t found = FindText(copy.key, statement.lineSearchText, editing.caseSensitive);
    if (found != std::string::npos) {
      if (IsWord(statement.lineSearchPosition, "BEFORE"))
        return ElementStart(editing, text, valueStart + copy.from[found], equals);
      std::size_t last = found + statement.lineSearchText.size() - 1;
      if (statement.lineSearchText.back() == editing.delimiter && last > found)
        --last;
      std::size_t at = valueStart + copy.from[last] + 1;
      while (at < lineEnd && !editing.IsBoundary(text[at]))
        at += LineCharLength(text, at);
      return at >= lineEnd ? lineEnd : at + 1;
    }
  }
  if (IsWord(statement.lineLocation, "BEFORELAN")) {
    for (std::size_t at = equals + 1; at < lineEnd; at += LineCharLength(text, at)) {
      if (text[at] == ':' && shared::DriveKindOfLetter(text[at - 1]) == shared::kDriveRemote)
        return ElementStart(editing, text, at, equals);
    }
  }
  return IsWord(statement.lineLocation, "BEGIN") ? equals + 1 : lineEnd;
}

void AddValueToLine(const ValueEditing& editing, TextLine& line) {
  const std::string_view text = line.text;
  const std::size_t equals = DbcsStrChr(text, '=');
  if (Key(editing.statement.addText).empty() || equals == std::string::npos ||
      FindWholeElement(editing, text))
    return;
  const std::size_t place = NewElementPlace(editing, text, equals);
  const bool atLineEnd = place == LineEndOf(text);
  std::string edited(text.substr(0, place));
  if (atLineEnd && !edited.ends_with(editing.delimiter) && !edited.ends_with('='))
    edited.push_back(editing.delimiter);
  edited += editing.statement.addText;
  if (!atLineEnd && !editing.ValueEndsWithDelimiter())
    edited.push_back(editing.delimiter);
  if (atLineEnd)
    edited.resize(WithoutTrailingBlanks(edited).size());
  edited += text.substr(place);
  line.text = std::move(edited);
  if (UpdateLineKey(line) != 0)
    throw std::bad_alloc();
}

void RemoveValueFromLine(const ValueEditing& editing, TextLine& line, EditedFile& file) {
  const std::string_view text = line.text;
  const std::optional<std::size_t> place = FindWholeElement(editing, text);
  if (!place)
    return;
  // The element as stored may have lost a trailing delimiter to the trimming of the line's end:
  // the removal never reaches into the line end.
  const std::size_t lineEnd = LineEndOf(text);
  std::size_t end = std::min(*place + editing.statement.addText.size(), lineEnd);
  if (end < lineEnd && text[end] == editing.delimiter && !editing.ValueEndsWithDelimiter())
    ++end;
  line.text = std::string(text.substr(0, *place)) + std::string(text.substr(end));
  if (UpdateLineKey(line) != 0)
    throw std::bad_alloc();

  const std::size_t equals = DbcsStrChr(line.key, '=');
  const bool valueLeft = equals == std::string::npos || line.key.substr(equals + 1) != kLineEnd;
  if (valueLeft)
    return;
  // The line of a variable without value goes. As the file's only line it becomes an empty line,
  // which makes the writer delete the file; CONFIG.SYS keeps it, since the system cannot start
  // without that file.
  if (line.previous != nullptr || line.next != nullptr) {
    std::ignore = RemoveLine(&line, file.lines);  // always 0
  } else if (!IsConfigSys(file.path)) {
    line.text = kLineEnd;
    if (UpdateLineKey(line) != 0)
      throw std::bad_alloc();
  }
}

// Walks from `from` (exclusive) away from it, upwards or downwards.
TextLine* Beyond(const TextLine& from, bool upwards) {
  return upwards ? from.previous : from.next.get();
}

TextLine* FindVariableLine(const UpdateConfigStatement& statement, const LineList& lines) {
  const bool caseSensitive = statement.caseSensitive != 0;
  const std::string variableKey = Key(statement.variable);
  const auto setsVariable = [&](const TextLine& line) {
    return SameVariable(line.key, variableKey, caseSensitive);
  };
  if (!statement.variableValue.empty()) {
    for (TextLine* line = LastLine(lines); line != nullptr; line = line->previous) {
      if (setsVariable(*line) &&
          FindText(line->key, statement.variableValue, caseSensitive) != std::string::npos)
        return line;
    }
  }
  if (const TextLine* search = FindSearchStringLine(
          statement.fileSearchText, statement.fileSearchOccurrence, lines, caseSensitive)) {
    const bool before = IsWord(statement.fileSearchPosition, "BEFORE");
    for (TextLine* line = Beyond(*search, before); line != nullptr; line = Beyond(*line, before)) {
      if (setsVariable(*line))
        return line;
    }
  }
  const bool fromTop = IsWord(statement.variableOccurrence, "FIRST");
  for (TextLine* line = fromTop ? lines.first.get() : LastLine(lines); line != nullptr;
       line = fromTop ? line->next.get() : line->previous) {
    if (setsVariable(*line))
      return line;
  }
  return nullptr;
}

// The line a statement adds when no line sets its variable yet.
std::string NewVariableLine(const UpdateConfigStatement& statement) {
  std::string line = statement.variable;
  if (!WithoutTrailingBlanks(line).ends_with('='))
    line.push_back('=');
  line += statement.addText;
  return line;
}

// Adds the value to the file. False when the file is left as it is because the line would grow
// beyond the limit: a line that a reading program would cut must not be written.
bool AddToFile(const ValueEditing& editing, EditedFile& file) {
  const UpdateConfigStatement& statement = editing.statement;
  if (TextLine* line = FindVariableLine(statement, file.lines)) {
    if (line->text.size() + statement.addText.size() + statement.variable.size() + 3 > kLineLimit)
      return false;
    AddValueToLine(editing, *line);
    return true;
  }
  const std::string newLine = NewVariableLine(statement);
  if (newLine.size() + kLineEnd.size() > kLineLimit)
    return false;
  std::string text(WithoutTrailingBlanks(newLine));
  text += kLineEnd;
  if (InsertLine(text, LastLine(file.lines), file.lines, false) != 0)
    throw std::bad_alloc();
  return true;
}

}  // namespace

int ApplyUpdateConfig(EditingState& editing, UpdateConfigStatement& statement, bool add,
                      bool remove, const QuestionAsker& ask) {
  if (!add && !remove)
    return 0;
  try {
    if (statement.targetDirectory.empty())
      statement.targetDirectory = "BOOT";
    CutAtLineBreak(statement.variable);
    CutAtLineBreak(statement.addText);
    int error = 0;
    AddTargetFiles(statement.targetDirectory, statement.fileName, error, editing.files);
    if (error != 0)
      return kErrorNoMemory;
    const ValueEditing values{statement, statement.delimiter.empty() ? ';' : statement.delimiter[0],
                              statement.caseSensitive != 0};
    for (EditedFile& file : editing.files) {
      if (file.selected == 0)
        continue;
      if (const int rc = ReadTargetFile(editing, file, ask); rc != 0) {
        if (rc == kErrorNoMemory)
          return rc;
        continue;
      }
      bool changed = false;
      if (add && AddToFile(values, file))
        changed = true;
      if (remove) {
        if (TextLine* line = FindVariableLine(statement, file.lines)) {
          RemoveValueFromLine(values, *line, file);
          changed = true;
        }
      }
      if (changed) {
        file.changed = 1;
        if (statement.writeNow != 0)
          file.writeNow = 1;
      }
      file.selected = 0;
    }
    if (statement.writeNow != 0 && WriteNowPass(editing, ask) != 0)
      return kErrorNoMemory;
    return 0;
  } catch (const std::bad_alloc&) {
    return kErrorNoMemory;
  }
}

}  // namespace installer::engine
