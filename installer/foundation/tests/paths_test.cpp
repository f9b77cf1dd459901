/*
 * Checks, byte for byte, how the path helpers split, join, cut and derive names, each test running
 * once per code page. Where a table allows for a difference, a case carries one expected result
 * for the single-byte page and one for the double-byte page. The loop calls the helper, reads its
 * buffer back as a string and lets pick choose the expectation for the running parameter. The
 * fixture holds the machine that supplies the code page, and the DBCS state is reset before and
 * after each test so that nothing carries over into the next one.
 */
#include "foundation/paths.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/dbcs.h"
#include "platform/filesystem.h"
#include "testing/temp_machine.h"

namespace installer::foundation {
namespace {

using platform::testing::TempMachine;

// Every case runs on a single-byte machine (850) and a double-byte one (932). In 932 the bytes
// 0x95 0x5C form one character whose trail byte is "\", 0x82 0xA0 another, and 0x81 0x40 is the
// double-byte blank; in 850 each of these bytes is a character of its own.
constexpr std::uint16_t kSingle = 850;
constexpr std::uint16_t kDouble = 932;

// The parameter is the code page number itself. GoogleTest sets it before it constructs the
// fixture, so the initializer of machine_ can already read it through GetParam.
class PathsTest : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  // machine_ is a member and so exists before SetUp runs: the reset comes after the machine with
  // the wanted code page is in place. TearDown likewise runs while machine_ is still alive.
  void SetUp() override { ResetDbcsForTesting(); }
  void TearDown() override { ResetDbcsForTesting(); }

  // Both arguments must deduce to the same T. Two string literals of different lengths still
  // match, because passing by value turns both into const char*.
  template <typename T>
  T pick(T single, T dbcs) const {
    return GetParam() == kDouble ? dbcs : single;
  }

  TempMachine machine_{Drives(), 'C', GetParam(),
                       GetParam() == kDouble ? std::uint16_t{81} : std::uint16_t{1}};

 private:
  // Static because it runs while machine_ is being initialized, and it needs nothing from the
  // fixture. C is the one drive configured, which is what makes Q: a missing drive in the
  // FileExists test.
  static std::vector<platform::DriveConfig> Drives() {
    platform::DriveConfig c;
    c.letter = 'C';
    return {c};
  }
};

// The name generator gives the two runs the suffixes CP850 and CP932, so a failure shows at once
// which code page it belongs to.
INSTANTIATE_TEST_SUITE_P(CodePages, PathsTest, ::testing::Values(kSingle, kDouble),
                         [](const auto& param) { return "CP" + std::to_string(param.param); });

using Buffer = std::array<char, FILE_NAME_SIZE>;

// Reads up to the first zero byte, so a result is right only if the helper wrote its own
// terminator: a plain "Buffer out" starts with indeterminate contents. Bytes after the terminator
// are not compared.
std::string Text(const Buffer& buffer) {
  return std::string(buffer.data());
}

// A text in a 256-byte field whose whole room is used: 255 bytes and the terminator.
std::string Long(std::size_t length, char fill = 'A') {
  return std::string(length, fill);
}

// A drive colon ends the directory part just as a backslash does, and a path that ends in a
// backslash has an empty name.
TEST_P(PathsTest, FileNamePart) {
  struct Case {
    const char* path;
    const char* single;
    const char* dbcs;
  };
  // In the last row, 850 sees a separator at 0x5C and leaves "X". In 932 the pair is one
  // character, so the name starts at 0x95, right after the real backslash.
  const Case cases[] = {
      {"C:X.DAT", "X.DAT", "X.DAT"},
      {"X.DAT", "X.DAT", "X.DAT"},
      {"C:\\DIR\\X.DAT", "X.DAT", "X.DAT"},
      {"C:\\DIR\\", "", ""},
      {"", "", ""},
      {"C:\\\x95\x5CX", "X", "\x95\x5CX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(FileNamePart(c.path), pick(c.single, c.dbcs));
    // The string_view overload has to agree with the pointer overload on every row.
    EXPECT_EQ(FileNamePart(std::string_view(c.path)), pick(c.single, c.dbcs));
  }
  char path[] = "C:\\D\\N";
  // Compares addresses, not text: N is at index 5 of C:\D\N. The result points into the caller's
  // string, so it lives no longer than that string.
  EXPECT_EQ(FileNamePart(path), path + 5);  // an address inside the argument
}

TEST_P(PathsTest, JoinPathAlwaysAddsABackslashAndCutsToFit) {
  Buffer out;
  JoinPath("C:\\", "X", out);
  // The doubled backslash is the expected result: JoinPath does not look at how the directory
  // ends. BuildSourcePath, tested below, does look and adds one only where it is missing.
  EXPECT_EQ(Text(out), "C:\\\\X");
  JoinPath("C:\\DIR", "X.PKG", out);
  EXPECT_EQ(Text(out), "C:\\DIR\\X.PKG");

  JoinPath(Long(300), "X", out);
  // The directory alone overfills the buffer, so neither the backslash nor the name gets in.
  EXPECT_EQ(Text(out), Long(255));

  // 253 bytes, the backslash, then a double-byte character that only fits in part.
  JoinPath(Long(253), "\x82\xA0", out);
  // 253 bytes and the backslash make 254, which leaves one byte before the terminator. In 850 that
  // byte takes 0x82; in 932 half a character may not be written, so it stays unused.
  EXPECT_EQ(Text(out), pick(Long(253) + "\\\x82", Long(253) + "\\"));

  // Output and input may share a buffer.
  Buffer shared{};
  // std::string::copy writes no terminator; the zero-initialized array supplies it after the six
  // bytes.
  std::string("C:\\DIR").copy(shared.data(), 6);
  JoinPath(shared.data(), "X", shared);
  EXPECT_EQ(Text(shared), "C:\\DIR\\X");
}

// The last component is cut off, with the backslash before it, only if it contains a dot. SUB
// therefore stays, a dot in a directory name does not count, and a text without a backslash is
// left alone. C:\X.PKG becomes C: without the root backslash.
TEST_P(PathsTest, StripFileName) {
  struct Case {
    const char* path;
    const char* single;
    const char* dbcs;
  };
  // In the row with X.PKG behind the pair, 850 cuts at the 0x5C and keeps 0x95. In 932 the only
  // separator is the one after the colon, so just C: remains.
  const Case cases[] = {
      {"C:\\DIR\\X.PKG", "C:\\DIR", "C:\\DIR"},
      {"C:\\DIR\\SUB", "C:\\DIR\\SUB", "C:\\DIR\\SUB"},
      {"X.PKG", "X.PKG", "X.PKG"},
      {"C:\\A.B\\C", "C:\\A.B\\C", "C:\\A.B\\C"},
      {"C:\\A.B\\C.D", "C:\\A.B", "C:\\A.B"},
      {"C:\\X.PKG", "C:", "C:"},
      {"", "", ""},
      // 0x5C as a trail byte is no separator in 932.
      {"C:\\D\x95\x5CX.PKG", "C:\\D\x95", "C:"},
      {"C:\\D\\\x95\x5C", "C:\\D\\\x95\x5C", "C:\\D\\\x95\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The zero fill, with one byte held back from the copy, keeps the text terminated. The array
    // must be writable because StripFileName shortens the path in place and returns the same
    // address.
    char path[64] = {};
    std::string(c.path).copy(path, sizeof path - 1);
    EXPECT_EQ(StripFileName(path), path);
    EXPECT_STREQ(path, pick(c.single, c.dbcs));
  }
}

TEST_P(PathsTest, CopyUntil) {
  struct Case {
    std::string source;
    char stop;
    std::size_t size;
    std::string single, dbcs;          // output
    // This index can lie beyond the text that was kept, so the returned pointer does not give the
    // output's length. With ABCDEF and size 4, four bytes are consumed but the terminator replaces
    // the fourth: the output is ABC and the index 4.
    std::size_t stopSingle, stopDbcs;  // index where the copy stopped
  };
  // A pair at the end of a 4-byte buffer behaves in two ways in 932. After ABC just one byte is
  // left, so the pair is not taken and the index is 3. After AB it fits and is consumed, index 4,
  // but the terminator needs its second byte, so the whole pair is dropped and AB remains.
  const Case cases[] = {
      {"ABCDEF", '\0', 4, "ABC", "ABC", 4, 4},  // four bytes taken, the fourth cut off
      {"AB;CD", ';', 256, "AB", "AB", 2, 2},
      {"ABC", ';', 256, "ABC", "ABC", 3, 3},
      {"", ';', 256, "", "", 0, 0},
      {"ABC", ';', 0, "", "", 0, 0},
      {"ABC", ';', 1, "", "", 1, 1},
      // A trail byte equal to the stop character does not stop the copy.
      {"\x95\x5CX\\Y", '\\', 256, "\x95", "\x95\x5CX", 1, 3},
      // A pair that does not fit stops the copy before it.
      {"ABC\x82\xA0", '\0', 4, "ABC", "ABC", 4, 3},
      // A pair that fills the last two bytes goes with the cut, never half of it.
      {"AB\x82\xA0Z", '\0', 4, "AB\x82", "AB", 4, 4},
      {"\x82\xA0", '\0', 1, "", "", 1, 0},
      // A lead byte at the end of the source is one character.
      {"AB\x82", '\0', 256, "AB\x82", "AB\x82", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " size " << c.size);
    // 300 bytes exceed the largest size in the table, 256, so even that case has 44 marker bytes
    // behind it to show an overrun.
    std::array<char, 300> guarded;
    guarded.fill('#');
    const char* stopped = CopyUntil(c.source.c_str(), c.stop, std::span(guarded).first(c.size));
    EXPECT_EQ(std::size_t(stopped - c.source.c_str()), pick(c.stopSingle, c.stopDbcs));
    // With size 0 there is no room even for a terminator, so there is no string to read. The
    // marker loop then starts at index 0 and checks that nothing was written at all.
    if (c.size > 0) {
      EXPECT_EQ(std::string(guarded.data()), pick(c.single, c.dbcs));
    }
    for (std::size_t at = c.size; at < guarded.size(); ++at) {
      ASSERT_EQ(guarded[at], '#') << "written past the buffer at " << at;
    }
  }
}

TEST_P(PathsTest, IsAllDigits) {
  // An empty text counts as all digits, so a caller that needs a number must test for emptiness
  // separately.
  EXPECT_EQ(IsAllDigits(""), 1);
  EXPECT_EQ(IsAllDigits("0123456789"), 1);
  EXPECT_EQ(IsAllDigits("12a"), 0);
  EXPECT_EQ(IsAllDigits(" 1"), 0);
  EXPECT_EQ(IsAllDigits("\x82\x4F"), 0);  // a full-width digit is no digit
}

struct LocationCase {
  SourceType type;
  std::string text;
  std::string single, dbcs;
};

// Prefixes match in any letter case and blanks around the chosen value are dropped. For Drive a
// TRV entry wins over a DRIVE entry whichever comes first. If no prefix fits the type, the whole
// text is returned with its trailing blanks cut, as Jq shows with the first text.
TEST_P(PathsTest, SelectSourceLocation) {
  const std::string several = "kro:A.B; drive: C:\\PKG ";
  // Some literals are split after a hex escape because the escape would otherwise swallow a
  // following letter that is also a hex digit, such as the C of C:\X.
  const LocationCase cases[] = {
      {SourceType::Drive, several, "C:\\PKG", "C:\\PKG"},
      {SourceType::Kro, several, "A.B", "A.B"},
      {SourceType::Jq, several, "kro:A.B; drive: C:\\PKG", "kro:A.B; drive: C:\\PKG"},
      {SourceType::Drive, "TRV:X:\\A;DRIVE:Y:\\B", "X:\\A", "X:\\A"},
      {SourceType::Drive, "DRIVE:Y:\\B;Trv: X:\\A ;", "X:\\A", "X:\\A"},
      {SourceType::Zro, "JQ:USER;ZRO:LIB.SUB", "LIB.SUB", "LIB.SUB"},
      {SourceType::Jq, "JQ:USER;ZRO:LIB.SUB", "USER", "USER"},
      {SourceType::Kro, "", "", ""},
      // The double-byte blank is a blank only in a double-byte code page.
      {SourceType::Drive,
       "DRIVE:\x81\x40"
       "C:\\X",
       "\x81\x40"
       "C:\\X",
       "C:\\X"},
      {SourceType::Drive, "DRIVE:C:\\X\x81\x40", "C:\\X\x81\x40", "C:\\X"},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.type) << " " << c.text);
    Buffer out;
    SelectSourceLocation(c.type, c.text, out);
    EXPECT_EQ(Text(out), pick(c.single, c.dbcs));
  }
}

TEST_P(PathsTest, ALocationWithoutPrefixServesEveryType) {
  for (SourceType type : {SourceType::Jq, SourceType::Kro, SourceType::Zro, SourceType::Drive}) {
    Buffer out;
    SelectSourceLocation(type, " HLQ.LIB  ", out);
    // Without a prefix only trailing blanks go; the leading one stays, unlike the blank after a
    // matched prefix.
    EXPECT_EQ(Text(out), " HLQ.LIB");
  }
}

TEST_P(PathsTest, ANulByteEndsEveryText) {
  using namespace std::string_view_literals;
  Buffer out;
  SelectSourceLocation(SourceType::Drive, "DRIVE:C:\\X\0;TRV:D:\\"sv, out);
  EXPECT_EQ(Text(out), "C:\\X");
  const SourcePathInputs inputs{SourceType::Drive, "E:\\DIR\0\\EVIL"sv, "", ""};
  BuildSourcePath(inputs, "X.PKG\0\\..\\Y"sv, out);
  EXPECT_EQ(Text(out), "E:\\DIR\\X.PKG");
  HostNameToLocal("A.B(MEM\0BER01)"sv, SourceType::Kro, ".PKG", out);
  // The text ends inside the parentheses, so the member is MEM, just as for a name whose closing
  // parenthesis is absent.
  EXPECT_EQ(Text(out), "MEM.PKG");
  EXPECT_EQ(IsAllDigits("12\0ab"sv), 1);
  EXPECT_EQ(FileNamePart("C:\\A\0\\B"sv), "A");
}

TEST_P(PathsTest, SelectSourceLocationCutsToTheBuffer) {
  Buffer out;
  SelectSourceLocation(SourceType::Drive, "DRIVE:" + Long(400) + ";X", out);
  // The prefix does not count against the buffer: 255 bytes of the value itself are kept.
  EXPECT_EQ(Text(out), Long(255));
  std::array<char, 8> small;
  SelectSourceLocation(SourceType::Drive, "DRIVE:ABCDEF\x82\xA0", small);
  // Eight bytes hold seven of text. ABCDEF takes six, so one byte is left, too little for the pair
  // in 932.
  EXPECT_EQ(std::string(small.data()), pick<std::string>("ABCDEF\x82", "ABCDEF"));
}

struct SourcePathCase {
  SourceType type;
  std::string hostLocation;
  std::string catalogPath;
  std::string sourceDirectory;
  std::string name;
  std::string single, dbcs;
};

TEST_P(PathsTest, BuildSourcePath) {
  // For Drive, a name with a drive or a leading backslash is used as it is; otherwise the source
  // directory, the selected location or the catalog path goes before it, in that order of
  // preference. Kro and Zro join with a dot unless the location already ends in one, and Kro drops
  // that dot before a parenthesis. Jq joins without a separator. An empty Kro or Jq location
  // leaves the name alone.
  const SourcePathCase cases[] = {
      {SourceType::Drive, "E:\\DIR\\", "C:\\CAT", "", "D:\\X.PKG", "D:\\X.PKG", "D:\\X.PKG"},
      {SourceType::Drive, "E:\\DIR\\", "C:\\CAT", "", "\\X.PKG", "\\X.PKG", "\\X.PKG"},
      {SourceType::Drive, "E:\\DIR\\", "C:\\CAT", "", "X.PKG", "E:\\DIR\\X.PKG", "E:\\DIR\\X.PKG"},
      {SourceType::Drive, "E:\\DIR", "C:\\CAT", "", "X.PKG", "E:\\DIR\\X.PKG", "E:\\DIR\\X.PKG"},
      {SourceType::Drive, "", "C:\\CAT", "", "X.PKG", "C:\\CAT\\X.PKG", "C:\\CAT\\X.PKG"},
      {SourceType::Drive, "", "C:\\", "", "X.PKG", "C:\\X.PKG", "C:\\X.PKG"},
      {SourceType::Drive, "KRO:A.B;DRIVE:E:\\P", "C:\\CAT", "", "X", "E:\\P\\X", "E:\\P\\X"},
      // The command line's source directory replaces the location.
      {SourceType::Drive, "E:\\DIR", "C:\\CAT", "F:\\CD", "X.PKG", "F:\\CD\\X.PKG",
       "F:\\CD\\X.PKG"},
      // A location ending in a trail byte 0x5C has no backslash at its end in 932.
      {SourceType::Drive, "E:\\\x95\x5C", "", "", "X", "E:\\\x95\x5CX", "E:\\\x95\x5C\\X"},
      {SourceType::Kro, "HLQ.LIB.", "", "", "(MEM)", "HLQ.LIB(MEM)", "HLQ.LIB(MEM)"},
      {SourceType::Kro, "HLQ.LIB", "", "", "PKG", "HLQ.LIB.PKG", "HLQ.LIB.PKG"},
      {SourceType::Kro, "A.B", "", "", "(M)", "A.B(M)", "A.B(M)"},
      {SourceType::Kro, "A.B.", "", "", "M", "A.B.M", "A.B.M"},
      {SourceType::Kro, "", "C:\\CAT", "", "PKG", "PKG", "PKG"},
      {SourceType::Zro, "LIB", "", "", "PKG", "LIB.PKG", "LIB.PKG"},
      {SourceType::Zro, "LIB.", "", "", "PKG", "LIB.PKG", "LIB.PKG"},
      {SourceType::Jq, "USER", "", "", "PKG", "USERPKG", "USERPKG"},
      {SourceType::Jq, "", "", "", "PKG EXEC", "PKG EXEC", "PKG EXEC"},
  };
  for (const SourcePathCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << int(c.type) << " '" << c.hostLocation << "' '" << c.name << "'");
    const SourcePathInputs inputs{c.type, c.hostLocation, c.catalogPath, c.sourceDirectory};
    Buffer out;
    BuildSourcePath(inputs, c.name, out);
    EXPECT_EQ(Text(out), pick(c.single, c.dbcs));
  }
}

TEST_P(PathsTest, BuildSourcePathCutsToTheBuffer) {
  const std::string location = Long(250);
  const SourcePathInputs inputs{SourceType::Drive, location, "", ""};
  Buffer out;
  BuildSourcePath(inputs, "LONGNAME.PKG", out);
  // 250 bytes and the backslash make 251, so four bytes of the name still fit into the 255.
  EXPECT_EQ(Text(out), Long(250) + "\\LONG");
}

struct LocalNameCase {
  SourceType type;
  std::string name;
  std::string single, dbcs;
};

TEST_P(PathsTest, HostNameToLocal) {
  // Kro keeps a member or last qualifier of up to eight bytes whole but cuts a longer one to
  // seven: MEMBER012 gives MEMBER0. With neither dot nor parenthesis it takes the last eight
  // bytes. Jq takes the text before the first blank uncut, or the first seven bytes if there is no
  // blank. Zro takes the qualifier before the last, and Drive the file name without its extension.
  // If nothing usable remains, the result is the new extension alone.
  const LocalNameCase cases[] = {
      {SourceType::Kro, "A.B.C(MEMBER01)", "MEMBER01.PKG", "MEMBER01.PKG"},
      {SourceType::Kro, "A.B.C(MEMBER012)", "MEMBER0.PKG", "MEMBER0.PKG"},
      {SourceType::Kro, "A.B.C(MEM", "MEM.PKG", "MEM.PKG"},
      {SourceType::Kro, "A.B.C(MEMBER012", "MEMBER0.PKG", "MEMBER0.PKG"},
      {SourceType::Kro, "A.B.LONGQUALIFIER", "LONGQUA.PKG", "LONGQUA.PKG"},
      {SourceType::Kro, "A.B.QUALIFY8", "QUALIFY8.PKG", "QUALIFY8.PKG"},
      {SourceType::Kro, "ABCDEFGHIJ", "CDEFGHIJ.PKG", "CDEFGHIJ.PKG"},
      {SourceType::Kro, "SHORT", "SHORT.PKG", "SHORT.PKG"},
      // The last eight bytes would start on a trail byte in 932: one byte later.
      {SourceType::Kro,
       "A\x82\xA0"
       "BCDEFGH",
       "\xA0"
       "BCDEFGH.PKG",
       "BCDEFGH.PKG"},
      {SourceType::Jq, "PROFILE EXEC A", "PROFILE.PKG", "PROFILE.PKG"},
      {SourceType::Jq, "LONGERNAME EXEC", "LONGERNAME.PKG", "LONGERNAME.PKG"},
      {SourceType::Jq, "PROFILES", "PROFILE.PKG", "PROFILE.PKG"},
      // The eighth byte is a trail byte in 932: one byte less.
      {SourceType::Jq, "ABCDEF\x82\xA0X", "ABCDEF\x82.PKG", "ABCDEF.PKG"},
      {SourceType::Jq,
       "NAME\x81\x40"
       "EXEC",
       "NAME\x81\x40"
       "E.PKG",
       "NAME.PKG"},
      {SourceType::Zro, "LIB.SUB.MEMBER.TYPE", "MEMBER.PKG", "MEMBER.PKG"},
      {SourceType::Zro, "MEMBER.TYPE", "MEMBER.PKG", "MEMBER.PKG"},
      {SourceType::Zro, "VERYLONGMEMBERNAME", "VERYLONGMEMBERNAME.PKG", "VERYLONGMEMBERNAME.PKG"},
      {SourceType::Drive, "E:\\DIR\\PROD.CAT", "PROD.PKG", "PROD.PKG"},
      {SourceType::Drive, "E:PROD", "PROD.PKG", "PROD.PKG"},
      {SourceType::Drive, "E:\\DIR\\\x95\x5C.X", ".PKG", "\x95\x5C.PKG"},
      // Host data never leaves one plain name: separators and drive colons become "_".
      {SourceType::Drive, "E:\\DIR\\A/B.PKG", "A_B.PKG", "A_B.PKG"},
      {SourceType::Drive, "E:\\DIR\\..", ".PKG", ".PKG"},
      {SourceType::Jq, "C:EVIL EXEC", "C_EVIL.PKG", "C_EVIL.PKG"},
      {SourceType::Jq, "..\\..\\X", ".PKG", ".PKG"},
      {SourceType::Kro, "A.B(/ETC)", "_ETC.PKG", "_ETC.PKG"},
      {SourceType::Kro, "A.B(..\\X)", ".PKG", ".PKG"},
      {SourceType::Zro, "A.B\\C:D.E", "B_C_D.PKG", "B_C_D.PKG"},
      // "/" and ":" are never trail bytes: they go even after a lead byte.
      {SourceType::Drive, "E:\\\x82:X", "\x82_X.PKG", "\x82_X.PKG"},
      {SourceType::Jq, "AB\x82/", "AB\x82_.PKG", "AB\x82_.PKG"},
  };
  for (const LocalNameCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.type) << " " << c.name);
    Buffer out;
    HostNameToLocal(c.name, c.type, ".PKG", out);
    EXPECT_EQ(Text(out), pick(c.single, c.dbcs));
  }
}

TEST_P(PathsTest, HostNameToLocalCutsToTheBuffer) {
  std::array<char, 8> small;
  HostNameToLocal("VERYLONGMEMBERNAME.X", SourceType::Zro, ".$BK", small);
  // The cut applies to name and extension together: seven bytes of the name fill the buffer and
  // the extension is lost entirely.
  EXPECT_EQ(std::string(small.data()), "VERYLON");
}

TEST_P(PathsTest, FileExists) {
  machine_.writeFile("C:\\DIR\\PLAIN.TXT", "x");
  machine_.writeFile("C:\\DIR\\HIDDEN.TXT", "x");
  machine_.writeFile("C:\\DIR\\SYSTEM.TXT", "x");
  machine_.writeFile("C:\\DIR\\READONLY.TXT", "x");
  // This file makes SUB an existing directory, so its row below tests a directory and not a
  // missing path.
  machine_.writeFile("C:\\DIR\\SUB\\INNER.TXT", "x");
  // These are assertions because the rows for hidden, system and read-only files would prove
  // nothing if an attribute had not been set.
  ASSERT_EQ(platform::SetPathAttributes("C:\\DIR\\HIDDEN.TXT", platform::attr::kHidden),
            platform::Error::None);
  ASSERT_EQ(platform::SetPathAttributes("C:\\DIR\\SYSTEM.TXT", platform::attr::kSystem),
            platform::Error::None);
  ASSERT_EQ(platform::SetPathAttributes("C:\\DIR\\READONLY.TXT", platform::attr::kReadOnly),
            platform::Error::None);

  struct Case {
    const char* path;
    int exists;
  };
  // Attributes do not hide a file from FileExists, letter case does not matter, and a pattern
  // counts as existing when a file matches it. A missing directory, a missing drive and an empty
  // path all give plain 0.
  const Case cases[] = {
      {"C:\\DIR\\PLAIN.TXT", 1},
      {"c:\\dir\\plain.txt", 1},
      {"C:\\DIR\\HIDDEN.TXT", 1},
      {"C:\\DIR\\SYSTEM.TXT", 1},
      {"C:\\DIR\\READONLY.TXT", 1},
      {"C:\\DIR\\*.TXT", 1},
      {"C:\\DIR\\SUB", 0},  // a directory is no file
      {"C:\\DIR\\MISSING.TXT", 0},
      {"C:\\NODIR\\X", 0},
      {"Q:\\X", 0},
      {"", 0},
      {"C:\\DIR\\..\\..\\..\\DIR\\PLAIN.TXT", 1},  // ".." stops at the drive's root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExists(c.path), c.exists);
  }
}

}  // namespace
}  // namespace installer::foundation
