#include "engine/undo_journal.h"

#include <cstdio>
#include <tuple>

#include "engine/file_helpers.h"
#include "foundation/dbcs.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "second_names.h"
#include "shared/installer_own_files.h"
#include "shared/installer_paths.h"
#include "statement_walk.h"

namespace installer::engine {
namespace {

constexpr std::string_view kNotesName = "UNDO.LST";

std::string NotesPath(std::string_view directory) {
  return Joined(directory, kNotesName);
}

std::string JournalDirectory(std::string_view iniDirectory) {
  if (iniDirectory.empty())
    return {};
  return Joined(iniDirectory, shared::kUndoJournalDirectoryName);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  foundation::UpperCaseNls(upper);
  return upper;
}

// Writes the notes held back so far with one write.
void WriteHeld(UndoJournal& journal) {
  if (journal.held.empty())
    return;
  if (!journal.notes.isOpen()) {
    if (platform::Failed(journal.notes.open(NotesPath(journal.directory), platform::Access::Write,
                                            platform::Share::DenyWrite,
                                            platform::Disposition::OpenOrCreate)) ||
        platform::Failed(journal.notes.seek(0, platform::SeekFrom::End))) {
      std::ignore = journal.notes.close();  // only a failed open or seek comes here
      journal.held.clear();
      return;
    }
  }
  // A note that cannot be written leaves its target to stay as it is after an undo.
  std::ignore = journal.notes.write(journal.held);  // as above
  journal.held.clear();
}

// One note: its kind, the target and the kept copy, each text closed by a zero byte. Notes held
// back go out first, with it.
void Append(UndoJournal& journal, UndoKind kind, std::string_view target, std::string_view keptCopy,
            bool holdBack = false) {
  journal.held += static_cast<char>(kind);
  journal.held.append(target).append(1, '\0').append(keptCopy).append(1, '\0');
  if (!holdBack)
    WriteHeld(journal);
}

std::string NextCopyName(UndoJournal& journal) {
  char name[16];
  std::snprintf(name, sizeof name, "%08u.UND", static_cast<unsigned>(++journal.copies));
  return Joined(journal.directory, name);
}

// False when the path was noted already in this run.
bool FirstNote(UndoJournal& journal, std::string_view path) {
  return !journal.directory.empty() && journal.noted.insert(Upper(path)).second;
}

// Keeps the file at the target, of the attributes just read, as `copy`: under a second name where
// that keeps it as it stands.
bool KeepOldFile(const UndoJournal& journal, std::string_view target, const std::string& copy,
                 std::uint32_t attributes) {
  if (journal.newFilesTakeTheNameOnly &&
      KeepAsSecondName(target, copy, attributes) == std::uint16_t{0})
    return true;
  return !platform::Failed(platform::CopyFile(target, copy, true));
}

}  // namespace

UndoJournal StartUndoJournal(std::string_view iniDirectory, bool newFilesTakeTheNameOnly) {
  DiscardUndoJournal(iniDirectory);
  UndoJournal journal;
  journal.directory = JournalDirectory(iniDirectory);
  journal.newFilesTakeTheNameOnly = newFilesTakeTheNameOnly;
  if (!journal.directory.empty() && shared::CreatePath(journal.directory) != 0)
    journal.directory.clear();  // without notes an undo takes nothing back
  return journal;
}

void NoteBeforeWrite(UndoJournal& journal, std::string_view target) {
  if (!FirstNote(journal, target))
    return;
  UndoNote note{UndoKind::Created, std::string(target), {}};
  if (std::uint32_t attributes = 0;
      !platform::Failed(platform::QueryPathAttributes(target, attributes))) {
    // A directory's write is refused, and nothing is taken back.
    note.kind = UndoKind::Left;
    if ((attributes & platform::attr::kDirectory) == 0) {
      note.keptCopy = NextCopyName(journal);
      if (KeepOldFile(journal, target, note.keptCopy, attributes))
        note.kind = UndoKind::Kept;
      else
        note.keptCopy.clear();
    }
  }
  Append(journal, note.kind, note.target, note.keptCopy);
}

void NoteTakenMeanwhile(UndoJournal& journal, std::string_view target) {
  journal.noted.erase(Upper(target));
  NoteBeforeWrite(journal, target);
}

void NoteCreated(UndoJournal& journal, std::string_view path) {
  if (FirstNote(journal, path))
    Append(journal, UndoKind::Created, path, {});
}

void HoldBackCreatedNote(UndoJournal& journal, std::string_view path) {
  if (FirstNote(journal, path))
    Append(journal, UndoKind::Created, path, {}, true);
}

void WriteHeldBackNotes(UndoJournal& journal) {
  WriteHeld(journal);
}

std::vector<UndoNote> ReadUndoJournal(std::string_view iniDirectory) {
  const std::string directory = JournalDirectory(iniDirectory);
  std::string text;
  if (directory.empty() || platform::Failed(platform::ReadWholeFile(NotesPath(directory), text)))
    return {};
  return ParseUndoNotes(text);
}

std::vector<UndoNote> ParseUndoNotes(std::string_view text) {
  std::vector<UndoNote> notes;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t targetEnd = text.find('\0', at);
    const std::size_t copyEnd = targetEnd == std::string_view::npos
                                    ? std::string_view::npos
                                    : text.find('\0', targetEnd + 1);
    if (copyEnd == std::string_view::npos)
      break;  // a note cut short by the end of the run
    const auto kind = static_cast<UndoKind>(text[at]);
    if (kind == UndoKind::Created || kind == UndoKind::Kept || kind == UndoKind::Left) {
      notes.push_back({kind, std::string(text.substr(at + 1, targetEnd - at - 1)),
                       std::string(text.substr(targetEnd + 1, copyEnd - targetEnd - 1))});
    }
    at = copyEnd + 1;
  }
  return notes;
}

void CloseUndoJournal(UndoJournal& journal) {
  WriteHeld(journal);
  std::ignore = journal.notes.close();  // every note went out with a write of its own or others'
}

void DiscardUndoJournal(std::string_view iniDirectory) {
  const std::string directory = JournalDirectory(iniDirectory);
  if (!directory.empty())
    (void)DeleteDirectoryTree(directory);
}

}  // namespace installer::engine
