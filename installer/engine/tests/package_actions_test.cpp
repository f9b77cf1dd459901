// The reading actions through the real processing program: a stand-in for the window program
// writes the transfer request, starts actions 0, 4, 8, 9 and 10, answers the engine's questions
// and checks the posted messages in order and the bytes the engine left in the installer block
// and the component block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/package_actions.h"
#include "foundation/product_prefix.h"
#include "foundation/variables.h"
#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "shared/engine_protocol.h"
#include "window_stand_in.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

using testing::WindowStandIn;
using CEL = CatalogEntryLayout;

constexpr const char* kWorkDirectory = "C:\\TRV\\SYSTEM\\$VKOINST";

// The name also becomes the package file name, so "Editor" yields Editor.PKG. NUMBER, FEATURE and
// VRM are fixed, so two lines built here differ as products by name alone. Text in extra has to
// start with its own comma, because it is appended straight after SIZE=100.
std::string PackageLine(std::string_view name, std::string_view extra = "") {
  return "PACKAGE NAME='" + std::string(name) +
         "', NUMBER='5', FEATURE='0000', VRM='010000', PACKAGEFILE='" + std::string(name) +
         ".PKG', SIZE=100" + std::string(extra) + "\r\n";
}

class ReadingActions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [host, tarvo] :
         {std::pair{platform::testing::BuiltFile("VKOIUPK2.EXE"), "C:\\VKOI\\VKOIUPK2.EXE"},
          std::pair{platform::testing::BuiltFile("VKOIPACK.EXE"), "C:\\VKOI\\VKOIPACK.EXE"}}) {
      std::filesystem::copy_file(host, w.machine().hostPath(tarvo));
    }
    const InstBlock& b = w.block();
    b.setIniDirectory("C:\\TRV\\SYSTEM");
    b.setIniPath("C:\\TRV\\SYSTEM\\VKOIS.INI");
    b.record().setU16(5878, 4);  // drive or LAN directory
    // A fatal failure here keeps the test body from running, so no test reads the component block
    // through an unopened mapping.
    ASSERT_EQ(componentMemory.open(ComponentBlockName(GetProductPrefix())), platform::Error::None);
    // This is built on the mapping's address and size, so it can be used only while
    // componentMemory stays open.
    components = ComponentBlock({componentMemory.data(), componentMemory.size()});
  }

  // Fills the transfer request the way the window program does before an action.
  void Request(std::string_view localName, std::string_view session, std::string_view source) {
    // Tests that need another local path or source type change the request after this call, since
    // it overwrites those fields. An engine run may also alter the request, for example its
    // session or the case of the source name, so it is filled again where that matters.
    const TransferRequest r = w.block().transferRequest();
    r.setLocalPath(std::string(kWorkDirectory) + "\\" + std::string(localName));
    r.setLocalName(localName);
    r.setSession(session);
    r.setSourceType(4);
    r.setSourceName(source);
  }

  // Takes the next message from the queue, so the order of calls in a test is the order in which
  // the engine must post. The checks don't stop the test: if nothing arrives, the comparisons
  // below run on an empty message and may fail as well.
  platform::PortMessage Expect(std::uint32_t message, std::uint32_t param1 = 0,
                               std::uint32_t param2 = 0) {
    platform::PortMessage got;
    EXPECT_TRUE(w.Receive(got)) << "no message " << message;
    EXPECT_EQ(got.window, w.dialog());
    EXPECT_EQ(got.message, message);
    EXPECT_EQ(got.param1, param1) << "message " << message;
    EXPECT_EQ(got.param2, param2) << "message " << message;
    return got;
  }

  // After a question that ends the action nothing more is posted.
  void ExpectNothingMore() {
    platform::PortMessage got;
    // Success here means that a wait runs out, hence the explicit limit of 700 ms.
    EXPECT_FALSE(w.Receive(got, std::chrono::milliseconds(700))) << "message " << got.message;
  }

  // The question number travels twice, as the first message parameter and in the request block,
  // and both must agree. Call this before Answer, while the engine is still waiting and the block
  // still holds the question.
  void ExpectQuestion(std::int32_t message, std::string_view insert1, std::string_view insert2,
                      std::string_view insert3, std::uint16_t style) {
    Expect(INSTM_REQUEST, static_cast<std::uint32_t>(message));
    const RequestBlock q = w.block().requestBlock();
    EXPECT_EQ(q.message(), message);
    EXPECT_EQ(q.insert(0), insert1);
    EXPECT_EQ(q.insert(1), insert2);
    EXPECT_EQ(q.insert(2), insert3);
    EXPECT_EQ(q.insert(3), "0");
    EXPECT_EQ(q.style(), style);
  }

  // The result code is dropped on purpose: value starts out empty, and a failed lookup then shows
  // up in the caller's comparison.
  std::string Variable(std::string_view name) {
    std::string value;
    (void)GetVariable(name, value);
    return value;
  }

  // Declared first, so it is built before the component mapping and destroyed after it.
  WindowStandIn w;
  platform::SharedMemory componentMemory;
  ComponentBlock components;
};

TEST_F(ReadingActions, CatalogFromADriveFillsTheProductTable) {
  const InstBlock& b = w.block();
  // An installed product stays in front; one offered again by the catalog is replaced.
  const FixedRecord installed = b.catalogEntry(0).record();
  // Name, number, feature and version equal those PackageLine("Old") writes, which makes the
  // catalog's entry the same product as the installed one.
  installed.setText(CEL::kName, "Old");
  installed.setText(CEL::kNumber, "5");
  installed.setText(CEL::kFeature, "0000");
  installed.setText(CEL::kVersion, "010000");
  installed.setI32(CEL::kInstalled, 1);
  // The index names the last used slot, so 0 means one entry; an empty table has -1.
  b.setLastCatalogIndex(0);
  // A leftover name shows that loading replaces the field and doesn't merely fill an empty one.
  b.record().setText({5550, 61}, "Earlier");
  b.record().setText({3873, 512}, "D:\\CATS\\SHOP.ICF");
  w.machine().writeFile("D:\\CATS\\SHOP.ICF",
                        "CATALOG NAME='Shop', DESCRIPTION='All tools'\r\n" + PackageLine("Old") +
                            PackageLine("Editor", ", UNPACKPKGFILE=YES, MIFFILE='ED'"));

  // The source is given in lower case so that the upper-casing checked below has something to
  // change.
  Request("VKOICAT.PKG", "D", "\\cats\\shop.icf");
  ASSERT_EQ(w.Start(ACTION_LOAD_CATALOG, w.dialog()), 0);
  // Start returns while the action still runs in the engine. The end message is the signal that
  // the shared block may be read.
  Expect(INSTM_CATALOG_LOADED);

  EXPECT_EQ(w.machine().readFile("C:\\TRV\\SYSTEM\\$VKOINST\\VKOICAT.PKG"),
            w.machine().readFile("D:\\CATS\\SHOP.ICF"));
  EXPECT_EQ(b.transferRequest().sourceName(), "\\CATS\\SHOP.ICF");  // upper-cased in place
  // The field names the target while a copy is under way and must be empty again once it is done.
  EXPECT_EQ(b.transferFile(), "");
  EXPECT_EQ(b.record().text({5550, 61}), "Shop");
  // Slot 0 was taken, so the two catalog products go to slots 1 and 2. The replaced product's slot
  // is not closed up: it stays at 0 with its name cleared and its removed flag set.
  EXPECT_EQ(b.lastCatalogIndex(), 2);
  EXPECT_EQ(b.lastInstalledIndex(), 0);
  EXPECT_EQ(b.catalogEntry(0).name(), "");
  EXPECT_EQ(b.catalogEntry(0).flag(CEL::kRemoved), 1);
  EXPECT_EQ(b.catalogEntry(1).name(), "Old");
  EXPECT_EQ(b.catalogEntry(2).name(), "Editor");
  EXPECT_EQ(b.catalogEntry(2).packageFile(), "Editor.PKG");
  EXPECT_EQ(b.catalogEntry(2).mifFile(), "ED");
  EXPECT_EQ(b.catalogEntry(2).record().u8(CEL::kUnpack), 1);
  EXPECT_EQ(b.catalogEntry(2).record().i32(CEL::kProductSize), 100);
  EXPECT_EQ(b.catalogEntry(2).flag(CEL::kInUse), 1);
  EXPECT_EQ(b.errorCount(), 0);
  EXPECT_EQ(Variable("VKOIPKGFILE"), "D:\\CATS\\SHOP.ICF");

  // Action 9 reads the current catalog where it stands, without fetching.
  w.machine().writeFile("C:\\TRV\\SYSTEM\\VKOICAT.PKG", PackageLine("Current"));
  const TransferRequest r = b.transferRequest();
  r.setLocalPath("C:\\TRV\\SYSTEM\\VKOICAT.PKG");
  // A source that does not exist proves the point: an attempt to fetch it would bring up a
  // question instead of the end message.
  r.setSourceName("\\NOT\\THERE.ICF");
  ASSERT_EQ(w.Start(ACTION_READ_CURRENT_CATALOG, w.dialog()), 0);
  Expect(INSTM_CATALOG_LOADED);
  EXPECT_EQ(b.lastCatalogIndex(), 0);  // no entry of the table was installed
  // The three slots left by the first load are given up and the new product starts again at slot
  // 0.
  EXPECT_EQ(b.catalogEntry(0).name(), "Current");
  EXPECT_EQ(b.record().text({5550, 61}), "");  // a catalog without a CATALOG statement
}

TEST_F(ReadingActions, CatalogErrorsDuplicatesAndAFullTable) {
  const InstBlock& b = w.block();
  b.record().setText({3873, 512}, "D:\\DUP.ICF");
  // The three names differ only in case and count as one product. Each of the three statements is
  // reported, the first included, which gives three errors with number 202.
  w.machine().writeFile("D:\\DUP.ICF",
                        PackageLine("Tool") + PackageLine("TOOL") + PackageLine("tool"));
  Request("VKOICAT.PKG", "D", "\\DUP.ICF");
  ASSERT_EQ(w.Start(ACTION_LOAD_CATALOG, w.dialog()), 0);
  // A zero parameter goes with errors in the list; the full table below is reported by number 166
  // with an empty list.
  Expect(INSTM_CATALOG_FAILED, 0);
  ASSERT_EQ(b.errorCount(), 3);
  for (std::size_t n = 0; n < 3; ++n) {
    EXPECT_EQ(b.errorEntry(n).i32(0), 202);
    EXPECT_EQ(b.errorEntry(n).text({772, 256}), "D:\\DUP.ICF");
  }
  EXPECT_EQ(b.errorEntry(0).text({260, 256}), "Tool");
  EXPECT_EQ(b.errorList().i32(8), 3);
  // One faulty statement is enough to keep the whole catalog out of the table.
  EXPECT_EQ(b.lastCatalogIndex(), -1);  // nothing merged

  std::string many;
  // The table takes 79 products, slots 0 to 78. P0 to P78 are stored, and P79 is the one that
  // brings up the failure.
  for (int i = 0; i < 80; ++i)
    many += PackageLine("P" + std::to_string(i));
  w.machine().writeFile("D:\\MANY.ICF", many);
  Request("VKOICAT.PKG", "D", "\\MANY.ICF");
  ASSERT_EQ(w.Start(ACTION_LOAD_CATALOG, w.dialog()), 0);
  Expect(INSTM_CATALOG_FAILED, 166);
  // The three errors of the previous run are gone, so a new action starts with an empty list.
  EXPECT_EQ(b.errorCount(), 0);
  // Unlike a catalog with faulty statements, one that is too long leaves the products that did fit
  // in the table.
  EXPECT_EQ(b.lastCatalogIndex(), 78);
  EXPECT_EQ(b.catalogEntry(78).name(), "P78");
}

// Makes the table hold one entry and selects it, as action 4 expects. Call it before Start; with
// unpack set, the request's source must name a packed file.
void SelectProduct(const InstBlock& b, std::string_view name, bool unpack) {
  const FixedRecord e = b.catalogEntry(0).record();
  e.setText(CEL::kName, name);
  e.setText(CEL::kVersion, "020");
  e.setText(CEL::kNumber, "77");
  e.setText(CEL::kFeature, "0000");
  e.setText(CEL::kHostLocation, "TRV:D:\\PKG");
  e.setU8(CEL::kConfigChoice, 1);
  e.setU8(CEL::kUnpack, unpack ? 1 : 0);
  b.setLastCatalogIndex(0);
  b.setSelectedIndex(0);
  // What the install dialog copies from the selected entry before it starts action 0.
  b.record().setText({5191, 61}, name);
  b.record().setText({5180, 11}, "020");
  b.record().setText({5273, 21}, "0000");
  b.record().setText({5294, 256}, "TRV:D:\\PKG");
}

// Each statement feeds one case of the space table: a file before any component, a relative path,
// a drive given by a variable, a file in the WORK directory and a lower-case drive letter.
constexpr const char* kPackage =
    "PATH FILE='C:\\PROD', WORK='C:\\PROD\\WORK'\r\n"
    "FILE NAME='README', PWS='C:\\PROD\\README', SIZE=11\r\n"
    "COMPONENT NAME='Base', ID='B', SIZE=1000, DESCRIPTION='The base'\r\n"
    "FILE NAME='A.DLL', PWS='A.DLL', SIZE=300\r\n"
    "FILE NAME='B.DLL', PWS='%VKOIBOOTDRIVE%:\\B.DLL', SIZE=200\r\n"
    "COMPONENT NAME='Help', ID='H', SIZE=50, REQUIRES='B', DISPLAY=NO\r\n"
    "FILE NAME='H.HLP', PWS='H.HLP', PWSPATH=WORK, SIZE=50\r\n"
    "FILE NAME='D.DAT', PWS='d:\\DATA\\D.DAT', SIZE=70\r\n";

// Valid after any successful load of kPackage for a product set up by SelectProduct with the name
// "Product", however the package reached the work directory.
void ExpectLoadedPackage(const InstBlock& b, const ComponentBlock& c) {
  EXPECT_EQ(b.record().i32(12), 2);
  EXPECT_EQ(b.record().text({32, 129}), "C:\\PROD");
  EXPECT_EQ(b.record().text({5191, 61}), "Product");
  EXPECT_EQ(b.record().text({5180, 11}), "020");
  EXPECT_EQ(b.record().u8(5868), 1);
  const FixedRecord base = c.component(0).record();
  EXPECT_EQ(base.text(ComponentRecordLayout::kName), "Base");
  EXPECT_EQ(base.u32(24), 319u);
  EXPECT_EQ(base.text(ComponentRecordLayout::kDescription), "The base");
  // This is the size from the COMPONENT statement, not a sum: the component's files add up to 300
  // + 200 = 500.
  EXPECT_EQ(base.i32(41), 1000);
  const FixedRecord help = c.component(1).record();
  // Component 1 holds the same 319 plus one record length of 2776, so these values count from the
  // start of the block and not from their own record.
  EXPECT_EQ(help.u32(24), 2776u + 319u);
  EXPECT_EQ(help.u32(32), 2776u + 389u);
  EXPECT_EQ(help.text(ComponentRecordLayout::kRequires), "B");
  // DISPLAY=NO in the package clears this byte.
  EXPECT_EQ(help.u8(40), 0);
  // Space per drive and per directory: record 0 outside components, then one per component.
  const auto sizes = [&](std::size_t r, std::size_t offset) {
    return b.componentSizes(r).i32(offset);
  };
  // Drive totals are four-byte values starting at 141, indexed from A = 0, so C is 2 and D is 3.
  // README has a full path and counts for its drive, although it lies inside the FILE directory.
  EXPECT_EQ(sizes(0, 141 + 4 * 2), 11);  // C:
  EXPECT_EQ(b.componentSizes(1).text({0, 61}), "Base");
  // A.DLL has no drive in its path, so its 300 go to the FILE directory's total; the WORK total
  // follows four bytes later, at 65.
  EXPECT_EQ(sizes(1, 61), 300);           // FILE directory
  EXPECT_EQ(sizes(1, 141 + 4 * 2), 200);  // the boot drive C:
  EXPECT_EQ(b.componentSizes(2).text({0, 61}), "Help");
  EXPECT_EQ(sizes(2, 65), 50);           // WORK directory
  EXPECT_EQ(sizes(2, 141 + 4 * 3), 70);  // D:
  EXPECT_EQ(b.spaceComplete(), 1);
}

TEST_F(ReadingActions, PackageFillsComponentRecordsAndTheSpaceTable) {
  const InstBlock& b = w.block();
  // Without the unpack flag the package is fetched as it stands and read directly.
  SelectProduct(b, "Product", false);
  b.record().setText({3873, 512}, "D:\\PKG\\PRODUCT.PKG");
  w.machine().writeFile("D:\\PKG\\PRODUCT.PKG", kPackage);
  Request("PRODUCT.PKG", "D", "\\PKG\\PRODUCT.PKG");
  ASSERT_EQ(w.Start(ACTION_LOAD_PACKAGE, w.dialog()), 0);
  Expect(INSTM_CATALOG_LOADED);
  ExpectLoadedPackage(b, components);
  EXPECT_EQ(Variable("VKOIPKGFILE"), "D:\\PKG\\PRODUCT.PKG");
  EXPECT_EQ(Variable("VKOIPKGVRM"), "020");

  // A faulty package: the first five errors are listed, the rest dropped.
  std::string faulty;
  // Every line carries one unknown keyword and so gives exactly one error, which makes the line
  // number of each error predictable.
  for (int i = 0; i < 7; ++i)
    faulty += "FILE NAME='F" + std::to_string(i) + "', BOGUS" + std::to_string(i) + "='1'\r\n";
  w.machine().writeFile("D:\\PKG\\PRODUCT.PKG", faulty);
  // The request of the first run is used again unchanged; just the file behind it is different.
  ASSERT_EQ(w.Start(ACTION_LOAD_PACKAGE, w.dialog()), 0);
  Expect(INSTM_CATALOG_FAILED, 0);
  EXPECT_EQ(b.errorCount(), 5);
  EXPECT_EQ(b.errorList().i32(8), 5);
  EXPECT_EQ(b.errorList().u32(0), 33834u);
  // The list head holds the positions of its first and last entries. Entries are 1032 bytes long,
  // so the fifth starts at 33834 + 4128 = 37962.
  EXPECT_EQ(b.errorList().u32(4), 33834u + 4 * 1032u);
  for (std::size_t n = 0; n < 5; ++n) {
    // The entry gives the line as text counted from 1, so entry 0 says "1".
    EXPECT_EQ(b.errorEntry(n).text({4, 256}), std::to_string(n + 1));
    EXPECT_EQ(b.errorEntry(n).text({772, 256}), "D:\\PKG\\PRODUCT.PKG");
  }
}

TEST_F(ReadingActions, PackedPackageIsUnpackedAndTheMifFileFetched) {
  const InstBlock& b = w.block();
  SelectProduct(b, "Product", true);
  b.catalogEntry(0).record().setText(CEL::kMifFile, "PROD");
  b.record().setText({3873, 512}, "D:\\PKG\\PRODUCT.PKG");
  w.machine().writeFile("C:\\SRC\\PRODUCT.PKG", kPackage);
  // The packer writes straight into this directory, and no writeFile call has created it.
  std::filesystem::create_directories(w.machine().hostPath("D:\\PKG"));
  platform::ProgramResult packed;
  // The packed file comes first and the file to pack second.
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOIPACK.EXE",
                                 "D:\\PKG\\PRODUCT.PK_ C:\\SRC\\PRODUCT.PKG", packed),
            platform::Error::None);
  ASSERT_EQ(packed.result, 0);

  // The MIF file is missing first: the question names it, and the retry fetches only it.
  Request("PRODUCT.PKG", "D", "\\pkg\\product.pk_");
  ASSERT_EQ(w.Start(ACTION_LOAD_PACKAGE, w.dialog()), 0);
  // The MIF file is looked for beside the package under its bare name, and gets its .MIF ending in
  // the work directory.
  ExpectQuestion(114, "D", "D:\\PKG\\PROD", "C:\\TRV\\SYSTEM\\$VKOINST\\PROD.MIF",
                 STYLE_RETRY_CANCEL_ERROR_HELP);
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\SYSTEM\\$VKOINST\\PRODUCT.PKG"), kPackage);
  // Without the pack a second fetch of the package would fail: the retry fetches the MIF only.
  std::filesystem::remove(w.machine().hostPath("D:\\PKG\\PRODUCT.PK_"));
  w.machine().writeFile("D:\\PKG\\PROD", "mif");
  w.Answer(ANSWER_RETRY);
  Expect(INSTM_CATALOG_LOADED);
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\SYSTEM\\$VKOINST\\PROD.MIF"), "mif");
  // Fetching the MIF file must not leave its own name in the request; the package's name is still
  // there, in upper case.
  EXPECT_EQ(b.transferRequest().sourceName(), "\\PKG\\PRODUCT.PK_");
  ExpectLoadedPackage(b, components);
}

// The unpacker gets the packed file and the target directory as two arguments, blanks or not.
TEST_F(ReadingActions, PackedPackageIsUnpackedBetweenPathsWithBlanks) {
  const InstBlock& b = w.block();
  SelectProduct(b, "Product", true);
  b.record().setText({3873, 512}, "D:\\MY PKGS\\PRODUCT.PKG");
  w.machine().writeFile("C:\\SRC\\PRODUCT.PKG", kPackage);
  std::filesystem::create_directories(w.machine().hostPath("D:\\MY PKGS"));
  platform::ProgramResult packed;
  // The packer takes one command line, so the path with a blank needs quotes to count as a single
  // argument.
  ASSERT_EQ(platform::RunProgram("C:\\VKOI\\VKOIPACK.EXE",
                                 "\"D:\\MY PKGS\\PRODUCT.PK_\" C:\\SRC\\PRODUCT.PKG", packed),
            platform::Error::None);
  ASSERT_EQ(packed.result, 0);

  Request("PRODUCT.PKG", "D", "\\my pkgs\\product.pk_");
  // Set after Request, which would put the file into the work directory. The test does not create
  // C:\MY WORK; preparing the target is left to the engine.
  b.transferRequest().setLocalPath("C:\\MY WORK\\PRODUCT.PKG");
  ASSERT_EQ(w.Start(ACTION_LOAD_PACKAGE, w.dialog()), 0);
  Expect(INSTM_CATALOG_LOADED);
  EXPECT_EQ(w.machine().readFile("C:\\MY WORK\\PRODUCT.PKG"), kPackage);
  ExpectLoadedPackage(b, components);
}

TEST_F(ReadingActions, RetryQuestionTakesANewDriveWithInsertDisk) {
  const InstBlock& b = w.block();
  w.machine().writeFile("D:\\CATS\\SHOP.ICF", PackageLine("Editor"));
  Request("VKOICAT.PKG", "A", "\\CATS\\SHOP.ICF");  // drive A holds no disk
  ASSERT_EQ(w.Start(ACTION_LOAD_CATALOG, w.dialog()), 0);
  ExpectQuestion(191, "A", "\\CATS\\SHOP.ICF", "VKOICAT.PKG", STYLE_RETRY_CANCEL_ERROR_HELP);

  // The answering window names drive D; only its letter is taken.
  const RequestBlock q = b.requestBlock();
  // The inserts are written before Answer, because the engine goes on as soon as it has the
  // answer. From "d:\SOMEWHERE\ELSE" it takes D as the new session and keeps the request's own
  // path, so it finds D:\CATS\SHOP.ICF.
  q.setInsert(0, "d:\\SOMEWHERE\\ELSE");
  q.setInsert(1, "INSERTDISK");
  w.Answer(ANSWER_RETRY);
  Expect(INSTM_CATALOG_LOADED);
  EXPECT_EQ(b.transferRequest().session(), "D");
  EXPECT_EQ(b.catalogEntry(0).name(), "Editor");

  // Cancel ends the action without an end message.
  Request("VKOICAT.PKG", "A", "\\CATS\\SHOP.ICF");
  ASSERT_EQ(w.Start(ACTION_LOAD_CATALOG, w.dialog()), 0);
  ExpectQuestion(191, "A", "\\CATS\\SHOP.ICF", "VKOICAT.PKG", STYLE_RETRY_CANCEL_ERROR_HELP);
  w.Answer(ANSWER_CANCEL);
  ExpectNothingMore();
  EXPECT_EQ(b.transferFile(), "");
}

TEST_F(ReadingActions, TargetThatCannotBePreparedEndsTheAction) {
  // A plain file under the directory's name makes it impossible to create the work directory.
  w.machine().writeFile("C:\\TRV\\SYSTEM\\$VKOINST", "a file where the directory belongs");
  Request("VKOICAT.PKG", "D", "\\CATS\\SHOP.ICF");
  ASSERT_EQ(w.Start(ACTION_LOAD_CATALOG, w.dialog()), 0);
  // The style offers no Retry, unlike the questions about a missing source.
  ExpectQuestion(132, "C:\\TRV\\SYSTEM\\$VKOINST\\VKOICAT.PKG", "", "", STYLE_CANCEL_ERROR_HELP);
  w.Answer(ANSWER_CANCEL);
  ExpectNothingMore();

  // Action 8 reports the failed preparation as a fetch that did not succeed.
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);
  ExpectQuestion(132, "C:\\TRV\\SYSTEM\\$VKOINST\\VKOICAT.PKG", "", "", STYLE_CANCEL_ERROR_HELP);
  w.Answer(ANSWER_CANCEL);
  // The first parameter tells the outcome, 0 for fetched and 1 for failed; the second is the same
  // in both cases.
  Expect(INSTM_FILE_FETCHED, 1, 6937);
}

TEST_F(ReadingActions, FetchOneFile) {
  const InstBlock& b = w.block();
  w.machine().writeFile("D:\\DOC\\README.TXT", "read me");
  Request("README.TXT", "D", "\\DOC\\README.TXT");
  b.transferRequest().setSourceType(4);
  b.record().setU16(5878, 2);  // action 8 goes by the request's own source type
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);
  Expect(INSTM_FILE_FETCHED, 0, 6937);
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\SYSTEM\\$VKOINST\\README.TXT"), "read me");

  // A missing file: Retry and Cancel, then the failed fetch is reported.
  Request("GONE.TXT", "D", "\\DOC\\GONE.TXT");
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);
  ExpectQuestion(114, "D", "\\DOC\\GONE.TXT", "C:\\TRV\\SYSTEM\\$VKOINST\\GONE.TXT",
                 STYLE_RETRY_CANCEL_ERROR_HELP);
  w.Answer(ANSWER_RETRY);
  // Nothing changed between the tries, so Retry leads to the same question again and the action
  // stays open until Cancel.
  ExpectQuestion(114, "D", "\\DOC\\GONE.TXT", "C:\\TRV\\SYSTEM\\$VKOINST\\GONE.TXT",
                 STYLE_RETRY_CANCEL_ERROR_HELP);
  w.Answer(ANSWER_CANCEL);
  Expect(INSTM_FILE_FETCHED, 1, 6937);
}

// A pipe that never ends stands in for a slow drive: the copy is still under way when the window
// program ends the engine, which must leave no part of it and no file named in transfer.
TEST_F(ReadingActions, EndedEngineRemovesItsPartlyCopiedFile) {
  using namespace std::chrono_literals;
  const std::filesystem::path source = w.machine().hostPath("D:\\DOC\\SLOW.BIN");
  std::filesystem::create_directories(source.parent_path());
  ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
  Request("SLOW.BIN", "D", "\\DOC\\SLOW.BIN");
  w.block().record().setU16(5878, 2);
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);

  // The pipe opens for writing once the engine has opened it for reading.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int writer = -1;
  // A non-blocking open for writing fails with ENXIO as long as nobody reads the pipe, so it
  // doubles as a test for the engine's progress. A blocking open would hang the test if the engine
  // never came; any other error ends the loop at once.
  while ((writer = ::open(source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
         errno == ENXIO && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(writer, 0);
  // Back to blocking mode, so that the write below waits for room instead of returning with a part
  // of the data.
  ASSERT_EQ(::fcntl(writer, F_SETFL, 0), 0);
  // More than the pipe holds: the write returns once the copy has read part of it.
  const int capacity = ::fcntl(writer, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // With a capacity of 65536 the chunk has 65537 bytes: the last one fits only after the engine
  // has read something.
  const std::string chunk(static_cast<std::size_t>(capacity) + 1, 'x');
  ASSERT_EQ(::write(writer, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));

  const std::filesystem::path target =
      w.machine().hostPath(std::string(kWorkDirectory) + "\\SLOW.BIN");
  EXPECT_EQ(w.block().transferFile(), std::string(kWorkDirectory) + "\\SLOW.BIN");

  // The writer is still open here. Closing it first would give the engine an end of file, and the
  // copy could finish normally before the engine is ended.
  EXPECT_EQ(w.KillEngine(), 0);
  ::close(writer);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(w.block().transferFile(), "");
}

TEST_F(ReadingActions, DescriptionOfACatalog) {
  const InstBlock& b = w.block();
  // A marker for the check below that reading a description does not touch the loaded catalog's
  // name.
  b.record().setText({5550, 61}, "Loaded");
  // The first statement has no description, so the text must come from the second.
  w.machine().writeFile("D:\\CATS\\SHOP.DSC",
                        "CATALOG NAME='Shop'\r\nCATALOG NAME='Shop', DESCRIPTION='All tools'\r\n");
  w.machine().writeFile("D:\\CATS\\NONE.DSC", "CATALOG NAME='Shop'\r\n");
  w.machine().writeFile("D:\\CATS\\BAD.DSC", "CATALOG NAME='Shop', NOSUCH='x'\r\n");

  Request("VKOIDESC.TMP", "D", "\\CATS\\SHOP.DSC");
  ASSERT_EQ(w.Start(ACTION_READ_DESCRIPTION, w.dialog()), 0);
  const platform::PortMessage ready = Expect(INSTM_DESCRIPTION_READY, 7805);
  EXPECT_TRUE(ready.hasText);
  // The text arrives with the message and also stays in the transfer request.
  EXPECT_EQ(ready.text, "All tools");
  EXPECT_EQ(b.transferRequest().text(), "All tools");
  EXPECT_EQ(b.record().text({5550, 61}), "Loaded");  // the loaded catalog stays as it was

  Request("VKOIDESC.TMP", "D", "\\CATS\\NONE.DSC");
  ASSERT_EQ(w.Start(ACTION_READ_DESCRIPTION, w.dialog()), 0);
  EXPECT_FALSE(Expect(INSTM_DESCRIPTION_READY, 0).hasText);  // no text to refer to

  Request("VKOIDESC.TMP", "D", "\\CATS\\BAD.DSC");
  ASSERT_EQ(w.Start(ACTION_READ_DESCRIPTION, w.dialog()), 0);
  // A faulty description file ends in a question and not in a failure message, yet its error is
  // still entered in the list.
  ExpectQuestion(168, "\\CATS\\BAD.DSC", "", "", STYLE_CANCEL_WARNING_HELP);
  w.Answer(ANSWER_CANCEL);
  ExpectNothingMore();
  EXPECT_EQ(b.errorCount(), 1);
}

}  // namespace
}  // namespace installer::engine
