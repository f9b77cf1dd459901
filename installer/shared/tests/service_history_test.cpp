// The service history: its stored form in the INI file, what each action adds to it or removes
// from it, and the product table's flags that it decides.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "language/condition.h"
#include "language/package_context.h"
#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "shared/country_formats.h"
#include "shared/service_history.h"
#include "testing/temp_machine.h"

using namespace installer::foundation;
using namespace installer::language;

namespace installer::shared {
namespace {

using namespace std::string_literals;
using CEL = CatalogEntryLayout;
using CL = PackageContextLayout;
using RL = ServiceRecordItemLayout;

constexpr const char* kIni = "C:\\VKOIS.INI";
// Made of the name, number and feature that SetEntry gives catalog entry 0; the three must stay in
// step with this text.
constexpr const char* kApp = "VKOINST_Tool_12_0000";

// Stored items written out byte by byte, so that a test shows the bytes it means.
std::string Item(std::uint8_t type) {
  // Zeros in the rest end every shorter text and leave the numbers at 0, so callers set only what
  // they mean.
  std::string item(kServiceItemSize, '\0');
  item[0] = static_cast<char>(type);
  return item;
}

std::string RecordItem(std::string_view name, std::uint16_t backupSaved = 0,
                       std::uint16_t updated = 0, std::uint8_t display = 1) {
  std::string item = Item(kServiceRecordType);
  platform::StoreLittleEndian<std::uint16_t>(std::span<char>(item), RL::kBackupSaved, backupSaved);
  platform::StoreLittleEndian<std::uint16_t>(std::span<char>(item), RL::kUpdated, updated);
  // Replaces exactly as many bytes as the name has, so the item keeps its fixed size and the
  // fields behind the name stay in place.
  item.replace(RL::kName, name.size(), name);
  item[RL::kDisplay] = static_cast<char>(display);
  return item;
}

std::string LevelItem(std::string_view level) {
  std::string item = Item(kServiceLevelType);
  item.replace(ServiceLevelItemLayout::kLevel.offset, level.size(), level);
  return item;
}

// The first value carries no number, so the second one is "ServiceHistory1".
std::string Key(std::size_t k) {
  return k == 0 ? "ServiceHistory"s : "ServiceHistory" + std::to_string(k);
}

std::vector<std::string> Levels(const ServiceRecord& record) {
  std::vector<std::string> levels;
  for (const ServiceLevel& level : record.levels)
    levels.emplace_back(level.level.data());
  return levels;
}

// Holds an installer block and a component block in plain byte vectors, together with the machine
// whose INI file stores the history. The helpers set up the input in the blocks, and Act runs one
// action through the file. Helpers that change a block can be const because they write through
// views into the bytes, not into the members themselves.
class ServiceHistoryTest : public ::testing::Test {
 protected:
  ServiceHistoryTest()
      : blockBytes_(InstBlockLayout::kSize),
        block_(blockBytes_),
        componentBytes_(ComponentBlockLayout::kSize),
        components_(componentBytes_) {
    SetEntry(0, "Tool");
    // This is the index of the last entry, not a count: 0 means one entry, and -1 an empty table.
    block_.setLastCatalogIndex(0);
    block_.setSelectedIndex(0);
    block_.setIniPath(kIni);
    Package().setText(CL::kProductName, "Tool");
    Package().setText(CL::kServiceLevel, "SL0100");
    Package().setSourceType(4);
  }

  // The returned object is a view of the block's bytes, so setting a field on this temporary
  // changes the block itself.
  PackageContext Package() const { return PackageContext(block_.packageContextBytes()); }

  void SetEntry(std::size_t i, std::string_view name, std::uint8_t update = 0) const {
    const FixedRecord entry = block_.catalogEntry(i).record();
    entry.setText(CEL::kName, name);
    entry.setText(CEL::kNumber, "12");
    entry.setText(CEL::kFeature, "0000");
    entry.setU8(CEL::kUpdate, update);
  }

  // Names the first records and sets the count to match. Records behind the count keep their old
  // contents, and the selection is left to Select.
  void SetComponents(std::initializer_list<std::pair<std::string_view, std::uint8_t>> named) const {
    std::size_t k = 0;
    for (const auto& [name, display] : named) {
      const FixedRecord r = components_.component(k++).record();
      r.setText(ComponentRecordLayout::kName, name);
      r.setU8(ComponentRecordLayout::kDisplay, display);
    }
    Package().setComponentCount(static_cast<std::int32_t>(k));
  }

  void Select(std::initializer_list<std::size_t> chosen) const {
    // Clears every record first, so that the selection is exactly the given one and nothing of an
    // earlier call remains.
    for (std::size_t k = 0; k < ComponentBlockLayout::kRecordCount; ++k)
      components_.component(k).setSelected(0);
    for (std::size_t k : chosen)
      components_.component(k).setSelected(1);
  }

  // Opens the file anew on each call, so it sees what was really written; an empty optional means
  // that the value does not exist, which is not the same as an empty value.
  std::optional<std::string> Stored(std::string_view app, std::string_view key) const {
    platform::IniProfile ini;
    EXPECT_EQ(ini.open(kIni), platform::Error::None);
    return ini.read(app, key);
  }

  // An ASSERT in a helper leaves only the helper: the calling test goes on, though it is marked as
  // failed.
  void Store(std::string_view app, std::string_view key, std::string_view value) const {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIni), platform::Error::None);
    ASSERT_EQ(ini.write(app, key, value), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }

  ServiceHistory Read() const {
    ServiceHistory history;
    EXPECT_EQ(ReadServiceHistory(block_, history), 0);
    return history;
  }

  // Writes under the application of entry 0 whatever entry is selected, while Read lets the block
  // decide.
  void Write(const ServiceHistory& history) const {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIni), platform::Error::None);
    EXPECT_EQ(WriteServiceHistory(ini, kApp, history), 0);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }

  // One action as the closing phase of the engine runs it: read, change, write back.
  void Act(std::uint16_t action) const {
    // Starts from the file each time, so one action hands its result to the next only through the
    // stored form. If the change fails, the ASSERT returns before the write and the file stays as
    // it was.
    ServiceHistory history = Read();
    // Every other action, restore as well as delete, goes to RemoveServiceRecord, which tells them
    // apart by the action.
    if (action == kActionInstall || action == kActionUpdate)
      ASSERT_EQ(AddServiceRecord(history, block_, components_, action), 0);
    else
      ASSERT_EQ(RemoveServiceRecord(history, block_, components_, action), 0);
    Write(history);
  }

  platform::testing::TempMachine machine_;
  // The byte vectors must stand before the blocks that view them, since members are initialised in
  // the order of their declaration.
  std::vector<std::byte> blockBytes_;
  InstBlock block_;
  std::vector<std::byte> componentBytes_;
  ComponentBlock components_;
};

TEST_F(ServiceHistoryTest, WritesValuesOf936ItemsAndDeletesEveryValueALongerHistoryLeft) {
  struct Case {
    std::size_t items;
    std::size_t staleValues;  // values "ServiceHistory" ... of an earlier, longer history
    std::vector<std::size_t> sizes;
  };
  // An item takes 70 bytes and a value holds 936 of them, 65520 bytes in all. The 937th item
  // therefore opens a second value of 70 bytes, and 1873 items are two full values and one item
  // more. With 937 items and four stale values, the first two are overwritten and the last two
  // must be deleted; an empty history must delete even the first.
  const Case cases[] = {
      {0, 1, {}},
      {936, 2, {65520}},
      {937, 4, {65520, 70}},
      {1873, 0, {65520, 65520, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    for (std::size_t k = 0; k < c.staleValues; ++k)
      Store(kApp, Key(k), RecordItem("Stale"));
    // The records have no levels, so each one is stored as exactly one item and the counts in the
    // table hold.
    ServiceHistory history(c.items);
    for (std::size_t n = 0; n < c.items; ++n)
      history[n].name[0] = static_cast<char>('A' + n % 26);
    Write(history);

    // Goes one key beyond the longer of the two lists, so that a value written too many is noticed
    // as well.
    for (std::size_t k = 0; k < std::max(c.sizes.size(), c.staleValues) + 1; ++k) {
      const std::optional<std::string> value = Stored(kApp, Key(k));
      if (k < c.sizes.size()) {
        ASSERT_TRUE(value) << Key(k);
        EXPECT_EQ(value->size(), c.sizes[k]) << Key(k);
      } else {
        EXPECT_FALSE(value) << Key(k);
      }
    }
    const ServiceHistory back = Read();
    ASSERT_EQ(back.size(), c.items);
    if (c.items > 0) {
      EXPECT_EQ(ServiceRecordName(back.back()), ServiceRecordName(history.back()));
    }
  }
}

TEST_F(ServiceHistoryTest, ReadKeepsLevelsOnlyBehindTheirComponent) {
  // "orphan" has no component before it and is dropped. The item of the unknown type 7 ends the
  // levels of "Base", so "lost" is dropped too instead of becoming a third level; "Help" then
  // starts a new list.
  Store(kApp, "ServiceHistory",
        LevelItem("orphan") + RecordItem("Base", 1, 1, 1) + LevelItem("B1") + LevelItem("B2") +
            Item(7) + LevelItem("lost") + RecordItem("Help", 0, 0, 0) + LevelItem("H1") +
            std::string(30, '\1'));  // a rest shorter than an item
  const ServiceHistory history = Read();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(ServiceRecordName(history[0]), "Base");
  EXPECT_EQ(history[0].backupSaved, 1);
  EXPECT_EQ(history[0].updated, 1);
  EXPECT_EQ(history[0].display, 1);
  EXPECT_EQ(Levels(history[0]), (std::vector<std::string>{"B1", "B2"}));
  EXPECT_EQ(ServiceRecordName(history[1]), "Help");
  EXPECT_EQ(history[1].display, 0);
  EXPECT_EQ(Levels(history[1]), std::vector<std::string>{"H1"});
}

TEST_F(ServiceHistoryTest, ReadStopsAtTheFirstMissingValue) {
  // A missing application is an empty history, not an error: Read also expects the return value 0.
  EXPECT_TRUE(Read().empty());  // no application at all

  std::string full = RecordItem("Base");
  // One record and 935 levels fill the first value to its last item, the case in which a following
  // value has to be looked for.
  for (std::size_t n = 1; n < kServiceItemsPerValue; ++n)
    full += LevelItem("L" + std::to_string(n));
  Store(kApp, "ServiceHistory", full);
  // "ServiceHistory1" is missing: what stands behind the gap belongs to no history.
  Store(kApp, "ServiceHistory2", RecordItem("Ghost"));
  Store(kApp, "ServiceHistory3", RecordItem("Ghost"));
  const ServiceHistory history = Read();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(ServiceRecordName(history[0]), "Base");
  EXPECT_EQ(history[0].levels.size(), kServiceItemsPerValue - 1);
}

TEST_F(ServiceHistoryTest, InstallUpdateAndRestoreChangeLevelsAndMarks) {
  SetComponents({{"Base", 1}, {"Extra", 1}, {"Common", 0}});
  // The s literal keeps the zero as a third byte. This value is what makes the product count as
  // installed when the catalog entries are marked below.
  Store(kApp, "ProgramNumber", "12\0"s);
  const DateTime before = CurrentDateTime();
  // "Extra" is left out, so "Common", the third component, becomes the second record of the
  // history.
  Select({0, 2});
  Act(kActionInstall);
  ServiceHistory history = Read();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(ServiceRecordName(history[0]), "Base");
  EXPECT_EQ(history[0].display, 1);
  EXPECT_EQ(ServiceRecordName(history[1]), "Common");
  EXPECT_EQ(history[1].display, 0);
  const ServiceLevel& level = history[0].levels.at(0);
  EXPECT_EQ(std::string(level.level.data()), "SL0100");
  EXPECT_EQ(level.sourceType, 4);
  // The date is stored as raw bytes, low byte first. The year may be one higher than before the
  // action, in case the test runs across the turn of the year.
  const std::uint16_t year = platform::LoadLittleEndian<std::uint16_t>(
      std::as_bytes(std::span(level.dateTime)), ServiceDateTimeLayout::kYear);
  EXPECT_GE(year, before.year);
  EXPECT_LE(year, before.year + 1);

  // Installing an installed component again adds a level, even at the same service level.
  Select({2});
  Act(kActionInstall);
  Package().setText(CL::kServiceLevel, "SL0200");
  // With this set, the update also marks the backup on the records it changes; "Common" is not
  // selected and keeps both marks at 0.
  Package().setSaveBackup(1);
  Select({0});
  Act(kActionUpdate);
  history = Read();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(Levels(history[0]), (std::vector<std::string>{"SL0100", "SL0200"}));
  EXPECT_EQ(history[0].updated, 1);
  EXPECT_EQ(history[0].backupSaved, 1);
  EXPECT_EQ(Levels(history[1]), (std::vector<std::string>{"SL0100", "SL0100"}));
  EXPECT_EQ(history[1].updated, 0);
  EXPECT_EQ(history[1].backupSaved, 0);
  // A view of the block, so the same object shows the flags of each later marking.
  const CatalogEntry entry = block_.catalogEntry(0);
  EXPECT_EQ(MarkInstalledCatalogEntries(block_), 0);
  EXPECT_EQ(entry.flag(CEL::kUpdated), 1);
  EXPECT_EQ(entry.flag(CEL::kRestorable), 1);

  // A restore takes back the backed-up level of every record, selected or not.
  Select({});
  // Only "Base" has a backup mark, so it alone loses its last level, SL0200, and then the mark.
  // Its updated mark stays at 1, and "Common" keeps both levels because nothing was backed up for
  // it.
  Act(kActionRestore);
  history = Read();
  EXPECT_EQ(Levels(history[0]), std::vector<std::string>{"SL0100"});
  EXPECT_EQ(history[0].backupSaved, 0);
  EXPECT_EQ(history[0].updated, 1);
  EXPECT_EQ(history[1].levels.size(), 2u);
  EXPECT_EQ(MarkInstalledCatalogEntries(block_), 0);
  EXPECT_EQ(entry.flag(CEL::kUpdated), 1);
  // Follows the backup mark of the records, which the restore has just cleared, while the updated
  // flag follows a mark that remains.
  EXPECT_EQ(entry.flag(CEL::kRestorable), 0);
}

TEST_F(ServiceHistoryTest, DeleteRemovesTheSelectedRecordsOrOnlyTheirBackupMarks) {
  SetComponents({{"Base", 1}, {"Extra", 1}});
  // The same delete runs in both modes: 0 removes the selected record with its levels, 1 clears
  // only its backup mark.
  for (const std::int32_t onlyBackups : {0, 1}) {
    SCOPED_TRACE(onlyBackups);
    // Overwrites what the previous round left, so both rounds start from the same two records.
    Store(kApp, "ServiceHistory",
          RecordItem("Base", 1, 1) + LevelItem("B1") + LevelItem("B2") + RecordItem("Extra", 1, 1) +
              LevelItem("E1"));
    Package().record().setI32(CL::kDeleteBackupOnly, onlyBackups);
    Select({0});
    Act(kActionDelete);
    const ServiceHistory history = Read();
    ASSERT_EQ(history.size(), onlyBackups ? 2u : 1u);
    // "Extra" is the last record whether one or two remain. It is not selected, so its backup mark
    // must survive in both modes.
    const ServiceRecord& extra = history.back();
    EXPECT_EQ(ServiceRecordName(extra), "Extra");
    EXPECT_EQ(extra.backupSaved, 1);
    EXPECT_EQ(Levels(extra), std::vector<std::string>{"E1"});
    if (onlyBackups) {
      EXPECT_EQ(history[0].backupSaved, 0);
      EXPECT_EQ(history[0].updated, 1);
      EXPECT_EQ(Levels(history[0]), (std::vector<std::string>{"B1", "B2"}));
    }
  }
}

TEST_F(ServiceHistoryTest, APackageWithoutComponentsKeepsOneRecordNamedAfterTheProduct) {
  // Left over from an earlier package: not part of this one.
  components_.component(0).record().setText(ComponentRecordLayout::kName, "Leftover");
  // Name and selection are both set, so only the count of 0 below keeps this record out of the
  // history.
  components_.component(0).setSelected(1);
  Package().setComponentCount(0);
  Store(kApp, "ServiceHistory", RecordItem("Tool", 0, 0, 1) + LevelItem("SL0001"));
  // Finds the stored record by the product name and adds SL0100 behind SL0001. The display flag,
  // stored as 1, is set to 0 on the way.
  Act(kActionUpdate);
  const ServiceHistory history = Read();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(ServiceRecordName(history[0]), "Tool");
  EXPECT_EQ(history[0].display, 0);
  EXPECT_EQ(Levels(history[0]), (std::vector<std::string>{"SL0001", "SL0100"}));

  Act(kActionDelete);
  EXPECT_TRUE(Read().empty());
  // With its last record gone, the history leaves no value behind, not even an empty one.
  EXPECT_FALSE(Stored(kApp, "ServiceHistory"));
}

TEST_F(ServiceHistoryTest, ANameIsKeptAsItsFirstSixtyBytesAndFoundAgainByThem) {
  const std::string sixty(60, 'N');
  // The first name is longer than its field; the second, at 59 bytes, is the longest that still
  // leaves room for a closing zero.
  SetComponents({{sixty + "-and-more", 1}, {std::string(59, 'S'), 1}});
  Select({0, 1});
  Act(kActionInstall);
  // The second install has to match the long name by its first 60 bytes. Compared in full it would
  // not be found, and a new record would appear instead of a second level.
  Act(kActionInstall);
  const std::optional<std::string> stored = Stored(kApp, "ServiceHistory");
  ASSERT_TRUE(stored);
  // The name fills its field; the display flag stands right behind it.
  EXPECT_EQ(stored->substr(RL::kName, RL::kNameSize + 1), sixty + '\1');
  const ServiceHistory history = Read();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(ServiceRecordName(history[0]), sixty);
  EXPECT_EQ(history[0].levels.size(), 2u);
  EXPECT_EQ(ServiceRecordName(history[1]), std::string(59, 'S'));
  EXPECT_EQ(history[1].levels.size(), 2u);
}

TEST_F(ServiceHistoryTest, MarksEveryEntryOfTheProductTable) {
  EXPECT_EQ(MarkInstalledCatalogEntries(block_), 0);  // "Tool", not installed
  block_.setLastCatalogIndex(-1);
  // A table without entries gives 201, while the one product that is merely not installed gave 0.
  EXPECT_EQ(MarkInstalledCatalogEntries(block_), 201);

  struct Case {
    const char* name;
    std::uint8_t update;
    std::optional<std::int32_t> componentsLeft;  // with a ProgramNumber: installed
    bool installed;
    std::int32_t installable;
    std::int32_t inUse;
  };
  // An installed product can be installed again only if components are left: a missing count and a
  // count of 0 both give 0, a count of 3 gives 1. An update whose product is not installed keeps
  // its installable flag but is taken out of use.
  const Case cases[] = {
      {"NoneLeft", 0, std::nullopt, true, 0, 1},
      {"ZeroLeft", 0, 0, true, 0, 1},
      {"ThreeLeft", 0, 3, true, 1, 1},
      {"Fresh", 0, std::nullopt, false, 1, 1},
      {"UpdateOfNothing", 1, std::nullopt, false, 1, 0},
      {"UpdateOfInstalled", 1, 3, true, 1, 1},
  };
  std::size_t i = 0;
  for (const Case& c : cases) {
    SetEntry(i++, c.name, c.update);
    const std::string app = "VKOINST_"s + c.name + "_12_0000";
    if (c.installed)
      Store(app, "ProgramNumber", "12\0"s);
    if (c.componentsLeft) {
      std::string bytes(4, '\0');
      // The count is stored as four bytes, low byte first, not as digits.
      platform::StoreLittleEndian<std::int32_t>(std::span<char>(bytes), 0, *c.componentsLeft);
      Store(app, "ComponentsLeft", bytes);
    }
  }
  block_.setLastCatalogIndex(static_cast<std::int32_t>(i - 1));
  // Selects an entry other than the first or last, so that the check after the call shows the
  // selection unchanged by the pass over the table, even though this entry is taken out of use.
  block_.setSelectedIndex(4);
  EXPECT_EQ(MarkInstalledCatalogEntries(block_), 0);
  EXPECT_EQ(block_.selectedIndex(), 4);
  i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CatalogEntry entry = block_.catalogEntry(i++);
    EXPECT_EQ(entry.flag(CEL::kInstalled), c.installed ? 1 : 0);
    EXPECT_EQ(entry.flag(CEL::kInstallable), c.installable);
    EXPECT_EQ(entry.flag(CEL::kInUse), c.inUse);
    // None of these applications has a stored history, so there are no marks to set these two
    // flags from.
    EXPECT_EQ(entry.flag(CEL::kUpdated), 0);
    EXPECT_EQ(entry.flag(CEL::kRestorable), 0);
  }

  // A catalog of nothing but updates of products that are not installed hides every entry.
  SetEntry(0, "UpdateOfNothing", 1);
  block_.setLastCatalogIndex(0);
  // The table has an entry, yet the result is the same 201 as for an empty one, because no entry
  // remains in use.
  EXPECT_EQ(MarkInstalledCatalogEntries(block_), 201);
  EXPECT_EQ(block_.catalogEntry(0).flag(CEL::kInUse), 0);
}

}  // namespace
}  // namespace installer::shared
