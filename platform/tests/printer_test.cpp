// The printer device: a job per file in the machine's spool folder, none without a spooler.
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using testing::TempMachine;

// Binary mode hands back the bytes as stored, so the CR LF pairs in the expected texts compare
// unchanged.
std::string HostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts from a copy of the current configuration, so settings other than the spool folder stay as
// they were. The reload follows the save so that the running process picks up what was written. A
// failed assertion here leaves only this helper; the calling test goes on.
void ConfigureSpool(const std::filesystem::path& folder) {
  MachineConfig config = *CurrentMachine();
  config.spool = folder;
  ASSERT_EQ(SaveMachineConfig(config), Error::None);
  ReloadMachine();
}

TEST(PrinterTest, WithoutASpoolFolderThereIsNoSpooler) {
  TempMachine machine;
  EXPECT_FALSE(IsSpoolerEnabled());
  PrintJob job;
  // The failed open leaves the job unopened, so the write that follows has no handle to use.
  EXPECT_EQ(job.open(), Error::PathNotFound);
  EXPECT_EQ(job.write("x"), Error::InvalidHandle);
}

TEST(PrinterTest, EachJobIsANewNumberedFileWithItsBytes) {
  TempMachine machine;
  const std::filesystem::path spool = machine.root() / "spool";
  std::filesystem::create_directories(spool);
  ConfigureSpool(spool);
  ASSERT_TRUE(IsSpoolerEnabled());
  // Takes the first number, so the two jobs below must go on to 2 and 3 and leave this file alone.
  // The temporary stream closes at the end of the statement, which puts the text on disk before a
  // job opens.
  std::ofstream(spool / "JOB00001.PRN") << "an older job";

  for (const std::string_view text : {"first\r\n", "second\r\n"}) {
    PrintJob job;
    ASSERT_EQ(job.open(), Error::None);
    EXPECT_EQ(job.write(text), Error::None);
    EXPECT_EQ(job.close(), Error::None);
  }
  EXPECT_EQ(HostFile(spool / "JOB00001.PRN"), "an older job");
  EXPECT_EQ(HostFile(spool / "JOB00002.PRN"), "first\r\n");
  EXPECT_EQ(HostFile(spool / "JOB00003.PRN"), "second\r\n");
}

TEST(PrinterTest, AMissingSpoolFolderFailsTheOpen) {
  TempMachine machine;
  // The folder is configured but not created, unlike in the first test, where none is configured
  // at all.
  ConfigureSpool(machine.root() / "gone");
  PrintJob job;
  EXPECT_EQ(job.open(), Error::PathNotFound);
}

}  // namespace
}  // namespace platform
