/*
 * Exercises loading, saving and process-wide lookup of a machine configuration. WriteConfig puts a
 * text into a TempMachine's root, LoadMachineConfig parses it, and the tests compare the fields,
 * or the error code and its problem text. TempMachine also points TARVO_ROOT at its folder while
 * it lives. That variable is shared by the whole process, so the tests call ReloadMachine after
 * changing it and before looking at CurrentMachine or MachineError.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "platform/error.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using testing::TempMachine;

void WriteConfig(const std::filesystem::path& root, std::string_view text) {
  // Binary mode keeps \r\n and \n as given. The stream is a temporary, so the file is flushed and
  // closed at the end of the statement, before the caller loads it; opening it truncates an
  // earlier configuration.
  std::ofstream(root / "machine.cfg", std::ios::binary) << text;
}

TEST(MachineConfigTest, ReadsTheDocumentedFormat) {
  TempMachine machine;
  // Letters come in both cases, D stands before c and one line ends in \r\n; the checks expect
  // upper-case letters and 932 without the carriage return.
  WriteConfig(machine.root(),
              "# comment\n"
              "\n"
              "boot=d\n"
              "codepage=932\r\n"
              "country=81\n"
              "drive=D fixed ready \"WORK \\\"1\\\"\" drives/D\n"
              "drive=c remote notready \"\" /srv/share dir\n"
              "spool=print/jobs\n"
              "freespace=c 4096\n");
  MachineConfig config;
  std::string problem;
  ASSERT_EQ(LoadMachineConfig(machine.root(), config, problem), Error::None) << problem;
  EXPECT_EQ(config.root, machine.root());
  EXPECT_EQ(config.bootDrive, 'D');
  EXPECT_EQ(config.codePage, 932);
  EXPECT_EQ(config.country, 81);
  ASSERT_EQ(config.drives.size(), 2u);
  EXPECT_EQ(config.drives[0].letter, 'C');  // sorted by letter
  EXPECT_EQ(config.drives[0].kind, DriveKind::Remote);
  EXPECT_FALSE(config.drives[0].ready);
  // The folder is the rest of the line, so it may hold a space. An absolute one stays as it is,
  // while drives/D is joined to the root.
  EXPECT_EQ(config.drives[0].folder, "/srv/share dir");
  EXPECT_EQ(config.drives[1].label, "WORK \"1\"");
  EXPECT_EQ(config.drives[1].folder, machine.root() / "drives" / "D");
  // Lookup ignores case and returns the address of the element inside drives, not of a copy; a
  // letter without a drive gives null.
  EXPECT_EQ(config.drive('d'), &config.drives[1]);
  EXPECT_EQ(config.drive('E'), nullptr);
  EXPECT_EQ(config.spool, machine.root() / "print" / "jobs");
  EXPECT_EQ(config.drives[0].freeSpace, std::uint64_t{4096});
  // No freespace line means no value, which is distinct from zero free bytes.
  EXPECT_EQ(config.drives[1].freeSpace, std::nullopt);

  // What SaveMachineConfig writes reads back the same.
  ASSERT_EQ(SaveMachineConfig(config), Error::None);
  MachineConfig again;
  ASSERT_EQ(LoadMachineConfig(machine.root(), again), Error::None);
  EXPECT_EQ(again.bootDrive, config.bootDrive);
  EXPECT_EQ(again.codePage, config.codePage);
  EXPECT_EQ(again.spool, config.spool);
  ASSERT_EQ(again.drives.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(again.drives[i].label, config.drives[i].label);
    EXPECT_EQ(again.drives[i].folder, config.drives[i].folder);
    EXPECT_EQ(again.drives[i].kind, config.drives[i].kind);
    EXPECT_EQ(again.drives[i].ready, config.drives[i].ready);
    EXPECT_EQ(again.drives[i].freeSpace, config.drives[i].freeSpace);
  }
}

TEST(MachineConfigTest, DamagedConfigurationsSayWhatIsWrong) {
  TempMachine machine;
  struct Case {
    std::string_view text;
    std::string_view problem;
  };
  // Problems found in a line carry its number, counted from 1; those that need the whole file,
  // such as a drive configured twice, carry none. A freespace line may precede its drive line, so
  // "freespace=D 5" with only C configured fails without a line number.
  const Case cases[] = {
      {"drive=C fixed ready \"X\" c\nbogus\n", "machine.cfg line 2: a line without \"=\""},
      {"colour=blue\n", "machine.cfg line 1: unknown key \"colour\""},
      {"boot=CC\n", "machine.cfg line 1: boot is not a drive letter"},
      {"codepage=abc\n", "machine.cfg line 1: codepage is not a number"},
      {"codepage=99999\n", "machine.cfg line 1: codepage is not a number"},
      {"drive=1 fixed ready \"\" c\n", "machine.cfg line 1: bad drive letter"},
      {"drive=C floppy ready \"\" c\n", "machine.cfg line 1: unknown drive kind"},
      {"drive=C fixed maybe \"\" c\n", "machine.cfg line 1: readiness must be ready or notready"},
      {"drive=C fixed ready \"open c\n", "machine.cfg line 1: bad volume label"},
      {"drive=C fixed ready \"\"\n", "machine.cfg line 1: drive without a folder"},
      {"spool=\n", "machine.cfg line 1: spool without a folder"},
      {"freespace=C\ndrive=C fixed ready \"\" c\n",
       "machine.cfg line 1: freespace is not a drive letter and a number of bytes"},
      {"freespace=C -5\ndrive=C fixed ready \"\" c\n",
       "machine.cfg line 1: freespace is not a drive letter and a number of bytes"},
      {"freespace=D 5\ndrive=C fixed ready \"\" c\n",
       "machine.cfg: freespace of drive D, which is not configured"},
      {"# nothing\n", "machine.cfg: no drive configured"},
      {"drive=C fixed ready \"\" c\ndrive=c fixed ready \"\" d\n",
       "machine.cfg: drive C is configured twice"},
      {"boot=E\ndrive=C fixed ready \"\" c\n", "machine.cfg: boot drive E is not configured"},
      {"onediskette=C\ndrive=C fixed ready \"\" c\n",
       "machine.cfg line 1: onediskette must be A or B"},
      {"onediskette=A\ndrive=A removable ready \"\" a\ndrive=B fixed ready \"\" b\n",
       "machine.cfg: onediskette needs removable drives A and B"},
  };
  for (const auto& c : cases) {
    WriteConfig(machine.root(), c.text);
    // Fresh for each case, so a message can't carry over from the one before.
    MachineConfig config;
    std::string problem;
    EXPECT_EQ(LoadMachineConfig(machine.root(), config, problem), Error::InvalidData) << c.text;
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(MachineConfigTest, MissingMachineIsAClearError) {
  TempMachine machine;
  MachineConfig config;
  std::string problem;
  EXPECT_EQ(LoadMachineConfig(machine.root() / "nowhere", config, problem), Error::FileNotFound);
  EXPECT_NE(problem.find("machine.cfg"), std::string::npos);
  // A relative root gets a different code from an absolute one that lacks a configuration.
  EXPECT_EQ(LoadMachineConfig("relative/root", config, problem), Error::PathNotFound);

  // The process's machine: TARVO_ROOT unset, or naming a folder without a configuration.
  ::unsetenv("TARVO_ROOT");
  ReloadMachine();
  EXPECT_EQ(CurrentMachine(), nullptr);
  EXPECT_EQ(MachineError(), Error::PathNotFound);
  EXPECT_EQ(MachineErrorText(), "TARVO_ROOT is not set");

  ::setenv("TARVO_ROOT", (machine.root() / "nowhere").c_str(), 1);
  ReloadMachine();
  EXPECT_EQ(CurrentMachine(), nullptr);
  EXPECT_EQ(MachineError(), Error::FileNotFound);

  ::setenv("TARVO_ROOT", machine.root().c_str(), 1);
  // Nothing was written by this test: the configuration that loads is the one TempMachine placed
  // in its root. Success also replaces the FileNotFound left by the previous reload.
  ReloadMachine();
  ASSERT_NE(CurrentMachine(), nullptr);
  EXPECT_EQ(MachineError(), Error::None);
  EXPECT_EQ(CurrentMachine()->root, machine.root());
}

TEST(MachineConfigTest, FixtureMachineIsTheDocumentedDefault) {
  const auto* before = std::getenv("TARVO_ROOT");
  // Copied at once, because the pointer from getenv may go stale when TempMachine changes the
  // environment.
  const std::string saved = before ? before : "";
  // Declared outside the block so the folder's removal can be checked after the machine is
  // destroyed.
  std::filesystem::path root;
  {
    TempMachine machine;
    root = machine.root();
    const MachineConfig* config = CurrentMachine();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->bootDrive, 'C');
    EXPECT_EQ(config->codePage, 850);
    ASSERT_EQ(config->drives.size(), 3u);
    EXPECT_EQ(config->drive('A')->kind, DriveKind::Removable);
    EXPECT_FALSE(config->drive('A')->ready);
    EXPECT_EQ(config->drive('C')->label, "SYSTEM");
    EXPECT_EQ(config->drive('D')->label, "DATA");
    EXPECT_TRUE(std::filesystem::is_directory(config->drive('D')->folder));
    EXPECT_TRUE(config->spool.empty()) << "no print spooler unless configured";
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  const auto* after = std::getenv("TARVO_ROOT");
  // Null falls back to the same literal before and after, so a variable that was unset and is
  // unset again compares equal.
  EXPECT_EQ(after ? after : "", saved);
}

}  // namespace
}  // namespace platform
