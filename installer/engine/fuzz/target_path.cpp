// A package's PWS text (any bytes) with any directory kind: the target must come out whole and
// inside the product's directories or the boot drive's system folders, spelt as the platform
// itself reads the path, or be refused. On a double-byte machine, where a trail byte may be "\".
// The first byte chooses the directory kind, the rest is the PWS.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_placement.h"
#include "foundation/dbcs.h"
#include "platform/path.h"
#include "testing/temp_machine.h"

namespace {

using installer::language::PackageContext;
using installer::language::PackageContextLayout;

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

std::string Upper(std::string text) {
  return installer::foundation::UpperCaseNls(text);
}

bool Within(std::string_view path, std::string_view directory) {
  return path.starts_with(directory) &&
         (path.size() == directory.size() || path[directory.size()] == '\\');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UseDoubleByteMachine();
  if (size == 0)
    return 0;
  static std::vector<std::byte> bytes(installer::shared::InstBlockLayout::kSize);
  const installer::shared::InstBlock block(bytes);
  const PackageContext context(block.packageContextBytes());
  context.setText(PackageContextLayout::kFileDirectory, "D:\\PROD");
  context.setText(PackageContextLayout::kWorkDirectory, "D:\\PROD\\WORK");
  context.setText(PackageContext::AuxDirectory(2), "D:\\T\x81\\");

  installer::language::FileStatement file;
  file.targetDirectoryKind = static_cast<std::uint8_t>(data[0] % 46);
  file.targetName.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  installer::engine::TargetPath target;
  const std::uint16_t result = installer::engine::ResolveTargetPath(block, file, target);
  Check(result == 0 || result == installer::engine::kTargetOutsideProduct ||
        result == installer::engine::kTargetIsInstallerFile);
  if (result != 0 || target.path.empty()) {
    Check(target.path.empty());
    return 0;
  }
  const std::string upper = Upper(target.path);
  const bool inProduct = Within(upper, "D:\\PROD") || Within(upper, "D:\\T\x81\\");
  Check(inProduct != target.outsideProduct);
  Check(inProduct || (upper.starts_with("C:\\TRV\\") && upper.size() > 7));
  // The platform reads the same path, where it can read it at all.
  std::string full;
  if (!Failed(platform::FullPath(target.path, full)))
    Check(Upper(full) == upper);
  return 0;
}
