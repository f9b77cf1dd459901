/*
 * Checks the byte form of a profile record, as written and as read back. Most tests go through
 * Write and Read, which work on plain strings, while U16At and PutU16 inspect or patch the
 * little-endian header words. A record holds type and length, five length/offset slots from byte
 * 4, six 32-bit restriction words from byte 24, then from byte 48 the NUL-terminated texts and one
 * closing NUL. The later tests alter or cut a good record and check the result code along with the
 * caller's entry.
 */
#include "profiles/profile_record.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace editor::profiles {
namespace {

using ReadResult = ProfileRecord::ReadResult;

// A refused write is only recorded as a failure: ASSERT needs a function returning void, so the
// test goes on with whatever out holds.
std::string Write(const ProfileEntry& entry) {
  std::string out;
  EXPECT_TRUE(ProfileRecord::write(entry, out));
  return out;
}

ReadResult Read(std::string_view bytes, ProfileEntry& entry, std::size_t& size) {
  return ProfileRecord::read(std::as_bytes(std::span(bytes.data(), bytes.size())), entry, size);
}

// The casts to unsigned char stop a byte such as 0xFF from being sign-extended into the other half
// of the word.
std::uint16_t U16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

void PutU16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// All five texts and all six words differ from one another, so a swapped slot or word shows up in
// a comparison.
ProfileEntry AllTexts() {
  ProfileEntry entry;
  entry.setObjectClass("TrvFolder");
  entry.setTitle("Tools");
  entry.setObjectType("Plain");
  entry.setPhysicalName("C:\\DESKTOP\\TOOLS");
  entry.setDefaultTitle("Default");
  entry.setRestrictionWords(
      {0xFFFFFEFFu, 0x00000101u, 0xFFFFF0FFu, 0x00000008u, 0x7FFFFFFDu, 0x80000000u});
  return entry;
}

TEST(ProfileRecord, EmptyEntryIsFortyNineBytes) {
  // The explicit length is needed because the literal is full of NULs. Its length word 0x31 is 49,
  // and a text without a value has length 0 and offset 0.
  const std::string expected(
      "\x01\x00\x31\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"
      "\x00\x00\x00\x00"
      "\x00",
      49);
  EXPECT_EQ(Write(ProfileEntry()), expected);
}

TEST(ProfileRecord, ClassAndTitleUseTheirSlots) {
  ProfileEntry entry;
  entry.setObjectClass("abc");
  entry.setTitle("t");
  const std::string bytes = Write(entry);

  ASSERT_EQ(bytes.size(), 55u);
  EXPECT_EQ(U16At(bytes, 0), 1);
  EXPECT_EQ(U16At(bytes, 2), 55);
  // Lengths leave out the NUL: "abc" has length 3 at 48, and its NUL pushes the title to 52.
  const std::uint16_t slots[10] = {3, 48, 1, 52, 0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(U16At(bytes, 4 + 2 * i), slots[i]) << "slot word at " << 4 + 2 * i;
  }
  EXPECT_EQ(bytes.substr(48), std::string("abc\0t\0\0", 7));
}

TEST(ProfileRecord, BodyOrderDiffersFromSlotOrder) {
  const std::string bytes = Write(AllTexts());

  // The texts take 10 + 6 + 6 + 8 + 17 bytes with their NULs, and the closing NUL makes 48. The
  // default title at 70 therefore puts the physical name at 78, although its slot comes first.
  const std::string body("TrvFolder\0Tools\0Plain\0Default\0C:\\DESKTOP\\TOOLS\0\0", 48);
  ASSERT_EQ(bytes.size(), 48 + body.size());
  EXPECT_EQ(U16At(bytes, 2), bytes.size());
  EXPECT_EQ(bytes.substr(48), body);
  // Slots: class, title, type, physical name, default title.
  const std::uint16_t slots[10] = {9, 48, 5, 58, 5, 64, 16, 78, 7, 70};
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(U16At(bytes, 4 + 2 * i), slots[i]) << "slot word at " << 4 + 2 * i;
  }
  EXPECT_EQ(bytes.substr(24, 4), std::string("\xFF\xFE\xFF\xFF", 4));
  EXPECT_EQ(bytes.substr(44, 4), std::string("\x00\x00\x00\x80", 4));
}

TEST(ProfileRecord, RoundTrips) {
  ProfileEntry onlyPath;
  onlyPath.setPhysicalName("D:\\X");
  ProfileEntry highBytes;
  highBytes.setTitle("\x81\xE9\xFF");  // code-page bytes pass through unconverted
  for (const ProfileEntry& original : {ProfileEntry(), AllTexts(), onlyPath, highBytes}) {
    const std::string bytes = Write(original);
    ProfileEntry read;
    std::size_t size = 0;
    ASSERT_EQ(Read(bytes, read, size), ReadResult::Object);
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(read, original);
    EXPECT_EQ(read.iconText(), original.iconText());
  }
}

TEST(ProfileRecord, ReaderFollowsOffsetsNotLengths) {
  std::string bytes = Write(AllTexts());
  // Bytes 4, 8, 12, 16 and 20 hold the lengths; the offsets two bytes further on stay intact.
  for (std::size_t slot = 4; slot < 24; slot += 4) {
    PutU16(bytes, slot, 0);
  }
  ProfileEntry read;
  std::size_t size = 0;
  ASSERT_EQ(Read(bytes, read, size), ReadResult::Object);
  EXPECT_EQ(read, AllTexts());
}

TEST(ProfileRecord, GettersTellWhetherATextHasAValue) {
  ProfileEntry entry;
  // Starts non-empty to show that a getter without a value clears the output.
  std::string out = "stale";
  EXPECT_FALSE(entry.title(out));
  EXPECT_EQ(out, "");
  entry.setTitle(std::string_view("Ti\0tle", 6));  // a record text ends at its NUL
  EXPECT_TRUE(entry.title(out));
  EXPECT_EQ(out, "Ti");
  EXPECT_EQ(entry.iconText(), "Ti");
}

TEST(ProfileRecord, OtherTypesAreSteppedOver) {
  // Type 2 with length 6, header included. The reported size must stop before "trailing", so that
  // a caller can step to the next record.
  const std::string foreign("\x02\x00\x06\x00zz", 6);
  ProfileEntry entry = AllTexts();
  std::size_t size = 0;
  EXPECT_EQ(Read(foreign + "trailing", entry, size), ReadResult::OtherType);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(entry, AllTexts());
}

TEST(ProfileRecord, BadRecordsAreRefusedWithoutTouchingTheEntry) {
  const std::string good = Write(AllTexts());
  auto withU16 = [&](std::size_t offset, std::uint16_t value) {
    std::string bytes = good;
    PutU16(bytes, offset, value);
    return bytes;
  };
  std::string noNul = good;
  // Both the closing NUL and the name's own NUL must go, since either one would end the text.
  noNul.back() = 'x';
  noNul[noNul.size() - 2] = 'x';  // the physical name runs to the record's end

  struct Case {
    const char* what;
    std::string bytes;
    ReadResult expected;
  };
  // Offset 2 is the record length, 10 the title's offset and 22 the default title's offset. A
  // length beyond the bytes given is Truncated; one too small for the fixed part is Damaged.
  const Case cases[] = {
      {"nothing", "", ReadResult::End},
      {"header cut", std::string("\x01\x00\x31", 3), ReadResult::Truncated},
      {"body cut", good.substr(0, good.size() - 1), ReadResult::Truncated},
      {"length 0", withU16(2, 0), ReadResult::Damaged},
      {"length 47", withU16(2, 47), ReadResult::Damaged},
      {"foreign length 3", std::string("\x02\x00\x03\x00", 4), ReadResult::Damaged},
      {"offset at the end", withU16(10, static_cast<std::uint16_t>(good.size())),
       ReadResult::Damaged},
      {"offset far out", withU16(22, 0xFFFF), ReadResult::Damaged},
      {"text without NUL", noNul, ReadResult::Damaged},
      // The record ends before its texts: their offsets lie outside it.
      {"length cuts the body", withU16(2, 50), ReadResult::Damaged},
  };
  for (const Case& c : cases) {
    ProfileEntry entry;
    entry.setTitle("untouched");
    std::size_t size = 0;
    EXPECT_EQ(Read(c.bytes, entry, size), c.expected) << c.what;
    EXPECT_EQ(entry.iconText(), "untouched") << c.what;
  }
}

TEST(ProfileRecord, WriterRefusesTextsBeyondTheBuffer) {
  // 49 bytes of frame; texts with their NULs may take 1999 bytes.
  ProfileEntry fits;
  fits.setPhysicalName(std::string(1000, 'p'));
  fits.setTitle(std::string(997, 't'));
  EXPECT_EQ(ProfileRecord::encodedSize(fits), 2048u);
  std::string out;
  ASSERT_TRUE(ProfileRecord::write(fits, out));
  EXPECT_EQ(out.size(), 2048u);

  ProfileEntry tooLong = fits;
  tooLong.setTitle(std::string(998, 't'));
  std::string untouched = "keep";
  // 48 + 1001 + 999 + 1 = 2049, one byte over the limit.
  EXPECT_EQ(ProfileRecord::encodedSize(tooLong), 2049u);
  EXPECT_FALSE(ProfileRecord::write(tooLong, untouched));
  EXPECT_EQ(untouched, "keep");
}

}  // namespace
}  // namespace editor::profiles
