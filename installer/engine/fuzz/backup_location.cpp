// The path of a file about to be replaced (any bytes), on a double-byte machine where a trail
// byte may be "\": its backup copy must lie below the tree's root, and the directory made for it
// must be the copy's own directory. A path without a file name has no copy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backup_copies.h"
#include "foundation/dbcs.h"
#include "testing/temp_machine.h"

namespace {

constexpr std::string_view kRoot = "C:\\PROD\\PKG.$BK";

void Check(bool condition) {
  if (!condition)
    std::abort();
}

void UseDoubleByteMachine() {
  static const auto machine = [] {
    std::vector<platform::DriveConfig> drives(2);
    drives[0].letter = 'C';
    drives[1].letter = 'D';
    auto made = std::make_unique<platform::testing::TempMachine>(drives, 'C', 932, 81);
    installer::foundation::ResetDbcsForTesting();
    return made;
  }();
  (void)machine;
}

bool Below(std::string_view path, std::string_view directory) {
  return path.size() > directory.size() + 1 && path.starts_with(directory) &&
         path[directory.size()] == '\\';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UseDoubleByteMachine();
  installer::engine::BackupDirectoryTable table;
  table[installer::engine::kBackupRoot] = kRoot;
  table[installer::engine::kBackupTopImage] = "C:\\PROD\\PKG.$BK\\PROD";
  table[installer::engine::kBackupFileImage] = "C:\\PROD\\PKG.$BK\\PROD\\BIN";
  table[installer::engine::kBackupWorkImage] = "C:\\PROD\\PKG.$BK\\DATA";
  table[installer::engine::kBackupFirstAuxImage + 1] = "C:\\PROD\\PKG.$BK\\T\x81\\";
  table[installer::engine::kBackupFirstAuxImage + 2] = "C:\\PROD\\PKG.$BK\\D.$DR\\DATA";

  const std::string path(reinterpret_cast<const char*>(data), size);
  const installer::engine::BackupCopy copy = installer::engine::BackupLocation(path, table);
  if (copy.path.empty()) {
    Check(copy.directoryToMake.empty());
    return 0;
  }
  Check(Below(copy.path, kRoot));
  if (!copy.directoryToMake.empty()) {
    Check(Below(copy.directoryToMake, kRoot));
    Check(Below(copy.path, copy.directoryToMake));
  }
  return 0;
}
