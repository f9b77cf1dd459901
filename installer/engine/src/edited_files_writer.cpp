// Writing the edited text files back. Every rewrite goes through a temporary beside the file that
// is renamed over it, so a file on disk always holds either its old or its new content.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "engine/edited_files.h"
#include "engine/file_helpers.h"
#include "foundation/dbcs.h"
#include "foundation/variables.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "shared/message_ids.h"

using namespace installer::foundation;

namespace installer::engine {
namespace {

constexpr int kLeftUnwritten = shared::kMessageFileNotOpened;
constexpr std::uint16_t kStyleRetryCancelWarningHelp = 8226;
constexpr std::uint16_t kAnswerRetry = 4;
constexpr int kHighestBackupNumber = 999;
constexpr std::string_view kOutcomeVariable = "VKOIRUSH";

bool Exists(std::string_view path) {
  platform::FileInfo info;
  return !platform::Failed(platform::QueryPathInfo(path, info));
}

// Runs `step` until it succeeds or the user gives up on the file. 0, or 131.
template <typename Step>
int WithRetry(const QuestionAsker& ask, std::string_view fileName, Step step) {
  while (!step()) {
    if (!ask || ask(kLeftUnwritten, fileName, kStyleRetryCancelWarningHelp) != kAnswerRetry)
      return kLeftUnwritten;
  }
  return 0;
}

bool WriteWhole(std::string_view path, std::string_view contents) {
  return !platform::Failed(platform::ReplaceFileAtomically(path, contents));
}

std::string JoinedText(const LineList& lines) {
  std::string text;
  for (const TextLine* line = lines.first.get(); line != nullptr; line = line->next.get())
    text += line->text;
  return text;
}

// A file whose removals left one empty line behind is deleted rather than written.
bool LeftEmptyLineOnly(const LineList& lines) {
  return lines.first && !lines.first->next && lines.first->text == "\r\n";
}

// The first numbered name of `path` that no file uses (hidden, system and read-only files count),
// or nothing when all of them are taken: an old copy is never overwritten.
std::optional<std::string> MakeBackupName(std::string_view path) {
  const std::size_t slash = DbcsStrRChr(path, '\\');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string stem(path);
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot >= nameStart)
    stem.resize(dot + 1);
  else
    stem += '.';
  for (int number = 0; number <= kHighestBackupNumber; ++number) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", number);
    std::string name = stem + digits;
    if (!Exists(name))
      return name;
  }
  return std::nullopt;
}

// Keeps the file's present content under its first free numbered name. A file that does not
// exist yet needs no copy.
bool KeepNumberedCopy(std::string_view path) {
  if (!Exists(path))
    return true;
  const std::optional<std::string> backup = MakeBackupName(path);
  return backup && !platform::Failed(platform::ReplaceFileWithCopy(path, *backup));
}

bool UpdateInPlaceAsked() {
  std::string value;
  (void)GetVariable("VKOIUPDATECNF", value);
  return CompareText(std::string_view(value).substr(0, 3), "YES", false) == 0;
}

const char* OutcomeName(ConfigOutcome outcome) {
  switch (outcome) {
    case ConfigOutcome::Sys:
      return "SYS";
    case ConfigOutcome::Add:
      return "ADD";
    case ConfigOutcome::None:
      break;
  }
  return "NONE";
}

void Record(EditingState& editing, ConfigOutcome outcome) {
  editing.configOutcome = std::max(editing.configOutcome, outcome);
}

// Replaces each pair of "%" signs around the name of a set variable by its value, cut at a line
// break so that the line stays one line, every backslash of the value doubled; the scan goes on
// after the value. True when the line changed.
bool ExpandVariablesInLine(std::string& line) {
  bool changed = false;
  std::size_t from = 0;
  for (;;) {
    // "%" lies below every trail-byte range, so a plain byte scan cannot split a character.
    const std::size_t open = line.find('%', from);
    if (open == std::string::npos)
      return changed;
    const std::size_t close = line.find('%', open + 1);
    if (close == std::string::npos)
      return changed;
    std::string value;
    if (GetVariable(std::string_view(line).substr(open + 1, close - open - 1), value) == 0) {
      // Not a variable: the pair stays, and its closing sign may open the next one.
      from = close;
      continue;
    }
    value.resize(std::min(UpToLineBreak(value).size(), kSubstituteLimit));
    std::string doubled;
    for (char c : value) {
      doubled.push_back(c);
      if (c == '\\')
        doubled.push_back('\\');
    }
    line.replace(open, close - open + 1, doubled);
    from = open + doubled.size();
    changed = true;
  }
}

struct Pass {
  EditingState& editing;
  bool writeNow;
  bool inPlace;
  const QuestionAsker& ask;
};

// Writes one changed file. 0, 131 (left unwritten) or 163.
int WriteOne(Pass& pass, EditedFile& file) {
  const std::size_t slash = DbcsStrRChr(file.path, '\\');
  if (slash == std::string::npos)
    return 0;
  const std::string_view directory = std::string_view(file.path).substr(0, slash + 1);
  const bool isConfigSys = IsConfigSys(file.path);
  const bool toConfigAdd = isConfigSys && !pass.inPlace;
  const std::string contents = JoinedText(file.lines);

  std::string written;
  if (toConfigAdd) {
    // CONFIG.SYS stays as it is; the user takes the new content from CONFIG.ADD.
    written = std::string(directory) + "CONFIG.ADD";
  } else if (file.sideFile) {
    written = *file.sideFile;
  } else if (pass.writeNow) {
    // Until the action ends the new content lives in a numbered side file; the file itself stays
    // as it was, so it survives under a numbered name when the side file takes its place.
    const int rc = WithRetry(pass.ask, file.path, [&] {
      std::optional<std::string> side = MakeBackupName(file.path);
      if (side)
        written = std::move(*side);
      return side.has_value();
    });
    if (rc != 0)
      return rc;
  } else {
    if (!pass.editing.forcedInPlace) {
      if (const int rc =
              WithRetry(pass.ask, file.path, [&] { return KeepNumberedCopy(file.path); });
          rc != 0)
        return rc;
    }
    written = file.path;
  }

  const bool deleteIt =
      !pass.writeNow && !isConfigSys && !file.sideFile && LeftEmptyLineOnly(file.lines);
  const int rc = WithRetry(pass.ask, written, [&] {
    if (deleteIt)
      return DeleteMatchingFiles(written, std::nullopt) == 0 || !Exists(written);
    return WriteWhole(written, contents);
  });
  if (rc != 0)
    return rc;

  if (toConfigAdd)
    Record(pass.editing, ConfigOutcome::Add);
  else if (isConfigSys)
    Record(pass.editing, ConfigOutcome::Sys);
  file.changed = 0;
  if (!pass.writeNow)
    return 0;
  file.writeNow = 0;
  if (toConfigAdd)
    return 0;  // CONFIG.ADD is no side file: later statements go on from these lines
  if (!file.sideFile) {
    try {
      file.sideFile = written;
    } catch (const std::bad_alloc&) {
      return kErrorNoMemory;
    }
  }
  file.lines = LineList{};
  return 0;
}

}  // namespace

int WriteEditedFiles(EditingState& editing, bool writeNow, const QuestionAsker& ask) {
  Pass pass{editing, writeNow, editing.forcedInPlace || UpdateInPlaceAsked(), ask};
  int result = 0;
  try {
    for (EditedFile& file : editing.files) {
      // A file whose every line was taken away is left as it is: an empty CONFIG.SYS would
      // leave the system unable to start.
      if (file.changed == 0 || file.lines.empty() || (writeNow && file.writeNow == 0))
        continue;
      const int rc = WriteOne(pass, file);
      if (rc == kErrorNoMemory) {
        result = rc;
        break;
      }
      if (rc != 0)
        result = rc;
    }
  } catch (const std::bad_alloc&) {
    result = kErrorNoMemory;
  }
  (void)SetVariable(kOutcomeVariable, OutcomeName(editing.configOutcome));
  return result;
}

std::uint16_t CommitSideFiles(EditingState& editing) {
  std::uint16_t result = 0;
  for (const EditedFile& file : editing.files) {
    if (!file.sideFile || *file.sideFile == file.path)
      continue;
    // The file is copied away and then replaced in one rename, so it never goes missing.
    if (!KeepNumberedCopy(file.path)) {
      result = kLeftUnwritten;
      continue;
    }
    if (const platform::Error e = platform::ReplaceFile(*file.sideFile, file.path);
        platform::Failed(e))
      result = static_cast<std::uint16_t>(e);
  }
  return result;
}

int ExpandVariablesInFile(const QuestionAsker& ask, std::string_view path) {
  LineList lines;
  bool notForced = false;
  if (const int rc = ReadLineList(lines, path, std::nullopt, ask, notForced); rc != 0)
    return rc;
  bool changed = false;
  try {
    for (TextLine* line = lines.first.get(); line != nullptr; line = line->next.get())
      changed |= ExpandVariablesInLine(line->text);
    if (!changed)
      return 0;
    return WithRetry(ask, path, [&] { return WriteWhole(path, JoinedText(lines)); });
  } catch (const std::bad_alloc&) {
    return kErrorNoMemory;
  }
}

}  // namespace installer::engine
