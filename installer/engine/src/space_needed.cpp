// The bytes a package's files need: per directory and per drive for the files of each
// component (record k) and for the files outside components (record 0).
#include <optional>
#include <string>

#include "engine/catalog_loader.h"
#include "foundation/dbcs.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using SL = ComponentSizesLayout;

constexpr std::string_view kBootDriveVariable = "%VKOIBOOTDRIVE%";

// Index of the directory sum (FILE, WORK, AUX1..AUX18) of the statement's PWSPATH; none for a
// full path.
std::optional<std::size_t> DirectoryIndex(const FileStatement& file) {
  switch (file.targetDirectoryKind) {
    case kTargetInFileDirectory:
      return 0;
    case kTargetInWorkDirectory:
      return 1;
    default:
      break;
  }
  const int aux = file.targetDirectoryKind - kTargetInAux1Directory;
  if (aux >= 0 && aux < kAuxDirectoryCount)
    return static_cast<std::size_t>(2 + aux);
  return std::nullopt;
}

void AddTo(const FixedRecord& sizes, std::size_t offset, std::uint32_t bytes) {
  sizes.setI32(offset, SaturatedSize(static_cast<std::int64_t>(sizes.i32(offset)) + bytes));
}

bool AddToDrive(const FixedRecord& sizes, char drive, std::uint32_t bytes) {
  if (drive < 'A' || drive > 'Z')
    return false;
  AddTo(sizes, SL::kDriveSums + 4 * static_cast<std::size_t>(drive - 'A'), bytes);
  return true;
}

void AddToDirectory(const FixedRecord& sizes, const FileStatement& file) {
  if (const auto index = DirectoryIndex(file))
    AddTo(sizes, SL::kDirectorySums + 4 * *index, file.size);
}

// The drive a target names: the boot drive for "%VKOIBOOTDRIVE%", else the character before
// the first ":"; 0 when it names none, '?' when the ":" has nothing before it.
char TargetDrive(const FileStatement& file, char bootDrive) {
  std::string target = file.targetName;
  UpperCaseNls(target);
  if (target.find(kBootDriveVariable) != std::string::npos)
    return bootDrive;
  const std::size_t colon = DbcsStrChr(target, ':');
  if (colon == std::string::npos)
    return 0;
  return colon == 0 ? '?' : target[colon - 1];
}

struct SpaceWalk {
  const InstBlock& block;
  char bootDrive;
  bool complete = true;
  bool targetSeen = false;

  // One FILE statement of record k (0: outside components).
  void Add(const FileStatement& file, std::size_t k) {
    if (file.targetName.empty()) {
      complete = false;
      return;
    }
    targetSeen = true;
    if (file.size == 0)
      return;
    const char drive = TargetDrive(file, bootDrive);
    bool counted = true;
    if (k == 0) {
      counted = AddToTotalSizes(block, drive, file);
    } else if (drive != 0) {
      counted = AddToComponentDriveSize(block, drive, file, k);
    } else {
      AddToDirectory(block.componentSizes(k), file);
    }
    // Bytes that count nowhere leave the sums incomplete.
    if (!counted)
      complete = false;
  }
};

}  // namespace

bool AddToTotalSizes(const InstBlock& block, char drive, const FileStatement& file) {
  const FixedRecord totals = block.componentSizes(0);
  if (drive == 0) {
    AddToDirectory(totals, file);
    return true;
  }
  return AddToDrive(totals, drive, file.size);
}

bool AddToComponentDriveSize(const InstBlock& block, char drive, const FileStatement& file,
                             std::size_t k) {
  if (k >= InstBlockLayout::kComponentSizesCount)
    return false;
  return AddToDrive(block.componentSizes(k), drive, file.size);
}

void ComputeSpaceNeeded(const PackageStatementList& statements, const InstBlock& block,
                        char bootDrive) {
  block.setSpaceComplete(1);
  SpaceWalk walk{block, bootDrive};
  std::size_t k = 0;  // the record of the files being walked
  auto it = statements.begin();
  while (it != statements.end() && walk.complete) {
    if (it->id == StatementId::Component) {
      if (k + 1 < InstBlockLayout::kComponentSizesCount) {
        ++k;
        block.componentSizes(k).setText(SL::kName, it->component().name);
      }
      ++it;
      continue;
    }
    if (it->id != StatementId::File) {
      ++it;
      continue;
    }
    // A run of FILE statements is added whole, even after one without a target.
    for (; it != statements.end() && it->id == StatementId::File; ++it) {
      walk.Add(it->file(), k);
    }
  }
  if (!walk.complete || !walk.targetSeen)
    block.setSpaceComplete(0);
}

}  // namespace installer::engine
