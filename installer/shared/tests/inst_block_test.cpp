// The installer and component blocks at byte level: every accessor must land on the documented
// offset with the documented width, little-endian, and texts never overrun their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/component_block.h"
#include "shared/inst_block.h"

using namespace installer::foundation;

namespace installer::shared {
namespace {

// Puts an integer together from its lowest byte up, independent of the host's byte order: D4 C3 B2
// A1 gives 0xA1B2C3D4. The width may be at most 4, because a shift by 32 or more is undefined for
// this type. Widening before the shift keeps the top byte out of a signed int.
std::uint32_t LoadLe(const std::vector<std::byte>& bytes, std::size_t offset, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) {
    v |= static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(bytes[offset + i])) << (8 * i);
  }
  return v;
}

// Reads up to the first zero byte and knows nothing of field widths, so it returns more than the
// expected text when a setter leaves out the terminator.
std::string TextAt(const std::vector<std::byte>& bytes, std::size_t offset) {
  return reinterpret_cast<const char*>(bytes.data() + offset);
}

TEST(InstBlockLayout, IntegerFieldsLandOnTheirOffsets) {
  std::vector<std::byte> bytes(InstBlockLayout::kSize);
  const InstBlock block(bytes);
  struct Case {
    const char* name;
    void (*set)(const InstBlock&);
    std::size_t offset;
    std::size_t width;
    std::uint32_t value;
  };
  // The offsets are written as plain numbers rather than taken from the layout constants, so a
  // shifted field is noticed here. Drive needs are 4 bytes apart, which puts drive 25 at 25 * 4 =
  // 100 past the first. An index of -1 is stored as 0xFFFFFFFF.
  const Case cases[] = {
      {"error count", [](const InstBlock& b) { b.setErrorCount(5); }, 33830, 4, 5},
      {"transfer window", [](const InstBlock& b) { b.transferRequest().setWindow(0x1234567); },
       7797, 4, 0x1234567},
      {"source type", [](const InstBlock& b) { b.transferRequest().setSourceType(4); }, 7459, 2, 4},
      {"style", [](const InstBlock& b) { b.requestBlock().setStyle(8258); }, 40022, 2, 8258},
      {"answer", [](const InstBlock& b) { b.requestBlock().setAnswer(0xFFFF); }, 40024, 2, 0xFFFF},
      {"question", [](const InstBlock& b) { b.requestBlock().setMessage(5111); }, 38994, 4, 5111},
      {"engine ready", [](const InstBlock& b) { b.setEngineReady(1); }, 40026, 4, 1},
      {"answer event", [](const InstBlock& b) { b.setAnswerEvent(0xA1B2C3D4); }, 40030, 4,
       0xA1B2C3D4},
      {"start event", [](const InstBlock& b) { b.setStartEvent(77); }, 40034, 4, 77},
      {"hold flag", [](const InstBlock& b) { b.setHoldFlag(1); }, 40038, 4, 1},
      {"action", [](const InstBlock& b) { b.setActionCode(11); }, 40042, 4, 11},
      {"last catalog", [](const InstBlock& b) { b.setLastCatalogIndex(-1); }, 40046, 4, 0xFFFFFFFF},
      {"selected", [](const InstBlock& b) { b.setSelectedIndex(78); }, 40050, 4, 78},
      {"last installed", [](const InstBlock& b) { b.setLastInstalledIndex(3); }, 40054, 4, 3},
      {"view", [](const InstBlock& b) { b.setView(395); }, 40058, 2, 395},
      {"order", [](const InstBlock& b) { b.setOrder(399); }, 40060, 2, 399},
      {"main frame", [](const InstBlock& b) { b.setMainFrame(0xCAFE); }, 132413, 4, 0xCAFE},
      {"result", [](const InstBlock& b) { b.setResultCode(0xFE40); }, 148331, 4, 0xFE40},
      {"started", [](const InstBlock& b) { b.setStartedFlag(1); }, 148335, 4, 1},
      {"space", [](const InstBlock& b) { b.setSpaceComplete(1); }, 148339, 4, 1},
      {"drive Z", [](const InstBlock& b) { b.setDriveNeed(25, 4096); }, 148343 + 100, 4, 4096},
      {"hook 3", [](const InstBlock& b) { b.setHook3Result(9); }, 148451, 4, 9},
  };
  for (const Case& c : cases) {
    // Clearing the block before each setter means that whatever is nonzero afterwards was written
    // by that setter.
    std::fill(bytes.begin(), bytes.end(), std::byte{0});
    c.set(block);
    EXPECT_EQ(LoadLe(bytes, c.offset, c.width), c.value) << c.name;
    std::size_t nonZero = 0;
    for (std::byte b : bytes)
      nonZero += b != std::byte{0};
    // The count may be below the width, since a value can contain zero bytes: 5 in a 4-byte field
    // leaves one nonzero byte. More than the width means that a neighbouring field was hit.
    EXPECT_LE(nonZero, c.width) << c.name << ": wrote outside its field";
  }
}

TEST(InstBlockLayout, TextFieldsLandOnTheirOffsetsAndStayInside) {
  // The 0x55 filling makes setters write their own terminators: without one, "Disk 2" would read
  // back with a run of 'U' behind it.
  std::vector<std::byte> bytes(InstBlockLayout::kSize, std::byte{0x55});
  const InstBlock block(bytes);
  block.setTransferFile("C:\\TMP\\PART.PKG");
  block.setIniPath("C:\\TRV\\SYSTEM\\VKOIS.INI");
  block.transferRequest().setText("Disk 2");
  block.requestBlock().setInsert(3, "0");
  // Backup directories are 129 bytes apart. Number 21 starts at 148455 + 2709 = 151164 and ends
  // right before 151293, where the second set begins, so it is the last one that fits.
  block.setBackupDirectory(21, "C:\\BK21");
  block.setSecondBackupDirectory(0, "D:\\BK");
  EXPECT_EQ(TextAt(bytes, 33062), "C:\\TMP\\PART.PKG");
  EXPECT_EQ(TextAt(bytes, 33318), "C:\\TRV\\SYSTEM\\VKOIS.INI");
  EXPECT_EQ(TextAt(bytes, 7805), "Disk 2");
  EXPECT_EQ(TextAt(bytes, 39766), "0");
  EXPECT_EQ(TextAt(bytes, 148455 + 21 * 129), "C:\\BK21");
  EXPECT_EQ(TextAt(bytes, 151293), "D:\\BK");

  // A text longer than its field is cut and terminated inside the field.
  const std::string tooLong(400, 'x');
  // A cut text is still stored, but the setter returns false. Nine characters fill 7449 to 7457
  // and the terminator takes 7458, the last byte of the field.
  EXPECT_FALSE(block.transferRequest().setSession(tooLong));  // char[10] at 7449
  EXPECT_EQ(TextAt(bytes, 7449), std::string(9, 'x'));
  EXPECT_EQ(std::to_integer<int>(bytes[7458]), 0);
  EXPECT_EQ(std::to_integer<int>(bytes[7459]), 0x55);  // the source type after it is untouched
  EXPECT_EQ(block.transferRequest().session(), std::string(9, 'x'));
}

TEST(InstBlockLayout, ReadsAFieldWithoutTerminatorOnlyUpToItsWidth) {
  // With no zero byte anywhere in the block, a getter that looked for a terminator alone would run
  // through the following fields. The width has to stop it, at 10 and at 256 characters.
  std::vector<std::byte> bytes(InstBlockLayout::kSize, std::byte{'A'});
  const InstBlock block(bytes);
  EXPECT_EQ(block.transferRequest().session().size(), 10u);
  EXPECT_EQ(block.iniPath().size(), 256u);
}

TEST(ComponentBlockLayout, RecordsAndTheirTexts) {
  std::vector<std::byte> bytes(ComponentBlockLayout::kSize);
  const ComponentBlock components(bytes);
  // 99 is the last record: 99 * 2776 + 2776 = 277600, and the 8 bytes left up to kSize follow the
  // records. An error in the record size grows with the index, so this one shows it best.
  const std::size_t k = 99;
  const FixedRecord record = components.component(k).record();
  record.setText(ComponentRecordLayout::kName, "Base");
  record.setText(ComponentRecordLayout::kNumber, "1234-567");
  record.setText(ComponentRecordLayout::kFeature, "0000");
  components.component(k).setSelected(1);
  components.component(k).setInstalled(1);
  const std::size_t base = k * 2776;
  EXPECT_EQ(TextAt(bytes, base + 319), "Base");
  EXPECT_EQ(TextAt(bytes, base + 1710), "1234-567");
  EXPECT_EQ(TextAt(bytes, base + 1731), "0000");
  EXPECT_EQ(LoadLe(bytes, base + 0, 4), 1u);
  EXPECT_EQ(LoadLe(bytes, base + 4, 4), 1u);
  // TextAddress gives the offset from the start of the whole block, not from the start of the
  // record.
  EXPECT_EQ(ComponentBlock::TextAddress(k, ComponentRecordLayout::kName), base + 319);
  EXPECT_EQ(base + 2776 + 8, ComponentBlockLayout::kSize);
}

}  // namespace
}  // namespace installer::shared
