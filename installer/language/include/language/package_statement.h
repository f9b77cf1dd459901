// The record of one statement of a catalog or package file, with its fields and their defaults.
// Records live in a PackageStatementList in reading order; each owns its texts. A field that may
// be absent (a label, an INCLUDE name) is an optional text: a consumer tests for it.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "language/package_keywords.h"

namespace installer::language {

inline constexpr int kAuxDirectoryCount = 18;

struct PathStatement {
  std::string fileDirectory;  // upper-cased, "/" read as "\"
  std::string workDirectory;
  std::optional<std::string> fileLabel;
  std::optional<std::string> workLabel;
  std::array<std::string, kAuxDirectoryCount> auxDirectories;
  std::array<std::optional<std::string>, kAuxDirectoryCount> auxLabels;
  std::optional<std::string> description;
  std::optional<std::string> driveOnly;
};

// Download modes and target directory kinds as the engine tests them.
enum : std::uint8_t { kDownloadStatic = 2, kDownloadDynamic = 3, kDownloadDelete = 4 };
enum : std::uint8_t {
  kTargetInFileDirectory = 0,
  kTargetIsFullPath = 1,
  kTargetInWorkDirectory = 26,
  kTargetInAux1Directory = 27,  // AUXn is 26 + n
};

struct FileStatement {
  std::string name;  // at most 32 characters
  std::uint8_t downloadMode = kDownloadStatic;
  std::string condition = "OUTOFDATE";
  std::uint8_t library = 0;
  std::uint8_t hidden = 0;
  std::uint8_t readOnly = 0;
  std::uint32_t size = 0;
  std::string exit;
  std::string exitCondition = "install || update || restore";
  std::uint8_t ignoreExitError = 0;
  std::string date;        // yymmdd or empty
  std::string time;        // hhmm or empty
  std::string sourceName;  // HOST or SOURCE
  std::string targetName;  // PWS
  std::uint8_t targetDirectoryKind = kTargetInFileDirectory;
  std::string volume;
  std::string unpack = "NO";
  std::string packId;
  std::string replaceInUse;  // letters i, u, d, r
};

struct ExitStatement {
  std::string library;
};

struct ApplTypeStatement {
  std::uint8_t hostWindowSystem = 1;
  std::uint8_t mfi = 1;
  std::uint8_t update = 0;
  std::uint8_t workstationOnly = 0;  // RUN 16, DOWNLOAD 5, NO 0
  std::uint8_t hostCommand = 0;
  std::uint8_t programType = 31;  // FULLSCREEN 11, REALMODE 12, WVIO 13, QY 31, DETACHED 15
  std::uint8_t show = 1;
};

struct WindowStatement {
  std::uint8_t size = 17;  // MIN 18, MAX 19, NORMAL 17
  std::uint8_t visible = 1;
  std::uint8_t autoClose = 0;
};

struct IncludeStatement {
  std::optional<std::string> fileName;  // upper-cased, "/" read as "\"
};

inline constexpr std::uint8_t kConfigSysPrompt = 53;

struct PackageDefinition {  // the PACKAGE statement of a catalog
  std::string productName;
  std::string packageFile;
  std::uint32_t size = 0;
  std::string programNumber;
  std::string descriptionFile;
  std::string version;
  std::string feature = "0000";
  std::string hostLocation;
  std::uint8_t update = 0;
  std::uint8_t configSysUpdate = kConfigSysPrompt;  // YES 1, NO 0, PROMPT 53
  std::uint8_t unpackPackageFile = 0;
  std::string mifFile;
};

struct ComponentStatement {
  std::string name;
  std::string id;
  std::string requiredIds;  // REQUIRES: blank-separated ids
  std::string description;
  std::uint8_t display = 1;
  std::uint32_t size = 0;
  std::string version;
  std::string number;
  std::string feature;
  std::string packageFile;  // at most 256 characters
  std::uint8_t shared = 0;
  std::uint8_t deleteOnRemove = 1;
  std::string deferCondition = "NEVER";
};

struct ServiceLevelStatement {
  std::string level;
};

struct CatalogStatement {
  std::string name;
  std::string description;
};

struct DiskStatement {
  std::string name;
  std::string volume;
};

struct PackFileStatement {
  std::string sourceName;
  std::string id;
  std::string unpack = "YES";
  std::string exit;
  std::string exitCondition = "install || update";
  std::string volume;
  std::uint8_t ignoreExitError = 0;
  std::uint32_t fetched = 0;  // set by the engine once the pack file is here
};

struct CommentStatement {
  std::string text;
};

struct EndOfIncludeStatement {};

struct AddConfigStatement {
  std::string addText;
  std::string location;
  std::string fileSearchPosition;
  std::string fileSearchOccurrence;
  std::string replaceOccurrence;
  std::string fileSearchText;
  std::string targetDirectory;
  std::string addCondition = " INSTALL || UPDATE ";
  std::string deleteCondition = " NEVER ";
  std::string unique;
  std::string variable;
  std::string fileName = "CONFIG.SYS";
  std::uint8_t writeNow = 0;
  std::uint8_t deleteLine = 0;
  std::uint8_t partialString = 0;
  std::uint8_t caseSensitive = 0;
};

struct UpdateConfigStatement {
  std::string variable;
  std::string variableOccurrence;
  std::string fileSearchPosition;
  std::string fileSearchText;
  std::string fileSearchOccurrence;
  std::string variableValue;
  std::string addText;
  std::string lineLocation;
  std::string lineSearchPosition;
  std::string lineSearchText;
  std::string targetDirectory;
  std::string addCondition = " INSTALL || UPDATE ";
  std::string deleteCondition = " NEVER ";
  std::string fileName = "CONFIG.SYS";
  std::uint8_t writeNow = 0;
  std::string delimiter = ";";
  std::uint8_t caseSensitive = 0;
};

struct OptionsStatement {
  std::string installMessage;
  std::string updateMessage;
  std::string restoreMessage;
  std::string deleteMessage;
};

// Fields held apart from their record. A variant is as large as its largest member: PATH (38
// texts) and UPDATECONFIG held inline would make every FILE record, the bulk of a package, as
// large as they are. Copies are deep.
template <typename T>
class Boxed {
 public:
  Boxed() : value_(std::make_unique<T>()) {}
  Boxed(const Boxed& other) : value_(std::make_unique<T>(*other.value_)) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    value_ = std::make_unique<T>(*other.value_);
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  T& get() { return *value_; }
  const T& get() const { return *value_; }

 private:
  std::unique_ptr<T> value_;  // never empty but after a move
};

// A record made without an id is a comment record: the first alternative is the comment's.
using StatementFields =
    std::variant<CommentStatement, Boxed<PathStatement>, FileStatement, ExitStatement,
                 ApplTypeStatement, WindowStatement, IncludeStatement, PackageDefinition,
                 ComponentStatement, ServiceLevelStatement, CatalogStatement, DiskStatement,
                 PackFileStatement, EndOfIncludeStatement, AddConfigStatement,
                 Boxed<UpdateConfigStatement>, OptionsStatement>;

struct PackageStatement {
  StatementId id = StatementId::Comment;
  std::uint32_t line = 0;  // line of the statement's name
  StatementFields fields;

  // The statement-specific fields; the record's id must match (std::bad_variant_access otherwise).
  PathStatement& path() { return std::get<Boxed<PathStatement>>(fields).get(); }
  FileStatement& file() { return std::get<FileStatement>(fields); }
  ExitStatement& exit() { return std::get<ExitStatement>(fields); }
  ApplTypeStatement& applType() { return std::get<ApplTypeStatement>(fields); }
  WindowStatement& window() { return std::get<WindowStatement>(fields); }
  IncludeStatement& include() { return std::get<IncludeStatement>(fields); }
  PackageDefinition& package() { return std::get<PackageDefinition>(fields); }
  ComponentStatement& component() { return std::get<ComponentStatement>(fields); }
  ServiceLevelStatement& serviceLevel() { return std::get<ServiceLevelStatement>(fields); }
  CatalogStatement& catalog() { return std::get<CatalogStatement>(fields); }
  DiskStatement& disk() { return std::get<DiskStatement>(fields); }
  PackFileStatement& packFile() { return std::get<PackFileStatement>(fields); }
  CommentStatement& comment() { return std::get<CommentStatement>(fields); }
  AddConfigStatement& addConfig() { return std::get<AddConfigStatement>(fields); }
  UpdateConfigStatement& updateConfig() {
    return std::get<Boxed<UpdateConfigStatement>>(fields).get();
  }
  OptionsStatement& options() { return std::get<OptionsStatement>(fields); }
  const PathStatement& path() const { return std::get<Boxed<PathStatement>>(fields).get(); }
  const FileStatement& file() const { return std::get<FileStatement>(fields); }
  const ExitStatement& exit() const { return std::get<ExitStatement>(fields); }
  const ApplTypeStatement& applType() const { return std::get<ApplTypeStatement>(fields); }
  const WindowStatement& window() const { return std::get<WindowStatement>(fields); }
  const IncludeStatement& include() const { return std::get<IncludeStatement>(fields); }
  const PackageDefinition& package() const { return std::get<PackageDefinition>(fields); }
  const ComponentStatement& component() const { return std::get<ComponentStatement>(fields); }
  const ServiceLevelStatement& serviceLevel() const {
    return std::get<ServiceLevelStatement>(fields);
  }
  const CatalogStatement& catalog() const { return std::get<CatalogStatement>(fields); }
  const DiskStatement& disk() const { return std::get<DiskStatement>(fields); }
  const PackFileStatement& packFile() const { return std::get<PackFileStatement>(fields); }
  const CommentStatement& comment() const { return std::get<CommentStatement>(fields); }
  const AddConfigStatement& addConfig() const { return std::get<AddConfigStatement>(fields); }
  const UpdateConfigStatement& updateConfig() const {
    return std::get<Boxed<UpdateConfigStatement>>(fields).get();
  }
  const OptionsStatement& options() const { return std::get<OptionsStatement>(fields); }
};

// The statements of a read in reading order. Iterators stay valid while records are added and
// while lists are spliced into it, which is how an included file's records are put in place.
using PackageStatementList = std::list<PackageStatement>;

// A record of the given id with its defaults, not yet in any list.
PackageStatement MakeStatement(StatementId id, std::uint32_t line);

int InitAddConfigStatement(AddConfigStatement& fields);
int InitUpdateConfigStatement(UpdateConfigStatement& fields);

// Frees every record of the list with the texts it owns; the list is empty afterwards.
int FreeStatements(PackageStatementList& statements);

}  // namespace installer::language
