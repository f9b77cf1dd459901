// ADDCONFIG statements and what both statements share: the preparation of a record, the search
// for a line by a search text, and the built-in exit commands.
#include "engine/config_statements.h"

#include <algorithm>
#include <new>
#include <utility>

#include "config_lines.h"
#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "shared/engine_protocol.h"

using namespace installer::foundation;
using namespace installer::language;

namespace installer::engine {
namespace config {

// The whole value has to equal the word: "FIRST" and "first" match, "FIRST1" does not. An unknown
// or empty value matches no word, so callers fall to their default branch.
bool IsWord(std::string_view value, std::string_view word) {
  return CompareText(value, word, false) == 0;
}

bool IsYes(std::string_view value) {
  return IsWord(value, "YES");
}

// The blank after REM is part of the test, so "REMOTE=1" is an ordinary line, and so is a key of
// just "REM".
bool IsRemark(std::string_view key) {
  return key.size() >= 4 && IsWord(key.substr(0, 4), "REM ");
}

TextLine* FindSearchStringLine(std::string_view search, std::string_view occurrence,
                               const LineList& lines, bool caseSensitive) {
  // An empty search text finds nothing, which lets callers fall back to their own default position
  // or scope.
  if (search.empty())
    return nullptr;
  const bool fromTop = IsWord(occurrence, "FIRST");
  // The search text counts as naming a remark when "REM " stands anywhere in it, in any case. A
  // search for "rem *abc*" can therefore return a line that was set aside, while "DEVICE=" cannot.
  const bool findsRemarks = FindText(search, "REM ", false) != std::string_view::npos;
  for (TextLine* line = fromTop ? lines.first.get() : LastLine(lines); line != nullptr;
       line = fromTop ? line->next.get() : line->previous) {
    if (FindText(line->key, search, caseSensitive) != std::string_view::npos &&
        (findsRemarks || !IsRemark(line->key)))
      return line;
  }
  return nullptr;
}

// The result is a view into the caller's text and lives no longer than that text. CR and LF are
// not stripped, so blanks in front of a line end stay.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  // Blank and TAB are never the trail byte of a double-byte character.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

bool SameVariable(std::string_view lineKey, std::string_view name, bool caseSensitive) {
  const auto namePart = [](std::string_view text) {
    // Without "=" the whole text is the name. "PATH =C:\A" and "PATH=" both reduce to "PATH" and
    // so count as the same variable.
    return WithoutTrailingBlanks(text.substr(0, DbcsStrChr(text, '=')));
  };
  return CompareText(namePart(lineKey), namePart(name), caseSensitive) == 0;
}

int ReadTargetFile(EditingState& editing, EditedFile& file, const QuestionAsker& ask) {
  // A changed file whose list is empty had its lines taken away by this action: not unread.
  if (!file.lines.empty() || file.changed != 0)
    return 0;
  // The view points into the file's own string, so `file.sideFile` must stay unchanged while the
  // lines are read.
  std::optional<std::string_view> side;
  if (file.sideFile)
    side = *file.sideFile;
  // Lines edited into a file that is no text would damage it when it is written back.
  const int rc =
      ReadLineList(file.lines, file.path, side, ask, editing.forcedInPlace, LineContent::TextOnly);
  if (rc == kErrorNotText && ask)
    std::ignore = ask(kErrorNotText, file.path, shared::STYLE_OK_ERROR_HELP);  // only told
  // With the selection cleared, later passes over the selected files skip this one. Lack of memory
  // leaves the selection alone, because the caller then gives up the whole statement.
  if (rc == kErrorCannotRead || rc == kErrorNotText)
    file.selected = 0;
  return rc;
}

void CutAtLineBreak(std::string& text) {
  // Just the length of the part before the break is used, so the string is shortened in place and
  // never assigned from a view of itself.
  text.resize(UpToLineBreak(text).size());
}

int WriteNowPass(EditingState& editing, const QuestionAsker& ask) {
  return WriteEditedFiles(editing, true, ask) == kErrorNoMemory ? kErrorNoMemory : 0;
}

}  // namespace config

namespace {

using namespace config;

// Result codes of the exit commands, returned beside 0 and 163: 50 when the argument cannot be
// substituted, 1 when an UPDATECONFIG argument has no "=".
constexpr int kExitTextTooLong = 50;
constexpr int kExitWithoutEquals = 1;
constexpr std::string_view kBootDriveItem = "%VKOIBOOTDRIVE%";

// A lead byte in the last position does not count, so callers may step two bytes after a true
// result without passing the end.
bool IsLeadAt(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && IsDbcsLeadByte(static_cast<unsigned char>(text[at])) != 0;
}

// Every "//" becomes "\": package files write a backslash that way where it would otherwise
// start an escape.
void FixSlashes(std::string& text) {
  std::string fixed;
  fixed.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // A double-byte character is copied as a pair, so its second byte is never tested as a slash.
    if (IsLeadAt(text, at)) {
      fixed.append(text, at, 2);
      at += 2;
    } else if (text.compare(at, 2, "//") == 0) {
      fixed.push_back('\\');
      at += 2;
    } else {
      fixed.push_back(text[at++]);
    }
  }
  text = std::move(fixed);
}

// A field that cannot be substituted keeps its text as written.
void Substitute(std::string& field) {
  // The result is built in a separate string, so a failed substitution cannot leave the field half
  // changed. The cut at a line break applies to the kept text as well.
  std::string substituted;
  if (SubstituteVariables(field, substituted) == 0)
    field = std::move(substituted);
  // A value ends where a line of the package would: a line break that a variable brings in must
  // not split a line of the file it goes into.
  CutAtLineBreak(field);
}

// The target directory of the command line replaces the statement's; an item that is exactly
// the boot drive variable becomes the word BOOT. The variable stands for a drive letter only, so
// inside a longer item ("%VKOIBOOTDRIVE%:\CFG") it is substituted like any other.
void PrepareTargetDirectory(std::string& targetDir) {
  std::string commandLineTarget;
  // Nonzero means here that the variable was found, the reverse of SubstituteVariables, where 0 is
  // success. A variable that is set but empty leaves the statement's directory in force.
  if (GetVariable("VKOITARGETCNF", commandLineTarget) != 0 && !commandLineTarget.empty())
    targetDir = commandLineTarget;
  std::string items;
  // The text is walked as alternating runs of blanks and items. Blanks are copied as they are, and
  // a blank may be longer than one byte, hence the length from BlankLengthAt.
  for (std::size_t at = 0; at < targetDir.size();) {
    if (const int blank = BlankLengthAt(std::string_view(targetDir).substr(at)); blank > 0) {
      items.append(targetDir, at, static_cast<std::size_t>(blank));
      at += static_cast<std::size_t>(blank);
      continue;
    }
    std::size_t end = at;
    while (end < targetDir.size() && BlankLengthAt(std::string_view(targetDir).substr(end)) == 0)
      end += IsLeadAt(targetDir, end) ? 2 : 1;
    const std::string_view item = std::string_view(targetDir).substr(at, end - at);
    // This has to happen before the substitution below, which would turn the variable into a drive
    // letter. "%VKOIBOOTDRIVE% D:\CFG" becomes "BOOT D:\CFG".
    items.append(IsWord(item, kBootDriveItem) ? std::string_view("BOOT") : item);
    at = end;
  }
  targetDir = std::move(items);
  Substitute(targetDir);
}

// Replaces the field by its normalized key. Failure is reported by throwing, so call it inside
// Guarded.
void Normalize(std::string& field) {
  std::string key;
  if (NormalizeLine(field, key) != 0)
    throw std::bad_alloc();
  field = std::move(key);
}

// The border between the throwing helpers and the return codes: helpers throw bad_alloc also when
// a called function reports failure, and it becomes 163 here. Other exceptions pass through.
// Changes made before the throw are not undone.
template <typename Body>
int Guarded(Body&& body) {
  try {
    body();
    return 0;
  } catch (const std::bad_alloc&) {
    return kErrorNoMemory;
  }
}

// Whole keys are compared, so a line set aside with "REM *...* " in front no longer counts as
// present.
bool LineExists(const LineList& lines, std::string_view key, bool caseSensitive) {
  for (const TextLine* line = lines.first.get(); line != nullptr; line = line->next.get()) {
    if (CompareText(line->key, key, caseSensitive) == 0)
      return true;
  }
  return false;
}

// "REM *<package name>* " in front of the line: the line stays in the file, visibly set aside
// by this package.
int MakeMarkedRemLine(TextLine& line) {
  // With the package name ABC, "DEVICE=X.SYS" becomes "REM *ABC* DEVICE=X.SYS". If the name cannot
  // be substituted, the mark is "REM ** ".
  std::string name;
  if (SubstituteVariables("%VKOIPKGNAME%", name) != 0)
    name.clear();
  return Guarded([&] {
    CutAtLineBreak(name);
    line.text.insert(0, "REM *" + name + "* ");
    // Searches compare keys, not texts. Without a rebuilt key the line would still be found as an
    // active one.
    if (UpdateLineKey(line) != 0)
      throw std::bad_alloc();
  });
}

// Returns the line after which the new one goes; null stands for the top of the file. That is why
// BEFORE yields the previous line, which is null when the found line is the first. If the search
// text is empty or not found, the location decides, and anything but BEGIN means the end.
TextLine* FindInsertPosition(const AddConfigStatement& statement, const LineList& lines) {
  if (TextLine* found =
          FindSearchStringLine(statement.fileSearchText, statement.fileSearchOccurrence, lines,
                               statement.caseSensitive != 0)) {
    return IsWord(statement.fileSearchPosition, "BEFORE") ? found->previous : found;
  }
  return IsWord(statement.location, "BEGIN") ? nullptr : LastLine(lines);
}

// Without UNIQUE the answer is false even when the line exists, so duplicates are then allowed.
bool UniqueLineThere(const AddConfigStatement& statement, const LineList& lines) {
  if (!IsYes(statement.unique))
    return false;
  std::string key;
  if (NormalizeLine(statement.addText, key) != 0)
    throw std::bad_alloc();
  return LineExists(lines, key, statement.caseSensitive != 0);
}

// Sets aside (or deletes) the lines that REPLACEOCC names, each followed by the new line. Throws
// on lack of memory. True when some line matched.
bool ReplaceOccurrences(const AddConfigStatement& statement, EditedFile& file, bool& found) {
  const bool last = IsWord(statement.replaceOccurrence, "LAST");
  const bool all = IsWord(statement.replaceOccurrence, "ALL");
  // An unknown word or a missing search text returns false, and the caller goes on to the ordinary
  // insertion.
  if ((!last && !all && !IsWord(statement.replaceOccurrence, "FIRST")) ||
      statement.fileSearchText.empty())
    return false;
  const bool caseSensitive = statement.caseSensitive != 0;
  std::string pattern(statement.fileSearchText);
  // A whole-line comparison needs the line end that the keys carry: "DEVICE=A.SYS " becomes
  // "DEVICE=A.SYS" plus CR LF. A partial search keeps the pattern as it is, since it may match in
  // mid-line.
  if (statement.partialString == 0 && FindText(pattern, kLineEnd, true) == std::string::npos)
    pattern = std::string(WithoutTrailingBlanks(pattern)) + std::string(kLineEnd);

  LineList& lines = file.lines;
  bool matched = false;
  TextLine* line = last ? LastLine(lines) : lines.first.get();
  while (line != nullptr) {
    // Lines this statement inserts are never examined.
    TextLine* following = last ? line->previous : line->next.get();
    const bool matches = statement.partialString != 0
                             ? FindText(line->key, pattern, caseSensitive) != std::string::npos
                             : CompareText(line->key, pattern, caseSensitive) == 0;
    if (matches) {
      matched = true;
      TextLine* after = line;
      if (statement.deleteLine != 0) {
        // Taken before the removal, while the line is still linked. The new line then fills the
        // gap; null puts it at the top.
        after = line->previous;
        std::ignore = RemoveLine(line, lines);  // always 0
      } else if (MakeMarkedRemLine(*line) != 0) {
        throw std::bad_alloc();
      }
      if (!statement.addText.empty() && !found &&
          InsertLine(statement.addText, after, lines, false) != 0)
        throw std::bad_alloc();
      // With UNIQUE, the line just inserted sets `found`, so ALL with three matches adds the line
      // once. Without UNIQUE, each of the three is followed by its own copy.
      found = found || UniqueLineThere(statement, lines);
      if (!all)
        break;
    }
    line = following;
  }
  // True also when lines were only set aside or deleted and nothing was inserted; the caller must
  // still mark the file as changed.
  return matched;
}

// The text after the first "=" of a removal key up to its line end (all of it without "=").
std::string_view RemovalValue(std::string_view removalKey) {
  // Only the first "=" separates: "SET A=B=C" gives "B=C". The result is a view into the key
  // passed in.
  const std::size_t equals = DbcsStrChr(removalKey, '=');
  std::string_view value =
      equals == std::string_view::npos ? removalKey : removalKey.substr(equals + 1);
  return value.substr(0, DbcsStrChr(value, '\r'));
}

// Searches in two stages: first outward from the line that holds the file search text, then
// through the whole file. Returns null when nothing is to be removed.
TextLine* FindLineToRemove(const AddConfigStatement& statement, const LineList& lines) {
  const bool caseSensitive = statement.caseSensitive != 0;
  std::string removalKey;
  std::string variableKey;
  if (NormalizeLine(statement.addText, removalKey) != 0 ||
      NormalizeLine(statement.variable, variableKey) != 0)
    throw std::bad_alloc();
  const std::size_t equals = DbcsStrChr(removalKey, '=');
  // A variable without a value, such as "PATH=" and a line end, stands for any line that sets
  // PATH, whatever its value. CR and LF are in the set because the caller has already appended the
  // line end.
  const bool anyValue = !statement.variable.empty() && equals != std::string::npos &&
                        removalKey.find_first_not_of(" \t\r\n", equals + 1) == std::string::npos;
  const auto matchesNear = [&](const TextLine& line) {
    return anyValue ? SameVariable(line.key, variableKey, caseSensitive)
                    : CompareText(line.key, removalKey, caseSensitive) == 0;
  };

  if (!statement.fileSearchText.empty()) {
    const TextLine* search = FindSearchStringLine(
        statement.fileSearchText, statement.fileSearchOccurrence, lines, caseSensitive);
    // A search text that is given but not found ends the removal, even if a matching line stands
    // elsewhere in the file.
    if (search == nullptr)
      return nullptr;
    const bool before = IsWord(statement.fileSearchPosition, "BEFORE");
    // Starts beside the found line, which is not examined itself, and moves away from it, so the
    // nearest match wins. If that side has none, the search of the whole file below follows.
    for (TextLine* line = before ? search->previous : search->next.get(); line != nullptr;
         line = before ? line->previous : line->next.get()) {
      if (matchesNear(*line))
        return line;
    }
  }

  const std::string_view partialValue = RemovalValue(removalKey);
  const auto matchesAnywhere = [&](const TextLine& line) {
    if (anyValue || statement.partialString == 0)
      return matchesNear(line);
    if (partialValue.empty())
      return false;
    // The value may stand anywhere in the key: with the variable PATH, "C:\OLD" matches
    // "PATH=C:\DOS;C:\OLD". The caller then removes or sets aside the entire line, not just that
    // value.
    if (FindText(line.key, partialValue, caseSensitive) == std::string::npos)
      return false;
    // Without VAR the statement names no variable: the text alone decides, but a line this or
    // another package already set aside stays as it is.
    return statement.variable.empty() ? !IsRemark(line.key)
                                      : SameVariable(line.key, variableKey, caseSensitive);
  };
  // Anything but BEGIN searches from the bottom, so of several equal lines the last one is taken.
  const bool fromTop = IsWord(statement.location, "BEGIN");
  for (TextLine* line = fromTop ? lines.first.get() : LastLine(lines); line != nullptr;
       line = fromTop ? line->next.get() : line->previous) {
    if (matchesAnywhere(*line))
      return line;
  }
  return nullptr;
}

// Adds and removes in one selected file; `hasNewLine` tells whether the statement has a line to
// add. Throws on lack of memory.
void ApplyAddConfigToFile(EditedFile& file, bool hasNewLine, bool add, bool remove,
                          const AddConfigStatement& statement) {
  bool changed = false;
  if (add) {
    bool found = UniqueLineThere(statement, file.lines);
    bool placed = false;
    if (!statement.replaceOccurrence.empty() && ReplaceOccurrences(statement, file, found)) {
      changed = true;
      // A replacement counts as placing the line, so the ordinary insertion is skipped. When
      // REPLACEOCC matched nothing, the line still goes to its normal position.
      placed = true;
    }
    if (!found && hasNewLine && !placed) {
      if (InsertLine(statement.addText, FindInsertPosition(statement, file.lines), file.lines,
                     false) != 0)
        throw std::bad_alloc();
      changed = true;
    }
  }
  if (remove) {
    if (TextLine* line = FindLineToRemove(statement, file.lines)) {
      if (statement.deleteLine != 0)
        std::ignore = RemoveLine(line, file.lines);  // always 0
      else if (MakeMarkedRemLine(*line) != 0)
        throw std::bad_alloc();
      changed = true;
    }
  }
  if (changed) {
    // Besides marking the edit, this tells ReadTargetFile that an empty list is the result of
    // removals; otherwise the file would be read again and the removed lines would return.
    file.changed = 1;
    if (statement.writeNow != 0)
      file.writeNow = 1;
  }
}

std::string Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  // Text made up of blanks alone has no start, and substr would throw for that position.
  return start == std::string_view::npos ? std::string()
                                         : std::string(WithoutTrailingBlanks(text.substr(start)));
}

// Substitutes the exit's argument, cut at a line break as a statement's fields are, and fixes its
// slashes. False when it grows too long.
bool PrepareExitArgument(std::string_view argument, std::string& text) {
  // Substitution comes first, so a "//" brought in by a variable is turned into a backslash too.
  if (SubstituteVariables(argument, text) != 0)
    return false;
  CutAtLineBreak(text);
  FixSlashes(text);
  return true;
}

}  // namespace

int SubstituteAddConfigVariables(AddConfigStatement& statement) {
  return Guarded([&statement] {
    // The target directory is missing from the list below because this call already substitutes
    // it.
    PrepareTargetDirectory(statement.targetDirectory);
    for (std::string* field :
         {&statement.addText, &statement.location, &statement.fileSearchPosition,
          &statement.fileSearchOccurrence, &statement.replaceOccurrence, &statement.fileSearchText,
          &statement.addCondition, &statement.deleteCondition, &statement.unique,
          &statement.variable, &statement.fileName})
      Substitute(*field);
    // Runs after the substitution, so slashes that come from variables are included. The file name
    // and the keyword fields keep "//" as written.
    for (std::string* field :
         {&statement.addText, &statement.variable, &statement.fileSearchText,
          &statement.targetDirectory, &statement.addCondition, &statement.deleteCondition})
      FixSlashes(*field);
  });
}

int SubstituteUpdateConfigVariables(UpdateConfigStatement& statement) {
  return Guarded([&statement] {
    PrepareTargetDirectory(statement.targetDirectory);
    for (std::string* field :
         {&statement.variable, &statement.variableOccurrence, &statement.fileSearchPosition,
          &statement.fileSearchText, &statement.fileSearchOccurrence, &statement.variableValue,
          &statement.addText, &statement.lineLocation, &statement.lineSearchPosition,
          &statement.lineSearchText, &statement.addCondition, &statement.deleteCondition,
          &statement.fileName, &statement.delimiter})
      Substitute(*field);
    // The delimiter and the file name are left out, so a "//" in them stays.
    for (std::string* field :
         {&statement.variable, &statement.fileSearchText, &statement.variableValue,
          &statement.addText, &statement.lineSearchText, &statement.targetDirectory,
          &statement.addCondition, &statement.deleteCondition})
      FixSlashes(*field);
  });
}

int NormalizeAddConfigFields(AddConfigStatement& statement) {
  return Guarded([&statement] {
    // The text to add is left out because it is written to the file as it stands; its key is made
    // separately when the statement is applied. The variable and the file name also stay as
    // written.
    for (std::string* field :
         {&statement.location, &statement.fileSearchPosition, &statement.fileSearchOccurrence,
          &statement.replaceOccurrence, &statement.fileSearchText, &statement.targetDirectory,
          &statement.addCondition, &statement.deleteCondition, &statement.unique})
      Normalize(*field);
  });
}

int NormalizeUpdateConfigFields(UpdateConfigStatement& statement) {
  return Guarded([&statement] {
    // The text to add, the variable, the file name and the delimiter are not normalized and keep
    // their written form.
    for (std::string* field :
         {&statement.variableOccurrence, &statement.fileSearchPosition, &statement.fileSearchText,
          &statement.fileSearchOccurrence, &statement.variableValue, &statement.lineLocation,
          &statement.lineSearchPosition, &statement.lineSearchText, &statement.targetDirectory,
          &statement.addCondition, &statement.deleteCondition})
      Normalize(*field);
  });
}

int MakeVarAddString(AddConfigStatement& statement) {
  if (statement.variable.empty())
    return 0;
  return Guarded([&statement] {
    std::string line = statement.variable;
    // "PATH" and "C:\X" give "PATH=C:\X", while "PATH = " already ends in "=" and gets no second
    // one. Call this once per statement: a second call would put the variable in front again.
    if (!WithoutTrailingBlanks(line).ends_with('='))
      line.push_back('=');
    statement.addText = line + statement.addText;
  });
}

int ApplyAddConfig(EditingState& editing, AddConfigStatement& statement, bool add, bool remove,
                   const QuestionAsker& ask) {
  if (!add && !remove)
    return 0;
  return Guarded([&] {
    if (statement.targetDirectory.empty())
      statement.targetDirectory = "BOOT";
    int error = 0;
    AddTargetFiles(statement.targetDirectory, statement.fileName, error, editing.files);
    // Any error from the file selection is treated as lack of memory and ends the statement with
    // 163.
    if (error != 0)
      throw std::bad_alloc();

    CutAtLineBreak(statement.addText);
    std::string newKey;
    if (NormalizeLine(statement.addText, newKey) != 0)
      throw std::bad_alloc();
    // The text is brought to one line with a single CR LF. As the cut above removes an earlier
    // line end, applying the same statement again gives the same text. Text that is empty after
    // trimming gets no line end, so a replacement then inserts nothing.
    statement.addText.resize(WithoutTrailingBlanks(statement.addText).size());
    if (!statement.addText.empty())
      statement.addText += kLineEnd;

    for (EditedFile& file : editing.files) {
      if (file.selected == 0)
        continue;
      // Lack of memory stops the whole statement. A file that cannot be read or is no text is
      // passed over, the others are still edited, and the result can still be 0.
      if (const int rc = ReadTargetFile(editing, file, ask); rc == kErrorNoMemory)
        throw std::bad_alloc();
      else if (rc != 0)
        continue;
      ApplyAddConfigToFile(file, !newKey.empty(), add, remove, statement);
      // The selection belongs to this statement alone. The edited lines stay in `editing.files`
      // for later statements and for writing.
      file.selected = 0;
    }
    // Writing waits until all selected files have been edited.
    if (statement.writeNow != 0 && WriteNowPass(editing, ask) != 0)
      throw std::bad_alloc();
  });
}

int ApplyAddConfig(const ActionRun& run, EditingState& editing, AddConfigStatement& statement,
                   bool add, bool remove) {
  return ApplyAddConfig(editing, statement, add, remove,
                        AskThroughWindow(run.questions, run.block, run.window));
}

int ApplyUpdateConfig(const ActionRun& run, EditingState& editing, UpdateConfigStatement& statement,
                      bool add, bool remove) {
  return ApplyUpdateConfig(editing, statement, add, remove,
                           AskThroughWindow(run.questions, run.block, run.window));
}

int AddConfigExit(EditingState& editing, std::string_view argument, const QuestionAsker& ask) {
  AddConfigStatement statement;
  std::string text;
  if (!PrepareExitArgument(argument, text))
    return kExitTextTooLong;
  if (InitAddConfigStatement(statement) != 0)
    return kErrorNoMemory;
  // Set after the initialization, so that the defaults cannot overwrite it.
  statement.addText = std::move(text);
  statement.targetDirectory = "BOOT";
  return ApplyAddConfig(editing, statement, true, false, ask);
}

int UpdateConfigExit(EditingState& editing, std::string_view argument, const QuestionAsker& ask) {
  std::string text;
  if (!PrepareExitArgument(argument, text))
    return kExitTextTooLong;
  text = Trimmed(text);
  const std::size_t equals = DbcsStrChr(text, '=');
  if (equals == std::string::npos)
    return kExitWithoutEquals;
  UpdateConfigStatement statement;
  if (InitUpdateConfigStatement(statement) != 0)
    return kErrorNoMemory;
  // The first "=" divides the argument: " PATH = C:\X " gives the variable "PATH" and the text
  // "C:\X".
  statement.variable = WithoutTrailingBlanks(std::string_view(text).substr(0, equals));
  statement.addText = Trimmed(std::string_view(text).substr(equals + 1));
  statement.targetDirectory = "BOOT";
  return ApplyUpdateConfig(editing, statement, true, false, ask);
}

}  // namespace installer::engine
