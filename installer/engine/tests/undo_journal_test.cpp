// The notes an install keeps for its undo, read back as the undo reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/undo_journal.h"
#include "platform/filesystem.h"
#include "testing/temp_machine.h"

namespace installer::engine {
namespace {

using platform::DriveKind;

// A target noted as created whose free name another program took before the run wrote it: the
// undo, which follows the notes in order, removes the run's file and then puts that program's
// file back.
TEST(UndoJournalTest, ANameTakenAfterItsNoteIsNotedAgainWithACopy) {
  platform::testing::TempMachine machine({{'C', {}, DriveKind::Fixed, "SYSTEM", true}});
  machine.writeFile("C:\\PROD\\A.DAT", "");
  UndoJournal journal = StartUndoJournal("C:\\TRV\\SYSTEM", false);
  NoteCreated(journal, "C:\\PROD\\A.DAT");
  machine.writeFile("C:\\PROD\\A.DAT", "other program's");
  NoteTakenMeanwhile(journal, "C:\\PROD\\A.DAT");
  NoteTakenMeanwhile(journal, "C:\\PROD\\B.DAT");  // still free: created
  CloseUndoJournal(journal);

  const std::vector<UndoNote> notes = ReadUndoJournal("C:\\TRV\\SYSTEM");
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].kind, UndoKind::Created);
  EXPECT_EQ(notes[1].kind, UndoKind::Kept);
  EXPECT_EQ(notes[1].target, "C:\\PROD\\A.DAT");
  EXPECT_EQ(machine.readFile(notes[1].keptCopy), "other program's");
  EXPECT_EQ(notes[2].kind, UndoKind::Created);
  EXPECT_EQ(notes[2].target, "C:\\PROD\\B.DAT");
}

// Notes held back stay out of the file until they are written, and then stand in the order they
// were made, before any note made after them; the journal's end writes what is still held.
TEST(UndoJournalTest, HeldBackNotesGoOutWholeAndInOrder) {
  platform::testing::TempMachine machine({{'C', {}, DriveKind::Fixed, "SYSTEM", true}});
  machine.writeFile("C:\\PROD\\OLD.DAT", "old");
  UndoJournal journal = StartUndoJournal("C:\\TRV\\SYSTEM", false);
  NoteCreated(journal, "C:\\PROD\\A.DAT");
  HoldBackCreatedNote(journal, "C:\\PROD\\B.DAT");
  HoldBackCreatedNote(journal, "C:\\PROD\\C.DAT");
  EXPECT_EQ(ReadUndoJournal("C:\\TRV\\SYSTEM").size(), 1u);
  NoteBeforeWrite(journal, "C:\\PROD\\OLD.DAT");  // takes the held notes out with it
  HoldBackCreatedNote(journal, "C:\\PROD\\D.DAT");
  WriteHeldBackNotes(journal);
  HoldBackCreatedNote(journal, "C:\\PROD\\E.DAT");
  CloseUndoJournal(journal);

  const std::vector<UndoNote> notes = ReadUndoJournal("C:\\TRV\\SYSTEM");
  const char* const targets[] = {"A.DAT", "B.DAT", "C.DAT", "OLD.DAT", "D.DAT", "E.DAT"};
  ASSERT_EQ(notes.size(), std::size(targets));
  for (std::size_t n = 0; n < notes.size(); ++n) {
    EXPECT_EQ(notes[n].target, std::string("C:\\PROD\\") + targets[n]);
    EXPECT_EQ(notes[n].kind, n == 3 ? UndoKind::Kept : UndoKind::Created);
  }
}

// A file the run replaces by renaming a new one over it stays as it was: a plain one is kept
// under a second name. One whose attributes the run clears first, and any file of a run that
// writes into its targets, is copied; every kept file is the old one after the replacement.
TEST(UndoJournalTest, AnOldFileIsKeptUnderASecondNameWhereTheRunLeavesItAsItWas) {
  platform::testing::TempMachine machine({{'C', {}, DriveKind::Fixed, "SYSTEM", true}});
  struct Case {
    bool newFilesTakeTheNameOnly;
    std::uint32_t attributes;
    bool secondName;
  };
  const Case cases[] = {
      {true, platform::attr::kNormal, true},
      {true, platform::attr::kReadOnly, false},
      {true, platform::attr::kArchived, false},
      {false, platform::attr::kNormal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newFilesTakeTheNameOnly << " " << c.attributes);
    machine.writeFile("C:\\PROD\\A.DAT", "old");
    ASSERT_EQ(platform::SetPathAttributes("C:\\PROD\\A.DAT", c.attributes), platform::Error::None);
    UndoJournal journal = StartUndoJournal("C:\\TRV\\SYSTEM", c.newFilesTakeTheNameOnly);
    NoteBeforeWrite(journal, "C:\\PROD\\A.DAT");
    CloseUndoJournal(journal);
    const std::vector<UndoNote> notes = ReadUndoJournal("C:\\TRV\\SYSTEM");
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].kind, UndoKind::Kept);
    EXPECT_EQ(platform::IsSameFile("C:\\PROD\\A.DAT", notes[0].keptCopy), c.secondName);

    // The new file, as the run puts it in place.
    machine.writeFile("C:\\NEW.DAT", "new");
    ASSERT_EQ(platform::SetPathAttributes("C:\\PROD\\A.DAT", platform::attr::kNormal),
              platform::Error::None);
    ASSERT_EQ(platform::CopyFile("C:\\NEW.DAT", "C:\\PROD\\A.DAT"), platform::Error::None);
    EXPECT_EQ(machine.readFile(notes[0].keptCopy), "old");
    std::uint32_t kept = 0;
    ASSERT_EQ(platform::QueryPathAttributes(notes[0].keptCopy, kept), platform::Error::None);
    EXPECT_EQ(kept & c.attributes, c.attributes);
  }
}

}  // namespace
}  // namespace installer::engine
