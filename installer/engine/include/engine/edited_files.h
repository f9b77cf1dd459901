// The text files that the running action edits: one record per file path, in the order in which
// the paths were first named, each with its line list once it has been read.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text_lines.h"

namespace installer::engine {

struct EditedFile {
  std::string path;                     // full path as AddTargetFiles built it
  std::optional<std::string> sideFile;  // numbered file holding the newest content, read instead
  std::int32_t writeNow = 0;            // to be written by the write-now pass of this statement
  std::int32_t selected = 0;            // a target of the statement being applied
  std::int32_t changed = 0;             // the lines differ from the file and must be written
  LineList lines;                       // empty until the file has been read
};

// Paths are compared exactly as written, so each path text occurs once.
using EditedFiles = std::list<EditedFile>;

// What became of CONFIG.SYS during an action, from weakest to strongest.
enum class ConfigOutcome { None, Add, Sys };

// What the editing actions keep: the engine's one list of edited files, started empty by each
// install, update, delete and restore and freed by the writer at their end, and the writer's
// forced-in-place flag, set by the boot-time driver code just before it writes and cleared
// whenever a file is read into a line list. `configOutcome` is the strongest thing any pass of
// the action did with CONFIG.SYS; it is published as VKOIRUSH after every pass.
struct EditingState {
  EditedFiles files;
  bool forcedInPlace = false;
  ConfigOutcome configOutcome = ConfigOutcome::None;
};

// The file's name (after the last backslash) is CONFIG.SYS, in any case: the file the system
// starts from.
bool IsConfigSys(std::string_view path);

// 1 when a record has exactly this path (and marks it selected), else 0.
int FindEditedFile(EditedFiles& files, std::string_view path);
// Appends a selected record with no side file and no lines. 0, or 163.
int AddEditedFile(EditedFiles& files, std::string_view path);
// Marks the record of the path selected, appending one when there is none. 0, or 163.
int SelectEditedFile(EditedFiles& files, std::string_view path);

// Selects or adds one record per usable item of a TARGETDIR text (after variable substitution):
// "BOOT" is the root of the boot drive; "X:" the current directory of drive X; "X:\DIR" that
// directory; items on drives that are not local fixed disks, and items without a drive letter,
// are ignored. A file name that begins with a drive letter, ":" and "\" is used as it stands.
// `error` is 163 for an empty TARGETDIR or on lack of memory, else 0.
void AddTargetFiles(std::string_view targetDir, std::string_view fileName, int& error,
                    EditedFiles& files);

// The end of an action: writes every changed file that has lines left (`writeNow`: only those of
// the write-now pass of the statement being applied, into numbered side files). CONFIG.SYS goes to
// CONFIG.ADD beside it unless VKOIUPDATECNF is "YES" or the forced-in-place flag is set; every
// other file rewritten in place keeps its old content under its first free numbered name (none
// under the forced flag). A file that cannot be copied or written is asked about with message 131
// (Retry/Cancel) and, on Cancel, keeps its lines and flags. 0; 131 when some file was left
// unwritten; 163 on lack of memory.
int WriteEditedFiles(EditingState& editing, bool writeNow, const QuestionAsker& ask);
// Moves every side file into place, keeping the file it replaces under a numbered name. 0, or
// the code of the last move that failed (that file stays as it was).
std::uint16_t CommitSideFiles(EditingState& editing);
// Frees every record with its lines; the list becomes empty and the action's CONFIG.SYS outcome
// starts over.
void FreeEditedFiles(EditingState& editing);

// Rewrites a file with each "%NAME%" of a set variable replaced by its value, backslashes
// doubled; pairs that name no set variable stay. A file without a set variable is left as it is.
// VKOIRUSH is not touched. 0; 131 when the file cannot be read or written; 163.
int ExpandVariablesInFile(const QuestionAsker& ask, std::string_view path);

}  // namespace installer::engine
