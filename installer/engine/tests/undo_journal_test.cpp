// The notes an install keeps for its undo, read back as the undo reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/undo_journal.h"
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
  UndoJournal journal = StartUndoJournal("C:\\TRV\\SYSTEM");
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

}  // namespace
}  // namespace installer::engine
