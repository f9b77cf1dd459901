#include "engine/catalog_loader.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/dbcs.h"
#include "platform/process.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using IL = InstBlockLayout;
using CL = PackageContextLayout;
using EL = PackageErrorEntryLayout;
using CEL = CatalogEntryLayout;

std::string Upper(std::string_view text) {
  std::string copy(text);
  UpperCaseNls(copy);
  return copy;
}

// NAME, NUMBER and FEATURE without regard to case, VRM as written: equal keys, the same product.
// Each part is preceded by its length, so no two different products share a key.
std::string ProductKey(const PackageDefinition& p) {
  std::string key;
  for (const std::string& part :
       {Upper(p.productName), Upper(p.programNumber), Upper(p.feature), p.version}) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  }
  return key;
}

// The text as a field of `width` bytes keeps it.
std::string_view AsStored(std::string_view text, std::size_t width) {
  return text.substr(0, CutAtCharacter(text, width - 1));
}

std::uint32_t EntryOffset(std::size_t n) {
  return static_cast<std::uint32_t>(IL::kErrorEntries + n * EL::kSize);
}

// Whether a link field names one of the block's error entries (the block is shared: a value
// another program wrote is checked before it is followed).
bool IsEntryOffset(std::uint32_t offset) {
  return offset >= IL::kErrorEntries &&
         offset < IL::kErrorEntries + IL::kErrorEntryCount * EL::kSize &&
         (offset - IL::kErrorEntries) % EL::kSize == 0;
}

// The product table's index fields, kept within the table whatever the block holds.
std::int32_t ClampIndex(std::int32_t index) {
  return std::clamp<std::int32_t>(index, -1, static_cast<std::int32_t>(IL::kCatalogEntryCount) - 1);
}

void ClearDirectoriesAndTexts(const PackageContext& context) {
  const FixedRecord r = context.record();
  r.clear(CL::kFileDirectory.offset, CL::kFileDirectory.width);
  r.clear(CL::kWorkDirectory.offset, CL::kWorkDirectory.width);
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    const TextField aux = PackageContext::AuxDirectory(n);
    r.clear(aux.offset, aux.width);
  }
  r.clear(CL::kDriveOnly.offset, CL::kDriveOnly.width);
  r.clear(CL::kPathDescription.offset, CL::kPathDescription.width);
  for (TextField f :
       {CL::kInstallMessage, CL::kUpdateMessage, CL::kRestoreMessage, CL::kDeleteMessage}) {
    r.clear(f.offset, f.width);
  }
}

void CopySelectedProduct(const InstBlock& block, const PackageContext& context) {
  const std::int32_t selected = block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(IL::kCatalogEntryCount))
    return;
  const CatalogEntry entry = block.catalogEntry(static_cast<std::size_t>(selected));
  context.setText(CL::kProductName, entry.name());
  context.setText(CL::kPackageVersion, entry.version());
  context.setText(CL::kProgramNumber, entry.number());
  context.setText(CL::kFeature, entry.feature());
  context.setText(CL::kHostLocation, entry.hostLocation());
  context.setIsUpdate(entry.record().u8(CEL::kUpdate));
  context.setConfigSysChoice(entry.record().u8(CEL::kConfigChoice));
  context.setUnpackFlag(entry.record().u8(CEL::kUnpack));
}

void FillCatalogEntry(const CatalogEntry& entry, const PackageDefinition& p) {
  const FixedRecord r = entry.record();
  r.clear(0, CEL::kSize);
  r.setText(CEL::kName, p.productName);
  r.setText(CEL::kPackageFile, p.packageFile);
  r.setI32(CEL::kProductSize, SaturatedSize(p.size));
  r.setText(CEL::kNumber, p.programNumber);
  r.setText(CEL::kDescriptionFile, p.descriptionFile);
  r.setText(CEL::kVersion, p.version);
  r.setText(CEL::kFeature, p.feature);
  r.setText(CEL::kHostLocation, p.hostLocation);
  r.setText(CEL::kMifFile, p.mifFile);
  r.setU8(CEL::kUpdate, p.update);
  r.setU8(CEL::kConfigChoice, p.configSysUpdate);
  r.setU8(CEL::kUnpack, p.unpackPackageFile);
  r.setI32(CEL::kInUse, 1);
  r.setI32(CEL::kRemoved, 0);
}

bool SameInstalledProduct(const CatalogEntry& entry, const PackageDefinition& p) {
  return entry.name() == AsStored(p.productName, CEL::kName.width) &&
         entry.number() == AsStored(p.programNumber, CEL::kNumber.width) &&
         entry.feature() == AsStored(p.feature, CEL::kFeature.width) &&
         entry.version() == AsStored(p.version, CEL::kVersion.width);
}

}  // namespace

std::int32_t SaturatedSize(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void AddPackageError(const InstBlock& block, std::size_t listOffset, int message,
                     std::uint32_t line, std::string_view insert1, std::string_view insert2,
                     std::string_view fileName) {
  const std::int32_t used = block.errorCount();
  // A count the block cannot hold (written by another program) counts as full.
  if (used < 0 || used >= static_cast<std::int32_t>(IL::kErrorEntryCount))
    return;
  const FixedRecord list = block.record().sub(listOffset, PackageErrorListLayout::kSize);
  list.setI32(PackageErrorListLayout::kCount, list.i32(PackageErrorListLayout::kCount) + 1);
  const auto n = static_cast<std::size_t>(used);
  block.setErrorCount(used + 1);

  const FixedRecord entry = block.errorEntry(n);
  entry.clear(0, EL::kSize);
  entry.setI32(EL::kMessage, message);
  entry.setText(EL::kLine, std::to_string(line));
  entry.setText(EL::kInsert1, insert1);
  entry.setText(EL::kInsert2, insert2);
  entry.setText(EL::kFileName, fileName);
  entry.setU32(EL::kNext, 0);

  const std::uint32_t self = EntryOffset(n);
  const std::uint32_t tail = list.u32(PackageErrorListLayout::kTail);
  if (!IsEntryOffset(list.u32(PackageErrorListLayout::kHead)) || !IsEntryOffset(tail)) {
    list.setU32(PackageErrorListLayout::kHead, self);
  } else {
    block.record().setU32(tail + EL::kNext, self);
  }
  list.setU32(PackageErrorListLayout::kTail, self);
}

void ClearPackageErrorList(const InstBlock& block) {
  block.errorList().clear(0, PackageErrorListLayout::kSize);
}

void CopyPackageErrors(const InstBlock& block, const PackageErrorList& errors) {
  for (const PackageError& e : errors.entries) {
    AddPackageError(block, IL::kErrorList, e.message, e.line, e.insert1, e.insert2, e.fileName);
  }
}

int LoadCatalogOrPackage(std::uint32_t window, std::string_view fileName, const LoadTarget& target,
                         bool fetch, bool catalog, const PackageReadHooks& hooks) {
  PackageContext& context = *target.context;
  const InstBlock& block = target.block;
  ClearDirectoriesAndTexts(context);
  if (catalog) {
    context.setText(CL::kCatalogName, "");
  } else {
    CopySelectedProduct(block, context);
  }

  PackageErrorList errors;
  std::int32_t componentTotal = 0;
  int errorFlag = 0;
  int result = ReadPackageWithIncludes(window, fileName, context, errors, fetch, catalog,
                                       /*keepComments=*/false, componentTotal, errorFlag,
                                       *target.packageFiles, hooks);
  // The read's errors replace those of an earlier read in the list the window program shows.
  ClearPackageErrorList(block);
  CopyPackageErrors(block, errors);
  if (result == kReadWithoutErrors && errors.count == 0 && context.statements.empty()) {
    AddPackageError(block, IL::kErrorList, kEmptyPackageMessage, 0, "", "",
                    context.text(CL::kPackageFileName));
    result = kReadWithErrors;
  }
  if (result != kReadWithoutErrors)
    return result;

  if (catalog) {
    return CheckDuplicatePackages(context.statements, block, context.text(CL::kPackageFileName));
  }
  FillComponentRecords(context.statements, target.components);
  ComputeSpaceNeeded(context.statements, block, target.bootDrive);
  return 0;
}

int CheckDuplicatePackages(const PackageStatementList& statements, const InstBlock& block,
                           std::string_view fileName) {
  // Every pair of equal products is reported, in the order of its first statement. A catalog may
  // hold very many PACKAGE statements: each one's key is counted instead of comparing every pair.
  std::vector<std::pair<const PackageDefinition*, std::string>> packages;
  std::unordered_map<std::string, std::size_t> later;  // statements of a key not yet walked
  for (const PackageStatement& statement : statements) {
    if (statement.id != StatementId::Package)
      continue;
    packages.emplace_back(&statement.package(), ProductKey(statement.package()));
    ++later[packages.back().second];
  }
  int result = 0;
  for (const auto& [package, key] : packages) {
    const std::size_t pairs = --later[key];
    if (pairs == 0)
      continue;
    result = kDuplicatePackageMessage;
    // The block keeps five errors: pairs past them would be dropped one by one.
    for (std::size_t n = 0; n < std::min<std::size_t>(pairs, IL::kErrorEntryCount); ++n) {
      AddPackageError(block, IL::kErrorList, kDuplicatePackageMessage, 0, package->productName, "",
                      fileName);
    }
  }
  return result;
}

int MergeCatalogEntries(const InstBlock& block, const PackageStatementList& statements) {
  platform::MustCompleteSection section;
  // The selection names a product, not a place: it moves with its entry, and is cleared when
  // the entry goes.
  const std::int32_t selected = block.selectedIndex();
  std::int32_t newSelected = -1;
  // Keep the installed products, in their order, at the front of the table.
  const std::int32_t last = ClampIndex(block.lastCatalogIndex());
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i <= last; ++i) {
    const CatalogEntry entry = block.catalogEntry(static_cast<std::size_t>(i));
    if (entry.flag(CEL::kInstalled) == 0)
      continue;
    if (i != kept) {
      const FixedRecord to = block.catalogEntry(static_cast<std::size_t>(kept)).record();
      std::copy(entry.record().bytes().begin(), entry.record().bytes().end(), to.bytes().begin());
    }
    if (i == selected)
      newSelected = kept;
    ++kept;
  }
  std::int32_t lastIndex = kept - 1;
  const std::int32_t installedIndex = kept - 1;
  block.setLastCatalogIndex(lastIndex);
  block.setLastInstalledIndex(installedIndex);
  block.setSelectedIndex(newSelected);

  for (const PackageStatement& statement : statements) {
    if (statement.id != StatementId::Package)
      continue;
    const PackageDefinition& p = statement.package();
    bool selectedReplaced = false;
    for (std::int32_t i = 0; i <= installedIndex; ++i) {
      const CatalogEntry entry = block.catalogEntry(static_cast<std::size_t>(i));
      if (SameInstalledProduct(entry, p)) {
        entry.record().clear(0, CEL::kSize);
        entry.record().setI32(CEL::kRemoved, 1);
        selectedReplaced = selectedReplaced || i == newSelected;
      }
    }
    if (lastIndex + 1 >= static_cast<std::int32_t>(IL::kCatalogEntryCount)) {
      if (selectedReplaced)
        block.setSelectedIndex(-1);
      return 0;  // the table holds 79 entries; the remaining products are not added
    }
    ++lastIndex;
    block.setLastCatalogIndex(lastIndex);
    FillCatalogEntry(block.catalogEntry(static_cast<std::size_t>(lastIndex)), p);
    if (selectedReplaced) {
      newSelected = lastIndex;  // the catalog's entry is the selected product now
      block.setSelectedIndex(newSelected);
    }
  }
  return 1;
}

}  // namespace installer::engine
