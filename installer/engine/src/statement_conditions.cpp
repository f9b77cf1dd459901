/*
 * Supplies the conditions of package statements with what they test, and evaluates them.
 * PublishInstallVariables sets the installer variables, which has to happen before a condition
 * that names one is evaluated. A condition is compiled to a tree, gets the variables' values put
 * into its words and is then computed, asking about files through the context that
 * MakeConditionContext builds. EvaluateStatementCondition tells the user of a faulty condition,
 * while ConditionReadsOnlyItsPath makes a silent trial evaluation. Apart from that,
 * CountProgressSteps works out how many FILE statements an action will process.
 */
#include "engine/statement_conditions.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/file_fetch.h"
#include "engine/file_helpers.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "platform/filesystem.h"
#include "shared/command_line_options.h"
#include "shared/engine_protocol.h"
#include "shared/installer_paths.h"
#include "shared/request_block.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;
using OL = CommandLineOptionsLayout;

std::string_view YesNo(bool yes) {
  return yes ? "YES" : "NO";
}

// Only the first character is kept, so a boot drive given as "D:" is published as "D"; an empty
// one becomes "C".
std::string BootDriveLetter() {
  std::string boot;
  std::ignore = GetBootDrive(boot);  // unknown: the usual boot drive
  return boot.empty() ? std::string("C") : boot.substr(0, 1);
}

std::string_view SourceName(std::uint16_t sourceType) {
  switch (static_cast<SourceType>(sourceType)) {
    case SourceType::Kro:
      return "KRO";
    case SourceType::Zro:
      return "ZRO";
    case SourceType::Jq:
      return "JQ";
    default:
      return "DRIVE";
  }
}

// A range test: it holds only while the enumerators from Jq to Zro stand next to each other. A
// source type inserted between them would count as a host source too.
bool IsHostSource(std::uint16_t sourceType) {
  return sourceType >= static_cast<std::uint16_t>(SourceType::Jq) &&
         sourceType <= static_cast<std::uint16_t>(SourceType::Zro);
}

// The selected product's description file, where it is fetched from.
std::string DescriptionSource(const InstBlock& block, const PackageContext& context) {
  // The index is checked while still signed; a negative one cast to size_t first would become a
  // huge position. No selection and no description file both give an empty name.
  const std::int32_t selected = block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount))
    return {};
  const std::string_view description =
      block.catalogEntry(static_cast<std::size_t>(selected)).descriptionFile();
  if (description.empty())
    return {};
  return PackageSourceName(context, description);
}

// The product's source directory: the command line's when it names one, else the package's
// location; a relative directory of a drive source is taken on the session's drive.
std::string SourceDirectory(const PackageContext& context, const CommandLineOptions& options) {
  char location[FILE_NAME_SIZE];
  SelectSourceLocation(static_cast<SourceType>(context.sourceType()),
                       context.text(CL::kHostLocation), location);
  std::string directory = location;
  if (const std::string_view given = options.text(OL::kSourceDirectory); !given.empty())
    directory = given;
  // A host location is returned as it stands, and so is a path with a ":" anywhere, which is taken
  // to name its drive already.
  if (IsHostSource(context.sourceType()) || directory.empty() ||
      directory.find(':') != std::string::npos)
    return directory;
  // With a session of "D", "PKG\SRC" becomes "D:\PKG\SRC", and "\PKG" becomes "D:\PKG" without a
  // second backslash.
  std::string full(context.text(CL::kHostSession).substr(0, 1));
  full += ':';
  if (directory.front() != '\\')
    full += '\\';
  return full + directory;
}

// An unknown mode gives an empty name, on which PublishInstallVariables does not set VKOIACTION at
// all.
std::string_view ActionName(std::uint16_t mode) {
  switch (mode) {
    case kActionInstall:
      return "INSTALL";
    case kActionUpdate:
      return "UPDATE";
    case kActionDelete:
      return "DELETE";
    case kActionRestore:
      return "RESTORE";
    default:
      return {};
  }
}

using Variables = std::vector<std::pair<std::string, std::string>>;

void AddPackageVariables(const InstBlock& block, const PackageContext& context, Variables& out) {
  out.emplace_back("VKOIFILEDIR", context.text(CL::kFileDirectory));
  out.emplace_back("VKOIWORKDIR", context.text(CL::kWorkDirectory));
  out.emplace_back("VKOIBOOTDRIVE", BootDriveLetter());
  // The directories are numbered from 1, both in the variable's name and in AuxDirectory: the
  // first is VKOIAUX1DIR.
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    out.emplace_back("VKOIAUX" + std::to_string(n) + "DIR",
                     context.text(PackageContext::AuxDirectory(n)));
  }
  out.emplace_back("VKOISESSION", context.text(CL::kHostSession));
  out.emplace_back("VKOIPKGFILE", context.text(CL::kPackageFileName));
  out.emplace_back("VKOIPKGFEATURE", context.text(CL::kFeature));
  out.emplace_back("VKOIPKGNAME", context.text(CL::kProductName));
  out.emplace_back("VKOIPKGNUMBER", context.text(CL::kProgramNumber));
  out.emplace_back("VKOIPKGSVCLVL", context.text(CL::kServiceLevel));
  out.emplace_back("VKOIPKGVRM", context.text(CL::kPackageVersion));
  out.emplace_back("VKOIOVERWRITE", YesNo(context.overwrite() != 0));
  out.emplace_back("VKOIUPDATECNF", YesNo(context.configSysInPlace() != 0));
  // Only the value 1 gives YES here, while the two flags above give YES for anything but 0.
  out.emplace_back("VKOIPKGUPDATE", YesNo(context.isUpdate() == 1));
  out.emplace_back("VKOISOURCE", SourceName(context.sourceType()));
  out.emplace_back("VKOIPKGDESCR", DescriptionSource(block, context));
}

void AddOptionVariables(const PackageContext& context, const CommandLineOptions& options,
                        Variables& out) {
  out.emplace_back("VKOICATALOG", options.text(OL::kCatalog));
  out.emplace_back("VKOIPRODUCT", options.text(OL::kProduct));
  out.emplace_back("VKOIRESPFILE", options.text(OL::kResponseFile));
  out.emplace_back("VKOINONINTERACT", YesNo(options.nonInteractive()));
  // Both coordinates go into one value, x first: 40 and 25 give "40,25".
  out.emplace_back("VKOIWNDCOORDS",
                   std::to_string(options.windowX()) + "," + std::to_string(options.windowY()));
  out.emplace_back("VKOIGENRESPDIR", options.text(OL::kResponseDirectory));
  out.emplace_back("VKOIERRORLOG", options.errorLog());
  out.emplace_back("VKOIHISTORYLOG", options.historyLog());
  for (int level = 3; level <= 5; ++level)
    out.emplace_back("VKOIL" + std::to_string(level) + "LOG", options.levelLog(level));
  out.emplace_back("VKOISOURCEDIR", SourceDirectory(context, options));
  out.emplace_back("VKOITARGETDIR", options.text(OL::kTargetDirectory));
  out.emplace_back("VKOITARGETCNF", options.text(OL::kTargetConfigSys));
  out.emplace_back("VKOIOS", "TRV");
}

// ---- conditions -------------------------------------------------------------------------

std::uint16_t MessageFor(ConditionError error) {
  // 0 stands for a condition that was evaluated, which EvaluateStatementCondition relies on.
  // Errors without a case of their own share the general message.
  switch (error) {
    case ConditionError::None:
      return 0;
    case ConditionError::NoMemory:
      return kConditionNoMemory;
    case ConditionError::IncompatibleTypes:
      return kConditionNotANumber;
    default:
      return kConditionNotValid;
  }
}

// Copies the node with everything below it, so the two trees share nothing. A field added to
// ConditionNode has to be copied here too, or a condition taken from the kept ones would differ
// from one freshly compiled.
std::unique_ptr<ConditionNode> CopyTree(const ConditionNode& node) {
  auto copy = std::make_unique<ConditionNode>();
  copy->type = node.type;
  copy->word = node.word;
  copy->quoted = node.quoted;
  copy->number = node.number;
  if (node.left)
    copy->left = CopyTree(*node.left);
  if (node.right)
    copy->right = CopyTree(*node.right);
  return copy;
}

// Conditions as compiled from their text, before any variable is put in: a package names the
// same few conditions for each of its files. Only texts of single-byte characters are kept, as
// how the others compile depends on the code page.
class CompiledConditions {
 public:
  // Matches the exact text, so the same condition with other spacing is another entry. The tree
  // stays the property of this list, and the pointer is good only until keep clears it.
  const ConditionNode* find(std::string_view text) const {
    for (const auto& [known, tree] : entries_) {
      if (known == text)
        return tree.get();
    }
    return nullptr;
  }

  void keep(std::string_view text, const ConditionNode& tree) {
    if (!std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return;
    // A full list is dropped whole instead of losing its oldest entry: the 17th different text
    // leaves just itself. This bounds the memory and the length of the search in find.
    if (entries_.size() == kLimit)
      entries_.clear();
    entries_.emplace_back(std::string(text), CopyTree(tree));
  }

 private:
  static constexpr std::size_t kLimit = 16;
  std::vector<std::pair<std::string, std::unique_ptr<ConditionNode>>> entries_;
};

// The condition compiled as written into the parser's tree, which is the parser's own to change.
bool Compile(ConditionParser& parser, std::string_view condition) {
  // One list for each thread, so finding and keeping need no lock.
  static thread_local CompiledConditions compiled;
  try {
    if (const ConditionNode* known = compiled.find(condition)) {
      // The parser gets a copy because Evaluate writes the variables' values into the words of its
      // tree. In the kept tree they would stay, and later evaluations would see old values.
      parser.tree = CopyTree(*known);
      parser.error = ConditionError::None;
      return true;
    }
    // A text that does not compile is not kept, so it is compiled again each time and reports its
    // own error.
    if (!CompileCondition(parser, condition))
      return false;
    // Has to come before the words are rewritten, while the tree still holds the variables' names.
    // Running out of memory during this copy fails the condition as well, though it had compiled.
    compiled.keep(condition, *parser.tree);
    return true;
  } catch (const std::bad_alloc&) {
    parser.error = ConditionError::NoMemory;
    return false;
  }
}

// Compiles the condition as written and puts the installer variables into its word operands.
// The value of a condition that is not a number counts as incompatible.
ConditionError Evaluate(std::string_view condition, ConditionContext& context, int& result) {
  // The result is written only when None is returned; on any error the caller's value stays as it
  // was.
  auto parser = CreateConditionParser();
  if (!parser)
    return ConditionError::NoMemory;
  if (!Compile(*parser, condition))
    return parser->error;
  // Values go into the words of the compiled tree and not into the text before compiling, so a
  // value with blanks or an operator in it stays a single operand.
  const bool substituted = RewriteConditionWords(*parser, [](std::string& word) {
    std::string value;
    if (SubstituteVariables(word, value) != 0)
      return false;
    word = std::move(value);
    return true;
  });
  if (!substituted)
    return ConditionError::InvalidExpression;
  ConditionValue value;
  if (!EvaluateCondition(*parser, context, value))
    return parser->error;
  if (value.type != ConditionValueType::Number)
    return ConditionError::IncompatibleTypes;
  result = value.number;
  return ConditionError::None;
}

// The condition as the user is shown it: with the variables' values in place.
std::string ShownCondition(std::string_view condition) {
  // When the substitution fails, which may be the very fault being reported, the text as written
  // is shown instead.
  std::string shown;
  if (SubstituteVariables(condition, shown) != 0)
    return std::string(condition);
  return shown;
}

// ---- file words -------------------------------------------------------------------------

// A directory that does not exist is as empty as one without entries; one that cannot be
// listed is not.
std::uint16_t DirectoryIsEmpty(std::string_view path) {
  platform::FileInfo info;
  const platform::Error found = platform::QueryPathInfo(path, info);
  if (found == platform::Error::FileNotFound || found == platform::Error::PathNotFound)
    return 1;
  // Any other failure of the look-up, or a path that names something other than a directory,
  // counts as not empty.
  if (platform::Failed(found) || (info.attributes & platform::attr::kDirectory) == 0)
    return 0;
  std::string pattern(path);
  // "C:\DATA" becomes "C:\DATA\*", and a root such as "C:\" becomes "C:\*" without a doubled
  // backslash.
  if (pattern.back() != '\\')
    pattern += '\\';
  pattern += '*';
  platform::DirectorySearch search;
  platform::FileInfo entry;
  // Hidden and system entries and subdirectories are asked for as well, so a directory that holds
  // nothing else is not taken for empty.
  constexpr std::uint32_t kEveryEntry =
      platform::attr::kHidden | platform::attr::kSystem | platform::attr::kDirectory;
  return search.first(pattern, kEveryEntry, entry) == platform::Error::NoMoreFiles ? 1 : 0;
}

// Date and time down to the minute, in the order they are compared.
using Stamp = std::array<int, 5>;

// The decimal value of the two characters at `at` (as far as they are digits); 0 when there
// are none.
int TwoDigits(std::string_view text, std::size_t at) {
  // Stops at the first character that is no digit and at the end of the text: "07" gives 7, "1:"
  // gives 1, and an empty text gives 0.
  int value = 0;
  for (std::size_t i = at; i < at + 2 && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      break;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Without a FILE statement both texts stay empty and the stamp is {2000, 0, 0, 0, 0}. That is
// later than every file dated before 2000 and earlier than any file dated since.
Stamp StatementStamp(const PackageStatement* statement) {
  std::string_view date;
  std::string_view time;
  if (statement && statement->id == StatementId::File) {
    date = statement->file().date;
    time = statement->file().time;
  }
  // Two-digit years from 80 belong to the 1900s and lower ones to the 2000s: "950314" with "1230"
  // gives {1995, 3, 14, 12, 30}, while a year of "79" gives 2079.
  const int year = TwoDigits(date, 0);
  return {year >= 80 ? 1900 + year : 2000 + year, TwoDigits(date, 2), TwoDigits(date, 4),
          TwoDigits(time, 0), TwoDigits(time, 2)};
}

// ---- progress steps ---------------------------------------------------------------------

// Whether the action processes the FILE statements of the component.
bool ComponentCounts(const ComponentStatement& statement, const ComponentRecord& record,
                     std::uint16_t mode) {
  // For install, update and delete a shared component counts only by the user's choice of shared
  // ones, whatever its selected or installed mark says. Delete asks deleteOnRemove of the
  // components that are not shared alone, and restore looks at nothing but the saved backup.
  const bool shared = statement.shared != 0;
  const bool sharedChosen = shared && record.chosenShared() != 0;
  switch (mode) {
    case kActionInstall:
      return (record.selected() != 0 && !shared) || sharedChosen;
    case kActionUpdate:
      return (record.installed() != 0 && !shared) || sharedChosen;
    case kActionDelete:
      return (record.selected() != 0 && statement.deleteOnRemove == 1 && !shared) || sharedChosen;
    case kActionRestore:
      return record.backupSaved() == 1;
    default:
      return false;
  }
}

}  // namespace

// Goes on after a variable that cannot be set, so the others still get their values; false then
// says that at least one is missing.
bool PublishInstallVariables(const InstBlock& block, std::uint16_t mode) {
  const PackageContext context(block.packageContextBytes());
  const CommandLineOptions options(block);
  Variables variables;
  AddPackageVariables(block, context, variables);
  if (const std::string_view action = ActionName(mode); !action.empty())
    variables.emplace_back("VKOIACTION", action);
  AddOptionVariables(context, options, variables);

  bool allSet = true;
  for (const auto& [name, value] : variables) {
    if (SetVariable(name, value) != 1)
      allSet = false;
  }
  return allSet;
}

// The context points to the run's package and to the statement, so it must not outlive either. The
// path is copied into the test function, which therefore stays valid when the context is returned
// or moved.
ConditionContext MakeConditionContext(const ActionRun& run, std::string_view path,
                                      const PackageStatement* statement, bool pathIsFree) {
  ConditionContext context;
  context.window = run.window;
  context.path = std::string(path);
  context.packageContext = &run.package;
  context.statement = statement;
  context.action = run.mode;
  context.testFileCondition = [pathIsFree, path = context.path](
                                  std::uint32_t, FileConditionKind kind, const std::string& file,
                                  PackageContext*, const PackageStatement* owner) -> std::uint16_t {
    // With pathIsFree the caller vouches that nothing stands at the path, and the three words are
    // answered without a look at the disk. The comparison is by exact text: another spelling of
    // the same path, or another kind of test, goes to TestFileCondition.
    if (pathIsFree && file == path) {
      switch (kind) {
        case FileConditionKind::Exist:
          return 0;
        case FileConditionKind::NotExist:
        case FileConditionKind::OutOfDate:
          return 1;
        default:
          break;
      }
    }
    return TestFileCondition(kind, file, owner);
  };
  return context;
}

int EvaluateStatementCondition(const ActionRun& run, std::string_view condition,
                               ConditionContext& context) {
  // Cleared for each evaluation. As a faulty condition and a false one both return 0, the caller
  // tells them apart by this field, and must read it before it evaluates the next condition with
  // the same context.
  context.message = 0;
  int result = 0;
  const std::uint16_t message = MessageFor(Evaluate(condition, context, result));
  if (message == 0)
    return result;
  context.message = message;
  // Whatever the answer, the condition counts as false and the caller ends its action.
  std::ignore = AskUser(run.questions, run.block, run.window, message, ShownCondition(condition),
                        "", "", STYLE_CANCEL_ERROR_HELP);
  return 0;
}

// Evaluates the condition with a file test that notes any look beyond the given path. True means
// that it evaluated without error and asked only about that path or a constant word; a faulty
// condition gives false, with no message to the user.
bool ConditionReadsOnlyItsPath(const ActionRun& run, std::string_view condition,
                               std::string_view path, const PackageStatement* statement,
                               bool pathIsFree) {
  ConditionContext context = MakeConditionContext(run, path, statement, pathIsFree);
  // Taken out before the replacement is put in, as the replacement passes questions about the path
  // on to it. The new function refers to this context and to locals, so the context must stay in
  // this call.
  const TestFileConditionFn ownTest = std::move(context.testFileCondition);
  bool readsElsewhere = false;
  // The first word that would look elsewhere decides; a word that the value skips is skipped by
  // the real evaluation too, since every word before it has the value that one gives it.
  context.testFileCondition = [&readsElsewhere, &ownTest, &context](
                                  std::uint32_t window, FileConditionKind kind,
                                  const std::string& file, PackageContext* package,
                                  const PackageStatement* owner) -> std::uint16_t {
    switch (kind) {
      case FileConditionKind::Always:
        return 1;
      case FileConditionKind::Never:
        return 0;
      case FileConditionKind::Exist:
      case FileConditionKind::NotExist:
      case FileConditionKind::OutOfDate:
        if (file == context.path)
          return ownTest(window, kind, file, package, owner);
        break;
      default:
        break;
    }
    // The 0 only lets the evaluation finish; once the flag is set, the result no longer matters.
    // DirEmpty ends here even for the path itself.
    readsElsewhere = true;
    return 0;
  };
  int result = 0;
  return Evaluate(condition, context, result) == ConditionError::None && !readsElsewhere;
}

// Answers 0 or 1 for a single file word, looking at the disk on each call. A kind without a case
// of its own counts as true, like Always.
std::uint16_t TestFileCondition(FileConditionKind kind, std::string_view path,
                                const PackageStatement* statement) {
  switch (kind) {
    case FileConditionKind::OutOfDate:
      // The date's look-up tells a missing file too: whatever is no file whose date can be read
      // (nothing, a directory, a pattern) is out of date.
      return static_cast<std::uint16_t>(FileIsOutOfDate(path, statement));
    case FileConditionKind::NotExist:
      return FileExists(path) == 0 ? 1 : 0;
    case FileConditionKind::Exist:
      return FileExists(path) != 0 ? 1 : 0;
    case FileConditionKind::Never:
      return 0;
    case FileConditionKind::DirEmpty:
      return DirectoryIsEmpty(path);
    case FileConditionKind::Always:
    default:
      return 1;
  }
}

int FileIsOutOfDate(std::string_view path, const PackageStatement* statement) {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  if (GetFileDateTime(path, date, time) != 0)
    return 1;
  // The file's date packs the years since 1980, the month and the day into 7, 4 and 5 bits; the
  // time has the hour in its top 5 bits and the minute in the next 6. So 0x1E6E and 0x63C0 give
  // {1995, 3, 14, 12, 30}. The seconds are dropped, as a statement has none.
  const Stamp file = {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                      (time >> 5) & 0x3F};
  // The arrays compare from the year down to the minute. A file of the very same minute is not out
  // of date; only a later statement makes it so.
  return StatementStamp(statement) > file ? 1 : 0;
}

std::int32_t CountProgressSteps(const PackageStatementList& statements,
                                const ComponentBlock& components, std::uint16_t mode) {
  std::int32_t steps = 0;
  bool counting = true;  // FILE statements ahead of every COMPONENT belong to the whole product
  std::size_t index = 0;
  for (const PackageStatement& statement : statements) {
    if (statement.id == StatementId::Component) {
      // The position is tested first, so no record past the last one is read; a component beyond
      // them does not count, nor do its files. The index moves on for components that do not count
      // too, since records and COMPONENT statements are matched by position.
      counting = index < ComponentBlockLayout::kRecordCount &&
                 ComponentCounts(statement.component(), components.component(index), mode);
      ++index;
    } else if (statement.id == StatementId::File && counting) {
      ++steps;
    }
  }
  return steps;
}

}  // namespace installer::engine
