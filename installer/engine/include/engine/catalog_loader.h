// Loading a catalog or a package into the shared blocks: after the reader has left the statement
// list in the package context, what the window program shows is copied into the installer block
// and the component block (the error list of the read, the product table, the component records
// and the bytes the package needs per directory, drive and component).
//
// The records keep their documented layouts (inst_block.h, component_block.h); every address
// field written here holds the offset of its target from the start of the block it lies in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/package_context.h"
#include "language/package_errors.h"
#include "language/package_parser.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"

namespace installer::engine {

// Message numbers of the loader.
inline constexpr int kEmptyPackageMessage = shared::kMessageNoValidStatement;
inline constexpr int kDuplicatePackageMessage = shared::kMessageDuplicateProduct;

// Records one error in the installer block's error entries and appends it to the list whose
// 12-byte header lies at `listOffset` in the block (InstBlockLayout::kErrorList for the engine's
// list). With five entries in use the error is dropped and the list's count stays as it was.
void AddPackageError(const shared::InstBlock& block, std::size_t listOffset, int message,
                     std::uint32_t line, std::string_view insert1, std::string_view insert2,
                     std::string_view fileName);

// Empties the engine's error list (the header only; the entries stay until overwritten).
void ClearPackageErrorList(const shared::InstBlock& block);
// Copies the errors of a read into the engine's error list, as far as the block has room.
void CopyPackageErrors(const shared::InstBlock& block, const language::PackageErrorList& errors);

// What a read works on: the installer block, the component block and the package context over
// the block's first 6,921 bytes (with its process-local statement list).
struct LoadTarget {
  shared::InstBlock block;
  shared::ComponentBlock components;
  language::PackageContext* context = nullptr;
  std::vector<std::string>* packageFiles = nullptr;  // a package read appends the files it read
  char bootDrive = 'C';  // the drive "%VKOIBOOTDRIVE%" in a target stands for
};

// Reads a catalog (`catalog` true) or the selected product's package and fills the records.
// 0 on success; otherwise the reader's result (1 read with errors, 2 given up), 1 for an empty
// file, or 202 for duplicate products in a catalog.
int LoadCatalogOrPackage(std::uint32_t window, std::string_view fileName, const LoadTarget& target,
                         bool fetch, bool catalog, const language::PackageReadHooks& hooks);

// Reports every pair of PACKAGE statements that name the same product (NAME, NUMBER, FEATURE
// without regard to case, VRM with regard to case) as error 202. 202 when any, else 0.
int CheckDuplicatePackages(const language::PackageStatementList& statements,
                           const shared::InstBlock& block, std::string_view fileName);

// Copies the k-th COMPONENT statement into component record k with its texts.
void FillComponentRecords(const language::PackageStatementList& statements,
                          const shared::ComponentBlock& components);

// Adds the SIZE of every FILE statement to the sums of its component, directory and drive, and
// sets the space-computation flag to 1 when the sums are complete, else 0.
void ComputeSpaceNeeded(const language::PackageStatementList& statements,
                        const shared::InstBlock& block, char bootDrive);
// Record 0's sum of the drive (A to Z) or, with no drive (0), of the statement's directory.
// False when the drive is no letter A to Z: the bytes count nowhere.
bool AddToTotalSizes(const shared::InstBlock& block, char drive,
                     const language::FileStatement& file);
// Record k's sum of the drive A to Z; false for any other character.
bool AddToComponentDriveSize(const shared::InstBlock& block, char drive,
                             const language::FileStatement& file, std::size_t k);

// Puts the catalog's PACKAGE statements behind the installed products of the product table,
// inside a must-complete section. The selected index follows its product (to the catalog's entry
// when that replaces it) and is -1 when the product is no longer in the table. 1, or 0 when the
// table (79 entries) is full.
int MergeCatalogEntries(const shared::InstBlock& block,
                        const language::PackageStatementList& statements);

// The sum stored in a 32-bit size field: never wraps, stops at the largest value.
std::int32_t SaturatedSize(std::int64_t value);

}  // namespace installer::engine
