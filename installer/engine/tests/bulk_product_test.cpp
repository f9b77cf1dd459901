// The many-file product the install benchmark measures with: its plan shares the bytes out
// exactly, its files are told apart by their content, and the real engine reads its package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "bulk_product.h"
#include "language/package_context.h"
#include "shared/engine_protocol.h"
#include "testing/temp_machine.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using testing::BulkFile;
using testing::BulkProductShape;

struct PlanCase {
  BulkProductShape shape;
  std::size_t directories;
};

TEST(BulkProduct, PlanSharesTheBytesOutOverDirectories) {
  const PlanCase cases[] = {
      {{5000, std::uint64_t{200} << 20, 250}, 20},
      {{7, 1000, 3}, 3},
      {{3, 2, 2}, 2},  // fewer bytes than files: some files are empty
      {{1, 12345, 250}, 1},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.shape.fileCount) + " files");
    const std::vector<BulkFile> files = testing::PlanBulkProduct(c.shape);
    ASSERT_EQ(files.size(), c.shape.fileCount);
    std::uint64_t sum = 0;
    std::set<std::string> names;
    std::set<std::string> paths;
    std::set<std::string> directories;
    for (const BulkFile& f : files) {
      sum += f.size;
      names.insert(f.name);
      paths.insert(f.relativePath);
      directories.insert(f.relativePath.substr(0, f.relativePath.find('\\')));
    }
    EXPECT_EQ(sum, c.shape.totalBytes);
    EXPECT_EQ(names.size(), files.size());
    EXPECT_EQ(paths.size(), files.size());
    EXPECT_EQ(directories.size(), c.directories);

    const std::vector<BulkFile> again = testing::PlanBulkProduct(c.shape);
    ASSERT_EQ(again.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(again[i].size, files[i].size) << files[i].name;
  }

  // The measured shape mixes small and large files rather than one size.
  const std::vector<BulkFile> files = testing::PlanBulkProduct({});
  const auto [smallest, largest] =
      std::minmax_element(files.begin(), files.end(),
                          [](const BulkFile& a, const BulkFile& b) { return a.size < b.size; });
  EXPECT_LT(smallest->size * 100, largest->size);
  EXPECT_EQ(files.front().relativePath, "D01\\F0001.DAT");
  EXPECT_EQ(files.back().relativePath, "D20\\F5000.DAT");
}

// The check that tells whether an install copied the product: a changed byte, a missing file,
// a cut file and two files of one size swapped are all found.
TEST(BulkProduct, WrittenFilesAreCheckedByteForByte) {
  platform::testing::TempMachine machine;
  const std::filesystem::path root = machine.hostPath("D:\\SRC");
  std::vector<BulkFile> files = testing::PlanBulkProduct({6, 600000, 4});
  files[4].size = files[5].size;  // two files of one size, to swap below
  testing::WriteBulkFiles(root, files);
  EXPECT_EQ(testing::FirstDifferentBulkFile(root, files), "");

  const auto path = [&](std::size_t i) {
    return testing::BulkHostPath(root, files[i].relativePath);
  };
  const auto flipMiddleByte = [&](std::size_t i) {
    const auto middle = static_cast<std::streamoff>(files[i].size / 2);
    std::fstream f(path(i), std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(middle);
    const char c = static_cast<char>(f.get());
    f.seekp(middle);
    f.put(static_cast<char>(c ^ 1));
  };
  const auto remove = [&](std::size_t i) { std::filesystem::remove(path(i)); };
  const auto cut = [&](std::size_t i) { std::filesystem::resize_file(path(i), files[i].size - 1); };
  const auto swapWithNext = [&](std::size_t i) {
    std::filesystem::rename(path(i), root / "SWAP");
    std::filesystem::rename(path(i + 1), path(i));
    std::filesystem::rename(root / "SWAP", path(i + 1));
  };
  const std::pair<std::size_t, std::function<void(std::size_t)>> faults[] = {
      {1, flipMiddleByte}, {2, remove}, {3, cut}, {4, swapWithNext}};
  for (const auto& [index, fault] : faults) {
    testing::WriteBulkFiles(root, files);
    fault(index);
    EXPECT_EQ(testing::FirstDifferentBulkFile(root, files), files[index].relativePath);
  }
}

TEST(BulkProduct, EngineReadsTheFullSizedPackage) {
  testing::WindowStandIn w;
  const InstBlock& b = w.block();
  const std::vector<BulkFile> files = testing::PlanBulkProduct({});
  w.machine().writeFile(testing::kBulkPackagePath, testing::BulkPackageText(files));
  testing::SelectBulkProduct(b);
  ASSERT_EQ(w.Start(ACTION_LOAD_PACKAGE, w.dialog()), 0);
  platform::PortMessage got;
  ASSERT_TRUE(w.Receive(got));
  EXPECT_EQ(got.message, INSTM_CATALOG_LOADED);
  EXPECT_EQ(b.errorCount(), 0);
  EXPECT_EQ(b.record().i32(language::PackageContextLayout::kFileCount), 5000);
  EXPECT_EQ(b.componentSizes(0).i32(ComponentSizesLayout::kDirectorySums), std::int32_t{200} << 20);
  EXPECT_EQ(b.spaceComplete(), 1);
}

}  // namespace
}  // namespace installer::engine
