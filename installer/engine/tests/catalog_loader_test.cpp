// Loading catalogs and packages into the installer block and the component block: the error
// list, duplicate products, the component records, the space sums and the product table, all
// checked at their byte offsets.
#include "engine/catalog_loader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "testing/temp_machine.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using IL = InstBlockLayout;
using CEL = CatalogEntryLayout;
using RL = ComponentRecordLayout;
using SL = ComponentSizesLayout;

// The two zero-filled vectors own the memory, and block, components and context are laid over
// them. Members are initialised in declaration order, so the vectors must stay first, and block
// must stay before context, which is built from the block's own context bytes. A test can
// therefore act through one member and check the result at a byte offset through another.
struct Blocks {
  std::vector<std::byte> instBytes = std::vector<std::byte>(IL::kSize);
  std::vector<std::byte> componentBytes = std::vector<std::byte>(ComponentBlockLayout::kSize);
  InstBlock block{instBytes};
  ComponentBlock components{componentBytes};
  PackageContext context{block.packageContextBytes()};

  // Zeroed memory would make these three indexes name entry 0. With -1 the product table starts
  // empty, nothing is selected and no product counts as installed.
  Blocks() {
    block.setLastCatalogIndex(-1);
    block.setSelectedIndex(-1);
    block.setLastInstalledIndex(-1);
  }
  // Parses the text into the context over the block, as a read leaves it.
  void Parse(std::string_view text, bool catalog) {
    PackageErrorList errors;
    // A failed ASSERT leaves Parse but not the test that called it, so the test runs on with a
    // half-filled context. The conditional expressions keep the message from reading entry 0 of an
    // empty error list.
    ASSERT_EQ(ParsePackageText(text, "T.PKG", context, errors, false, catalog), 0)
        << (errors.entries.empty() ? 0 : errors.entries[0].message) << " line "
        << (errors.entries.empty() ? 0 : errors.entries[0].line) << " "
        << (errors.entries.empty() ? "" : errors.entries[0].insert1) << " "
        << (errors.entries.empty() ? "" : errors.entries[0].insert2);
  }
  // The offset counts bytes from the start of the installer block, which lets a test pin the
  // layout itself and not just the accessors.
  std::int32_t I32(std::size_t offset) const { return block.record().i32(offset); }
  // Record r holds one four-byte sum per drive letter, with A in slot 0, so D is read 12 bytes
  // after the first sum. The letter must be upper case: 'd' would give slot 35, well past Z.
  std::int32_t DriveSum(std::size_t r, char drive) const {
    return block.componentSizes(r).i32(SL::kDriveSums + 4 * static_cast<std::size_t>(drive - 'A'));
  }
  // The slots run FILE at 0, WORK at 1, then the AUX directories with AUXn at n + 1: AUX3 is slot
  // 4 and AUX18 is slot 19.
  std::int32_t DirectorySum(std::size_t r, std::size_t index) const {
    return block.componentSizes(r).i32(SL::kDirectorySums + 4 * index);
  }
};

// NUMBER and FEATURE are fixed, so two lines describe the same product when name and vrm agree.
// SetInstalled writes the same N1 and F1, which is what lets the merge tests match an installed
// entry with a catalog line.
std::string PackageLine(std::string_view name, std::string_view vrm, int size = 1) {
  return "PACKAGE NAME='" + std::string(name) + "', NUMBER='N1', FEATURE='F1', VRM='" +
         std::string(vrm) + "', PACKAGEFILE='" + std::string(name) +
         ".PKG', SIZE=" + std::to_string(size) + "\n";
}

TEST(AddPackageError, KeepsFiveLinkedEntriesAndDropsTheRest) {
  Blocks b;
  // Longer than the 256-byte insert field, so the text has to be cut to 255 characters and a
  // terminating zero.
  const std::string longInsert(300, 'x');
  // Two calls more than the block has entries for. The codes 100 to 106 show which calls were
  // kept: the first five, not the latest.
  for (int i = 0; i < 7; ++i) {
    AddPackageError(b.block, IL::kErrorList, 100 + i, static_cast<std::uint32_t>(i * 10),
                    longInsert, "two", "CAT.PKG");
  }
  // The block's own error count, stored directly before the first entry at 33834. It is separate
  // from the count inside the list record, which is checked below.
  EXPECT_EQ(b.I32(33830), 5);
  const FixedRecord list = b.block.errorList();
  EXPECT_EQ(list.u32(0), 33834u);              // head
  EXPECT_EQ(list.u32(4), 33834u + 4 * 1032u);  // tail
  EXPECT_EQ(list.i32(8), 5);                   // the sixth and seventh are not counted
  for (std::size_t n = 0; n < 5; ++n) {
    const FixedRecord e = b.block.errorEntry(n);
    EXPECT_EQ(e.i32(0), static_cast<std::int32_t>(100 + n));
    // The numeric argument is stored as decimal text, so entry 3 holds "30".
    EXPECT_EQ(e.text({4, 256}), std::to_string(n * 10));
    EXPECT_EQ(e.text({260, 256}), std::string(255, 'x'));
    EXPECT_EQ(e.text({516, 256}), "two");
    EXPECT_EQ(e.text({772, 256}), "CAT.PKG");
    // Links are byte offsets from the start of the block, not indexes: entry 0 links to 33834 +
    // 1032 = 34866, and the last entry ends the chain with 0.
    EXPECT_EQ(e.u32(1028), n == 4 ? 0u : static_cast<std::uint32_t>(33834 + (n + 1) * 1032));
  }
  // A link that names no entry starts the list afresh instead of being followed.
  b.block.setErrorCount(0);
  // The tail is corrupted on purpose. The last entry starts at 37962, so 150000 cannot be one, and
  // writing a link through it would change unrelated bytes of the block.
  b.block.errorList().setU32(4, 150000);
  AddPackageError(b.block, IL::kErrorList, 555, 0, "", "", "");
  EXPECT_EQ(list.u32(0), 33834u);
  EXPECT_EQ(list.u32(4), 33834u);
  EXPECT_EQ(b.block.errorEntry(0).i32(0), 555);

  // A count the block cannot hold is treated as full, never as an index.
  b.block.setErrorCount(-3);
  // Besides dropping the error, the call must leave the count as it found it; -3 is neither reset
  // nor raised to -2.
  AddPackageError(b.block, IL::kErrorList, 999, 0, "", "", "");
  EXPECT_EQ(b.I32(33830), -3);
}

// Name and feature are compared without regard to case, while a different VRM makes a different
// product. The first three statements are therefore one product and give three pairs, and the
// fourth belongs to no pair.
TEST(CheckDuplicatePackages, ReportsEveryPairOfTheSameProduct) {
  Blocks b;
  b.context.setText(PackageContextLayout::kPackageFileName, "C:\\CAT\\SHOP.ICF");
  b.Parse(
      "PACKAGE NAME='Tool', NUMBER='5', FEATURE='A1', VRM='010000', PACKAGEFILE='T.PKG', SIZE=1\n"
      "PACKAGE NAME='TOOL', NUMBER='5', FEATURE='a1', VRM='010000', PACKAGEFILE='U.PKG', SIZE=1\n"
      "PACKAGE NAME='tool', NUMBER='5', FEATURE='A1', VRM='010000', PACKAGEFILE='V.PKG', SIZE=1\n"
      "PACKAGE NAME='Tool', NUMBER='5', FEATURE='A1', VRM='010001', PACKAGEFILE='W.PKG', SIZE=1\n",
      true);
  EXPECT_EQ(CheckDuplicatePackages(b.context.statements, b.block, "C:\\CAT\\SHOP.ICF"), 202);
  ASSERT_EQ(b.I32(33830), 3);  // pairs 1-2, 1-3, 2-3
  // An error carries the name as spelled in the earlier statement of its pair, so pair 2-3 is
  // reported as TOOL.
  const char* names[] = {"Tool", "Tool", "TOOL"};
  for (std::size_t n = 0; n < 3; ++n) {
    const FixedRecord e = b.block.errorEntry(n);
    EXPECT_EQ(e.i32(0), 202);
    EXPECT_EQ(e.text({4, 256}), "0");
    EXPECT_EQ(e.text({260, 256}), names[n]);
    EXPECT_EQ(e.text({516, 256}), "");
    EXPECT_EQ(e.text({772, 256}), "C:\\CAT\\SHOP.ICF");
  }

  // Interleaved products: each pair in the order of its first statement, five kept.
  Blocks c;
  // The statements are A, B, a, C, b, A. Going by the first statement of a pair gives 1-3, 1-6,
  // 2-5 and 3-6, so 1-6 is listed before 2-5 although its second statement comes later in the
  // text.
  c.Parse(PackageLine("A", "010000") + PackageLine("B", "010000") + PackageLine("a", "010000") +
              PackageLine("C", "010000") + PackageLine("b", "010000") + PackageLine("A", "010000"),
          true);
  EXPECT_EQ(CheckDuplicatePackages(c.context.statements, c.block, "X"), 202);
  ASSERT_EQ(c.I32(33830), 4);  // A-a, A-A, B-b, a-A
  const char* firsts[] = {"A", "A", "B", "a"};
  for (std::size_t n = 0; n < 4; ++n)
    EXPECT_EQ(c.block.errorEntry(n).text({260, 256}), firsts[n]);
}

TEST(FillComponentRecords, CopiesTheStatementAndPointsAtItsTexts) {
  Blocks b;
  b.Parse(
      "COMPONENT NAME='Base', ID='B1', SIZE=100, DESCRIPTION='The base', VRM='010203',"
      " NUMBER='77', FEATURE='F', DISPLAY=NO, SHARED=YES, PKGFILE='BASE.PKG'\n"
      "COMPONENT NAME='Extra', SIZE=999999999, REQUIRES='B1'\n",
      false);
  // Set before the fill, so that a fill which cleared or rewrote the whole record would be caught.
  b.components.component(1).record().setI32(RL::kSelected, 7);  // the engine's marks stay
  FillComponentRecords(b.context.statements, b.components);

  const FixedRecord base = b.components.component(0).record();
  // These fields do not hold the texts but the offsets at which the texts lie. The first record
  // starts at offset 0 of the component block, so here the offsets equal the positions within the
  // record.
  EXPECT_EQ(base.u32(24), 319u);
  EXPECT_EQ(base.u32(28), 380u);
  EXPECT_EQ(base.u32(32), 389u);
  EXPECT_EQ(base.u32(36), 1190u);
  EXPECT_EQ(base.u32(45), 1703u);
  EXPECT_EQ(base.u32(49), 1710u);
  EXPECT_EQ(base.u32(53), 1731u);
  EXPECT_EQ(base.u32(315), 1752u);
  EXPECT_EQ(base.text(RL::kName), "Base");
  EXPECT_EQ(base.text(RL::kId), "B1");
  EXPECT_EQ(base.text(RL::kDescription), "The base");
  EXPECT_EQ(base.text(RL::kVersion), "010203");
  EXPECT_EQ(base.text(RL::kNumber), "77");
  EXPECT_EQ(base.text(RL::kFeature), "F");
  EXPECT_EQ(base.text(RL::kPackageFile), "BASE.PKG");
  // The statement gives no value for this, so the text is the default. DISPLAY has a default too:
  // Extra leaves it out and gets 1 at offset 40, where Base has 0 from DISPLAY=NO.
  EXPECT_EQ(base.text(RL::kDeferWhen), "NEVER");
  EXPECT_EQ(base.u8(40), 0);
  EXPECT_EQ(base.i32(41), 100);
  EXPECT_EQ(base.u8(313), 1);

  const FixedRecord extra = b.components.component(1).record();
  EXPECT_EQ(extra.i32(RL::kSelected), 7);
  // Records are 2776 bytes apart, so the second record's name text lies at 2776 + 319 = 3095. An
  // offset counted from the record itself would be 319 again and would point into the first
  // component.
  EXPECT_EQ(extra.u32(24), 2776u + 319u);  // offsets from the start of the component block
  EXPECT_EQ(extra.text(RL::kRequires), "B1");
  EXPECT_EQ(extra.i32(41), 999999999);
  EXPECT_EQ(extra.u8(40), 1);
}

TEST(ComputeSpaceNeeded, SumsPerDriveAndDirectoryWithoutComponents) {
  Blocks b;
  b.Parse(
      "FILE NAME='A', PWS='C:\\A.DLL', SIZE=10\n"
      "FILE NAME='B', PWS='d:\\B.DLL', SIZE=20\n"
      "FILE NAME='C', PWS='%VKOIBOOTDRIVE%:\\C.DLL', SIZE=5\n"
      "FILE NAME='D', PWS='D.DLL', PWSPATH=WORK, SIZE=7\n"
      "FILE NAME='E', PWS='E.DLL', PWSPATH=AUX3, SIZE=3\n"
      "FILE NAME='F', PWS='F.DLL', SIZE=2\n"
      "FILE NAME='G', PWS='G.DLL', PWSPATH=YES, SIZE=1000\n"
      "FILE NAME='H', PWS='E:\\BIG', SIZE=999999999\n"
      "FILE NAME='I', PWS='E:\\BIG2', SIZE=999999999\n"
      "FILE NAME='J', PWS='E:\\BIG3', SIZE=999999999\n",
      false);
  // The last argument is the drive that %VKOIBOOTDRIVE% stands for, so file C's 5 bytes land on F.
  // The lower-case d: of file B counts as D. File G, with PWSPATH=YES, adds its 1000 to none of
  // the sums checked here and still leaves them complete.
  ComputeSpaceNeeded(b.context.statements, b.block, 'F');
  EXPECT_EQ(b.I32(148339), 1);
  EXPECT_EQ(b.DriveSum(0, 'C'), 10);
  EXPECT_EQ(b.DriveSum(0, 'D'), 20);
  EXPECT_EQ(b.DriveSum(0, 'F'), 5);
  // Three times 999999999 is 2999999997, more than the 2147483647 a signed 32-bit sum can hold.
  // Wrapping would give a negative need that any disk could meet.
  EXPECT_EQ(b.DriveSum(0, 'E'), std::numeric_limits<std::int32_t>::max());  // saturated
  EXPECT_EQ(b.DirectorySum(0, 0), 2);                                       // FILE
  EXPECT_EQ(b.DirectorySum(0, 1), 7);                                       // WORK
  EXPECT_EQ(b.DirectorySum(0, 4), 3);                                       // AUX3
  for (std::size_t i : {2u, 3u, 5u, 19u})
    EXPECT_EQ(b.DirectorySum(0, i), 0);
}

// A run is a row of FILE statements with nothing between them. A file without a target clears the
// complete flag, yet the sums gathered up to the end of its run stay in the record, so a reader
// must look at the flag before using them.
TEST(ComputeSpaceNeeded, IncompleteSums) {
  struct Case {
    const char* text;
    std::int32_t driveC;  // what record 0 holds for drive C afterwards
  };
  const Case cases[] = {
      // No target in the first FILE: the rest of the run is still added.
      {"FILE NAME='A', SIZE=3\nFILE NAME='B', PWS='C:\\B', SIZE=4\n", 4},
      // The run after the one without a target is not walked.
      {"FILE NAME='A', SIZE=3\nEXIT\nFILE NAME='B', PWS='C:\\B', SIZE=4\n", 0},
      // No FILE with a target at all.
      {"EXIT\n", 0},
      // A "drive" that is no letter counts nowhere and leaves the sums incomplete.
      {"FILE NAME='A', PWS='1:\\A', SIZE=3\nFILE NAME='B', PWS='C:\\B', SIZE=4\n", 4},
      {"FILE NAME='A', PWS=':\\A', SIZE=3\n", 0},
  };
  for (const Case& c : cases) {
    // Fresh blocks for each case, because the sums are added to what the records already hold.
    Blocks b;
    b.Parse(c.text, false);
    ComputeSpaceNeeded(b.context.statements, b.block, 'C');
    EXPECT_EQ(b.I32(148339), 0) << c.text;
    EXPECT_EQ(b.DriveSum(0, 'C'), c.driveC) << c.text;
  }
}

// Record 0 takes the files that stand before the first COMPONENT, and component k, counted from 0,
// uses record k + 1. The EXIT inside Two splits its files into two runs, but the later file still
// belongs to Two, and the walk goes on because the first run had targets.
TEST(ComputeSpaceNeeded, SumsPerComponent) {
  Blocks b;
  b.Parse(
      "FILE NAME='OUT', PWS='C:\\OUT', SIZE=1\n"
      "COMPONENT NAME='One', SIZE=1\n"
      "FILE NAME='A', PWS='D:\\A', SIZE=10\n"
      "FILE NAME='B', PWS='B', PWSPATH=AUX18, SIZE=20\n"
      "COMPONENT NAME='Two', SIZE=1\n"
      "FILE NAME='C', PWS='C', SIZE=30\n"
      "EXIT\n"
      "FILE NAME='D', PWS='z:\\D', SIZE=40\n",
      false);
  ComputeSpaceNeeded(b.context.statements, b.block, 'C');
  EXPECT_EQ(b.I32(148339), 1);
  EXPECT_EQ(b.DriveSum(0, 'C'), 1);
  EXPECT_EQ(b.block.componentSizes(0).text(SL::kName), "");
  EXPECT_EQ(b.block.componentSizes(1).text(SL::kName), "One");
  EXPECT_EQ(b.DriveSum(1, 'D'), 10);
  EXPECT_EQ(b.DirectorySum(1, 19), 20);
  EXPECT_EQ(b.block.componentSizes(2).text(SL::kName), "Two");
  EXPECT_EQ(b.DirectorySum(2, 0), 30);
  EXPECT_EQ(b.DriveSum(2, 'Z'), 40);
  EXPECT_EQ(b.DriveSum(0, 'Z'), 0);

  // The sums add to what the records held (the window program clears them).
  ComputeSpaceNeeded(b.context.statements, b.block, 'C');
  EXPECT_EQ(b.DriveSum(1, 'D'), 20);
}

// Fills the fields that identify a product, along with its installed mark. It does not move the
// last catalog index, so a merge test has to set that as well or the merge would see an empty
// table.
void SetInstalled(const InstBlock& block, std::size_t i, std::string_view name,
                  std::string_view vrm, bool installed) {
  const FixedRecord r = block.catalogEntry(i).record();
  r.setText(CEL::kName, name);
  r.setText(CEL::kNumber, "N1");
  r.setText(CEL::kFeature, "F1");
  r.setText(CEL::kVersion, vrm);
  r.setI32(CEL::kInstalled, installed ? 1 : 0);
}

TEST(MergeCatalogEntries, KeepsInstalledProductsAndAppendsTheCatalog) {
  Blocks b;
  SetInstalled(b.block, 0, "Gone", "010", false);
  SetInstalled(b.block, 1, "Kept", "010000", true);
  SetInstalled(b.block, 2, "Same", "020000", true);
  b.block.setLastCatalogIndex(2);
  b.Parse(PackageLine("Same", "020000", 1234) + PackageLine("kept", "010000") +
              "PACKAGE NAME='New', NUMBER='N2', FEATURE='F9', VRM='030000', PACKAGEFILE='NEW.PKG', "
              "SIZE=5,"
              " PKGDESCRFILE='NEW.DSC', HOSTLOC='TRV:X:\\P', MIFFILE='NEW', UPDATE=YES,"
              " UPDATECONFIGSYS=NO, UNPACKPKGFILE=YES\n",
          true);
  // Gone is dropped because it is not installed, which moves Kept to 0 and Same to 1. The three
  // catalog statements follow at 2, 3 and 4. Same is matched by its product fields and its old
  // entry is blanked in place, so the entries after it do not shift again.
  EXPECT_EQ(MergeCatalogEntries(b.block, b.context.statements), 1);
  EXPECT_EQ(b.I32(40054), 1);  // the installed products kept
  // This is the index of the last entry, not a count: two kept entries and three appended ones end
  // at 4.
  EXPECT_EQ(b.I32(40046), 4);

  EXPECT_EQ(b.block.catalogEntry(0).name(), "Kept");
  // The installed entry that the catalog offers again is cleared and marked removed.
  const FixedRecord removed = b.block.catalogEntry(1).record();
  EXPECT_EQ(removed.text(CEL::kName), "");
  EXPECT_EQ(removed.i32(CEL::kRemoved), 1);
  EXPECT_EQ(removed.i32(CEL::kInstalled), 0);

  const FixedRecord same = b.block.catalogEntry(2).record();
  EXPECT_EQ(same.text(CEL::kName), "Same");
  EXPECT_EQ(same.i32(CEL::kProductSize), 1234);
  EXPECT_EQ(same.i32(CEL::kInUse), 1);
  // The new entry comes from the catalog statement alone; the installed mark of the entry it
  // replaces is not carried over.
  EXPECT_EQ(same.i32(CEL::kInstalled), 0);
  EXPECT_EQ(same.u8(CEL::kConfigChoice), 53);  // PROMPT by default
  // A name that differs only in case is another product in the merge.
  EXPECT_EQ(b.block.catalogEntry(0).record().i32(CEL::kRemoved), 0);
  EXPECT_EQ(b.block.catalogEntry(3).name(), "kept");

  const FixedRecord added = b.block.catalogEntry(4).record();
  EXPECT_EQ(added.text(CEL::kPackageFile), "NEW.PKG");
  EXPECT_EQ(added.text(CEL::kNumber), "N2");
  EXPECT_EQ(added.text(CEL::kFeature), "F9");
  EXPECT_EQ(added.text(CEL::kVersion), "030000");
  EXPECT_EQ(added.text(CEL::kDescriptionFile), "NEW.DSC");
  EXPECT_EQ(added.text(CEL::kHostLocation), "TRV:X:\\P");
  EXPECT_EQ(added.text(CEL::kMifFile), "NEW");
  EXPECT_EQ(added.u8(CEL::kUpdate), 1);
  EXPECT_EQ(added.u8(CEL::kConfigChoice), 0);
  EXPECT_EQ(added.u8(CEL::kUnpack), 1);
}

// Both numbers are indexes into the product table, selected before the merge and expected after
// it, with -1 for no selection.
struct SelectionCase {
  std::string name;
  std::int32_t selected;
  std::int32_t expected;
};

// Installed products at 1 and 3 move to 0 and 1; "Same" at 3 is offered again by the catalog and
// moves on to the catalog's entry.
TEST(MergeCatalogEntries, SelectionFollowsItsProduct) {
  const std::vector<SelectionCase> cases = {
      {"installed product moved to the front", 1, 0},
      {"installed product offered again", 3, 3},
      {"product of an earlier catalog, gone", 2, -1},
      {"product of an earlier catalog at the front, gone", 0, -1},
      {"nothing selected", -1, -1},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Blocks b;
    SetInstalled(b.block, 0, "Earlier", "010000", false);
    SetInstalled(b.block, 1, "Kept", "010000", true);
    SetInstalled(b.block, 2, "Other", "010000", false);
    SetInstalled(b.block, 3, "Same", "020000", true);
    b.block.setLastCatalogIndex(3);
    b.block.setSelectedIndex(c.selected);
    b.Parse(PackageLine("New", "010000") + PackageLine("Same", "020000"), true);
    ASSERT_EQ(MergeCatalogEntries(b.block, b.context.statements), 1);
    // Following the product matters because an old index can still be valid and name something
    // else: index 2 was Other before the merge and is New after it, so keeping the number would
    // silently select the wrong product.
    EXPECT_EQ(b.block.selectedIndex(), c.expected);
    ASSERT_EQ(b.I32(40046), 3);
    EXPECT_EQ(b.block.catalogEntry(3).name(), "Same");
  }
}

TEST(MergeCatalogEntries, StopsAtSeventyNineEntries) {
  Blocks b;
  SetInstalled(b.block, 0, "Installed", "010", true);
  b.block.setLastCatalogIndex(0);
  std::string catalog;
  for (int i = 0; i < 80; ++i)
    catalog += PackageLine("P" + std::to_string(i), "010000");
  b.Parse(catalog, true);
  // One installed entry and 80 offered ones make 81, but the merge fills indexes 0 to 78 and
  // returns 0 to say that not everything fitted. P0 goes to index 1, so P77 is the last one in,
  // and P78 and P79 are left out.
  EXPECT_EQ(MergeCatalogEntries(b.block, b.context.statements), 0);
  EXPECT_EQ(b.I32(40046), 78);
  EXPECT_EQ(b.block.catalogEntry(78).name(), "P77");
  // The record after the table is untouched.
  EXPECT_EQ(b.block.mainFrame(), 0u);
}

TEST(LoadCatalogOrPackage, EmptyFilesDuplicatesAndTheSelectedProduct) {
  platform::testing::TempMachine machine;
  machine.writeFile("C:\\W\\EMPTY.PKG", "* only a comment\r\n");
  machine.writeFile("C:\\W\\DUP.ICF", "CATALOG NAME='Shop'\r\n" + PackageLine("A", "100000") +
                                          PackageLine("a", "100000"));
  machine.writeFile("C:\\W\\P.PKG",
                    "PATH FILE='C:\\OLD'\r\nCOMPONENT NAME='C1', SIZE=1\r\n"
                    "FILE NAME='X', PWS='C:\\X', SIZE=9\r\n");

  Blocks b;
  std::vector<std::string> packageFiles;
  const LoadTarget target{b.block, b.components, &b.context, &packageFiles, 'C'};
  // Differs from the path passed to the load, to show that the error names the file as the context
  // knows it and not by the path it was read from.
  b.context.setText(PackageContextLayout::kPackageFileName, "SRC\\EMPTY.PKG");
  EXPECT_NE(LoadCatalogOrPackage(0, "C:\\W\\EMPTY.PKG", target, false, false, {}), 0);
  EXPECT_EQ(b.I32(33830), 1);
  EXPECT_EQ(b.block.errorEntry(0).i32(0), 122);
  EXPECT_EQ(b.block.errorEntry(0).text({772, 256}), "SRC\\EMPTY.PKG");

  b.block.setErrorCount(0);
  b.context.setText(PackageContextLayout::kCatalogName, "Earlier");
  // The text parses without error; the 202 comes from the duplicate check, since A and a differ
  // only in case. The catalog name has already been replaced by then, so a failed load still
  // changes the context.
  EXPECT_EQ(LoadCatalogOrPackage(0, "C:\\W\\DUP.ICF", target, false, true, {}), 202);
  EXPECT_EQ(b.context.text(PackageContextLayout::kCatalogName), "Shop");
  EXPECT_EQ(b.block.errorList().i32(8), 1);  // the earlier read's error is no longer listed
  EXPECT_EQ(b.block.errorEntry(0).i32(0), 202);

  // The entry is given values that differ from zero, so the checks after the load can tell copied
  // fields from untouched ones.
  SetInstalled(b.block, 3, "Chosen", "07", false);
  b.block.catalogEntry(3).record().setText(CEL::kHostLocation, "TRV:C:\\W");
  b.block.catalogEntry(3).record().setU8(CEL::kUpdate, 1);
  b.block.catalogEntry(3).record().setU8(CEL::kConfigChoice, 53);
  b.block.catalogEntry(3).record().setU8(CEL::kUnpack, 1);
  b.block.setSelectedIndex(3);
  b.context.setText(PackageContextLayout::kFileDirectory, "C:\\STALE");
  packageFiles.clear();  // as the install driver does after taking the list
  EXPECT_EQ(LoadCatalogOrPackage(0, "C:\\W\\P.PKG", target, false, false, {}), 0);
  // The list receives the bare file name, without the directory it was read from.
  EXPECT_EQ(packageFiles, std::vector<std::string>{"P.PKG"});
  EXPECT_EQ(b.context.text(PackageContextLayout::kFileDirectory), "C:\\OLD");
  // Loading a package copies the selected product's name, version, host location and three option
  // bytes from its table entry to fixed places in the block. The selection must therefore be set
  // before the load.
  EXPECT_EQ(b.block.record().text({5191, 61}), "Chosen");
  EXPECT_EQ(b.block.record().text({5180, 11}), "07");
  EXPECT_EQ(b.block.record().text({5294, 256}), "TRV:C:\\W");
  EXPECT_EQ(b.block.record().u8(5888), 1);
  EXPECT_EQ(b.block.record().u8(5868), 53);
  EXPECT_EQ(b.block.record().u8(5869), 1);
  EXPECT_EQ(b.components.component(0).name(), "C1");
  // The file follows COMPONENT C1, which is component 0, so its 9 bytes are in sums record 1.
  EXPECT_EQ(b.DriveSum(1, 'C'), 9);
  EXPECT_EQ(b.I32(148339), 1);
}

}  // namespace
}  // namespace installer::engine
