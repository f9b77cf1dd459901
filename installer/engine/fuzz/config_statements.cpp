// An ADDCONFIG or UPDATECONFIG statement with fields from a package file, or the exit command of
// the same name with its argument, applied to a file's lines in memory, on a machine with a
// double-byte code page.
//
// Input: one byte of switches (bit 0 UPDATECONFIG, 1 add, 2 remove, 3 DELETELINE, 4
// PARTIALSTRING, 5 CASESENSITIVE, 6 the exit command), then the statement's text fields separated
// by 0x01 bytes in the order of FieldsOf below (for the exit command, its argument), then after a
// 0x02 byte the file's contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config_statements.h"
#include "platform/testing/temp_machine.h"

using namespace installer::engine;
using namespace installer::language;

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

const platform::testing::TempMachine& Machine() {
  static const platform::testing::TempMachine machine(
      {platform::DriveConfig{'C', {}, platform::DriveKind::Fixed, "SYSTEM"},
       platform::DriveConfig{'E', {}, platform::DriveKind::Remote, "NET"}},
      'C', 932, 81);
  return machine;
}

std::vector<std::string*> FieldsOf(AddConfigStatement& s) {
  return {&s.addText,
          &s.location,
          &s.fileSearchPosition,
          &s.fileSearchOccurrence,
          &s.replaceOccurrence,
          &s.fileSearchText,
          &s.unique,
          &s.variable};
}

std::vector<std::string*> FieldsOf(UpdateConfigStatement& s) {
  return {&s.variable,
          &s.variableOccurrence,
          &s.fileSearchPosition,
          &s.fileSearchText,
          &s.fileSearchOccurrence,
          &s.variableValue,
          &s.addText,
          &s.lineLocation,
          &s.lineSearchPosition,
          &s.lineSearchText,
          &s.delimiter};
}

void Fill(const std::vector<std::string*>& fields, std::string_view text) {
  for (std::string* field : fields) {
    const std::size_t end = text.find('\x01');
    *field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

// Every line is linked both ways, ends with its line end, holds no other CR or LF, and carries
// its current key.
void CheckLines(const LineList& lines) {
  const TextLine* previous = nullptr;
  for (const TextLine* line = lines.first.get(); line != nullptr; line = line->next.get()) {
    Check(line->previous == previous);
    Check(line->text.ends_with("\r\n"));
    Check(line->text.find_first_of("\r\n") == line->text.size() - 2);
    std::string key;
    Check(NormalizeLine(line->text, key) == 0 && key == line->key);
    previous = line;
  }
  Check(LastLine(lines) == previous);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)Machine();
  if (size == 0)
    return 0;
  const unsigned switches = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\x02');
  const std::string_view fields = rest.substr(0, split);
  const std::string_view contents =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

  // The file has been read already: the statement works on memory only.
  EditingState editing;
  EditedFile& file = editing.files.emplace_back();
  file.path = "C:\\CONFIG.SYS";
  file.changed = 1;
  Check(ParseLineList(contents, file.lines) == 0);

  const QuestionAsker ask;
  const bool add = (switches & 2) != 0;
  const bool remove = (switches & 4) != 0;
  int result = 0;
  if ((switches & 64) != 0) {
    result = (switches & 1) != 0 ? UpdateConfigExit(editing, fields, ask)
                                 : AddConfigExit(editing, fields, ask);
    Check(result != 1 || (switches & 1) != 0);
    Check(result == 0 || result == 1 || result == 50 || result == kErrorNoMemory);
    Check(editing.files.size() == 1 && file.selected == 0 && file.writeNow == 0);
    CheckLines(file.lines);
    return 0;
  }
  if ((switches & 1) != 0) {
    UpdateConfigStatement statement;
    Fill(FieldsOf(statement), fields);
    statement.caseSensitive = (switches & 32) != 0 ? 1 : 0;
    Check(SubstituteUpdateConfigVariables(statement) == 0);
    Check(NormalizeUpdateConfigFields(statement) == 0);
    statement.targetDirectory.clear();
    result = ApplyUpdateConfig(editing, statement, add, remove, ask);
  } else {
    AddConfigStatement statement;
    Fill(FieldsOf(statement), fields);
    statement.deleteLine = (switches & 8) != 0 ? 1 : 0;
    statement.partialString = (switches & 16) != 0 ? 1 : 0;
    statement.caseSensitive = (switches & 32) != 0 ? 1 : 0;
    Check(SubstituteAddConfigVariables(statement) == 0);
    Check(NormalizeAddConfigFields(statement) == 0);
    Check(MakeVarAddString(statement) == 0);
    statement.targetDirectory.clear();
    result = ApplyAddConfig(editing, statement, add, remove, ask);
  }
  Check(result == 0 || result == kErrorNoMemory);
  Check(editing.files.size() == 1 && file.selected == 0 && file.writeNow == 0);
  CheckLines(file.lines);
  return 0;
}
