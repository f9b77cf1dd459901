// The package context: the leading 6,921 bytes of the installer block, which a package read
// fills with what the rest of the installer needs in one place (directories and labels, product
// data, success messages), together with the statement list of the read.
//
// The bytes keep their documented layout because separately built programs share them. The
// statement list is process-local: its records hold pointers valid only in the reading process,
// so the context's two list fields (offsets 0 and 4) stay 0 in the bytes and the list lives in
// `PackageContext::statements`, owned alongside the bytes by whoever owns the context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "foundation/fixed_record.h"
#include "language/package_statement.h"

namespace installer::language {

// What the user asked for, kept in the context's action-mode field: the engine, the dialogs and
// the conditions of a package follow it. The product actions double as bits of a wish mask.
enum class ActionMode : std::int32_t {
  None = 0,
  Install = 1,
  Update = 2,
  Delete = 4,
  Restore = 8,
  DriveCatalog = 16,
  HostCatalog = 32,
  Description = 64,
  Status = 128,
};

constexpr std::int32_t ActionModeValue(ActionMode mode) {
  return static_cast<std::int32_t>(mode);
}

struct PackageContextLayout {
  static constexpr std::size_t kSize = 6921;
  static constexpr std::size_t kFirstStatement = 0;  // process-local list: kept 0 (see above)
  static constexpr std::size_t kLastStatement = 4;
  static constexpr std::size_t kComponentBlock = 8;   // u32: names the component block
  static constexpr std::size_t kComponentCount = 12;  // i32
  static constexpr std::size_t kFileCount = 16;       // i32: FILE statements, then progress steps
  static constexpr std::size_t kUserActionMode = 20;  // i32: an ActionMode
  static constexpr std::size_t kProductSize = 24;     // i32: "ProdSize"; nothing sets it
  static constexpr foundation::TextField kFileDirectory{32, 129};
  static constexpr foundation::TextField kWorkDirectory{161, 129};
  static constexpr foundation::TextField kAuxDirectory1{290, 129};  // AUXn at 290 + 129 (n - 1)
  static constexpr foundation::TextField kAuxLabel1{2612, 31};      // AUXn at 2612 + 31 (n - 1)
  static constexpr foundation::TextField kFileLabel{3170, 31};
  static constexpr foundation::TextField kWorkLabel{3201, 31};
  static constexpr foundation::TextField kDriveOnly{3232, 128};
  static constexpr foundation::TextField kPathDescription{3360, 513};
  static constexpr foundation::TextField kPackageFileName{
      3873, 512};  // shown name of the file being read
  static constexpr foundation::TextField kProductPackageFile{4385, 256};      // "PkgFile"
  static constexpr foundation::TextField kProductDescriptionFile{4641, 256};  // "DescrFile"
  static constexpr foundation::TextField kHostSession{4897, 3};
  static constexpr foundation::TextField kQuestionFile{4900, 256};  // shown by question 356
  static constexpr std::size_t kSourceDriveKind = 5156;             // i16, drive sources only
  static constexpr foundation::TextField kServiceLevel{5158, 22};
  static constexpr foundation::TextField kPackageVersion{5180, 11};
  static constexpr foundation::TextField kProductName{5191, 61};
  static constexpr foundation::TextField kProgramNumber{5252, 21};
  static constexpr foundation::TextField kFeature{5273, 21};
  static constexpr foundation::TextField kHostLocation{5294, 256};
  static constexpr foundation::TextField kCatalogName{5550, 61};
  static constexpr foundation::TextField kCatalogPath{5611, 257};
  static constexpr std::size_t kConfigSysChoice = 5868;   // u8: 1 yes, 0 no, 53 prompt
  static constexpr std::size_t kUnpackFlag = 5869;        // u8
  static constexpr std::size_t kConfigSysInPlace = 5870;  // i32: 1 = edit CONFIG.SYS itself
  static constexpr std::size_t kOverwrite = 5874;         // i32: 1 = replace without asking
  static constexpr std::size_t kSourceType = 5878;        // u16: 1 JQ, 2 KRO, 3 ZRO, 4 drive
  static constexpr std::size_t kSaveBackup = 5880;        // i32: 1 = back up before an update
  static constexpr std::size_t kDeleteBackupOnly = 5884;  // i32
  static constexpr std::size_t kIsUpdate = 5888;          // u8
  static constexpr foundation::TextField kInstallMessage{5893, 257};
  static constexpr foundation::TextField kUpdateMessage{6150, 257};
  static constexpr foundation::TextField kRestoreMessage{6407, 257};
  static constexpr foundation::TextField kDeleteMessage{6664, 257};
};

namespace package_context_checks {
using L = PackageContextLayout;
static_assert(L::kFirstStatement + 4 == L::kLastStatement);
static_assert(L::kLastStatement + 4 == L::kComponentBlock);
static_assert(L::kComponentBlock + 4 == L::kComponentCount);
static_assert(L::kComponentCount + 4 == L::kFileCount);
static_assert(L::kFileCount + 4 == L::kUserActionMode);
static_assert(L::kUserActionMode + 4 == L::kProductSize);
static_assert(L::kProductSize + 4 <= L::kFileDirectory.offset);
static_assert(foundation::End(L::kFileDirectory) == L::kWorkDirectory.offset);
static_assert(foundation::End(L::kWorkDirectory) == L::kAuxDirectory1.offset);
static_assert(foundation::End(foundation::TextArrayField(L::kAuxDirectory1, 17)) ==
              L::kAuxLabel1.offset);
static_assert(foundation::End(foundation::TextArrayField(L::kAuxLabel1, 17)) ==
              L::kFileLabel.offset);
static_assert(foundation::End(L::kFileLabel) == L::kWorkLabel.offset);
static_assert(foundation::End(L::kWorkLabel) == L::kDriveOnly.offset);
static_assert(foundation::End(L::kDriveOnly) == L::kPathDescription.offset);
static_assert(foundation::End(L::kPathDescription) == L::kPackageFileName.offset);
static_assert(foundation::End(L::kPackageFileName) == L::kProductPackageFile.offset);
static_assert(foundation::End(L::kProductPackageFile) == L::kProductDescriptionFile.offset);
static_assert(foundation::End(L::kProductDescriptionFile) == L::kHostSession.offset);
static_assert(foundation::End(L::kHostSession) == L::kQuestionFile.offset);
static_assert(foundation::End(L::kQuestionFile) == L::kSourceDriveKind);
static_assert(L::kSourceDriveKind + 2 == L::kServiceLevel.offset);
static_assert(foundation::End(L::kServiceLevel) == L::kPackageVersion.offset);
static_assert(foundation::End(L::kPackageVersion) == L::kProductName.offset);
static_assert(foundation::End(L::kProductName) == L::kProgramNumber.offset);
static_assert(foundation::End(L::kProgramNumber) == L::kFeature.offset);
static_assert(foundation::End(L::kFeature) == L::kHostLocation.offset);
static_assert(foundation::End(L::kHostLocation) == L::kCatalogName.offset);
static_assert(foundation::End(L::kCatalogName) == L::kCatalogPath.offset);
static_assert(foundation::End(L::kCatalogPath) == L::kConfigSysChoice);
static_assert(L::kConfigSysChoice + 1 == L::kUnpackFlag);
static_assert(L::kUnpackFlag + 1 == L::kConfigSysInPlace);
static_assert(L::kConfigSysInPlace + 4 == L::kOverwrite);
static_assert(L::kOverwrite + 4 == L::kSourceType);
static_assert(L::kSourceType + 2 == L::kSaveBackup);
static_assert(L::kSaveBackup + 4 == L::kDeleteBackupOnly);
static_assert(L::kDeleteBackupOnly + 4 == L::kIsUpdate);
static_assert(L::kIsUpdate + 1 <= L::kInstallMessage.offset);
static_assert(foundation::End(L::kInstallMessage) == L::kUpdateMessage.offset);
static_assert(foundation::End(L::kUpdateMessage) == L::kRestoreMessage.offset);
static_assert(foundation::End(L::kRestoreMessage) == L::kDeleteMessage.offset);
static_assert(foundation::End(L::kDeleteMessage) == L::kSize);
}  // namespace package_context_checks

// COMPONENT statements of one read, its included files with it: the component block holds 100.
inline constexpr std::uint32_t kMaxComponentsPerFile = 100;

// What one read (a file with everything it includes) may take at most: far above any real
// package, low enough that a hostile package set cannot exhaust memory. Past either bound the
// read stops with the out-of-memory error.
inline constexpr std::size_t kMaxReadTextBytes = std::size_t{32} << 20;  // over all its files
inline constexpr std::size_t kMaxReadStatements = 200'000;               // records of all its files

// What the read in progress may still take. An included file is read with what its includer has
// left and hands the rest back, so the bounds hold for the whole read.
struct ReadAllowance {
  std::size_t textBytes = kMaxReadTextBytes;
  std::size_t statements = kMaxReadStatements;
  std::uint32_t components = kMaxComponentsPerFile;
};
inline constexpr std::string_view kInitialServiceLevel = "000000";

// The action mode of a context's bytes (or of the installer block, which begins with them).
inline ActionMode ActionModeOf(foundation::FixedRecord context) {
  return static_cast<ActionMode>(context.i32(PackageContextLayout::kUserActionMode));
}
inline void SetActionMode(foundation::FixedRecord context, ActionMode mode) {
  context.setI32(PackageContextLayout::kUserActionMode, ActionModeValue(mode));
}

class PackageContext {
 public:
  using L = PackageContextLayout;

  // A context with bytes of its own, all zero.
  PackageContext();
  // A context over bytes owned elsewhere (the installer block's first 6,921 bytes).
  explicit PackageContext(std::span<std::byte> external);
  PackageContext(PackageContext&&) noexcept = default;
  PackageContext& operator=(PackageContext&&) noexcept = default;
  PackageContext(const PackageContext&) = delete;
  PackageContext& operator=(const PackageContext&) = delete;

  // A context with its own copy of these bytes and an empty statement list (an include is read
  // into such a copy).
  PackageContext CopyBytes() const;

  foundation::FixedRecord record() const { return r_; }
  std::string_view text(foundation::TextField f) const { return r_.text(f); }
  // Cuts a value longer than the field (never inside a double-byte character).
  void setText(foundation::TextField f, std::string_view v) const { r_.setText(f, v); }

  std::int32_t componentCount() const { return r_.i32(L::kComponentCount); }
  void setComponentCount(std::int32_t v) const { r_.setI32(L::kComponentCount, v); }
  std::int32_t fileCount() const { return r_.i32(L::kFileCount); }
  void setFileCount(std::int32_t v) const { r_.setI32(L::kFileCount, v); }
  std::uint32_t componentBlock() const { return r_.u32(L::kComponentBlock); }
  void setComponentBlock(std::uint32_t v) const { r_.setU32(L::kComponentBlock, v); }
  std::uint8_t configSysChoice() const { return r_.u8(L::kConfigSysChoice); }
  void setConfigSysChoice(std::uint8_t v) const { r_.setU8(L::kConfigSysChoice, v); }
  std::uint8_t unpackFlag() const { return r_.u8(L::kUnpackFlag); }
  void setUnpackFlag(std::uint8_t v) const { r_.setU8(L::kUnpackFlag, v); }
  std::uint16_t sourceType() const { return r_.u16(L::kSourceType); }
  void setSourceType(std::uint16_t v) const { r_.setU16(L::kSourceType, v); }
  std::uint8_t isUpdate() const { return r_.u8(L::kIsUpdate); }
  std::int32_t userActionMode() const { return r_.i32(L::kUserActionMode); }
  void setUserActionMode(std::int32_t v) const { r_.setI32(L::kUserActionMode, v); }
  ActionMode actionMode() const { return ActionModeOf(r_); }
  void setActionMode(ActionMode mode) const { SetActionMode(r_, mode); }
  std::int32_t productSize() const { return r_.i32(L::kProductSize); }
  std::int16_t sourceDriveKind() const { return r_.i16(L::kSourceDriveKind); }
  void setSourceDriveKind(std::int16_t v) const { r_.setI16(L::kSourceDriveKind, v); }
  std::int32_t configSysInPlace() const { return r_.i32(L::kConfigSysInPlace); }
  void setConfigSysInPlace(std::int32_t v) const { r_.setI32(L::kConfigSysInPlace, v); }
  std::int32_t overwrite() const { return r_.i32(L::kOverwrite); }
  void setOverwrite(std::int32_t v) const { r_.setI32(L::kOverwrite, v); }
  std::int32_t saveBackup() const { return r_.i32(L::kSaveBackup); }
  void setSaveBackup(std::int32_t v) const { r_.setI32(L::kSaveBackup, v); }
  void setIsUpdate(std::uint8_t v) const { r_.setU8(L::kIsUpdate, v); }

  static constexpr foundation::TextField AuxDirectory(int n) {
    return foundation::TextArrayField(L::kAuxDirectory1, n - 1);
  }
  static constexpr foundation::TextField AuxLabel(int n) {
    return foundation::TextArrayField(L::kAuxLabel1, n - 1);
  }

  PackageStatementList statements;  // process-local, see the file comment
  ReadAllowance allowance;          // process-local: what the read in progress may still take

 private:
  std::unique_ptr<std::array<std::byte, L::kSize>> own_;
  foundation::FixedRecord r_;
};

// A new record of `id` with its defaults, appended to the context's list; none when, for
// COMPONENT, the context already counts 100 components or the read has taken its 100, when the
// read has taken its kMaxReadStatements records (end-of-include records aside: their number is
// bounded by the includes), or when there is no memory. FILE adds 1 to the FILE count,
// COMPONENT 1 to the COMPONENT count; PACKAGE resets the context's feature, host location,
// CONFIG.SYS choice and unpack flag.
PackageStatement* NewStatement(StatementId id, std::uint32_t line, PackageContext& context);

// Stores a checked value into the record (and the context) by keyword id; ids that the
// statement does not hold store nothing. 1 done, 0 when a text could not be stored.
int ApplyKeyword(PackageStatement& record, PackageContext& context, KeywordId keyword,
                 std::string_view value);

// Replaces every occurrence of `find` in `text`, scanning from the start and never inside a
// double-byte character. 0 done, 1 no memory (the text unchanged).
int ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);

}  // namespace installer::language
