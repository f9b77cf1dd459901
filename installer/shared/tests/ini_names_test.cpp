// INI application names, the product directories read back from the INI file, and value copies.
#include <gtest/gtest.h>

#include <vector>

#include "language/package_context.h"
#include "platform/ini_profile.h"
#include "shared/ini_names.h"
#include "testing/temp_machine.h"

using namespace installer::foundation;
using namespace installer::language;

namespace installer::shared {
namespace {

using namespace std::string_literals;

// Sets up an installer block with catalog entry 2 selected and filled in, and with the INI path
// set. The tests expect the application name VKOINST_Tool_1234-567_0000 from this entry, so a
// change to its texts must be repeated in them.
class IniNamesTest : public ::testing::Test {
 protected:
  IniNamesTest() : bytes_(InstBlockLayout::kSize), block_(bytes_) {
    // ProductIniApp is given the block alone, so the selected index is what leads it to the entry
    // filled in below.
    block_.setSelectedIndex(2);
    const FixedRecord entry = block_.catalogEntry(2).record();
    entry.setText(CatalogEntryLayout::kName, "Tool");
    entry.setText(CatalogEntryLayout::kNumber, "1234-567");
    entry.setText(CatalogEntryLayout::kFeature, "0000");
    block_.setIniPath("C:\\VKOIS.INI");
  }

  platform::testing::TempMachine machine_;
  // Must stay declared before block_, which is constructed over these bytes; members are
  // initialised in order of declaration.
  std::vector<std::byte> bytes_;
  InstBlock block_;
};

TEST_F(IniNamesTest, ApplicationNames) {
  EXPECT_EQ(ProductIniApp(block_), "VKOINST_Tool_1234-567_0000");

  std::vector<std::byte> componentBytes(ComponentBlockLayout::kSize);
  const ComponentBlock components(componentBytes);
  const FixedRecord record = components.component(4).record();
  record.setText(ComponentRecordLayout::kName, "Base Files");
  record.setText(ComponentRecordLayout::kNumber, "77");
  record.setText(ComponentRecordLayout::kFeature, "F1");
  // A component's name is built like a product's, but with a dollar sign in front, so the two
  // kinds of section stay apart in one INI file.
  EXPECT_EQ(ComponentIniApp(components, 4), "$VKOINST_Base Files_77_F1");

  // A name that would not fit the 256-byte field is cut to 255 characters.
  block_.catalogEntry(2).record().setText(CatalogEntryLayout::kName, std::string(60, 'n'));
  block_.catalogEntry(2).record().setText(CatalogEntryLayout::kNumber, std::string(20, '1'));
  EXPECT_LE(ProductIniApp(block_).size(), 255u);
}

TEST_F(IniNamesTest, ReadProductPathsFillsWhatItFindsAndReportsMissingKeys) {
  {
    // The inner scope ends the test's own use of the INI file before ReadProductPaths opens it by
    // the path in the block.
    platform::IniProfile ini;
    ASSERT_EQ(ini.open("C:\\VKOIS.INI"), platform::Error::None);
    const std::string app = "VKOINST_Tool_1234-567_0000";
    ASSERT_EQ(ini.write(app, "FilePath", "C:\\TOOL"s + '\0'), platform::Error::None);
    ASSERT_EQ(ini.write(app, "FileLabel", "Programs"s + '\0'), platform::Error::None);
    // Empty: the field keeps its value.
    ASSERT_EQ(ini.write(app, "WorkPath", ""s), platform::Error::None);
    // The list has one zero-terminated text per AUX directory, and position gives the number. The
    // empty text between the two zeros stands for directory 2, so D:\AUX3 lands in 3 and not in 2.
    std::string aux = "D:\\AUX1"s + '\0' + '\0' + "D:\\AUX3"s + '\0';
    ASSERT_EQ(ini.write(app, "AuxPaths", aux), platform::Error::None);
    ASSERT_EQ(ini.write(app, "AuxLabels", "L1"s + '\0'), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }
  const PackageContext context(block_.packageContextBytes());
  // Old values are put in first, so the checks can tell a field that was kept from one that was
  // overwritten with an empty text.
  context.setText(PackageContextLayout::kWorkDirectory, "C:\\KEEP");
  context.setText(PackageContext::AuxDirectory(2), "C:\\OLD");

  // The result 5 reports the missing key but doesn't undo or stop the rest: the keys that exist
  // are still copied to the context. The empty WorkPath value keeps C:\KEEP, unlike an empty text
  // inside an AUX list.
  EXPECT_EQ(ReadProductPaths(block_), 5);  // no "WorkLabel"
  EXPECT_EQ(context.text(PackageContextLayout::kFileDirectory), "C:\\TOOL");
  EXPECT_EQ(context.text(PackageContextLayout::kFileLabel), "Programs");
  EXPECT_EQ(context.text(PackageContextLayout::kWorkDirectory), "C:\\KEEP");
  EXPECT_EQ(context.text(PackageContext::AuxDirectory(1)), "D:\\AUX1");
  EXPECT_EQ(context.text(PackageContext::AuxDirectory(2)), "");  // empty texts replace too
  EXPECT_EQ(context.text(PackageContext::AuxDirectory(3)), "D:\\AUX3");
  EXPECT_EQ(context.text(PackageContext::AuxLabel(1)), "L1");
}

// Every AUX directory and label at the full width of its field: the last ones are not cut off.
TEST_F(IniNamesTest, ReadProductPathsTakesAuxTextsAtFullWidth) {
  // Directory 1 is 128 times 'A', directory 2 is 128 times 'B' and so on, so a text that is cut or
  // shifted into a neighbour's place shows up in the comparison.
  const auto directory = [](int n) { return std::string(128, static_cast<char>('A' + n - 1)); };
  const auto label = [](int n) { return std::string(30, static_cast<char>('a' + n - 1)); };
  std::string paths;
  std::string labels;
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    paths += directory(n) + '\0';
    labels += label(n) + '\0';
  }
  // With its terminator a directory takes 129 bytes and a label 31, so the value sizes must be
  // kAuxDirectoryCount times these. A smaller read buffer would lose the end of the last text.
  ASSERT_EQ(paths.size(), kAuxPathsValueSize);
  ASSERT_EQ(labels.size(), kAuxLabelsValueSize);
  {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open("C:\\VKOIS.INI"), platform::Error::None);
    const std::string app = "VKOINST_Tool_1234-567_0000";
    ASSERT_EQ(ini.write(app, "AuxPaths", paths), platform::Error::None);
    ASSERT_EQ(ini.write(app, "AuxLabels", labels), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }
  EXPECT_EQ(ReadProductPaths(block_), 5);  // FILE and WORK are not recorded here
  const PackageContext context(block_.packageContextBytes());
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(context.text(PackageContext::AuxDirectory(n)), directory(n));
    EXPECT_EQ(context.text(PackageContext::AuxLabel(n)), label(n));
  }
}

TEST_F(IniNamesTest, CopyIniData) {
  platform::IniProfile source;
  platform::IniProfile target;
  ASSERT_EQ(source.open("C:\\A.INI"), platform::Error::None);
  ASSERT_EQ(target.open("C:\\B.INI"), platform::Error::None);
  // The s suffix keeps all three bytes; as a plain C string the value would end at the zero in the
  // middle. The copy must therefore work by length, not by terminator.
  ASSERT_EQ(source.write("App", "Bin", "\x01\x00\x02"s), platform::Error::None);
  EXPECT_EQ(CopyIniData(source, "App", "Bin", target, "Other", "Key"), 0);
  EXPECT_EQ(target.read("Other", "Key"), "\x01\x00\x02"s);
  // A missing source key gives 1, and no empty key may be left behind in the target.
  EXPECT_EQ(CopyIniData(source, "App", "Missing", target, "Other", "Key2"), 1);
  EXPECT_FALSE(target.read("Other", "Key2").has_value());
}

TEST_F(IniNamesTest, CountSelected) {
  std::vector<std::byte> componentBytes(ComponentBlockLayout::kSize);
  const ComponentBlock components(componentBytes);
  // Of the first four components, 0 is selected, 1 is installed and 2 is both, so each total is 2.
  // Component 5 would raise the selected total to 3 if the limit were ignored.
  components.component(0).setSelected(1);
  components.component(1).setInstalled(1);
  components.component(2).setSelected(1);
  components.component(2).setInstalled(1);
  components.component(5).setSelected(1);  // beyond the count: not looked at
  std::size_t installed = 0;
  std::size_t selected = 0;
  EXPECT_EQ(CountSelected(components, 4, installed, selected), 4u);
  EXPECT_EQ(installed, 2u);
  EXPECT_EQ(selected, 2u);
}

}  // namespace
}  // namespace installer::shared
