// The product's application in the installer INI file and the counts of its shared components.
#include "engine/product_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "language/package_context.h"
#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "platform/testing/temp_machine.h"
#include "shared/ini_names.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using namespace std::string_literals;
using CL = PackageContextLayout;

// Runs the recording of a product and its shared components against a temporary machine and checks
// the keys left in its INI file. The fixture's block, component and context objects are views over
// two byte vectors, so a test sets fields through them and the engine functions find the values in
// the same bytes. A full pass reads the shared state from the file, chooses the shared components
// by it and then writes the product's record. Tests of a single step set the marks that the
// earlier steps would have left. Text values in the file end in a zero byte, while counts are four
// raw bytes.
constexpr std::uint16_t kInstall = 1;
constexpr std::uint16_t kUpdate = 2;
constexpr std::uint16_t kDelete = 4;
constexpr std::uint16_t kRestore = 8;

constexpr const char* kIni = "C:\\VKOIS.INI";
// Made of "$VKOINST_", the component's name, number and feature, so it has to stay in step with
// the "77" and "F1" that addComponent() fills in. A product's application has the same form
// without the "$".
constexpr const char* kBase = "$VKOINST_Base_77_F1";  // the shared component's application

// Gives a count as the INI file holds it: four bytes, lowest first, without digits or a closing
// zero. Number(2) is the bytes 2, 0, 0, 0.
std::string Number(std::int32_t n) {
  std::string bytes(4, '\0');
  platform::StoreLittleEndian<std::int32_t>(std::span<char>(bytes), 0, n);
  return bytes;
}

class ProductRecordsTest : public ::testing::Test {
 protected:
  ProductRecordsTest()
      : bytes_(InstBlockLayout::kSize),
        block_(bytes_),
        componentBytes_(ComponentBlockLayout::kSize),
        components_(componentBytes_),
        context_(block_.packageContextBytes()) {
    // The engine functions get no path of their own, only the block, so this must be the file that
    // value() and put() open.
    block_.setIniPath(kIni);
    selectProduct(0, "Tool");
    context_.setText(CL::kFileDirectory, "C:\\TOOL");
  }

  // Number and feature are the same for every index, so two products differ by name alone. With
  // index 0 and "Tool" the product's application is VKOINST_Tool_5871_0001.
  void selectProduct(int index, std::string_view name) const {
    const FixedRecord entry = block_.catalogEntry(static_cast<std::size_t>(index)).record();
    entry.setText(CatalogEntryLayout::kName, name);
    entry.setText(CatalogEntryLayout::kNumber, "5871");
    entry.setText(CatalogEntryLayout::kFeature, "0001");
    block_.setSelectedIndex(index);
  }

  // Appends a component behind those already counted. The selected, installed, recorded, in-use
  // and chosen marks are not touched, so a place used again after setComponentCount(0) still has
  // the marks of its last use, and a test must set those it depends on.
  ComponentRecord addComponent(std::string_view name, bool shared, std::string_view version = "",
                               bool deleteYes = true) const {
    // Taken before the count goes up: the old count is the index of the new component.
    const std::size_t k = static_cast<std::size_t>(context_.componentCount());
    context_.setComponentCount(context_.componentCount() + 1);
    const ComponentRecord component = components_.component(k);
    const FixedRecord r = component.record();
    r.setText(ComponentRecordLayout::kName, name);
    r.setText(ComponentRecordLayout::kNumber, "77");
    r.setText(ComponentRecordLayout::kFeature, "F1");
    r.setText(ComponentRecordLayout::kVersion, version);
    r.setText(ComponentRecordLayout::kPackageFile, std::string(name) + ".PKG");
    r.setU8(ComponentRecordLayout::kShared, shared ? 1 : 0);
    r.setU8(ComponentRecordLayout::kDelete, deleteYes ? 1 : 0);
    return component;
  }

  // Reads the package's shared state from the INI file as a package read does, chooses the
  // shared components and records the product.
  void run(std::uint16_t mode) const {
    // A second run() in one test would otherwise start with the marks of the first. Once they are
    // cleared, a mark of 1 can only come from the read that follows.
    for (int k = 0; k < context_.componentCount(); ++k) {
      components_.component(static_cast<std::size_t>(k)).setRecorded(0);
      components_.component(static_cast<std::size_t>(k)).setInUse(0);
    }
    // A failure here leaves run() only; the test that called it goes on with its next line.
    ASSERT_EQ(ReadSharedComponentState(block_, components_), 0);
    // Has to follow the read, because the choice depends on the in-use marks, and to precede the
    // write, which comes last in an action.
    ChooseSharedComponents(block_, components_, mode);
    EXPECT_TRUE(WriteProductRecord(block_, components_, mode));
  }

  // Opens the file anew on each call, so it shows what has reached the file and not what some open
  // profile still holds. An absent key gives an empty optional, which equals no string, so a
  // comparison with an expected value fails. The check of open() cannot be an ASSERT, as the
  // function returns a value.
  static std::optional<std::string> value(std::string_view app, std::string_view key) {
    platform::IniProfile ini;
    EXPECT_EQ(ini.open(kIni), platform::Error::None);
    return ini.read(app, key);
  }
  static bool recorded(std::string_view app) {
    platform::IniProfile ini;
    EXPECT_EQ(ini.open(kIni), platform::Error::None);
    return ini.hasApplication(app);
  }
  // Writes the value exactly as given, so the caller adds the closing zero of a text. Other keys
  // of the application stay, which matters in tests that loop over cases.
  static void put(std::string_view app, std::string_view key, std::string_view v) {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIni), platform::Error::None);
    ASSERT_EQ(ini.write(app, key, v), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }
  // A shared component recorded as installed by earlier products.
  void recordBase(std::int32_t includeCount, std::int32_t useCount, std::string_view vrm) const {
    put(kBase, "FilePath", "C:\\TOOL"s + '\0');
    put(kBase, "IncludeCount", Number(includeCount));
    put(kBase, "UseCount", Number(useCount));
    put(kBase, "VRM", std::string(vrm) + '\0');
    // The package file has to exist in the directory recorded as FilePath. Without it
    // ReadSharedComponentState() takes the component as gone and sets both counts to 0.
    machine_.writeFile("C:\\TOOL\\Base.PKG", "");
  }

  // Members are constructed in the order declared here: each byte vector comes before the view
  // over it, and the context after the block it is taken from. The vectors must not be resized
  // later, since that could move the bytes away from under the views.
  platform::testing::TempMachine machine_;
  std::vector<std::byte> bytes_;
  InstBlock block_;
  std::vector<std::byte> componentBytes_;
  ComponentBlock components_;
  PackageContext context_;
};

// Every key in its order and form; a package without components leaves the components' keys
// and applications alone.
TEST_F(ProductRecordsTest, ProductRecordHoldsEveryKeyInItsForm) {
  context_.setText(CL::kFileLabel, "Programs");
  context_.setText(CL::kWorkDirectory, "D:\\WORK");
  context_.setText(CL::kWorkLabel, "Data");
  context_.setText(PackageContext::AuxLabel(1), "Unused");  // its directory is empty
  context_.setText(PackageContext::AuxDirectory(2), "E:\\EXTRA");
  context_.setText(PackageContext::AuxLabel(2), "Extra");
  context_.setText(CL::kProductName, "Tool");
  context_.setText(CL::kPackageVersion, "010200");
  context_.setText(CL::kFeature, "0001");
  context_.setText(CL::kProgramNumber, "5871");
  context_.setText(CL::kHostLocation, "DRIVE: A:\\");
  context_.setText(CL::kProductPackageFile, "TOOL.PKG");
  context_.setText(CL::kProductDescriptionFile, "TOOL.DSC");
  // The value does not fit a signed field and is stored as -1294967296. The record must still say
  // "3000000000", so the size has to be read as unsigned when it is turned into text.
  context_.record().setI32(CL::kProductSize, static_cast<std::int32_t>(3'000'000'000u));

  EXPECT_TRUE(WriteProductRecord(block_, components_, kInstall));

  const std::string app = "VKOINST_Tool_5871_0001";
  // An empty directory or label is still written as its closing zero, which keeps the later ones
  // in their places. Slot 1 is empty, slot 2 is filled and these 16 zeros stand for the rest, 18
  // in all.
  const std::string emptyAux(16, '\0');
  // The order of the entries is part of the expectation. The s suffix is needed because a plain
  // literal would end at its first zero byte, and the closing zero would be lost.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FilePath", "C:\\TOOL\0"s},
      {"FileLabel", "Programs\0"s},
      {"WorkPath", "D:\\WORK\0"s},
      {"WorkLabel", "Data\0"s},
      {"AuxPaths", "\0E:\\EXTRA\0"s + emptyAux},
      {"AuxLabels", "\0Extra\0"s + emptyAux},
      {"ApplicationName", "Tool\0"s},
      {"Version", "010200\0"s},
      {"Feature", "0001\0"s},
      {"ProgramNumber", "5871\0"s},
      {"ProdSize", "3000000000\0"s},
      {"HostLoc", "DRIVE: A:\\\0"s},
      {"PkgFile", "TOOL.PKG\0"s},
      {"DescrFile", "TOOL.DSC\0"s},
  };
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIni), platform::Error::None);
  std::vector<std::string> keys;
  for (const std::string& key : ini.keys(app)) {
    if (!key.starts_with("ServiceHistory"))  // the service history's own keys
      keys.push_back(key);
  }
  std::vector<std::string> expectedKeys;
  for (const auto& [key, v] : expected) {
    expectedKeys.push_back(key);
    EXPECT_EQ(ini.read(app, key), v) << key;
  }
  // Comparing the whole list checks the order and also that no further key was written, such as
  // ComponentsLeft, which belongs to packages with components.
  EXPECT_EQ(keys, expectedKeys);
  EXPECT_EQ(ini.applications(), std::vector<std::string>{app});
}

TEST_F(ProductRecordsTest, ProductRecordReadsBackAtFullWidth) {
  const std::string file(128, 'F');
  context_.setText(CL::kFileDirectory, file);
  context_.setText(CL::kFileLabel, std::string(30, 'f'));
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    // Each slot gets its own letter, B for the first and C for the second, so slots that were
    // swapped or shifted on the way would show.
    context_.setText(PackageContext::AuxDirectory(n), std::string(128, static_cast<char>('A' + n)));
    context_.setText(PackageContext::AuxLabel(n), std::string(30, static_cast<char>('a' + n)));
  }
  context_.setText(CL::kWorkDirectory, "D:\\WORK");
  context_.setText(CL::kWorkLabel, "Data");
  ASSERT_TRUE(WriteProductRecord(block_, components_, kInstall));
  // A copy, because the bytes themselves are cleared and filled again below.
  const std::vector<std::byte> written(bytes_.begin(), bytes_.begin() + CL::kSize);

  // Clears what the read has to bring back. The file label, work directory and work label are left
  // standing, so for these the comparison shows only that the read does not change them.
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    context_.setText(PackageContext::AuxDirectory(n), "");
    context_.setText(PackageContext::AuxLabel(n), "");
  }
  context_.setText(CL::kFileDirectory, "");
  EXPECT_EQ(ReadProductPaths(block_), 0);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), bytes_.begin()));
}

TEST_F(ProductRecordsTest, ComponentsLeftCountsWhatIsNeitherInstalledNorChosen) {
  addComponent("Selected", false).setSelected(1);
  addComponent("Installed", false).setInstalled(1);
  // Must not be taken off twice. Two components are selected and two installed, but they are only
  // three different ones, so 5 - 3 = 2 are left and not 5 - 2 - 2 = 1.
  const ComponentRecord both = addComponent("Both", false);
  both.setSelected(1);
  both.setInstalled(1);
  addComponent("Left", false);
  addComponent("Also left", false);

  EXPECT_TRUE(WriteProductRecord(block_, components_, kInstall));
  EXPECT_EQ(value("VKOINST_Tool_5871_0001", "ComponentsLeft"), Number(2));
}

// The first install records the shared component; another product raises IncludeCount once,
// however often it is installed again; each install that selects it raises UseCount.
TEST_F(ProductRecordsTest, IncludeCountCountsProductsUseCountCountsInstalls) {
  addComponent("Base", true, "010000").setSelected(1);

  run(kInstall);
  EXPECT_EQ(value(kBase, "IncludeCount"), Number(1));
  EXPECT_EQ(value(kBase, "UseCount"), Number(1));
  EXPECT_EQ(value(kBase, "FilePath"), "C:\\TOOL\0"s);
  EXPECT_EQ(value(kBase, "VRM"), "010000\0"s);
  EXPECT_EQ(value(kBase, "PkgFile"), "Base.PKG\0"s);
  EXPECT_EQ(value(kBase, "Delete"), Number(1));
  // The test stands in for the copying of the package file. Without the file the next run() would
  // find the component gone and set its counts to 0 before counting the new install.
  machine_.writeFile("C:\\TOOL\\Base.PKG", "");

  // The version is the same as the recorded one, so nothing newer is installed, yet both counts
  // rise: the product is new to the file and it selects the component.
  selectProduct(1, "Other");
  run(kInstall);
  EXPECT_EQ(value(kBase, "IncludeCount"), Number(2));
  EXPECT_EQ(value(kBase, "UseCount"), Number(2));

  run(kInstall);  // the same product again
  EXPECT_EQ(value(kBase, "IncludeCount"), Number(2));
  EXPECT_EQ(value(kBase, "UseCount"), Number(3));
}

// A component the product includes but does not install is recorded as used by nobody.
TEST_F(ProductRecordsTest, SharedComponentNotSelectedIsRecordedUnused) {
  addComponent("Base", true, "010000", false);
  run(kInstall);
  EXPECT_EQ(value(kBase, "IncludeCount"), Number(1));
  EXPECT_EQ(value(kBase, "UseCount"), Number(0));
  EXPECT_EQ(value(kBase, "Delete"), Number(0));
  EXPECT_EQ(value(kBase, "FilePath"), "C:\\TOOL\0"s);
}

// The recorded "01" is the version 010000 of the package: an install of it is no newer and
// leaves the text; an update of the same version writes it again.
TEST_F(ProductRecordsTest, SameVersionInstallLeavesVrmUpdateRewritesIt) {
  struct Case {
    std::uint16_t mode;
    std::string vrm;
    std::int32_t useCount;
    std::int32_t chosen;
  };
  // Both cases start from UseCount 2. The install counts as one more use and gives 3 though the
  // component is not chosen; the update leaves 2 but is chosen and writes the VRM in the package's
  // form.
  const Case cases[] = {
      {kInstall, "01\0"s, 3, 0},
      {kUpdate, "010000\0"s, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    recordBase(1, 2, "01");
    // Makes Tool a product that is already recorded. Otherwise the install would count it as a new
    // one and raise IncludeCount to 2.
    put("VKOINST_Tool_5871_0001", "ComponentsLeft", Number(0));
    context_.setComponentCount(0);
    const ComponentRecord base = addComponent("Base", true, "010000");
    base.setSelected(1);
    run(c.mode);
    EXPECT_EQ(base.inUse(), 1);
    EXPECT_EQ(base.chosenShared(), c.chosen);
    EXPECT_EQ(value(kBase, "VRM"), c.vrm);
    EXPECT_EQ(value(kBase, "UseCount"), Number(c.useCount));
    EXPECT_EQ(value(kBase, "IncludeCount"), Number(1));
  }
}

TEST_F(ProductRecordsTest, ChooseSharedComponents) {
  // An empty recordedVrm or an unset deleteKey means that the key is not written at all, which is
  // a case of its own and not the same as a value of 0.
  struct Case {
    const char* what;
    std::uint16_t mode;
    bool selected;
    bool inUse;
    const char* recordedVrm;
    bool deleteYes;
    std::optional<std::int32_t> deleteKey;
    std::int32_t useCount;
    bool chosen;
  };
  // The package's version is 010000 throughout. "0099" compares as 009900, so the package is
  // newer; "01" compares as 010000 and is the same. An unused component is installed even over a
  // recorded 020000. A delete needs UseCount 1, this product being the last user, and neither
  // DELETE NO in the package nor a recorded Delete of 0.
  const Case cases[] = {
      {"install, nobody uses it", kInstall, true, false, "020000", true, {}, 0, true},
      {"install, not selected", kInstall, false, false, "", true, {}, 0, false},
      {"install, in use, newer", kInstall, true, true, "0099", true, {}, 1, true},
      {"install, in use, same", kInstall, true, true, "01", true, {}, 1, false},
      {"install, in use, older", kInstall, true, true, "010001", true, {}, 1, false},
      {"update, in use, same", kUpdate, true, true, "010000", true, {}, 1, true},
      {"update, in use, older", kUpdate, true, true, "02", true, {}, 1, false},
      {"update, nobody uses it", kUpdate, true, false, "", true, {}, 0, false},
      {"delete, last user", kDelete, true, true, "", true, {}, 1, true},
      {"delete, last user, Delete 1", kDelete, true, true, "", true, 1, 1, true},
      {"delete, other users", kDelete, true, true, "", true, {}, 2, false},
      {"delete, a product keeps it", kDelete, true, true, "", true, 0, 1, false},
      {"delete, DELETE NO", kDelete, true, true, "", false, {}, 1, false},
      {"delete, not selected", kDelete, false, true, "", true, {}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIni), platform::Error::None);
    std::ignore = ini.deleteApplication(kBase);  // absent in the first case
    ASSERT_EQ(ini.write(kBase, "UseCount", Number(c.useCount)), platform::Error::None);
    if (*c.recordedVrm != '\0') {
      ASSERT_EQ(ini.write(kBase, "VRM", c.recordedVrm + "\0"s), platform::Error::None);
    }
    if (c.deleteKey) {
      ASSERT_EQ(ini.write(kBase, "Delete", Number(*c.deleteKey)), platform::Error::None);
    }
    // ChooseSharedComponents() is handed no profile, so the keys have to be in the file before it
    // is called.
    ASSERT_EQ(ini.close(), platform::Error::None);
    context_.setComponentCount(0);
    // Selected but not shared, so it must stay unmarked in every mode. It also puts the shared
    // component at index 1, where a mix-up of indexes would be noticed.
    addComponent("Plain", false).setSelected(1);
    const ComponentRecord base = addComponent("Base", true, "010000", c.deleteYes);
    base.setSelected(c.selected ? 1 : 0);
    base.setInUse(c.inUse ? 1 : 0);
    base.setChosenShared(c.chosen ? 0 : 1);  // a mark of an earlier action is replaced

    ChooseSharedComponents(block_, components_, c.mode);
    EXPECT_EQ(base.chosenShared(), c.chosen ? 1 : 0);
    EXPECT_EQ(components_.component(0).chosenShared(), 0);
  }
}

TEST_F(ProductRecordsTest, DeleteCounts) {
  struct Case {
    const char* what;
    bool selected;
    bool otherComponentStays;
    std::int32_t includeCount;
    std::int32_t useCount;
    std::optional<std::int32_t> includeAfter;  // none: the application is removed
    std::int32_t useAfter;
  };
  // IncludeCount falls only when no installed component of the product remains: with Other staying
  // it is still 1, with Other going 2 becomes 1, and 1 becomes 0, which removes the application.
  // UseCount falls only if Base itself is deleted, and stops at 0 instead of going to -1.
  const Case cases[] = {
      {"last product goes", true, false, 1, 1, {}, 0},
      {"another product keeps it", true, false, 2, 2, 1, 1},
      {"a component of the product stays", true, true, 1, 1, 1, 0},
      {"product goes without using it", false, false, 2, 1, 1, 1},
      {"count already 0", true, true, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recordBase(c.includeCount, c.useCount, "010000");
    context_.setComponentCount(0);
    const ComponentRecord base = addComponent("Base", true, "010000");
    base.setSelected(c.selected ? 1 : 0);
    base.setInstalled(c.selected ? 1 : 0);
    // Set by hand, as ReadSharedComponentState() does not run in this test.
    base.setRecorded(1);
    const ComponentRecord other = addComponent("Other", false);
    other.setInstalled(1);
    // Selected means deleted in this mode, so a component that stays is an installed one that is
    // not selected.
    other.setSelected(c.otherComponentStays ? 0 : 1);

    platform::IniProfile ini;
    ASSERT_EQ(ini.open(kIni), platform::Error::None);
    EXPECT_TRUE(UpdateUseCounts(ini, block_, components_, kDelete, true));
    // Closed before value() and recorded() open profiles of their own on the same file.
    ASSERT_EQ(ini.close(), platform::Error::None);
    if (c.includeAfter) {
      EXPECT_EQ(value(kBase, "IncludeCount"), Number(*c.includeAfter));
      EXPECT_EQ(value(kBase, "UseCount"), Number(c.useAfter));
    } else {
      EXPECT_FALSE(recorded(kBase));
    }
  }
}

TEST_F(ProductRecordsTest, RestoreRecordsTheVersionAndKeepsWhatTheProductKeeps) {
  recordBase(1, 1, "020000");
  put(kBase, "Delete", Number(1));
  // The package's version is older than the recorded 020000 and is written all the same: a restore
  // does not ask which is newer. The false is DELETE NO, which turns the recorded Delete from 1 to
  // 0.
  const ComponentRecord base = addComponent("Base", true, "010000", false);
  // Selected and recorded like Base but not installed, so its recorded version must stay as it is.
  const ComponentRecord notInstalled = addComponent("Base2", true, "010000", false);
  // The list holds copies, but a ComponentRecord is a view, so marks set through a copy reach the
  // component's bytes.
  for (const ComponentRecord& c : {base, notInstalled}) {
    c.setSelected(1);
    c.setRecorded(1);
  }
  base.setInstalled(1);
  put("$VKOINST_Base2_77_F1", "VRM", "020000\0"s);

  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIni), platform::Error::None);
  EXPECT_TRUE(UpdateUseCounts(ini, block_, components_, kRestore, true));
  ASSERT_EQ(ini.close(), platform::Error::None);
  EXPECT_EQ(value(kBase, "VRM"), "010000\0"s);
  EXPECT_EQ(value(kBase, "Delete"), Number(0));
  EXPECT_EQ(value("$VKOINST_Base2_77_F1", "VRM"), "020000\0"s);
}

// The marks come from the applications whose name begins with a shared component's NAME (any
// case) and "_"; a component whose package file is gone counts as used by nobody.
TEST_F(ProductRecordsTest, ReadSharedComponentState) {
  // "Bas" also begins the name in $vkoinst_BASE_1_2, but an "E" follows where "_" is needed, so it
  // must not match.
  const ComponentRecord longer = addComponent("Bas", true);
  const ComponentRecord used = addComponent("Base", true);
  const ComponentRecord idle = addComponent("Idle", true);
  const ComponentRecord gone = addComponent("Gone", true);
  const ComponentRecord plain = addComponent("Plain", false);
  // The file name is passed separately from the application, so that a case can leave out the
  // component's own package file.
  const auto record = [&](std::string_view app, std::int32_t use, std::string_view file) {
    put(app, "FilePath", "C:\\LIB\0"s);
    put(app, "UseCount", Number(use));
    put(app, "IncludeCount", Number(2));
    machine_.writeFile("C:\\LIB\\" + std::string(file), "");
  };
  // Number and feature differ from the component's 77 and F1, and the case differs too: the name
  // alone decides.
  record("$vkoinst_BASE_1_2", 3, "Base.PKG");
  record("$VKOINST_Idle_77_F1", 0, "Idle.PKG");
  // The directory holds Other.PKG but no Gone.PKG, so the component stays recorded while its
  // counts of 1 and 2 both become 0.
  record("$VKOINST_Gone_77_F1", 1, "Other.PKG");
  record("$VKOINST_Plain_77_F1", 1, "Plain.PKG");
  record("VKOINST_Bas_77_F1", 1, "Bas.PKG");  // a product's application, not a component's

  EXPECT_EQ(ReadSharedComponentState(block_, components_), 0);
  const struct {
    const char* what;
    ComponentRecord component;
    std::int32_t recorded;
    std::int32_t inUse;
  } expected[] = {
      {"used", used, 1, 1},   {"idle", idle, 1, 0},          {"gone", gone, 1, 0},
      {"plain", plain, 0, 0}, {"prefix only", longer, 0, 0},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(e.component.recorded(), e.recorded);
    EXPECT_EQ(e.component.inUse(), e.inUse);
  }
  EXPECT_EQ(value("$VKOINST_Gone_77_F1", "UseCount"), Number(0));
  EXPECT_EQ(value("$VKOINST_Gone_77_F1", "IncludeCount"), Number(0));
  // A UseCount of 0 alone does not reset the record: Idle.PKG is there, so IncludeCount keeps its
  // 2.
  EXPECT_EQ(value("$VKOINST_Idle_77_F1", "IncludeCount"), Number(2));
}

// A shorter version is filled up with "0" and a longer one cut at six: "02" compares as 020000 and
// "0101009" as 010100. Characters compare as unsigned bytes with case kept, so "A" comes before
// "a" and \x81 after "9".
TEST(CompareVrm, VersionsCompareAtSixCharacters) {
  const struct {
    const char* left;
    const char* right;
    int order;
  } cases[] = {
      {"01", "010000", 0}, {"0101", "010100", 0},    {"010101", "010100", 1}, {"02", "011299", 1},
      {"010000", "1", -1}, {"0101009", "010100", 0}, {"", "000000", 0},       {"01a", "01b000", -1},
      {"01A", "01a", -1},  {"\x81", "900000", 1},    {"999999", "99999", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " : " + c.right);
    EXPECT_EQ(CompareVrm(c.left, c.right), c.order);
    // Swapping the sides must turn the sign exactly, so the result is -1, 0 or 1 and not just some
    // negative or positive number.
    EXPECT_EQ(CompareVrm(c.right, c.left), -c.order);
  }
}

TEST_F(ProductRecordsTest, ComponentVersionIsNewerNeedsARecordedVersion) {
  put(kBase, "VRM", "01\0"s);
  platform::IniProfile ini;
  ASSERT_EQ(ini.open(kIni), platform::Error::None);
  // The recorded "01" equals 010000. An install needs a version that is really higher, while an
  // update accepts the same one too.
  EXPECT_FALSE(ComponentVersionIsNewer(ini, kBase, "010000", kInstall));
  EXPECT_TRUE(ComponentVersionIsNewer(ini, kBase, "010000", kUpdate));
  EXPECT_TRUE(ComponentVersionIsNewer(ini, kBase, "010001", kInstall));
  // Without a recorded version there is nothing to be newer than, so even "99" gives false, also
  // for an update.
  EXPECT_FALSE(ComponentVersionIsNewer(ini, "$VKOINST_None_1_1", "99", kUpdate));
}

}  // namespace
}  // namespace installer::engine
