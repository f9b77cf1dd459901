/*
 * Checks loading and encoding on plain strings, then opening, saving and sharing on files of a
 * temporary machine. Most inputs are records made by the real writer, joined together or with a
 * few header bytes changed. Expected file contents come from the same writer, so these tests pin
 * down order, framing and failure handling rather than the position of each field.
 */
#include "profiles/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "profiles/profile_record.h"
#include "testing/temp_machine.h"

namespace editor::profiles {
namespace {

constexpr std::string_view kProfilePath = "C:\\ADMIN\\SALES.qvh";

// The class is the same for all, so these entries differ in their title alone. A one-letter title
// gives a record of 62 bytes, which the damage cases below rely on.
ProfileEntry Named(std::string_view title) {
  ProfileEntry entry;
  entry.setObjectClass("TrvProgram");
  entry.setTitle(title);
  return entry;
}

// A refused entry fails the test but does not stop it; the result is then an empty string.
std::string Record(const ProfileEntry& entry) {
  std::string out;
  EXPECT_TRUE(ProfileRecord::write(entry, out));
  return out;
}

// Built by hand because ProfileRecord writes object records only. The length counts the four
// leading bytes too: "opaque data" gives 4 + 11 = 15, an empty payload gives 4, the shortest
// length the reader accepts.
std::string Foreign(std::uint16_t type, std::string_view payload) {
  const auto length = static_cast<std::uint16_t>(4 + payload.size());
  std::string out;
  out += static_cast<char>(type & 0xFF);
  out += static_cast<char>(type >> 8);
  out += static_cast<char>(length & 0xFF);
  out += static_cast<char>(length >> 8);
  out += payload;
  return out;
}

ProfileLoad Load(std::string_view contents) {
  return LoadProfile(std::as_bytes(std::span(contents.data(), contents.size())));
}

using TitleList = std::vector<std::string>;

TitleList Titles(const std::vector<ProfileEntry>& entries) {
  TitleList titles;
  for (const ProfileEntry& entry : entries) {
    titles.push_back(entry.iconText());
  }
  return titles;
}

// A file without bytes is a complete profile with no entries, not a truncated one.
TEST(LoadProfile, EmptyFileLoadsNothing) {
  const ProfileLoad load = Load("");
  EXPECT_TRUE(load.entries.empty());
  EXPECT_TRUE(load.complete());
}

TEST(LoadProfile, ObjectsComeInFileOrderAndOtherTypesAreSkipped) {
  const std::string contents =
      Record(Named("first")) + Foreign(2, "opaque data") + Foreign(0, "") + Record(Named("second"));
  const ProfileLoad load = Load(contents);
  EXPECT_EQ(Titles(load.entries), (TitleList{"first", "second"}));
  EXPECT_TRUE(load.complete());
  // Skipped records count towards the offset as well, so a complete load ends at the file size.
  EXPECT_EQ(load.endOffset, contents.size());
}

TEST(LoadProfile, ABadRecordEndsTheLoadAndKeepsWhatCameBefore) {
  const std::string before = Record(Named("a")) + Record(Named("b"));
  std::string lengthZero = Record(Named("c"));
  // Bytes 2 and 3 hold the record length, low byte first.
  lengthZero[2] = lengthZero[3] = 0;
  std::string lengthBelowHeader = Record(Named("c"));
  // One less than the 48-byte header, the largest length that is still too short for an object
  // record.
  lengthBelowHeader[2] = 47;
  lengthBelowHeader[3] = 0;
  std::string offsetOutside = Record(Named("c"));
  // The title slot starts at byte 8 and its offset at byte 10. The title really sits at 59, so the
  // high byte is already 0 and changing the low byte is enough.
  offsetOutside[10] = static_cast<char>(0xF0);  // title offset 240, past the end
  std::string last = Record(Named("c"));

  struct Case {
    const char* what;
    std::string tail;
    LoadEnd end;
  };
  // The foreign record's literal contains NULs, so its size is passed explicitly; otherwise the
  // string would stop after the first byte. The body case lacks just the closing zero byte: 61 of
  // 62 bytes are there, all texts are whole, and the record still counts as truncated.
  const Case cases[] = {
      {"length 0", lengthZero, LoadEnd::DamagedRecord},
      {"length below the header", lengthBelowHeader, LoadEnd::DamagedRecord},
      {"offset outside the record", offsetOutside, LoadEnd::DamagedRecord},
      {"foreign length below 4", std::string("\x07\x00\x02\x00", 4), LoadEnd::DamagedRecord},
      {"cut inside a header", last.substr(0, 3), LoadEnd::TruncatedRecord},
      {"cut inside the body", last.substr(0, last.size() - 1), LoadEnd::TruncatedRecord},
      {"foreign record longer than the file", Foreign(2, "xyz").substr(0, 5),
       LoadEnd::TruncatedRecord},
  };
  for (const Case& c : cases) {
    const ProfileLoad load = Load(before + c.tail);
    EXPECT_EQ(Titles(load.entries), (TitleList{"a", "b"})) << c.what;
    EXPECT_EQ(load.end, c.end) << c.what;
    EXPECT_FALSE(load.complete()) << c.what;
    // The offset names the start of the bad record, here 2 * 62 = 124, and not the byte where the
    // fault was noticed.
    EXPECT_EQ(load.endOffset, before.size()) << c.what;
  }
}

// With a length of 0 there is no telling where the next record starts, so "b" is not searched for.
TEST(LoadProfile, DamageStopsTheLoadEvenWhenGoodRecordsFollow) {
  std::string damaged = Record(Named("bad"));
  damaged[2] = 0;
  damaged[3] = 0;
  const ProfileLoad load = Load(Record(Named("a")) + damaged + Record(Named("b")));
  EXPECT_EQ(Titles(load.entries), (TitleList{"a"}));
  EXPECT_EQ(load.end, LoadEnd::DamagedRecord);
}

TEST(EncodeProfile, RecordsFollowEachOtherAndAnOversizedEntryRefusesAll) {
  // The default entry in the middle has no texts and still gets a record of its own, 49 bytes
  // long.
  const std::vector<ProfileEntry> entries = {Named("a"), ProfileEntry(), Named("c")};
  std::string contents;
  ASSERT_TRUE(EncodeProfile(entries, contents).encoded);
  EXPECT_EQ(contents, Record(entries[0]) + Record(entries[1]) + Record(entries[2]));

  std::vector<ProfileEntry> withHuge = entries;
  // 3000 bytes exceed the limit of 2048 for a whole record.
  withHuge[1].setPhysicalName(std::string(3000, 'x'));
  std::string untouched = "old";
  const ProfileEncoding refused = EncodeProfile(withHuge, untouched);
  EXPECT_FALSE(refused.encoded);
  EXPECT_EQ(refused.tooLongEntry, 1u);
  // The entry before the huge one did fit, yet nothing of it shows: the output is replaced only
  // after all entries are encoded.
  EXPECT_EQ(untouched, "old");
}

class ProfileFileTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so no test sees another's files.
  platform::testing::TempMachine machine;
};

TEST_F(ProfileFileTest, SaveRewritesInOrderAndDropsWhatIsGone) {
  machine.writeFile(kProfilePath, Record(Named("a")) + Foreign(2, "keep?") + Record(Named("b")) +
                                      Record(Named("c")));
  ProfileFile file;
  ASSERT_EQ(file.open(kProfilePath, platform::Disposition::OpenExisting), platform::Error::None);
  ProfileLoad load = file.load();
  // Skipping the foreign record does not make the load partial, so the save below needs no
  // confirmation although it drops that record.
  ASSERT_TRUE(load.complete());
  ASSERT_EQ(Titles(load.entries), (TitleList{"a", "b", "c"}));

  load.entries.erase(load.entries.begin() + 1);
  const SaveResult saved = file.save(load.entries);
  EXPECT_EQ(saved.status, SaveStatus::Saved);
  EXPECT_EQ(saved.error, platform::Error::None);
  EXPECT_EQ(machine.readFile(kProfilePath), Record(Named("a")) + Record(Named("c")));

  // Saving again through the same open profile sees the new contents.
  EXPECT_EQ(Titles(file.load().entries), (TitleList{"a", "c"}));
  // No entries encode to no bytes: the file stays in place with length zero.
  ASSERT_EQ(file.save({}).status, SaveStatus::Saved);
  EXPECT_EQ(machine.readFile(kProfilePath), "");
}

TEST_F(ProfileFileTest, NewProfileIsCreatedEmptyAndNotOverAnExistingOne) {
  ProfileFile file;
  ASSERT_EQ(platform::CreateDirectory("C:\\ADMIN"), platform::Error::None);
  ASSERT_EQ(file.open(kProfilePath, platform::Disposition::CreateNew), platform::Error::None);
  // Creating writes nothing, and an empty file already loads as a complete profile.
  EXPECT_EQ(machine.readFile(kProfilePath), "");

  ProfileFile second;
  // The first profile is still open here; the expected answer is that the file exists, not a
  // sharing violation.
  EXPECT_EQ(second.open(kProfilePath, platform::Disposition::CreateNew),
            platform::Error::FileExists);
  ProfileFile missing;
  EXPECT_EQ(missing.open("C:\\ADMIN\\NONE.qvh", platform::Disposition::OpenExisting),
            platform::Error::FileNotFound);
}

TEST_F(ProfileFileTest, NewProfileIsTheOwnersAloneAndASaveKeepsTheModeSet) {
  using std::filesystem::perms;
  // Looks the path up again on each call, since a save puts a new file in its place.
  auto mode = [this] {
    return std::filesystem::status(machine.hostPath(kProfilePath)).permissions() & perms::mask;
  };
  ASSERT_EQ(platform::CreateDirectory("C:\\ADMIN"), platform::Error::None);
  ProfileFile file;
  ASSERT_EQ(file.open(kProfilePath, platform::Disposition::CreateNew), platform::Error::None);
  EXPECT_EQ(mode(), perms::owner_read | perms::owner_write);
  // The contents go into a new file that is renamed over the old one, so the mode has to be
  // carried across.
  ASSERT_EQ(file.save(std::vector<ProfileEntry>{Named("a")}).status, SaveStatus::Saved);
  EXPECT_EQ(mode(), perms::owner_read | perms::owner_write);

  // An administrator lets the group read it: saves keep that.
  const perms opened = perms::owner_read | perms::owner_write | perms::group_read;
  std::filesystem::permissions(machine.hostPath(kProfilePath), opened);
  ASSERT_EQ(file.save(std::vector<ProfileEntry>{Named("b")}).status, SaveStatus::Saved);
  EXPECT_EQ(mode(), opened);
}

TEST_F(ProfileFileTest, OtherProgramsMayReadButNotWriteBeforeAndAfterASave) {
  machine.writeFile(kProfilePath, Record(Named("a")));
  ProfileFile file;
  ASSERT_EQ(file.open(kProfilePath, platform::Disposition::OpenExisting), platform::Error::None);

  // Both handles deny nothing themselves, so the writer's refusal comes from the handle the
  // profile holds. `when` tells the two calls apart in a failure message.
  auto expectHeld = [&](const char* when) {
    platform::File reader;
    EXPECT_EQ(reader.open(kProfilePath, platform::Access::Read, platform::Share::DenyNone),
              platform::Error::None)
        << when;
    platform::File writer;
    EXPECT_EQ(writer.open(kProfilePath, platform::Access::Write, platform::Share::DenyNone),
              platform::Error::SharingViolation)
        << when;
  };
  expectHeld("after open");

  // A reader that stays open while the profile is replaced keeps seeing whole records.
  platform::File reader;
  // Opened before the save, so this handle refers to the file that is about to be replaced.
  ASSERT_EQ(reader.open(kProfilePath, platform::Access::Read, platform::Share::DenyNone),
            platform::Error::None);
  ASSERT_EQ(file.save(std::vector<ProfileEntry>{Named("b")}).status, SaveStatus::Saved);
  // The save gave up its handle for the replace; this checks that the one taken on the new file
  // denies writers again.
  expectHeld("after save");
  // Larger than the 62-byte record, so extra bytes would show up in the comparison; the string is
  // then cut to what was read.
  std::string seen(256, '\0');
  std::size_t done = 0;
  ASSERT_EQ(reader.read(std::span(seen.data(), seen.size()), done), platform::Error::None);
  seen.resize(done);
  EXPECT_EQ(seen, Record(Named("a")));
  EXPECT_EQ(machine.readFile(kProfilePath), Record(Named("b")));

  // The write denial lasts only as long as the profile's handle.
  file.close();
  platform::File writer;
  EXPECT_EQ(writer.open(kProfilePath, platform::Access::Write, platform::Share::DenyNone),
            platform::Error::None);
}

TEST_F(ProfileFileTest, PartlyLoadedProfileIsSavedOnlyWhenConfirmed) {
  std::string damaged = Record(Named("lost"));
  damaged[2] = 10;  // length below the header
  damaged[3] = 0;
  const std::string original = Record(Named("a")) + damaged + Record(Named("b"));
  machine.writeFile(kProfilePath, original);

  ProfileFile file;
  ASSERT_EQ(file.open(kProfilePath, platform::Disposition::OpenExisting), platform::Error::None);
  const ProfileLoad load = file.load();
  EXPECT_EQ(load.end, LoadEnd::DamagedRecord);
  EXPECT_TRUE(file.partlyLoaded());

  // The refusal comes before anything is encoded or the handle is closed, so the file keeps even
  // its damaged record.
  EXPECT_EQ(file.save(load.entries).status, SaveStatus::NeedsOverwriteConfirmation);
  EXPECT_EQ(machine.readFile(kProfilePath), original);

  EXPECT_EQ(file.save(load.entries, /*overwritePartlyLoaded=*/true).status, SaveStatus::Saved);
  // "b" was a good record, but it lay behind the damage and was not loaded, so the confirmed save
  // drops it together with the damaged one. This loss is what the confirmation is about.
  EXPECT_EQ(machine.readFile(kProfilePath), Record(Named("a")));
  // The file now holds exactly the saved entries, so the next save needs no confirmation.
  EXPECT_FALSE(file.partlyLoaded());
}

TEST_F(ProfileFileTest, RefusedOrFailedSaveLeavesTheFileAsItWas) {
  const std::string original = Record(Named("a"));
  machine.writeFile(kProfilePath, original);
  ProfileFile file;
  ASSERT_EQ(file.open(kProfilePath, platform::Disposition::OpenExisting), platform::Error::None);

  std::vector<ProfileEntry> entries = {Named("a"), Named("b")};
  // The title alone is over the 2048-byte limit. It is in the second entry, so the reported index
  // must be 1 and cannot be mistaken for the default 0.
  entries[1].setTitle(std::string(2100, 't'));
  const SaveResult tooLong = file.save(entries);
  EXPECT_EQ(tooLong.status, SaveStatus::EntryTooLong);
  EXPECT_EQ(tooLong.entryIndex, 1u);
  EXPECT_EQ(machine.readFile(kProfilePath), original);
  // Encoding comes before the handle is given up, so an entry that is too long leaves the profile
  // open.
  EXPECT_TRUE(file.isOpen());

  // The file is read-only now: the replace must fail and say why.
  ASSERT_EQ(platform::SetPathAttributes(kProfilePath, platform::attr::kReadOnly),
            platform::Error::None);
  // Saves a different title than the file holds, so a replace that went through by mistake would
  // change the bytes compared below.
  const SaveResult failed = file.save(std::vector<ProfileEntry>{Named("b")});
  EXPECT_EQ(failed.status, SaveStatus::WriteFailed);
  EXPECT_NE(failed.error, platform::Error::None);
  EXPECT_EQ(machine.readFile(kProfilePath), original);

  ProfileFile closed;
  EXPECT_EQ(closed.save({}).status, SaveStatus::NotOpen);
}

}  // namespace
}  // namespace editor::profiles
