// The unpacker and the packing tool as the engine runs them: Tarvo programs in a throw-away
// machine, paths given as Tarvo paths, results as exit codes.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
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

// One entry for MakePack to write. The type defaults to a regular file, so most cases give only
// name and contents; contents are written for regular files alone and ignored for directories and
// links.
struct PackEntry {
  std::string name;
  std::string contents;
  unsigned type = AE_IFREG;
};

// libarchive's write callback: `data` is the string that MakePack handed to archive_write_open.
// Returning the full length reports the whole block as taken.
la_ssize_t Append(archive*, void* data, const void* buffer, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// A ZIP archive (or one of another format) with exactly these entry names, however hostile.
std::string MakePack(const std::vector<PackEntry>& entries,
                     int (*setFormat)(archive*) = &archive_write_set_format_zip) {
  // The callback writes through a pointer to this string, so it must outlive the writer. It holds
  // a whole pack only after archive_write_close, which writes the central directory.
  std::string out;
  archive* writer = archive_write_new();
  setFormat(writer);
  // Without this the last block would be padded with zeros, and cases that cut bytes off the end
  // would remove padding instead of the ZIP's end record.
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

// Bytes that look random, so compression cannot shrink them, yet are the same in every run. The
// seed advances modulo 2^32 and its top byte is taken, since the low bits of such a generator
// repeat soon: the first step gives 3554416254, whose top byte is 0xD3.
std::string Noise(std::size_t size) {
  std::string noise(size, '\0');
  std::uint32_t seed = 12345;
  for (char& c : noise) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 24);
  }
  return noise;
}

// A pack whose entry `damaged` holds noise with one byte changed, so its check fails.
std::string PackWithDamagedEntry(std::vector<PackEntry> entries, const std::string& damaged) {
  const std::string noise = Noise(5000);
  entries.push_back({damaged, noise});
  std::string pack = MakePack(entries);
  // Only entry data is changed; names, sizes and the central directory stay valid, so the pack
  // still lists well and fails when this data is read. XOR with a nonzero value changes the byte
  // whatever it was. The damaged entry comes last, after entries that unpack without error.
  const std::size_t at = pack.find(noise.substr(2000, 64));  // noise is stored as it is
  if (at != std::string::npos)
    pack[at] = static_cast<char>(pack[at] ^ 0x55);
  return pack;
}

// Output and exit status of a host command.
struct Outcome {
  std::string output;
  // Stays -1 when the command could not be started, and is set to -1 when it did not exit
  // normally.
  int status = -1;
};

// Captures standard output only; a caller that wants standard error redirects it within the
// command. The pipe is read to its end before pclose waits, so a command with much output cannot
// block on a full pipe.
Outcome RunHost(const std::string& command) {
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return outcome;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    outcome.output.append(buffer, got);
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Runs the built programs inside a temporary machine. GoogleTest constructs a new fixture for each
// test, so each one installs the programs again and writes the files it needs.
class Unpacker : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host names are relative, so the tests must run in the directory that holds the built
    // programs. copy_file throws if one is missing.
    for (auto [host, tarvo] : {std::pair{"VKOIUPK2.EXE", "C:\\VKOI\\VKOIUPK2.EXE"},
                               std::pair{"VKOIPACK.EXE", "C:\\VKOI\\VKOIPACK.EXE"}}) {
      const auto target = machine_.hostPath(tarvo);
      std::filesystem::create_directories(target.parent_path());
      std::filesystem::copy_file(host, target);
    }
  }

  // Returns the exit code, and checks separately that the program started and ended normally, so a
  // crash is not taken for an expected failure code. EXPECT is used because ASSERT needs a
  // function returning void.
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
  // Any \"..\" is refused, even where the result would stay inside, as in A\\..\\X. Names that
  // reduce to nothing, such as \".\" and \"./\", are refused as well.
  for (const char* bad :
       {"", "/ABS", "\\ABS", "C:X", "C:\\X", "..", "../X", "A/../../X", "A\\..\\X", ".", "./"}) {
    EXPECT_FALSE(unpacker::RelativeEntryPath(bad).has_value()) << bad;
  }
}

TEST_F(Unpacker, PacksAndUnpacksThroughTarvoPaths) {
  machine_.writeFile("C:\\SRC\\ONE.TXT", "first file\r\n");
  // The length is given because the text starts with a NUL, which would otherwise end it at once:
  // three special bytes and the seven of \" binary\" make 10.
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
  // BIN has an entry of its own, while DOC is known only from the path of its file, so both ways
  // of creating a directory are covered.
  machine_.writeFile(
      "C:\\P.PK_",
      MakePack({{"BIN/", "", AE_IFDIR}, {"BIN/TOOL.EXE", "tool"}, {"DOC/README.TXT", "read me"}}));
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_ C:\\T"), 0);
  EXPECT_EQ(machine_.readFile("C:\\T\\BIN\\TOOL.EXE"), "tool");
  EXPECT_EQ(machine_.readFile("C:\\T\\DOC\\README.TXT"), "read me");
}

TEST_F(Unpacker, RefusesPacksThatWouldWriteOutsideTheTarget) {
  // A harmless entry comes first in each pack, so a check made only while extracting would already
  // have written GOOD.TXT. LINK has an acceptable name and is refused for its type.
  const std::vector<std::vector<PackEntry>> cases = {
      {{"GOOD.TXT", "ok"}, {"../ESCAPED.TXT", "bad"}},
      {{"GOOD.TXT", "ok"}, {"/ESCAPED.TXT", "bad"}},
      {{"GOOD.TXT", "ok"}, {"D:\\ESCAPED.TXT", "bad"}},
      {{"GOOD.TXT", "ok"}, {"SUB/../../ESCAPED.TXT", "bad"}},
      {{"GOOD.TXT", "ok"}, {"LINK", "", AE_IFLNK}},
  };
  for (const auto& entries : cases) {
    machine_.writeFile("C:\\EVIL.PK_", MakePack(entries));
    // The target lies two levels deep so that one step up lands in C:\\A, where the checks below
    // look for the escaped file.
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
  // Noise keeps the compressed entry about as long as its 5000 bytes, so cutting the pack in half
  // ends it within the data and removes the central directory.
  std::string truncated = MakePack({{"BIG.TXT", noise}});
  truncated.resize(truncated.size() / 2);
  machine_.writeFile("C:\\CUT.PK_", truncated);
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\CUT.PK_ C:\\T"), 1);

  machine_.writeFile("C:\\P.PK_", MakePack({{"BUSY.DLL", "new"}}));
  machine_.writeFile("C:\\T\\BUSY.DLL", "old");
  {
    // The file counts as in use only while this holder is open, so the unpacker must run inside
    // the block.
    platform::File holder;
    ASSERT_EQ(holder.open("C:\\T\\BUSY.DLL", platform::Access::Read, platform::Share::DenyAll),
              Error::None);
    EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_ C:\\T"), 2);
  }
  EXPECT_EQ(machine_.readFile("C:\\T\\BUSY.DLL"), "old");

  // Exit code 3 covers a pack that does not exist, a call without a target, and a target that
  // cannot be reached.
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\MISSING.PK_ C:\\T"), 3);
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_"), 3);
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_ Q:\\NO\\SUCH\\DRIVE"), 3);
}

// Only a ZIP pack read through its central directory is a pack: anything else is damaged, and
// nothing is made for it.
TEST_F(Unpacker, OnlyACompleteZipIsAPack) {
  const std::string good = MakePack({{"ONE.TXT", Noise(3000)}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The other formats are ones libarchive can read, but a pack is opened with ZIP support alone.
  // The end record is 22 bytes long, so removing 10 leaves an incomplete one. The last case keeps
  // the entry itself whole and cuts exactly where the central directory's first signature begins.
  const Case cases[] = {
      {"empty file", ""},
      {"text of another format", "#mtree\n./ONE.TXT type=file size=3\n"},
      {"archive of another format",
       MakePack({{"ONE.TXT", "one"}}, &archive_write_set_format_ustar)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"end record cut off", good.substr(0, good.size() - 10)},
      {"central directory missing", good.substr(0, good.find(std::string("PK\1\2", 4)))},
  };
  for (const Case& c : cases) {
    machine_.writeFile("C:\\X.PK_", c.bytes);
    EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\X.PK_ C:\\OUT\\T"), 1) << c.what;
    // Checking the parent of the target shows that no directory was made on the way to it either.
    EXPECT_FALSE(machine_.exists("C:\\OUT")) << c.what;
  }
}

// However an unpack fails, the files it would have replaced keep their contents, and no file or
// directory it made stays behind.
TEST_F(Unpacker, FailingUnpackLeavesTheTargetAsItWas) {
  struct Case {
    const char* what;
    std::string pack;
    const char* target;
    std::uint16_t exitCode;
  };
  // One entry replaces an existing file and the other needs two new directories, so a failure has
  // both kinds of change to undo.
  const std::vector<PackEntry> good = {{"OLD.TXT", "new contents"}, {"SUB/DEEP/NEW.TXT", "new"}};
  std::vector<PackEntry> clashing = good;
  // CLASH is a plain file in the target, so no directory of that name can be made for this entry.
  clashing.push_back({"CLASH/X.TXT", "x"});
  std::vector<PackEntry> busy = good;
  busy.push_back({"BUSY.DLL", "new"});
  const Case cases[] = {
      {"damaged entry", PackWithDamagedEntry(good, "SUB/BAD.BIN"), "C:\\T", 1},
      {"damaged entry over a file", PackWithDamagedEntry(good, "OLD.TXT"), "C:\\T", 1},
      {"damaged entry, new target", PackWithDamagedEntry(good, "BAD.BIN"), "C:\\T\\NEW\\DIR", 1},
      {"directory where a file is", MakePack(clashing), "C:\\T", 3},
      {"file in use", MakePack(busy), "C:\\T", 2},
  };
  for (const Case& c : cases) {
    // Every round starts from the same three files, whatever the round before did to them.
    machine_.writeFile("C:\\T\\OLD.TXT", "old contents");
    machine_.writeFile("C:\\T\\CLASH", "a file");
    machine_.writeFile("C:\\T\\BUSY.DLL", "old");
    machine_.writeFile("C:\\P.PK_", c.pack);
    platform::File holder;
    // Held open in every round, though only the pack containing BUSY.DLL runs into it. It is
    // closed before the contents are compared.
    ASSERT_EQ(holder.open("C:\\T\\BUSY.DLL", platform::Access::Read, platform::Share::DenyAll),
              Error::None);
    EXPECT_EQ(Run("VKOIUPK2.EXE", std::string("C:\\P.PK_ ") + c.target), c.exitCode) << c.what;
    EXPECT_EQ(holder.close(), platform::Error::None);

    std::vector<std::string> left;
    // The walk also lists directories and goes below C:\\T, so a leftover NEW, SUB or temporary
    // file would appear.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(machine_.hostPath("C:\\T"))) {
      left.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted to match the expected list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"BUSY.DLL", "CLASH", "OLD.TXT"})) << c.what;
    EXPECT_EQ(machine_.readFile("C:\\T\\OLD.TXT"), "old contents") << c.what;
    EXPECT_EQ(machine_.readFile("C:\\T\\BUSY.DLL"), "old") << c.what;
  }
}

// A small pack must not fill the disk: the unpacked files together are bounded by a limit, and no
// entry may hold more than its declared size.
TEST_F(Unpacker, UnpackedSizeIsBounded) {
  // The sizes add up to 100005. With a limit of 100004, ListEntries has 4 bytes left after A.BIN
  // and B.BIN needs 5; with 100005 it fits exactly. The zeros compress to very little, so it is
  // the unpacked size that counts.
  const std::string zeros(100000, '\0');
  machine_.writeFile("C:\\P.PK_", MakePack({{"A.BIN", zeros}, {"B.BIN", "12345"}}));
  EXPECT_EQ(Run("VKOIUPK2.EXE", "--limit=100004 C:\\P.PK_ C:\\T"), 3);
  EXPECT_FALSE(machine_.exists("C:\\T"));
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\P.PK_ C:\\T --limit=100005"), 0);
  EXPECT_EQ(machine_.readFile("C:\\T\\A.BIN"), zeros);

  // Every size field of the entry claims less than its data holds.
  std::string lying = MakePack({{"A.BIN", std::string(1 << 20, '\0')}});
  const std::size_t descriptor = lying.find(std::string("PK\7\x08", 4));
  const std::size_t central = lying.find(std::string("PK\1\2", 4));
  // A signature that was not found must stop the test: npos + 12 wraps round to 11, and the wrong
  // bytes would be overwritten.
  ASSERT_NE(descriptor, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  // The three fields are changed together so that they agree on 10 bytes, little-endian, for data
  // of 1048576. The declared total is then within the limit, and the excess shows only when the
  // data is read, hence exit code 1 and not 3.
  for (std::size_t at : {std::size_t{22}, descriptor + 12, central + 24})  // uncompressed sizes
    lying.replace(at, 4, std::string("\x0a\0\0\0", 4));
  machine_.writeFile("C:\\LYING.PK_", lying);
  EXPECT_EQ(Run("VKOIUPK2.EXE", "C:\\LYING.PK_ C:\\U"), 1);
  EXPECT_FALSE(machine_.exists("C:\\U"));
}

TEST_F(Unpacker, PackerRefusesTwoFilesOfTheSameName) {
  machine_.writeFile("C:\\A\\SAME.TXT", "a");
  // The names differ only in case and the directories differ altogether, yet both would be stored
  // as the same file. The packer compares names before it creates anything, so no pack appears.
  machine_.writeFile("D:\\B\\same.txt", "b");
  EXPECT_EQ(Run("VKOIPACK.EXE", "C:\\P.PK_ C:\\A\\SAME.TXT D:\\B\\same.txt"), 1);
  EXPECT_FALSE(machine_.exists("C:\\P.PK_"));
}

// A pack named among its own files would be read while it is written: the call is refused, and an
// older pack of that name stays as it was.
TEST_F(Unpacker, PackerRefusesThePackAsOneOfItsFiles) {
  machine_.writeFile("C:\\SRC\\ONE.TXT", "one");
  ASSERT_EQ(Run("VKOIPACK.EXE", "C:\\SRC\\P.PK_ C:\\SRC\\ONE.TXT"), 0);
  const std::string pack = machine_.readFile("C:\\SRC\\P.PK_");
  // A hard link gives the same file a second name on another drive, which no comparison of paths
  // could detect.
  std::filesystem::create_hard_link(machine_.hostPath("C:\\SRC\\P.PK_"),
                                    machine_.hostPath("D:\\LINKED.PK_"));
  // The pack is named directly, then in lower case after a good file, then through a \"..\" step.
  for (const char* files : {"C:\\SRC\\P.PK_", "C:\\SRC\\ONE.TXT c:\\src\\p.pk_",
                            "C:\\SRC\\ONE.TXT C:\\SRC\\..\\SRC\\P.PK_"}) {
    EXPECT_EQ(Run("VKOIPACK.EXE", std::string("C:\\SRC\\P.PK_ ") + files), 1) << files;
    EXPECT_EQ(machine_.readFile("C:\\SRC\\P.PK_"), pack) << files;
  }
  // Here the link is the pack to write and the original name is the input, so only comparing file
  // identity can refuse the call.
  EXPECT_EQ(Run("VKOIPACK.EXE", "D:\\LINKED.PK_ C:\\SRC\\P.PK_"), 1);
  EXPECT_EQ(machine_.readFile("C:\\SRC\\P.PK_"), pack);

  // Run as a host command because the message itself is checked; it goes to standard error, so it
  // is redirected into the captured output.
  const Outcome told = RunHost("'" + platform::testing::BuiltFile("VKOIPACK.EXE").string() +
                               "' 'C:\\SRC\\P.PK_' 'C:\\SRC\\P.PK_' 2>&1");
  EXPECT_EQ(told.status, 1);
  EXPECT_NE(told.output.find("C:\\SRC\\P.PK_ is the pack itself"), std::string::npos)
      << told.output;
}

TEST_F(Unpacker, UsageOnRequestAndOnABadCall) {
  struct Case {
    std::string_view program;
    const char* arguments;
    int status;
    const char* says;
  };
  // The order of redirections matters: \"2>&1 >/dev/null\" first sends standard error to the pipe
  // and then discards standard output, so only errors are captured. The help cases do the reverse
  // and prove that requested usage goes to standard output. A bad call exits with 3 from the
  // unpacker but 1 from the packer.
  const Case cases[] = {
      {"VKOIUPK2.EXE", "--help 2>/dev/null", 0, "Usage: VKOIUPK2.EXE [--limit=BYTES]"},
      {"VKOIPACK.EXE", "--help 2>/dev/null", 0, "Usage: VKOIPACK.EXE PACKED-FILE"},
      {"VKOIUPK2.EXE", "ONLY.PK_ 2>&1 >/dev/null", 3,
       "VKOIUPK2.EXE: wrong arguments\nUsage: VKOIUPK2.EXE"},
      {"VKOIUPK2.EXE", "--limit=lots A B 2>&1 >/dev/null", 3, "Usage: VKOIUPK2.EXE"},
      {"VKOIPACK.EXE", "ONLY.PK_ 2>&1 >/dev/null", 1,
       "VKOIPACK.EXE: wrong arguments\nUsage: VKOIPACK.EXE"},
  };
  for (const Case& c : cases) {
    const Outcome outcome =
        RunHost("'" + platform::testing::BuiltFile(c.program).string() + "' " + c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
  }
}

}  // namespace
