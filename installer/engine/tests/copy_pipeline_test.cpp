// Copies of new files that worker threads make while the engine goes on with the statements that
// follow: through the real processing program, what lands, what is asked and what a later
// statement sees must be what the engine's own copies give.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "copy_pipeline.h"
#include "engine/file_fetch.h"
#include "engine_fixture.h"
#include "machine/next_start.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "testing/temp_machine.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using namespace std::chrono_literals;

// ---- the workers alone ----------------------------------------------------------------------

// Tells when a host directory has gained a number of names, without asking it over and over.
class NamesArriving {
 public:
  explicit NamesArriving(const std::filesystem::path& directory) : fd_(inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(fd_, directory.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  }
  ~NamesArriving() { ::close(fd_); }
  NamesArriving(const NamesArriving&) = delete;
  NamesArriving& operator=(const NamesArriving&) = delete;

  void awaitNames(std::size_t count) {
    alignas(inotify_event) char buffer[4096];
    while (count > 0) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      ASSERT_GT(got, 0);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (count > 0)
          --count;
      }
    }
  }

 private:
  int fd_;
};

HandedOverCopy CopyOf(std::size_t n) {
  HandedOverCopy copy;
  copy.sourcePath = "D:\\SRC\\F" + std::to_string(n);
  copy.target = "C:\\DST\\F" + std::to_string(n);
  copy.targetKey = copy.target;
  return copy;
}

// A queue full of copies that are all made by the time the next one comes takes that one all
// the same, and every copy lands.
TEST(CopyWorkers, AFullQueueOfMadeCopiesTakesTheNext) {
  platform::testing::TempMachine machine;
  constexpr std::size_t kCopies = CopyWorkers::kQueueLimit * 2 + 1;
  for (std::size_t n = 0; n < kCopies; ++n)
    machine.writeFile("D:\\SRC\\F" + std::to_string(n), std::to_string(n));
  std::filesystem::create_directories(machine.hostPath("C:\\DST"));
  NamesArriving arriving(machine.hostPath("C:\\DST"));

  CopyWorkers workers;
  ASSERT_TRUE(workers.ready());
  for (std::size_t n = 0; n < CopyWorkers::kQueueLimit; ++n) {
    if (workers.handOver(CopyOf(n)))
      workers.release();
  }
  arriving.awaitNames(CopyWorkers::kQueueLimit);
  for (std::size_t n = CopyWorkers::kQueueLimit; n < kCopies; ++n) {
    if (workers.handOver(CopyOf(n)))
      workers.release();
  }
  EXPECT_TRUE(workers.holds(CopyOf(kCopies - 1).targetKey));
  EXPECT_TRUE(workers.finishCopies().empty());
  EXPECT_FALSE(workers.any());
  for (std::size_t n = 0; n < kCopies; ++n)
    EXPECT_EQ(machine.readFile("C:\\DST\\F" + std::to_string(n)), std::to_string(n));
}

// The copies that fail come back in the order they were handed over, with every copy after the
// first of them; a name taken meanwhile is left to its owner.
TEST(CopyWorkers, GiveBackFromTheFirstFailedCopyOnInOrder) {
  platform::testing::TempMachine machine;
  for (std::size_t n : {0, 1, 3, 4, 5})
    machine.writeFile("D:\\SRC\\F" + std::to_string(n), std::to_string(n));
  machine.writeFile("C:\\DST\\F4", "another program's");

  CopyWorkers workers;
  ASSERT_TRUE(workers.ready());
  for (std::size_t n = 0; n < 6; ++n)
    std::ignore = workers.handOver(CopyOf(n));  // fewer than a batch: finishCopies releases them
  const std::vector<HandedOverCopy> unsettled = workers.finishCopies();
  ASSERT_EQ(unsettled.size(), 4u);
  const std::uint16_t expected[] = {kMessageNotFound, 0, kFetchNameTaken, 0};
  for (std::size_t i = 0; i < unsettled.size(); ++i) {
    EXPECT_EQ(unsettled[i].target, CopyOf(i + 2).target);
    EXPECT_EQ(unsettled[i].message, expected[i]) << unsettled[i].target;
  }
  EXPECT_EQ(machine.readFile("C:\\DST\\F4"), "another program's");
  EXPECT_FALSE(workers.holds(CopyOf(2).targetKey));
}

// ---- through the engine -------------------------------------------------------------------

struct Asked {
  std::int32_t question = 0;
  std::string inserts[3];
};

class CopiesAlongside : public EngineTest {
 protected:
  CopiesAlongside() = default;
  explicit CopiesAlongside(testing::StandInOptions options) : EngineTest(options) {}

  // Starts the action and answers its questions in turn (`before` runs ahead of each answer);
  // ends at the end message, or once the replies are used up and nothing more comes.
  std::vector<platform::PortMessage> Run(std::int32_t action, const std::vector<Reply>& replies,
                                         const std::function<void()>& before = {}) {
    std::vector<platform::PortMessage> seen;
    EXPECT_EQ(w.Start(action, w.dialog()), 0);
    std::size_t next = 0;
    platform::PortMessage got;
    while (w.Receive(got, 20s)) {
      seen.push_back(got);
      if (got.message == INSTM_INSTALL_ENDED || got.message == INSTM_DELETE_ENDED ||
          got.message == INSTM_RESTORE_ENDED)
        break;
      if (got.message == INSTM_CATALOG_LOADED) {
        w.Answer(0);  // an undo's progress window is up
        continue;
      }
      const bool question = got.message == INSTM_REQUEST;
      if (!question && got.message != INSTM_ASK_YES_NO_ALL)
        continue;
      const RequestBlock request = w.block().requestBlock();
      Asked q{question ? request.message() : 0};
      for (std::size_t n = 0; n < 3; ++n)
        q.inserts[n] = std::string(request.insert(n));
      asked.push_back(q);
      if (next == replies.size()) {
        ADD_FAILURE() << "unexpected question " << q.question << " (" << q.inserts[0] << ")";
        w.Answer(ANSWER_CANCEL);
        continue;
      }
      EXPECT_EQ(q.question, replies[next].question) << q.inserts[0];
      if (before)
        before();
      w.Answer(replies[next++].answer);
      if (next == replies.size() && replies.back().answer == ANSWER_CANCEL) {
        // A Cancel ends the action: whatever still comes, comes at once.
        while (w.Receive(got, 700ms))
          seen.push_back(got);
        break;
      }
    }
    EXPECT_EQ(next, replies.size()) << "questions not asked";
    return seen;
  }

  void Install(const std::string& statements) {
    ReadPackage("PATH FILE='C:\\PROD'\r\nCOMPONENT NAME='Base', ID='B', SIZE=1\r\n" + statements);
    components.component(0).setSelected(1);
  }

  static bool Ended(const std::vector<platform::PortMessage>& seen, std::uint32_t result) {
    return !seen.empty() && seen.back().message == INSTM_INSTALL_ENDED &&
           seen.back().param1 == result;
  }

  std::filesystem::file_time_type WriteTime(std::string_view path) {
    return std::filesystem::last_write_time(w.machine().hostPath(path));
  }

  std::uint32_t Attributes(std::string_view path) {
    std::uint32_t attributes = 0;
    EXPECT_EQ(platform::QueryPathAttributes(path, attributes), platform::Error::None) << path;
    return attributes;
  }

  std::vector<Asked> asked;
};

std::string Numbered(int n) {
  return (n < 10 ? "F0" : "F") + std::to_string(n);
}

// Contents of their own, from empty to a few hundred kilobytes.
std::string ContentOf(int n) {
  std::string content(static_cast<std::size_t>(n * n * 97 % 300000), '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(n)) % 251);
  return content;
}

// Every seventh file carries a date, a time and READONLY for the engine to set after the copy.
bool Stamped(int n) {
  return n % 7 == 3;
}

TEST_F(CopiesAlongside, ManyNewFilesLandWholeWithTheirDatesAndAttributes) {
  constexpr int kFiles = 60;
  constexpr int kReadOnlySource = 5;
  std::string statements;
  for (int n = 0; n < kFiles; ++n) {
    const std::string name = Numbered(n);
    const std::string source = "D:\\PKG\\" + name + ".DAT";
    w.machine().writeFile(source, ContentOf(n));
    std::filesystem::last_write_time(w.machine().hostPath(source),
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(24 * (n + 1)) -
                                         std::chrono::seconds(n));
    statements += "FILE NAME='" + name + "', HOST='" + name + ".DAT', PWS='" + name + ".DAT'";
    if (Stamped(n))
      statements += ", DATE='991231', TIME='2359', READONLY=YES";
    statements += "\r\n";
  }
  ASSERT_EQ(platform::SetPathAttributes("D:\\PKG\\" + Numbered(kReadOnlySource) + ".DAT",
                                        platform::attr::kReadOnly),
            platform::Error::None);
  Install(statements);

  ASSERT_TRUE(Ended(Run(ACTION_INSTALL, {}), 1));
  for (int n = 0; n < kFiles; ++n) {
    const std::string target = "C:\\PROD\\" + Numbered(n) + ".DAT";
    SCOPED_TRACE(target);
    ASSERT_TRUE(Exists(target));
    EXPECT_TRUE(w.machine().readFile(target) == ContentOf(n));
    const std::uint32_t attributes = Attributes(target);
    if (Stamped(n)) {
      platform::FileInfo info;
      ASSERT_EQ(platform::QueryPathInfo(target, info), platform::Error::None);
      EXPECT_EQ(info.lastWriteDate.year, 1999);
      EXPECT_EQ(info.lastWriteDate.month, 12);
      EXPECT_EQ(info.lastWriteDate.day, 31);
      EXPECT_EQ(info.lastWriteTime.hours, 23);
      EXPECT_EQ(info.lastWriteTime.minutes, 59);
      EXPECT_NE(attributes & platform::attr::kReadOnly, 0u);
    } else {
      EXPECT_EQ(WriteTime(target), WriteTime("D:\\PKG\\" + Numbered(n) + ".DAT"));
      EXPECT_EQ(attributes & (platform::attr::kReadOnly | platform::attr::kHidden), 0u);
    }
  }
  EXPECT_EQ(Ini(kProductApp, "FilePath"), IniText("C:\\PROD"));
}

// The file whose source is missing is asked about with Retry and Cancel, after the files before
// it and with the inserts the engine's own copy asks with.
TEST_F(CopiesAlongside, AFailedCopyIsAskedAboutInItsTurn) {
  const char* const placedBefore[] = {"A.DAT", "B.DAT"};
  const char* const after[] = {"C.DAT", "D.DAT", "E.DAT"};
  const std::string statements =
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='B.DAT'\r\n"
      "FILE NAME='M', HOST='M.DAT', PWS='M.DAT'\r\n"
      "FILE NAME='C', HOST='C.DAT', PWS='C.DAT'\r\n"
      "FILE NAME='D', HOST='D.DAT', PWS='D.DAT'\r\n"
      "FILE NAME='E', HOST='E.DAT', PWS='E.DAT'\r\n";
  for (const std::uint16_t answer : {ANSWER_CANCEL, ANSWER_RETRY}) {
    SCOPED_TRACE(answer == ANSWER_RETRY ? "Retry" : "Cancel");
    std::filesystem::remove_all(w.machine().hostPath("C:\\PROD"));
    std::filesystem::remove(w.machine().hostPath("D:\\PKG\\M.DAT"));
    for (const char* names : {"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT"})
      w.machine().writeFile(std::string("D:\\PKG\\") + names, names);
    Install(statements);
    asked.clear();

    const std::vector<platform::PortMessage> seen =
        Run(ACTION_INSTALL, {{kMessageNotFound, answer}},
            [&] { w.machine().writeFile("D:\\PKG\\M.DAT", "M.DAT"); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].inserts[0], "D");
    EXPECT_EQ(asked[0].inserts[1], "D:\\PKG\\M.DAT");
    EXPECT_EQ(asked[0].inserts[2], "C:\\PROD\\M.DAT");
    for (const char* name : placedBefore)
      EXPECT_EQ(w.machine().readFile(std::string("C:\\PROD\\") + name), name);
    if (answer == ANSWER_RETRY) {
      EXPECT_TRUE(Ended(seen, 1));
      EXPECT_EQ(w.machine().readFile("C:\\PROD\\M.DAT"), "M.DAT");
      for (const char* name : after)
        EXPECT_EQ(w.machine().readFile(std::string("C:\\PROD\\") + name), name);
      EXPECT_EQ(Ini(kProductApp, "FilePath"), IniText("C:\\PROD"));
      continue;
    }
    // Cancel: nothing after the failed file stands, the product is not recorded, and the undo
    // takes back what was placed.
    EXPECT_FALSE(Ended(seen, 1));
    EXPECT_FALSE(Exists("C:\\PROD\\M.DAT"));
    for (const char* name : after)
      EXPECT_FALSE(Exists(std::string("C:\\PROD\\") + name)) << name;
    EXPECT_FALSE(Ini(kProductApp, "FilePath").has_value());
    const std::vector<platform::PortMessage> undone = Run(ACTION_UNDO_INSTALL, {});
    ASSERT_FALSE(undone.empty());
    EXPECT_EQ(undone.back().message, INSTM_DELETE_ENDED);
    EXPECT_FALSE(Exists("C:\\PROD\\A.DAT"));
    EXPECT_FALSE(Exists("C:\\PROD\\B.DAT"));
  }
}

// A statement after the copies reads the variables of the last file before it, also when an
// earlier file's copy was asked about and made again once the copies were waited for.
TEST_F(CopiesAlongside, AStatementAfterTheCopiesReadsTheLastFilesVariables) {
  w.machine().writeFile("C:\\CONFIG.SYS", "FILES=20\r\n");
  w.machine().writeFile("D:\\PKG\\C.DAT", "C.DAT");
  Install(
      "FILE NAME='M', HOST='M.DAT', PWS='M.DAT'\r\n"
      "FILE NAME='C', HOST='C.DAT', PWS='C.DAT'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=%VKOICURPWS%', TARGETDIR='BOOT'\r\n");
  w.block().record().setI32(5870, 1);  // CONFIG.SYS is edited in place
  ASSERT_TRUE(Ended(Run(ACTION_INSTALL, {{kMessageNotFound, ANSWER_RETRY}},
                        [&] { w.machine().writeFile("D:\\PKG\\M.DAT", "M.DAT"); }),
                    1));
  EXPECT_EQ(w.machine().readFile("C:\\PROD\\M.DAT"), "M.DAT");
  EXPECT_EQ(w.machine().readFile("C:\\CONFIG.SYS"), "FILES=20\r\nDEVICE=C:\\PROD\\C.DAT\r\n");
}

// A later statement that names a target or a source just copied finds the file in place: the
// second copy to a target is decided on as one over a file that stands there.
TEST_F(CopiesAlongside, LaterStatementsFindTheFilesCopiedBefore) {
  const std::string big(3 << 20, 'b');
  w.machine().writeFile("D:\\PKG\\ONE.DAT", "one");
  w.machine().writeFile("D:\\PKG\\TWO.DAT", "two");
  w.machine().writeFile("D:\\PKG\\BIG.DAT", big);
  struct Case {
    const char* what;
    std::string statements;
    std::vector<Reply> replies;
    bool overwrite;
    const char* target;
    std::string content;
  } const cases[] = {
      {"named twice, asked before it is replaced",
       "FILE NAME='X', HOST='ONE.DAT', PWS='T.DAT'\r\n"
       "FILE NAME='Y', HOST='TWO.DAT', PWS='T.DAT', WHEN='ALWAYS'\r\n",
       {{0, ANSWER_REPLACE_YES}},
       false,
       "C:\\PROD\\T.DAT",
       "two"},
      {"named twice, the second where it is out of date",
       "FILE NAME='X', HOST='ONE.DAT', PWS='T.DAT'\r\n"
       "FILE NAME='Y', HOST='TWO.DAT', PWS='T.DAT'\r\n",
       {},
       true,
       "C:\\PROD\\T.DAT",
       "one"},
      {"named twice, the second only where it exists",
       "FILE NAME='X', HOST='ONE.DAT', PWS='T.DAT'\r\n"
       "FILE NAME='Y', HOST='TWO.DAT', PWS='T.DAT', WHEN='EXIST'\r\n",
       {},
       true,
       "C:\\PROD\\T.DAT",
       "two"},
      {"a copy of a file just placed",
       "FILE NAME='B', HOST='BIG.DAT', PWS='BIG.DAT'\r\n"
       "FILE NAME='C', HOST='C:\\PROD\\BIG.DAT', PWS='COPY.DAT'\r\n",
       {},
       true,
       "C:\\PROD\\COPY.DAT",
       big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(w.machine().hostPath("C:\\PROD"));
    Install(c.statements);
    w.block().record().setI32(5874, c.overwrite ? 1 : 0);
    asked.clear();
    ASSERT_TRUE(Ended(Run(ACTION_INSTALL, c.replies), 1));
    EXPECT_TRUE(w.machine().readFile(c.target) == c.content);
  }
}

// ---- replacing files of an update ----------------------------------------------------------

// Updates with the real backup library over a product that the engine installed: every file the
// update replaces keeps its old level in the backup, which the undo of a stopped update brings
// back.
class ReplacesAlongside : public CopiesAlongside {
 protected:
  static constexpr const char* kKeptImage = "C:\\PROD\\PRODUCT.$BK\\PROD";
  static constexpr const char* kStagingImage = "C:\\PROD\\TMPBACK\\PROD";

  ReplacesAlongside() : CopiesAlongside({.backupLibrary = testing::BackupLibrary::Real}) {}

  static std::string Statements(const std::vector<std::string>& names,
                                std::string_view extra = {}) {
    std::string statements;
    for (const std::string& name : names) {
      statements += "FILE NAME='" + name + "', HOST='" + name + ".DAT', PWS='" + name +
                    ".DAT', WHEN='ALWAYS'" + std::string(extra) + "\r\n";
    }
    return statements;
  }

  void WriteSources(const std::vector<std::string>& names, int level) {
    for (const std::string& name : names)
      w.machine().writeFile("D:\\PKG\\" + name + ".DAT", Level(name, level));
  }

  // Contents of their own for each file and level, of a few sizes.
  static std::string Level(const std::string& name, int level) {
    int seed = level * 37;
    for (const char c : name)
      seed = seed * 31 + c;
    return name + " level " + std::to_string(level) + "\n" + ContentOf(seed % 40);
  }

  void InstallOldLevel(const std::vector<std::string>& names) {
    WriteSources(names, 1);
    Install(Statements(names));
    ASSERT_TRUE(Ended(Run(ACTION_INSTALL, {}), 1));
  }

  // Reads the package again, as the window program does before the update, with a backup.
  void PrepareUpdate(const std::string& statements) {
    ReadPackage("PATH FILE='C:\\PROD'\r\nCOMPONENT NAME='Base', ID='B', SIZE=1\r\n" + statements);
    components.component(0).setInstalled(1);
    w.block().record().setI32(5880, 1);  // keep a backup
    asked.clear();
  }

  std::string Target(const std::string& name) { return "C:\\PROD\\" + name + ".DAT"; }
  std::string Read(const std::string& path) { return w.machine().readFile(path); }

  // The file stands at the old level, or at the new one with the old level in the staging tree.
  void ExpectOldLevelKept(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string now = Read(Target(name));
      if (now == Level(name, 1))
        continue;
      EXPECT_TRUE(now == Level(name, 2));
      EXPECT_TRUE(Read(std::string(kStagingImage) + "\\" + name + ".DAT") == Level(name, 1));
    }
  }

  static std::vector<std::string> Names(int first, int count) {
    std::vector<std::string> names;
    for (int n = first; n < first + count; ++n)
      names.push_back(Numbered(n));
    return names;
  }
};

TEST_F(ReplacesAlongside, ManyFilesAreReplacedWithTheirOldLevelKeptByteForByte) {
  const std::vector<std::string> old = Names(0, 40);
  ASSERT_NO_FATAL_FAILURE(InstallOldLevel(old));
  std::vector<std::string> all = old;
  for (const std::string& added : Names(40, 5))
    all.push_back(added);  // new with the update
  WriteSources(all, 2);
  PrepareUpdate(Statements(all));

  ASSERT_TRUE(Ended(Run(ACTION_UPDATE, {}), 1));
  EXPECT_TRUE(asked.empty());
  for (const std::string& name : all) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Read(Target(name)) == Level(name, 2));
    const std::string kept = std::string(kKeptImage) + "\\" + name + ".DAT";
    if (std::find(old.begin(), old.end(), name) != old.end())
      EXPECT_TRUE(Read(kept) == Level(name, 1));
    else
      EXPECT_FALSE(Exists(kept));
  }
  EXPECT_FALSE(Exists("C:\\PROD\\TMPBACK"));
  EXPECT_EQ(w.block().catalogEntry(0).flag(CatalogEntryLayout::kRestorable), 1);
}

// A file that another program holds in the middle of the update is asked about with Retry and
// Cancel, with the inserts the engine's own copy asks with. Retry places it once it is free;
// Cancel leaves it as it was and every file replaced before the end with its old level kept, so
// the undo brings the old level back whole.
TEST_F(ReplacesAlongside, ATargetInUseIsAskedAboutInItsTurn) {
  const std::vector<std::string> names = Names(0, 12);
  const std::string held = Target(names[4]);
  for (const std::uint16_t answer : {ANSWER_RETRY, ANSWER_CANCEL}) {
    SCOPED_TRACE(answer == ANSWER_RETRY ? "Retry" : "Cancel");
    std::filesystem::remove_all(w.machine().hostPath("C:\\PROD"));
    ASSERT_NO_FATAL_FAILURE(InstallOldLevel(names));
    WriteSources(names, 2);
    PrepareUpdate(Statements(names));
    std::optional<platform::File> inUse(std::in_place);
    ASSERT_EQ(inUse->open(held, platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);

    const std::vector<platform::PortMessage> seen =
        Run(ACTION_UPDATE, {{kMessageFileInUse, answer}}, [&] { inUse.reset(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].inserts[0], "D");
    EXPECT_EQ(asked[0].inserts[1], "D:\\PKG\\" + names[4] + ".DAT");
    EXPECT_EQ(asked[0].inserts[2], held);
    for (std::size_t n = 0; n < 4; ++n)
      EXPECT_TRUE(Read(Target(names[n])) == Level(names[n], 2)) << names[n];
    if (answer == ANSWER_RETRY) {
      ASSERT_TRUE(Ended(seen, 1));
      for (const std::string& name : names) {
        EXPECT_TRUE(Read(Target(name)) == Level(name, 2)) << name;
        EXPECT_TRUE(Read(std::string(kKeptImage) + "\\" + name + ".DAT") == Level(name, 1)) << name;
      }
      continue;
    }
    EXPECT_FALSE(Ended(seen, 1));
    EXPECT_TRUE(Read(held) == Level(names[4], 1));
    ExpectOldLevelKept(names);
    const std::vector<platform::PortMessage> undone = Run(ACTION_UNDO_UPDATE, {});
    ASSERT_FALSE(undone.empty());
    EXPECT_EQ(undone.back().message, INSTM_RESTORE_ENDED);
    for (const std::string& name : names)
      EXPECT_TRUE(Read(Target(name)) == Level(name, 1)) << name;
  }
}

// A target that an earlier statement of the update names, as its target or as its source, is
// replaced only after that statement is done with it: named twice, the second statement saves
// what the first placed; copied from, the copy is of the old level.
TEST_F(ReplacesAlongside, ATargetNamedBeforeIsReplacedInItsTurn) {
  const std::vector<std::string> names = Names(0, 20);
  ASSERT_NO_FATAL_FAILURE(InstallOldLevel(names));
  WriteSources(names, 2);
  w.machine().writeFile("D:\\PKG\\SECOND.DAT", "second");
  const std::string statements = "FILE NAME='C', HOST='" + Target(names[7]) +
                                 "', PWS='COPY.DAT', WHEN='ALWAYS'\r\n" + Statements(names) +
                                 "FILE NAME='S', HOST='SECOND.DAT', PWS='" + names[3] +
                                 ".DAT', WHEN='ALWAYS'\r\n";
  PrepareUpdate(statements);

  ASSERT_TRUE(Ended(Run(ACTION_UPDATE, {}), 1));
  EXPECT_EQ(Read(Target(names[3])), "second");
  EXPECT_TRUE(Read(std::string(kKeptImage) + "\\" + names[3] + ".DAT") == Level(names[3], 2));
  EXPECT_TRUE(Read("C:\\PROD\\COPY.DAT") == Level(names[7], 1));
  for (const std::string& name : names) {
    if (name != names[3]) {
      EXPECT_TRUE(Read(Target(name)) == Level(name, 2)) << name;
    }
  }
}

// A file in use whose statement lets it wait is replaced at the next start, in the middle of an
// update whose other files are replaced at once; nothing is asked.
TEST_F(ReplacesAlongside, AFileInUseThatMayWaitIsReplacedAtTheNextStart) {
  w.machine().writeFile("C:\\CONFIG.SYS", "FILES=20\r\n");
  const std::vector<std::string> names = Names(0, 12);
  ASSERT_NO_FATAL_FAILURE(InstallOldLevel(names));
  WriteSources(names, 2);
  PrepareUpdate(Statements(names, ", REPLACEINUSE='U'"));
  const std::string held = Target(names[5]);
  {
    platform::File inUse;
    ASSERT_EQ(inUse.open(held, platform::Access::Read, platform::Share::DenyWrite),
              platform::Error::None);
    const std::vector<platform::PortMessage> seen = Run(ACTION_UPDATE, {});
    ASSERT_TRUE(Ended(seen, 1));
    EXPECT_EQ(seen.back().param2, 1u);  // a restart is asked for
  }
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(Read(held) == Level(names[5], 1));
  for (const std::string& name : names) {
    if (name != names[5]) {
      EXPECT_TRUE(Read(Target(name)) == Level(name, 2)) << name;
    }
  }
  std::ostringstream log;
  EXPECT_EQ(tools::machine::RunNextStart(log), 0) << log.str();
  EXPECT_TRUE(Read(held) == Level(names[5], 2));
}

}  // namespace
}  // namespace installer::engine
