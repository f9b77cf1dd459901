/*
 * Turns the statements and keywords of a package definition into typed records and keeps a block
 * of fixed-layout bytes in step with them. NewStatement appends an empty record to the context's
 * list and counts it, then ApplyKeyword is called with that record for each keyword and hands the
 * value to the function for the record's kind. That function converts the text to a flag, code,
 * number or adjusted string; some package, service level, catalog and options values are also
 * written to the context's bytes. NewStatement must come first, since it resets byte fields that
 * later keywords fill.
 */
#include "language/package_context.h"

#include <new>
#include <string>

#include "foundation/dbcs.h"

using namespace installer::foundation;

namespace installer::language {

// The new array starts as zeros. own_ has to be initialised before r_, which is built on its
// bytes. They live on the heap, so their address does not change when own_ is moved.
PackageContext::PackageContext()
    : own_(std::make_unique<std::array<std::byte, L::kSize>>()), r_(*own_) {}

// Works on the caller's bytes without copying them: they must number at least L::kSize and outlive
// this object. Bytes beyond that size are left alone.
PackageContext::PackageContext(std::span<std::byte> external) : r_(external.first(L::kSize)) {}

// Copies the byte block alone; the statements and the allowance of the copy are those of a new
// context. The copy has its own bytes, so later changes on either side do not reach the other.
PackageContext PackageContext::CopyBytes() const {
  PackageContext copy;
  std::copy(r_.bytes().begin(), r_.bytes().end(), copy.own_->begin());
  return copy;
}

// Replaces from left to right and does not search the replacement again: "///" with "//" turned
// into "\" becomes "\/". Returns 0 when done, also when nothing was found, and 1 when memory ran
// out; the text is then unchanged, because the result is built apart.
int ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  // An empty search text must leave here, as the loop below would match it without moving forward.
  if (find.empty() || text.find(find) == std::string::npos)
    return 0;
  try {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
      // A double-byte character is copied as a pair, because its second byte may have the value of
      // a backslash or another searched character. A lead byte at the very end has no partner and
      // is handled like a single character.
      if (IsDbcsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
        result.append(text, i, 2);
        i += 2;
      } else if (text.compare(i, find.size(), find) == 0) {
        result.append(replacement);
        i += find.size();
      } else {
        result.push_back(text[i]);
        ++i;
      }
    }
    text = std::move(result);
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

namespace {

using L = PackageContextLayout;

std::uint8_t YesNo(std::string_view value) {
  return EqualsNoCase(value, "YES") ? 1 : 0;
}
// Differs from YesNo in what an unknown word means: MAYBE gives 0 there and 1 here.
std::uint8_t NoOrOther(std::string_view value) {
  return EqualsNoCase(value, "NO") ? 0 : 1;
}

// The value check admits at most 9 digits; anything else read here still never overflows.
std::uint32_t DecimalNumber(std::string_view value) {
  std::uint32_t number = 0;
  for (char c : value) {
    // Stops at the first character that is no digit, so 12K gives 12, and a value that does not
    // begin with a digit gives 0.
    if (c < '0' || c > '9')
      break;
    number = number * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

// The callers choose what is replaced. With "/" every slash becomes a backslash; with "//" only a
// pair does, so "A//B /C" becomes "A\B /C" and the single slash stays.
std::string Backslashed(std::string_view value, std::string_view find) {
  std::string text(value);
  ReplaceAll(text, find, "\\");
  return text;
}

// A directory as the PATH statement stores it.
std::string DirectoryValue(std::string_view value) {
  std::string text(value);
  UpperCaseNls(text);
  ReplaceAll(text, "/", "\\");
  return text;
}

// A file name whose trailing blanks do not belong to it.
std::string FileNameValue(std::string_view value) {
  std::string text = Backslashed(value, "/");
  TrimRight(text);
  return text;
}

struct Choice {
  std::string_view word;
  std::uint8_t code;
};

// Compares without regard to case and returns the fallback for a word that is not in the table.
// The callers here pass a code that their table also holds or, for downloads, a named constant.
std::uint8_t ChoiceCode(std::span<const Choice> choices, std::string_view value,
                        std::uint8_t fallback) {
  for (const Choice& c : choices) {
    if (EqualsNoCase(c.word, value))
      return c.code;
  }
  return fallback;
}

constexpr Choice kDownloadModes[] = {{"STATIC", 2}, {"DYNAMIC", 3}, {"DELETE", 4}};
constexpr Choice kWorkstationOnly[] = {{"RUN", 16}, {"DOWNLOAD", 5}, {"NO", 0}};
constexpr Choice kProgramTypes[] = {
    {"FULLSCREEN", 11}, {"REALMODE", 12}, {"WVIO", 13}, {"QY", 31}, {"DETACHED", 15}};
constexpr Choice kWindowSizes[] = {{"MIN", 18}, {"MAX", 19}, {"NORMAL", 17}};
constexpr Choice kConfigSysChoices[] = {{"YES", 1}, {"NO", 0}, {"PROMPT", kConfigSysPrompt}};

std::uint8_t TargetDirectoryKind(std::string_view value) {
  if (EqualsNoCase(value, "YES") || EqualsNoCase(value, "PWSFILE"))
    return kTargetIsFullPath;
  if (EqualsNoCase(value, "WORK"))
    return kTargetInWorkDirectory;
  // AuxDirectoryNumber counts from 1, and 0 leads on to the default below. The target codes for
  // the auxiliary directories must be consecutive: number 3 gives kTargetInAux1Directory + 2.
  if (const int n = AuxDirectoryNumber(value))
    return static_cast<std::uint8_t>(kTargetInAux1Directory + n - 1);
  return kTargetInFileDirectory;  // NO and FILE
}

// Both this and Index depend on the order of KeywordId. The numbered keywords must stay
// consecutive and ascending, or values would land in the wrong array element.
bool InRange(KeywordId id, KeywordId first, KeywordId last) {
  return id >= first && id <= last;
}
int Index(KeywordId id, KeywordId first) {
  return static_cast<int>(id) - static_cast<int>(first);
}

// Directories are stored in upper case with backslashes, while labels, the description and
// driveOnly keep the text as given.
void ApplyPath(PathStatement& s, KeywordId id, std::string_view v) {
  using K = KeywordId;
  if (InRange(id, K::Aux1, K::Aux18)) {
    // Aux1 goes to element 0 and Aux18 to element 17, so the array needs at least 18 elements; the
    // same holds for the labels.
    s.auxDirectories[static_cast<std::size_t>(Index(id, K::Aux1))] = DirectoryValue(v);
    return;
  }
  if (InRange(id, K::Aux1Label, K::Aux18Label)) {
    s.auxLabels[static_cast<std::size_t>(Index(id, K::Aux1Label))] = std::string(v);
    return;
  }
  switch (id) {
    case K::FileDirectory:
      s.fileDirectory = DirectoryValue(v);
      break;
    case K::WorkDirectory:
      s.workDirectory = DirectoryValue(v);
      break;
    case K::FileLabel:
      s.fileLabel = std::string(v);
      break;
    case K::WorkLabel:
      s.workLabel = std::string(v);
      break;
    case K::Description:
      s.description = std::string(v);
      break;
    case K::DriveOnly:
      s.driveOnly = std::string(v);
      break;
    default:
      break;
  }
}

// Each keyword overwrites its field, so of a repeated keyword the last value stays. Keywords that
// do not belong to the statement fall through to the default and change nothing.
void ApplyFile(FileStatement& s, KeywordId id, std::string_view v) {
  using K = KeywordId;
  switch (id) {
    case K::Name:
      s.name = v;
      break;
    case K::Download:
      // An unknown word counts as static.
      s.downloadMode = ChoiceCode(kDownloadModes, v, kDownloadStatic);
      break;
    case K::When:
      s.condition = Backslashed(v, "/");
      break;
    case K::Dll:
      s.library = YesNo(v);
      break;
    case K::Hidden:
      s.hidden = YesNo(v);
      break;
    case K::ReadOnly:
      s.readOnly = YesNo(v);
      break;
    case K::Size:
      s.size = DecimalNumber(v);
      break;
    case K::Exit:
      // Only a doubled slash is a path separator here; a single one is kept, as in the unpack text
      // below.
      s.exit = Backslashed(v, "//");
      break;
    case K::ExitWhen:
      s.exitCondition = v;
      break;
    case K::ExitIgnoreErr:
      s.ignoreExitError = YesNo(v);
      break;
    case K::Date:
      s.date = v;
      break;
    case K::Time:
      s.time = v;
      break;
    // Two keywords for one field: if a statement has both, the later one wins.
    case K::Host:
    case K::Source:
      s.sourceName = FileNameValue(v);
      break;
    case K::Pws:
      // Trailing blanks are kept here, unlike in the source name, which goes through
      // FileNameValue.
      s.targetName = Backslashed(v, "/");
      break;
    case K::PwsPath:
      s.targetDirectoryKind = TargetDirectoryKind(v);
      break;
    case K::Volume:
      s.volume = v;
      break;
    case K::Unpack:
      s.unpack = Backslashed(v, "//");
      break;
    case K::PackId:
      s.packId = v;
      break;
    case K::ReplaceInUse:
      s.replaceInUse = v;
      break;
    default:
      break;
  }
}

void ApplyApplType(ApplTypeStatement& s, KeywordId id, std::string_view v) {
  using K = KeywordId;
  switch (id) {
    case K::HostQy:
      s.hostWindowSystem = YesNo(v);
      break;
    case K::Mfi:
      s.mfi = YesNo(v);
      break;
    case K::Update:
      s.update = YesNo(v);
      break;
    case K::PwsOnly:
      // An unknown word is treated like NO, which has the code 0.
      s.workstationOnly = ChoiceCode(kWorkstationOnly, v, 0);
      break;
    case K::GulCommand:
      s.hostCommand = YesNo(v);
      break;
    case K::Program:
      // An unknown word gets 31, the code of QY.
      s.programType = ChoiceCode(kProgramTypes, v, 31);
      break;
    case K::Show:
      s.show = YesNo(v);
      break;
    default:
      break;
  }
}

void ApplyWindow(WindowStatement& s, KeywordId id, std::string_view v) {
  using K = KeywordId;
  switch (id) {
    // The same keyword takes a word here and a decimal number in the file, package and component
    // statements. An unknown word gets the code of NORMAL.
    case K::Size:
      s.size = ChoiceCode(kWindowSizes, v, 17);
      break;
    case K::Visible:
      s.visible = YesNo(v);
      break;
    case K::AutoClose:
      s.autoClose = YesNo(v);
      break;
    default:
      break;  // XORGIN, YORGIN, WIDTH, HEIGHT fill nothing
  }
}

// Some values go both to the record and to the context's bytes. The context holds one set of
// these, so with several package statements the bytes reflect the latest, while each record keeps
// its own.
void ApplyPackage(PackageDefinition& s, const PackageContext& ctx, KeywordId id,
                  std::string_view v) {
  using K = KeywordId;
  switch (id) {
    case K::PackageName:
      s.productName = v;
      ctx.setText(L::kProductName, v);
      break;
    case K::PackageFile:
      s.packageFile = FileNameValue(v);
      break;
    case K::Size:
      s.size = DecimalNumber(v);
      break;
    case K::PackageNumber:
      s.programNumber = v;
      ctx.setText(L::kProgramNumber, v);
      break;
    case K::PkgDescrFile:
      s.descriptionFile = FileNameValue(v);
      break;
    case K::Vrm:
      s.version = v;
      ctx.setText(L::kPackageVersion, v);
      break;
    case K::Feature:
      s.feature = v;
      ctx.setText(L::kFeature, v);
      break;
    case K::HostLoc:
      s.hostLocation = Backslashed(v, "/");
      // Writes the converted text, not v, so that the record and the context agree on the
      // backslashes.
      ctx.setText(L::kHostLocation, s.hostLocation);
      break;
    case K::Update:
      s.update = YesNo(v);
      break;
    case K::UpdateConfigSys:
      // An unknown word means prompting, the same choice NewStatement sets before any keyword is
      // read.
      s.configSysUpdate = ChoiceCode(kConfigSysChoices, v, kConfigSysPrompt);
      ctx.setConfigSysChoice(s.configSysUpdate);
      break;
    case K::UnpackPkgFile:
      s.unpackPackageFile = YesNo(v);
      ctx.setUnpackFlag(s.unpackPackageFile);
      break;
    case K::MifFile:
      s.mifFile = FileNameValue(v);
      break;
    default:
      break;  // ADMIN, APPENDFILE, LICENSEFILE are checked but kept nowhere
  }
}

void ApplyComponent(ComponentStatement& s, KeywordId id, std::string_view v) {
  using K = KeywordId;
  switch (id) {
    case K::Name:
      s.name = v;
      break;
    case K::Id:
      s.id = v;
      break;
    case K::Requires:
      s.requiredIds = v;
      break;
    case K::Description:
      s.description = v;
      break;
    case K::Display:
      s.display = YesNo(v);
      break;
    case K::Size:
      s.size = DecimalNumber(v);
      break;
    case K::Vrm:
      s.version = v;
      break;
    case K::Number:
      s.number = v;
      break;
    case K::Feature:
      s.feature = v;
      break;
    case K::PackageFile:
      // Stored as written, whereas the package statement converts slashes and trims blanks for the
      // keyword of the same name.
      s.packageFile = v;
      break;
    case K::Shared:
      // Anything but NO makes the component shared, while display and deleteOnRemove need an
      // explicit YES.
      s.shared = NoOrOther(v);
      break;
    case K::Delete:
      s.deleteOnRemove = YesNo(v);
      break;
    case K::DeferWhen:
      s.deferCondition = v;
      break;
    default:
      break;
  }
}

// The record keeps its own level, but the context gathers the levels of all service level
// statements in order: A1 followed by B2 leaves A1B2 there.
void ApplyServiceLevel(ServiceLevelStatement& s, const PackageContext& ctx, KeywordId id,
                       std::string_view v) {
  if (id != KeywordId::Level)
    return;
  s.level = v;
  std::string level(ctx.text(L::kServiceLevel));
  // The initial value only marks that no level has been read. It is dropped before the first level
  // is appended and would otherwise stand in front of it.
  if (level == kInitialServiceLevel)
    level.clear();
  level.append(v);
  ctx.setText(L::kServiceLevel, level);  // cut to 21 characters
}

// Source, unpack and exit values are converted as in ApplyFile, so the two should change together.
void ApplyPackFile(PackFileStatement& s, KeywordId id, std::string_view v) {
  using K = KeywordId;
  switch (id) {
    case K::Source:
      s.sourceName = FileNameValue(v);
      break;
    case K::Id:
      s.id = v;
      break;
    case K::Unpack:
      s.unpack = Backslashed(v, "//");
      break;
    case K::Exit:
      s.exit = Backslashed(v, "//");
      break;
    case K::ExitWhen:
      s.exitCondition = v;
      break;
    case K::Volume:
      s.volume = v;
      break;
    case K::ExitIgnoreErr:
      s.ignoreExitError = YesNo(v);
      break;
    default:
      break;
  }
}

// Positions, occurrences and conditions are kept as text without conversion; only the three
// switches at the end become codes.
void ApplyAddConfig(AddConfigStatement& s, KeywordId id, std::string_view v) {
  using K = KeywordId;
  switch (id) {
    case K::AddStr:
      s.addText = v;
      break;
    case K::Location:
      s.location = v;
      break;
    case K::FileSearchPos:
      s.fileSearchPosition = v;
      break;
    case K::FileSearchStrOcc:
      s.fileSearchOccurrence = v;
      break;
    case K::ReplaceOcc:
      s.replaceOccurrence = v;
      break;
    case K::FileSearchStr:
      s.fileSearchText = v;
      break;
    case K::TargetDir:
      s.targetDirectory = v;
      break;
    case K::AddWhen:
      s.addCondition = v;
      break;
    case K::DeleteWhen:
      s.deleteCondition = v;
      break;
    case K::Unique:
      s.unique = v;
      break;
    case K::Var:
      s.variable = v;
      break;
    case K::Name:
      s.fileName = v;
      break;
    case K::DeleteLine:
      // This switch and the two after it are turned off by NO alone; any other word turns them on.
      s.deleteLine = NoOrOther(v);
      break;
    case K::PartialString:
      s.partialString = NoOrOther(v);
      break;
    case K::CaseSensitive:
      s.caseSensitive = NoOrOther(v);
      break;
    default:
      break;
  }
}

// Shares many keywords with ApplyAddConfig but has a record type of its own, so a new common
// keyword needs a case in both.
void ApplyUpdateConfig(UpdateConfigStatement& s, KeywordId id, std::string_view v) {
  using K = KeywordId;
  switch (id) {
    case K::Var:
      s.variable = v;
      break;
    case K::VarOcc:
      s.variableOccurrence = v;
      break;
    case K::FileSearchPos:
      s.fileSearchPosition = v;
      break;
    case K::FileSearchStr:
      s.fileSearchText = v;
      break;
    case K::FileSearchStrOcc:
      s.fileSearchOccurrence = v;
      break;
    case K::VarValue:
      s.variableValue = v;
      break;
    case K::AddStr:
      s.addText = v;
      break;
    case K::LineLocation:
      s.lineLocation = v;
      break;
    case K::LineSearchPos:
      s.lineSearchPosition = v;
      break;
    case K::LineSearchStr:
      s.lineSearchText = v;
      break;
    case K::TargetDir:
      s.targetDirectory = v;
      break;
    case K::AddWhen:
      s.addCondition = v;
      break;
    case K::DeleteWhen:
      s.deleteCondition = v;
      break;
    case K::Name:
      s.fileName = v;
      break;
    case K::Delimiter:
      s.delimiter = v;
      break;
    case K::CaseSensitive:
      s.caseSensitive = NoOrOther(v);
      break;
    default:
      break;
  }
}

// Each message is stored twice. A later options statement replaces the text in the context, while
// the earlier record keeps its own.
void ApplyOptions(OptionsStatement& s, const PackageContext& ctx, KeywordId id,
                  std::string_view v) {
  using K = KeywordId;
  switch (id) {
    case K::SuccessInsMsg:
      s.installMessage = v;
      ctx.setText(L::kInstallMessage, v);
      break;
    case K::SuccessUpdMsg:
      s.updateMessage = v;
      ctx.setText(L::kUpdateMessage, v);
      break;
    case K::SuccessResMsg:
      s.restoreMessage = v;
      ctx.setText(L::kRestoreMessage, v);
      break;
    case K::SuccessDelMsg:
      s.deleteMessage = v;
      ctx.setText(L::kDeleteMessage, v);
      break;
    default:
      break;
  }
}

}  // namespace

// Returns the new record, which the context's list owns, or null when an allowance is used up or
// memory ran out. The two causes look the same to the caller.
PackageStatement* NewStatement(StatementId id, std::uint32_t line, PackageContext& context) {
  // A reference, so what is subtracted below stays subtracted for the rest of the reading.
  ReadAllowance& left = context.allowance;
  // The end of an include is recorded even when no statement is left in the allowance, and it
  // costs none.
  const bool counted = id != StatementId::EndOfInclude;
  if (counted && left.statements == 0)
    return nullptr;
  // Components have two limits of their own: what is left of the allowance, and the count kept in
  // the context's bytes. Both are tested before anything is added, so a refusal changes nothing.
  if (id == StatementId::Component &&
      (left.components == 0 ||
       context.componentCount() >= static_cast<std::int32_t>(kMaxComponentsPerFile))) {
    return nullptr;
  }
  // Made in its place in the list: a record is too large to be made once more to be moved.
  struct InPlace {
    StatementId id;
    std::uint32_t line;
    // emplace_back builds the element from an InPlace, and this conversion supplies the record at
    // that moment.
    operator PackageStatement() const { return MakeStatement(id, line); }
  };
  try {
    context.statements.emplace_back(InPlace{id, line});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Charged only once the record is in the list, so a failed allocation uses up no allowance. The
  // tests above ensure that neither number goes below zero.
  if (counted)
    --left.statements;
  if (id == StatementId::Component)
    --left.components;
  switch (id) {
    case StatementId::File:
      context.setFileCount(context.fileCount() + 1);
      break;
    case StatementId::Component:
      context.setComponentCount(context.componentCount() + 1);
      break;
    case StatementId::Package:
      // Sets the defaults for keywords the statement may leave out; otherwise the values of an
      // earlier package statement would remain. Name, number and version are not reset here.
      context.setText(L::kFeature, "0000");
      context.setText(L::kHostLocation, "");
      context.setConfigSysChoice(kConfigSysPrompt);
      context.setUnpackFlag(0);
      break;
    default:
      break;
  }
  return &context.statements.back();
}

// Returns 1 when the value was taken or the keyword means nothing to this statement, and 0 only
// when memory ran out. The record's id decides which of its parts is accessed, so id and content
// must belong together.
int ApplyKeyword(PackageStatement& record, PackageContext& context, KeywordId keyword,
                 std::string_view value) {
  try {
    switch (record.id) {
      case StatementId::Path:
        ApplyPath(record.path(), keyword, value);
        break;
      case StatementId::File:
        ApplyFile(record.file(), keyword, value);
        break;
      case StatementId::Exit:
        // The library name is kept as text here, while the same keyword in a file statement is a
        // yes or no flag.
        if (keyword == KeywordId::Dll)
          record.exit().library = value;
        break;
      case StatementId::ApplType:
        ApplyApplType(record.applType(), keyword, value);
        break;
      case StatementId::Window:
        ApplyWindow(record.window(), keyword, value);
        break;
      case StatementId::Include:
        if (keyword == KeywordId::Name) {
          // Prepared in a local string and moved in last, so that running out of memory during the
          // conversion leaves the former name in place.
          std::string name = FileNameValue(value);
          UpperCaseNls(name);
          record.include().fileName = std::move(name);
        }
        break;
      case StatementId::Package:
        ApplyPackage(record.package(), context, keyword, value);
        break;
      case StatementId::Component:
        ApplyComponent(record.component(), keyword, value);
        break;
      case StatementId::ServiceLevel:
        ApplyServiceLevel(record.serviceLevel(), context, keyword, value);
        break;
      case StatementId::Catalog:
        if (keyword == KeywordId::Name) {
          // Only the name is also written to the context's bytes; the description stays in the
          // record.
          record.catalog().name = value;
          context.setText(L::kCatalogName, value);
        } else if (keyword == KeywordId::Description) {
          record.catalog().description = value;
        }
        break;
      case StatementId::Disk:
        if (keyword == KeywordId::Name)
          record.disk().name = value;
        if (keyword == KeywordId::Volume)
          record.disk().volume = value;
        break;
      case StatementId::PackFile:
        ApplyPackFile(record.packFile(), keyword, value);
        break;
      case StatementId::AddConfig:
        ApplyAddConfig(record.addConfig(), keyword, value);
        break;
      case StatementId::UpdateConfig:
        ApplyUpdateConfig(record.updateConfig(), keyword, value);
        break;
      case StatementId::Options:
        ApplyOptions(record.options(), context, keyword, value);
        break;
      // These records have no fields to fill, so any keyword is accepted without effect.
      case StatementId::Comment:
      case StatementId::EndOfInclude:
        break;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace installer::language
