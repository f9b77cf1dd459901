// The unpacker and the packing tool as the engine runs them: Tarvo programs in a throw-away
// machine, paths given as Tarvo paths, results as exit codes.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_names.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "testing/temp_machine.h"

namespace {

using platform::Error;

struct PackEntry {
  std::string name;
  std::string contents;
  unsigned type = AE_IFREG;
};

la_ssize_t Append(archive*, void* data, const void* buffer, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// A ZIP archive with exactly these entry names, however hostile.
std::string MakePack(const std::vector<PackEntry>& entries) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  archive_write_open(writer, &out, nullptr, &Append, nullptr);
  for (const PackEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0644);
    if (e.type == AE_IFLNK)
      archive_entry_set_symlink(entry, "/etc/passwd");
    archive_entry_set_size(entry,
                           e.type == AE_IFREG ? static_cast<la_int64_t>(e.contents.size()) : 0);
    archive_write_header(writer, entry);
    if (e.type == AE_IFREG && !e.contents.empty())
      archive_write_data(writer, e.contents.data(), e.contents.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

class Unpacker : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [host, tarvo] :
         {std::pair{platform::testing::BuiltFile("VKOIUPK2.EXE"), "C:\\VKOI\\VKOIUPK2.EXE"},
          std::pair{platform::testing::BuiltFile("VKOIPACK.EXE"), "C:\\VKOI\\VKOIPACK.EXE"}}) {
      const auto target = machine_.hostPath(tarvo);
      std::filesystem::create_directories(target.parent_path());
      std::filesystem::copy_file(host, target);
    }
  }

  std::uint16_t Run(std::string_view program, std::string_view arguments) {
    platform::ProgramResult result;
    EXPECT_EQ(
        platform::RunProgram(std::string("C:\\VKOI\\") + std::string(program), arguments, result),
        Error::None);
    EXPECT_FALSE(result.abnormal);
    return result.result;
  }

  platform::testing::TempMachine machine_;
};

TEST(UnpackerNames, EntriesStayInsideTheTarget) {
  EXPECT_EQ(unpacker::RelativeEntryPath("DIR/SUB/X.DLL"), "DIR\\SUB\\X.DLL");
  EXPECT_EQ(unpacker::RelativeEntryPath("./A\\.\\B"), "A\\B");
  for (const char* bad :
       {"", "/ABS", "\\ABS", "C:X", "C:\\X", "..", "../X", "A/../../X", "A\\..\\X", ".", "./"}) {
    EXPECT_FALSE(unpacker::RelativeEntryPath(bad).has_value()) << bad;
  }
}

TEST_F(Unpacker, PacksAndUnpacksThroughTarvoPaths) {
  machine_.writeFile("C:\\SRC\\ONE.TXT", "first file\r\n");
  machine_.writeFile("D:\\DATA\\TWO.BIN", std::string("\0\x01\xff binary", 10));
  ASSERT_EQ(Run("VKOIPACK.EXE", "C:\\SRC\\PRODUCT.PK_ C:\\SRC\\ONE.TXT D:\\DATA\\TWO.BIN"), 0);

  // The target directory is created; an existing file of the same name is replaced.
  machine_.writeFile("C:\\OUT\\NEW\\ONE.TXT", "old");
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\SRC\\PRODUCT.PK_ C:\\OUT\\NEW"), 0);
  EXPECT_EQ(machine_.readFile("C:\\OUT\\NEW\\ONE.TXT"), "first file\r\n");
  EXPECT_EQ(machine_.readFile("C:\\OUT\\NEW\\TWO.BIN"), std::string("\0\x01\xff binary", 10));

  // A drive's root as the target ("D:" as the engine may pass it gets its backslash there).
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\SRC\\PRODUCT.PK_ D:\\"), 0);
  EXPECT_TRUE(machine_.exists("D:\\ONE.TXT"));
}

TEST_F(Unpacker, SubdirectoriesOfThePackAreCreated) {
  machine_.writeFile(
      "C:\\P.PK_",
      MakePack({{"BIN/", "", AE_IFDIR}, {"BIN/TOOL.EXE", "tool"}, {"DOC/README.TXT", "read me"}}));
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_ C:\\T"), 0);
  EXPECT_EQ(machine_.readFile("C:\\T\\BIN\\TOOL.EXE"), "tool");
  EXPECT_EQ(machine_.readFile("C:\\T\\DOC\\README.TXT"), "read me");
}

TEST_F(Unpacker, RefusesPacksThatWouldWriteOutsideTheTarget) {
  const std::vector<std::vector<PackEntry>> cases = {
      {{"GOOD.TXT", "ok"}, {"../ESCAPED.TXT", "bad"}},
      {{"GOOD.TXT", "ok"}, {"/ESCAPED.TXT", "bad"}},
      {{"GOOD.TXT", "ok"}, {"D:\\ESCAPED.TXT", "bad"}},
      {{"GOOD.TXT", "ok"}, {"SUB/../../ESCAPED.TXT", "bad"}},
      {{"GOOD.TXT", "ok"}, {"LINK", "", AE_IFLNK}},
  };
  for (const auto& entries : cases) {
    machine_.writeFile("C:\\EVIL.PK_", MakePack(entries));
    EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\EVIL.PK_ C:\\A\\B"), 1) << entries[1].name;
    EXPECT_FALSE(machine_.exists("C:\\A\\B\\GOOD.TXT")) << "nothing is written";
    EXPECT_FALSE(machine_.exists("C:\\A\\ESCAPED.TXT"));
    EXPECT_FALSE(machine_.exists("D:\\ESCAPED.TXT"));
  }
}

TEST_F(Unpacker, ExitCodesForDamagedPacksFilesInUseAndBadCalls) {
  machine_.writeFile("C:\\NOTAPACK.PK_", "this is plain text, not an archive");
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\NOTAPACK.PK_ C:\\T"), 1);

  std::string noise(5000, '\0');
  std::uint32_t seed = 12345;
  for (char& c : noise) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 24);
  }
  std::string truncated = MakePack({{"BIG.TXT", noise}});
  truncated.resize(truncated.size() / 2);
  machine_.writeFile("C:\\CUT.PK_", truncated);
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\CUT.PK_ C:\\T"), 1);

  machine_.writeFile("C:\\P.PK_", MakePack({{"BUSY.DLL", "new"}}));
  machine_.writeFile("C:\\T\\BUSY.DLL", "old");
  {
    platform::File holder;
    ASSERT_EQ(holder.open("C:\\T\\BUSY.DLL", platform::Access::Read, platform::Share::DenyAll),
              Error::None);
    EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_ C:\\T"), 2);
  }
  EXPECT_EQ(machine_.readFile("C:\\T\\BUSY.DLL"), "old");

  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\MISSING.PK_ C:\\T"), 3);
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_"), 3);
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_ Q:\\NO\\SUCH\\DRIVE"), 3);
}

}  // namespace
