/*
 * Checks the binary message file format and the message lookup built on it. Encode produces bytes
 * that the format tests decode, search or damage, and that the RetrieveMessageTest fixture stores
 * as a file on a temporary machine. RetrieveMessage then finds that file by full path, or by bare
 * name along the folders in an environment variable, and fills the inserts into the text.
 */
#include "platform/message_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

std::string Encode(const std::vector<MessageEntry>& entries) {
  std::string bytes;
  // ASSERT needs a void function, so a failed encoding is reported here and the test goes on.
  EXPECT_EQ(EncodeMessageFile(entries, bytes), Error::None);
  return bytes;
}

// Overwrites four bytes in place, lowest first: 3 becomes 03 00 00 00. The string isn't grown, so
// offset + 4 must lie within it.
void PutU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Sets DPATH for one test and puts the old value back.
class ScopedMessagePath {
 public:
  explicit ScopedMessagePath(const char* value) {
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (const char* old = std::getenv(kMessagePathVariable))
      saved_ = old;
    ::setenv(kMessagePathVariable, value, 1);
  }
  ~ScopedMessagePath() {
    if (saved_)
      ::setenv(kMessagePathVariable, saved_->c_str(), 1);
    else
      ::unsetenv(kMessagePathVariable);
  }

 private:
  // Empty when the variable was unset, so that the destructor unsets it again.
  std::optional<std::string> saved_;
};

TEST(MessageFileFormat, EncodesSortedAndDecodesBack) {
  const std::string bytes = Encode({{239, "VKOIE239: B\r\n"}, {7, "A\r\n"}, {100, ""}});
  // Header, three index entries, then the texts in number order.
  EXPECT_EQ(bytes.substr(0, 8), std::string("TMSG\x01\x00\x00\x00", 8));
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x03\x00\x00\x00", 4));
  EXPECT_EQ(bytes.substr(16, 4), std::string("\x07\x00\x00\x00", 4));
  EXPECT_EQ(bytes.substr(20, 4), std::string("\x34\x00\x00\x00", 4));  // 16 + 3 * 12
  // The texts of 7 and 239 add 3 and 13 bytes, with no terminators or padding between them.
  EXPECT_EQ(bytes.size(), 52u + 3 + 13);

  std::vector<MessageEntry> decoded;
  ASSERT_EQ(DecodeMessageFile(bytes, decoded), Error::None);
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[0].number, 7u);
  EXPECT_EQ(decoded[1].text, "");
  EXPECT_EQ(decoded[2].text, "VKOIE239: B\r\n");

  std::string_view text;
  EXPECT_EQ(FindMessage(bytes, 239, text), Error::None);
  EXPECT_EQ(text, "VKOIE239: B\r\n");
  EXPECT_EQ(FindMessage(bytes, 8, text), Error::InvalidParameter);
  EXPECT_EQ(FindMessage(Encode({}), 1, text), Error::InvalidParameter);
}

TEST(MessageFileFormat, RefusesDuplicateNumbers) {
  std::string bytes;
  const std::vector<MessageEntry> entries{{5, "a"}, {5, "b"}};
  EXPECT_EQ(EncodeMessageFile(entries, bytes), Error::InvalidParameter);
}

TEST(MessageFileFormat, DamagedFilesAreReportedNotRead) {
  const std::string good = Encode({{1, "one"}, {2, "two"}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The count sits at 8. From 16 on, each entry takes twelve bytes for number, text offset and
  // length, so 20 and 24 belong to the first entry and 28 is the second one's number.
  auto with = [&](std::size_t offset, std::uint32_t value) {
    std::string b = good;
    PutU32(b, offset, value);
    return b;
  };
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string badVersion = good;
  badVersion[4] = 2;
  // The good file has 16 + 2 * 12 + 6 = 46 bytes. A count of 3 needs an index up to 52, a length
  // of 7 ends at 40 + 7 = 47, and 0xFFFFFFFE + 3 would wrap to 1 in 32 bits.
  const Case cases[] = {
      {"empty", ""},
      {"short header", good.substr(0, 15)},
      {"magic", badMagic},
      {"version", badVersion},
      {"count beyond the file", with(8, 3)},
      {"huge count", with(8, 0xFFFFFFFF)},
      {"text inside the index", with(20, 16)},
      {"text past the end", with(24, 7)},
      {"offset wraps", with(20, 0xFFFFFFFE)},
      {"huge length", with(24, 0xFFFFFFFF)},
      {"unsorted index", with(28, 0)},
      {"number twice", with(28, 1)},
      {"cut text", good.substr(0, good.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MessageEntry> decoded;
    EXPECT_EQ(DecodeMessageFile(c.bytes, decoded), Error::InvalidData);
    EXPECT_TRUE(decoded.empty());
    std::string_view text;
    // Message 1 is intact in the cut text case, where only message 2 is short, so a lookup has to
    // check more than the entry it wants.
    EXPECT_EQ(FindMessage(c.bytes, 1, text), Error::InvalidData);
  }
}

TEST(MessageInserts, ReplacesPercentDigits) {
  const std::vector<std::string_view> four{"A", "B", "C:\\X", "%1"};
  struct Case {
    const char* text;
    std::size_t insertCount;
    const char* expected;
  };
  // A % with a digit from 1 to 9 is replaced, or vanishes when there is no such insert. In %%1 the
  // first % has no digit after it and stays, then %1 becomes A, giving %A.
  const Case cases[] = {
      {"File %1 on %3.", 4, "File A on C:\\X."},
      {"%2%1", 4, "BA"},
      {"%4", 4, "%1"},  // an insert is not scanned again
      {"[%5][%9]", 4, "[][]"},
      {"[%2]", 1, "[]"},
      {"100% sure, %0, %%1, %a, %", 4, "100% sure, %0, %A, %a, %"},
      {"no inserts", 0, "no inserts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ApplyMessageInserts(c.text, std::span(four).first(c.insertCount)), c.expected);
  }
}

class RetrieveMessageTest : public ::testing::Test {
 protected:
  testing::TempMachine machine;
  const std::string file = Encode({{7, "Disk %1 full\r\n"}, {239, "VKOIE239: code %1\r\n"}});
};

TEST_F(RetrieveMessageTest, ByPath) {
  machine.writeFile("C:\\TRV\\MSG\\VKOIMSG.MSG", file);
  const std::string_view inserts[] = {"D:"};
  std::string out = "old";
  EXPECT_EQ(RetrieveMessage("c:/trv/msg/vkoimsg.msg", 7, inserts, out), Error::None);
  EXPECT_EQ(out, "Disk D: full\r\n");
  EXPECT_EQ(RetrieveMessage("C:\\TRV\\MSG\\VKOIMSG.MSG", 8, inserts, out), Error::InvalidParameter);
  // Failure clears out, so the text of the earlier success doesn't linger.
  EXPECT_EQ(out, "");
  EXPECT_EQ(RetrieveMessage("C:\\TRV\\MSG\\OTHER.MSG", 7, inserts, out), Error::FileNotFound);
  EXPECT_EQ(RetrieveMessage("", 7, inserts, out), Error::FileNotFound);
}

TEST_F(RetrieveMessageTest, ByNameAlongTheMessagePath) {
  machine.writeFile("D:\\SECOND\\VKOIMSG.MSG", file);
  machine.writeFile("D:\\FIRST\\VKOIMSG.MSG\\placeholder", "a directory is no file");
  // Empty elements are passed over. D:\FIRST holds a directory with the wanted name, so the search
  // has to go on to D:\SECOND.
  ScopedMessagePath path(";C:\\EMPTY;D:\\FIRST;;D:\\SECOND;");
  std::string out;
  EXPECT_EQ(RetrieveMessage("VKOIMSG.MSG", 239, std::span<const std::string_view>(), out),
            Error::None);
  EXPECT_EQ(out, "VKOIE239: code \r\n");
  EXPECT_EQ(RetrieveMessage("NONE.MSG", 239, {}, out), Error::FileNotFound);
}

TEST_F(RetrieveMessageTest, ByNameWithoutMessagePath) {
  machine.writeFile("C:\\VKOIMSG.MSG", file);
  ::unsetenv(kMessagePathVariable);
  std::string out;
  // Neither the current directory nor any drive's root is searched.
  EXPECT_EQ(RetrieveMessage("VKOIMSG.MSG", 7, {}, out), Error::FileNotFound);
}

TEST_F(RetrieveMessageTest, DamagedFile) {
  // Five bytes can't hold the 16-byte header; as the file exists, the answer is InvalidData, not
  // FileNotFound.
  machine.writeFile("C:\\BAD.MSG", "TMSG\x01");
  std::string out;
  EXPECT_EQ(RetrieveMessage("C:\\BAD.MSG", 7, {}, out), Error::InvalidData);
}

}  // namespace
}  // namespace platform
