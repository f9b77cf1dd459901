// What an install notes before it writes a target, so that the undo of a stopped install takes
// back only what that run placed: a target where nothing stood is removed, one that held a file
// gets the kept copy of that file back, and a target the run never wrote is not touched. The notes
// live beside the INI file, since a new processing program runs the undo, and each is written
// before its write, so a run ended at any moment leaves them complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/file.h"

namespace installer::engine {

enum class UndoKind : char {
  Created = 'N',  // nothing stood at the target: the undo removes it
  Kept = 'K',     // the file that stood there was copied: the undo puts the copy back
  Left = 'L',     // no copy could be kept: the undo leaves the target as it is
};

struct UndoNote {
  UndoKind kind = UndoKind::Created;
  std::string target;
  std::string keptCopy;  // for UndoKind::Kept
};

// The notes of one install run.
struct UndoJournal {
  std::string directory;  // where the notes and copies are kept; empty: nothing is noted
  std::unordered_set<std::string> noted;  // targets noted by this run, upper case
  std::uint32_t copies = 0;
  // The run places each new file under a name of its own and renames it over the old one, so a
  // plain old file is kept under a second name rather than copied.
  bool newFilesTakeTheNameOnly = false;
  // Held open for the run: each note goes to the file with one write, whole before its target is
  // written, as it did when the file was opened for every note.
  platform::File notes;
  std::string held;  // notes held back to go out together, whole and in order, with the next
};

// Starts the notes of an install afresh: those of an earlier run and their copies go.
UndoJournal StartUndoJournal(std::string_view iniDirectory, bool newFilesTakeTheNameOnly);

// Notes the target before the run first writes or deletes it, with a copy of the file that stands
// there. Later writes of the same target add nothing.
void NoteBeforeWrite(UndoJournal& journal, std::string_view target);

// Notes the target anew, as NoteBeforeWrite would, after a note of it as created: another program
// took the free name before the run wrote it. The undo follows the notes in their order.
void NoteTakenMeanwhile(UndoJournal& journal, std::string_view target);

// Notes a file the run made under a name of its own (the copy that replaces a file in use at the
// next start).
void NoteCreated(UndoJournal& journal, std::string_view path);

// Notes the path as NoteCreated does, but holds the note back: it goes out with the next note
// written or with WriteHeldBackNotes, which must come before the path is written.
void HoldBackCreatedNote(UndoJournal& journal, std::string_view path);
void WriteHeldBackNotes(UndoJournal& journal);

// The notes of the last install, in the order they were written.
std::vector<UndoNote> ReadUndoJournal(std::string_view iniDirectory);
// The notes a journal file holds; a note cut short and one of no known kind are left out.
std::vector<UndoNote> ParseUndoNotes(std::string_view text);

// Lets go of the notes file; its notes stay for an undo.
void CloseUndoJournal(UndoJournal& journal);

// Drops the notes and the kept copies.
void DiscardUndoJournal(std::string_view iniDirectory);

}  // namespace installer::engine
