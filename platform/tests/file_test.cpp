/*
 * Drives File through opens, sharing rules, dispositions, reads, writes and dates, and
 * ReplaceFileAtomically through success and refusal, on a temporary machine whose files can also
 * be read from the host side. One table of sharing cases feeds two tests: in the first both opens
 * belong to one process, in the second a forked child holds the first open, and the verdicts must
 * agree. Several refusals are followed by a look at the contents, since a failed call must not
 * have changed the file on the way. The last test lets two processes race to create and extend one
 * file and counts the bytes that remain.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/filesystem.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using testing::TempMachine;

// The fixture fills this file with ten digits before each of its tests, so the offsets and sizes
// expected below count from 10.
constexpr std::string_view kPath = "C:\\SHARED.DAT";

// The first open has to succeed in every case; expected is the result of the second open while the
// first is still held.
struct SharingCase {
  Access firstAccess;
  Share firstShare;
  Access secondAccess;
  Share secondShare;
  Error expected;
};

// An open is refused when either side denies what the other side does, so both directions count.
// Read with DenyWrite followed by Write with DenyNone fails because the first denies writing;
// Write with DenyNone followed by Read with DenyWrite fails because the second denies what the
// first already has. Read with DenyRead followed by Write with DenyNone passes: only reading is
// denied, and the second open does not read.
const SharingCase kSharingCases[] = {
    {Access::Read, Share::DenyNone, Access::Read, Share::DenyNone, Error::None},
    {Access::Read, Share::DenyNone, Access::ReadWrite, Share::DenyNone, Error::None},
    {Access::Read, Share::DenyWrite, Access::Read, Share::DenyWrite, Error::None},
    {Access::Read, Share::DenyWrite, Access::Write, Share::DenyNone, Error::SharingViolation},
    {Access::Write, Share::DenyNone, Access::Read, Share::DenyWrite, Error::SharingViolation},
    {Access::Write, Share::DenyNone, Access::Write, Share::DenyNone, Error::None},
    {Access::Read, Share::DenyRead, Access::Write, Share::DenyNone, Error::None},
    {Access::Read, Share::DenyRead, Access::Read, Share::DenyNone, Error::SharingViolation},
    {Access::Write, Share::DenyNone, Access::Read, Share::DenyRead, Error::None},
    {Access::Read, Share::DenyNone, Access::Write, Share::DenyRead, Error::SharingViolation},
    {Access::ReadWrite, Share::DenyAll, Access::Read, Share::DenyNone, Error::SharingViolation},
    {Access::Read, Share::DenyNone, Access::Read, Share::DenyAll, Error::SharingViolation},
    // The bytes the second open looks at are not neighbours: the byte between them is no conflict,
    // and a conflict on the last of them counts.
    {Access::Read, Share::DenyRead, Access::Write, Share::DenyWrite, Error::None},
    {Access::Read, Share::DenyWrite, Access::Write, Share::DenyWrite, Error::SharingViolation},
    // Opens whose own bytes are those that contradict them, against opens that would share them,
    // look past them or keep away from them.
    {Access::Write, Share::DenyWrite, Access::Read, Share::DenyWrite, Error::SharingViolation},
    {Access::Write, Share::DenyWrite, Access::Write, Share::DenyNone, Error::SharingViolation},
    {Access::Write, Share::DenyWrite, Access::Write, Share::DenyWrite, Error::SharingViolation},
    {Access::Write, Share::DenyNone, Access::Write, Share::DenyWrite, Error::SharingViolation},
    {Access::Write, Share::DenyWrite, Access::Read, Share::DenyNone, Error::None},
    {Access::Write, Share::DenyWrite, Access::Read, Share::DenyRead, Error::None},
    {Access::Read, Share::DenyNone, Access::ReadWrite, Share::DenyAll, Error::SharingViolation},
    {Access::ReadWrite, Share::DenyAll, Access::Write, Share::DenyWrite, Error::SharingViolation},
};

// Takes the row number from the address of c, so c must refer to an element of kSharingCases
// itself and not to a copy. The fourth row, for example, is reported as "case 3".
std::string Describe(const SharingCase& c) {
  return "case " + std::to_string(&c - kSharingCases);
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { machine_.writeFile(kPath, "0123456789"); }
  TempMachine machine_;
};

TEST_F(FileTest, SharingModesHoldWithinAProcess) {
  for (const auto& c : kSharingCases) {
    File first;
    ASSERT_EQ(first.open(kPath, c.firstAccess, c.firstShare), Error::None) << Describe(c);
    File second;
    EXPECT_EQ(second.open(kPath, c.secondAccess, c.secondShare), c.expected) << Describe(c);
    EXPECT_EQ(second.isOpen(), c.expected == Error::None);
    // Closing a File whose open was refused also returns None, so this line serves both outcomes.
    EXPECT_EQ(second.close(), platform::Error::None);
    EXPECT_EQ(first.close(), platform::Error::None);
    // Closing the first open lifts its restrictions.
    EXPECT_EQ(second.open(kPath, c.secondAccess, c.secondShare), Error::None) << Describe(c);
  }
}

// The child takes the first open and keeps it while the parent tries the second, so the
// restrictions have to be visible outside the process that set them.
TEST_F(FileTest, SharingModesHoldBetweenProcesses) {
  for (const auto& c : kSharingCases) {
    // The child sends one byte through ready once it has tried its open, and then waits on
    // release. Without the first pipe the parent could come too early; without the second the
    // child could exit and drop its restrictions before the parent has tested them.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit. Falling out of this block would let it go on with the
    // parent's half of the test and with the tests that follow.
    if (child == 0) {
      File held;
      const char opened = held.open(kPath, c.firstAccess, c.firstShare) == Error::None ? 'y' : 'n';
      (void)!::write(ready[1], &opened, 1);
      char ignored;
      (void)!::read(release[0], &ignored, 1);
      EXPECT_EQ(held.close(), platform::Error::None);
      ::_exit(0);
    }
    char opened = 0;
    // Blocks until the child has tried its open. An 'n' ends the test, because without a held file
    // the second open would prove nothing.
    ASSERT_EQ(::read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y') << Describe(c);
    File second;
    EXPECT_EQ(second.open(kPath, c.secondAccess, c.secondShare), c.expected) << Describe(c);
    EXPECT_EQ(second.close(), platform::Error::None);
    (void)!::write(release[1], "x", 1);
    // The child has closed its file and exited once waitpid returns, so the open that follows
    // cannot run into restrictions that are still being lifted.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(second.open(kPath, c.secondAccess, c.secondShare), Error::None) << Describe(c);
    // Four descriptors are made for each of the 22 cases, 88 in all, and would pile up over the
    // loop if they stayed open.
    for (int fd : {ready[0], ready[1], release[0], release[1]})
      ::close(fd);
  }
}

TEST_F(FileTest, RefusedTruncationLeavesTheContents) {
  File reader;
  ASSERT_EQ(reader.open(kPath, Access::Read, Share::DenyWrite), Error::None);
  File writer;
  // The sharing check has to come before the truncation: cutting the file first and refusing
  // afterwards would lose the ten bytes although the caller was told that the open failed.
  EXPECT_EQ(writer.open(kPath, Access::Write, Share::DenyNone, Disposition::CreateOrTruncate),
            Error::SharingViolation);
  EXPECT_EQ(machine_.readFile(kPath), "0123456789");
}

TEST_F(FileTest, DispositionsAndRefusals) {
  // Written so that C:\DIR exists as a directory for the case that tries to open it as a file.
  machine_.writeFile("C:\\DIR\\KEEP.TXT", "");
  struct Case {
    std::string_view path;
    Access access;
    Disposition disposition;
    Error expected;
  };
  // A missing last name gives FileNotFound, or a new file where the disposition allows one, while
  // a missing directory gives PathNotFound even when creating. Names match without regard to case,
  // so CreateNew on c:\shared.dat meets the fixture's file. The last case must succeed, because
  // the attribute check after the loop queries the file it makes.
  const Case cases[] = {
      {"C:\\MISSING.TXT", Access::Read, Disposition::OpenExisting, Error::FileNotFound},
      {"C:\\NODIR\\MISSING.TXT", Access::Read, Disposition::OpenExisting, Error::PathNotFound},
      {"C:\\NODIR\\NEW.TXT", Access::Write, Disposition::OpenOrCreate, Error::PathNotFound},
      {"c:\\shared.dat", Access::Write, Disposition::CreateNew, Error::FileExists},
      {"C:\\DIR", Access::Read, Disposition::OpenExisting, Error::AccessDenied},
      {"Q:\\X", Access::Read, Disposition::OpenExisting, Error::InvalidDrive},
      {"C:\\NEW.TXT", Access::Write, Disposition::CreateNew, Error::None},
  };
  for (const auto& c : cases) {
    File file;
    EXPECT_EQ(file.open(c.path, c.access, Share::DenyNone, c.disposition), c.expected) << c.path;
  }
  FileInfo info;
  ASSERT_EQ(QueryPathInfo("C:\\NEW.TXT", info), Error::None);
  EXPECT_EQ(info.attributes, attr::kArchived);  // a new file is marked for backup
}

TEST_F(FileTest, ReadOnlyFilesOpenOnlyForReading) {
  ASSERT_EQ(SetPathAttributes(kPath, attr::kReadOnly), Error::None);
  File file;
  EXPECT_EQ(file.open(kPath, Access::Write, Share::DenyNone), Error::AccessDenied);
  EXPECT_EQ(file.open(kPath, Access::ReadWrite, Share::DenyNone), Error::AccessDenied);
  // The request to truncate is refused like the plain write opens; the contents read at the end
  // show that nothing was cut.
  EXPECT_EQ(file.open(kPath, Access::Write, Share::DenyNone, Disposition::CreateOrTruncate),
            Error::AccessDenied);
  EXPECT_EQ(file.open(kPath, Access::Read, Share::DenyNone), Error::None);
  EXPECT_EQ(machine_.readFile(kPath), "0123456789");
}

TEST_F(FileTest, ReadWriteSeekAndSize) {
  File file;
  ASSERT_EQ(file.open(kPath, Access::ReadWrite, Share::DenyAll), Error::None);
  std::uint64_t position = 0;
  // Three back from the end of ten bytes is offset 7.
  ASSERT_EQ(file.seek(-3, SeekFrom::End, &position), Error::None);
  EXPECT_EQ(position, 7u);
  // Five bytes from offset 7 overwrite "789" and add two more, which gives the 12 bytes checked
  // next.
  ASSERT_EQ(file.write("ABCDE"), Error::None);
  std::uint64_t size = 0;
  ASSERT_EQ(file.size(size), Error::None);
  EXPECT_EQ(size, 12u);
  ASSERT_EQ(file.seek(0, SeekFrom::Begin), Error::None);
  char buffer[32];
  std::size_t done = 0;
  ASSERT_EQ(file.read(std::span<char>(buffer), done), Error::None);
  EXPECT_EQ(std::string(buffer, done), "0123456ABCDE");
  // The first read stopped at the end of the file. Reading there succeeds with a count of zero;
  // the end is not an error.
  ASSERT_EQ(file.read(std::span<char>(buffer), done), Error::None);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(file.setSize(4), Error::None);
  ASSERT_EQ(file.flush(), Error::None);
  EXPECT_EQ(file.close(), platform::Error::None);
  EXPECT_EQ(machine_.readFile(kPath), "0123");
  EXPECT_EQ(file.read(std::span<char>(buffer), done), Error::InvalidHandle);

  File moved;
  ASSERT_EQ(file.open(kPath, Access::Read, Share::DenyNone), Error::None);
  // The move hands the open file over and leaves the source closed.
  moved = std::move(file);
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(moved.isOpen());
}

// A handle's dates are those the path shows; a date the system's form cannot hold is refused
// and the old one stays.
TEST_F(FileTest, LastWriteThroughAHandle) {
  File file;
  FileDate date;
  FileTime time;
  EXPECT_EQ(file.lastWrite(date, time), Error::InvalidHandle);
  ASSERT_EQ(file.open(kPath, Access::Read, Share::DenyNone), Error::None);
  // An open for reading is enough to set the date. The last time field counts steps of two
  // seconds, so 29 stands for second 58.
  ASSERT_EQ(file.setLastWrite({1999, 12, 31}, {23, 59, 29}), Error::None);
  ASSERT_EQ(file.lastWrite(date, time), Error::None);
  FileInfo info;
  ASSERT_EQ(QueryPathInfo(kPath, info), Error::None);
  for (const FileDate& d : {date, info.lastWriteDate}) {
    EXPECT_EQ(d.year, 1999);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 31);
  }
  for (const FileTime& t : {time, info.lastWriteTime}) {
    EXPECT_EQ(t.hours, 23);
    EXPECT_EQ(t.minutes, 59);
    EXPECT_EQ(t.twoSeconds, 29);
  }
  // One field is out of range in each pair: a year before 1980, 29 February in a year that is not
  // a leap year, hour 24, minute 60, and 30 two-second steps, which would be second 60.
  const std::pair<FileDate, FileTime> refused[] = {
      {{1979, 12, 31}, {0, 0, 0}}, {{2001, 2, 29}, {0, 0, 0}}, {{2000, 1, 1}, {24, 0, 0}},
      {{2000, 1, 1}, {0, 60, 0}},  {{2000, 1, 1}, {0, 0, 30}},
  };
  for (const auto& [badDate, badTime] : refused)
    EXPECT_EQ(file.setLastWrite(badDate, badTime), Error::InvalidParameter) << badDate.year;
  ASSERT_EQ(file.lastWrite(date, time), Error::None);
  EXPECT_EQ(date.year, 1999);
}

TEST_F(FileTest, ReplaceFileAtomically) {
  ASSERT_EQ(ReplaceFileAtomically("C:\\NEW.INI", "first"), Error::None);
  EXPECT_EQ(machine_.readFile("C:\\NEW.INI"), "first");

  ASSERT_EQ(SetPathAttributes(kPath, attr::kHidden), Error::None);
  ASSERT_EQ(ReplaceFileAtomically("c:\\shared.dat", "new contents"), Error::None);
  std::string contents;
  ASSERT_EQ(ReadWholeFile(kPath, contents), Error::None);
  EXPECT_EQ(contents, "new contents");
  FileInfo info;
  ASSERT_EQ(QueryPathInfo(kPath, info), Error::None);
  EXPECT_EQ(info.attributes, attr::kHidden);  // the replacement keeps the attributes

  {
    File reader;
    ASSERT_EQ(reader.open(kPath, Access::Read, Share::DenyWrite), Error::None);
    // Replacing counts as writing to the target, so an open that denies writing blocks it.
    EXPECT_EQ(ReplaceFileAtomically(kPath, "refused"), Error::SharingViolation);
  }
  ASSERT_EQ(SetPathAttributes(kPath, attr::kReadOnly), Error::None);
  EXPECT_EQ(ReplaceFileAtomically(kPath, "refused"), Error::AccessDenied);
  EXPECT_EQ(machine_.readFile(kPath), "new contents");
  EXPECT_EQ(ReplaceFileAtomically("C:\\NODIR\\X.INI", "x"), Error::PathNotFound);

  // Nothing is left behind beside the target.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(machine_.hostPath("C:\\"))) {
    (void)entry;
    ++entries;
  }
  // SHARED.DAT and NEW.INI; a temporary left by any of the attempts above, refused or not, would
  // raise the count.
  EXPECT_EQ(entries, 2);
}

// Two programs that open one log by name, each adding a byte at a time. The one that makes the
// file can find the other already holding it; the bytes the other wrote must stay in the file.
TEST(FileCreation, AnOpenRefusedOnTheFileItMadeKeepsTheOtherProgramsBytes) {
  TempMachine machine;
  constexpr std::string_view kLog = "C:\\RACE.LOG";
  constexpr int kRounds = 300;
  constexpr int kBytesEach = 20;
  for (int round = 0; round < kRounds; ++round) {
    // Each round has to start without the file so that the two children compete to create it. In
    // the first round there is nothing to delete, hence the ignored result.
    BestEffort(DeleteFile(kLog));
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      ASSERT_GE(child, 0);
      // The parent goes on to fork the second child; the rest of the loop body runs in the
      // children. Each of them first closes its own copy of the pipe's write end, as the read
      // below sees the end of the pipe only when no copy is left open.
      if (child != 0)
        continue;
      ::close(start[1]);
      char go;
      (void)!::read(start[0], &go, 1);  // both begin together, at the parent's close
      for (int written = 0; written < kBytesEach;) {
        // Lives for one attempt, so the file is released before the next one and the other program
        // gets its turn.
        File file;
        const Error e =
            file.open(kLog, Access::ReadWrite, Share::DenyWrite, Disposition::OpenOrCreate);
        // Expected while the other child holds the file: the attempt is repeated and written stays
        // as it is, so a child finishes only after 20 successful writes.
        if (e == Error::SharingViolation)
          continue;
        if (e != Error::None || file.seek(0, SeekFrom::End) != Error::None ||
            file.write("x") != Error::None)
          ::_exit(1);
        ++written;
      }
      ::_exit(0);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    std::string contents;
    ASSERT_EQ(ReadWholeFile(kLog, contents), Error::None) << "round " << round;
    // Two children with 20 bytes each make 40; fewer means that bytes already written were lost.
    ASSERT_EQ(contents.size(), 2u * kBytesEach) << "round " << round;
  }
}

}  // namespace
}  // namespace platform
