/*
 * Turns the text of package and catalog files into statement records in a PackageContext, and
 * mistakes into entries of a PackageErrorList. The lexer cuts the text into tokens, RunParse steps
 * through them as a state machine, and a keyword value must pass ValidateKeywordValue before
 * ApplyKeyword stores it in the current record. ReadWithIncludes does this for one file, then
 * walks its records, reads included files with a copy of the context and splices their records in
 * behind the INCLUDE. A single ReadAllowance is handed from file to file, so its limits hold for
 * the whole read. PATH and OPTIONS records are copied into the context only after the includes are
 * in place.
 */
#include "language/package_parser.h"

#include <chrono>
#include <thread>
#include <tuple>

#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "language/condition.h"
#include "language/package_lexer.h"
#include "platform/file.h"
#include "platform/filesystem.h"

using namespace installer::foundation;

namespace installer::language {
namespace {

using K = KeywordId;

// ---- value checks ------------------------------------------------------------------------

bool AllDigits(std::string_view v) {
  // An empty value passes, so a caller that needs digits has to check the length as well.
  for (char c : v) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// Needs digits at `at` and `at + 1`; the callers check length and digits first.
int TwoDigits(std::string_view v, std::size_t at) {
  return (v[at] - '0') * 10 + (v[at + 1] - '0');
}

bool IsSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

// Six digits: the first two may be anything, then month and day. "991231" gives month 12 and day
// 31 and passes, "991301" fails on month 13. The day is compared with 31 whatever the month.
bool CheckDate(std::string_view v) {
  if (v.size() != 6 || !AllDigits(v))
    return false;
  const int month = TwoDigits(v, 2);
  const int day = TwoDigits(v, 4);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Four digits, hours then minutes: "2359" passes, "2400" fails on the hour.
bool CheckTime(std::string_view v) {
  if (v.size() != 4 || !AllDigits(v))
    return false;
  return TwoDigits(v, 0) <= 23 && TwoDigits(v, 2) <= 59;
}

// Splits at blanks (space, TAB, double-byte blank) and hands each word to `word`.
template <typename Fn>
bool ForEachWord(std::string_view v, Fn word) {
  // Text that is empty or all blanks yields no word and returns true, so a caller that needs a
  // word must count them. A false from `word` stops the walk at once.
  std::size_t i = 0;
  while (i < v.size()) {
    int blank = BlankLengthAt(v.substr(i));
    if (blank > 0) {
      i += static_cast<std::size_t>(blank);
      continue;
    }
    const std::size_t start = i;
    while (i < v.size() && BlankLengthAt(v.substr(i)) == 0) {
      // A double-byte character is stepped over whole, so that its second byte is not examined as
      // a character of its own. A lead byte at the very end counts as one byte, which keeps `i`
      // within the text.
      i += (IsDbcsLeadByte(static_cast<unsigned char>(v[i])) && i + 1 < v.size()) ? 2 : 1;
    }
    if (!word(v.substr(start, i - start)))
      return false;
  }
  return true;
}

bool CheckRequires(std::string_view v) {
  // The component record keeps 800 characters and the terminator.
  if (v.size() > 800)
    return false;
  // Each id may have up to 8 bytes; their number is bounded only by the 800 above, and an empty
  // list passes.
  return ForEachWord(v, [](std::string_view id) { return id.size() <= 8; });
}

bool HasBlank(std::string_view v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (BlankLengthAt(v.substr(i)) > 0)
      return true;
  }
  return false;
}

bool IsDriveOnlyWord(std::string_view w) {
  return EqualsNoCase(w, "FILE") || EqualsNoCase(w, "WORK") || AuxDirectoryNumber(w) != 0;
}

// Accepts one or more of the words of IsDriveOnlyWord, in either case. On success the value itself
// is changed to upper case, and that form is what the caller goes on to store; a refused value
// stays as it was.
bool CheckDriveOnly(std::string& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!IsDbcsLeadByte(static_cast<unsigned char>(v[i])))
      continue;
    // The double-byte blank is the one double-byte character allowed here, since it separates
    // words.
    if (BlankLengthAt(std::string_view(v).substr(i)) != 2)
      return false;
    // Passes the second byte of the blank; the loop header then passes the first.
    ++i;
  }
  int words = 0;
  const bool valid = ForEachWord(v, [&words](std::string_view w) {
    ++words;
    return IsDriveOnlyWord(w);
  });
  if (!valid || words == 0)
    return false;
  UpperCaseNls(v);
  return true;
}

bool IsActionLetter(char c) {
  switch (c) {
    case 'i':
    case 'I':
    case 'u':
    case 'U':
    case 'd':
    case 'D':
    case 'r':
    case 'R':
      return true;
    default:
      return false;
  }
}

constexpr std::string_view kActionSeparator = " || ";

// Letters other than I, U and D come out as RESTORE, so the letter must have passed IsActionLetter
// first.
std::string_view ActionWord(char letter) {
  switch (letter) {
    case 'i':
    case 'I':
      return "INSTALL";
    case 'u':
    case 'U':
      return "UPDATE";
    case 'd':
    case 'D':
      return "DELETE";
    default:
      return "RESTORE";
  }
}

// The letters stay as written here, unlike in ExpandActionLetters. Repeated letters and an empty
// value pass.
bool CheckReplaceInUse(std::string_view v) {
  for (char c : v) {
    if (!IsActionLetter(c) && !IsSpaceOrTab(c))
      return false;
  }
  return true;
}

// Keywords whose value is checked for its length alone. The ranges are numeric values of
// KeywordId, so renumbering that enum means changing them too.
bool IsFreeTextKeyword(int id) {
  return (id >= 1 && id <= 4) || id == 8 || (id >= 14 && id <= 16) || (id >= 35 && id <= 42) ||
         id == 44 || id == 45 || (id >= 47 && id <= 50) || (id >= 52 && id <= 89) ||
         (id >= 92 && id <= 111) || id == 116 || id == 119 || id == 123;
}

// The length a value may have. File names that go into 256-byte fields of the shared records
// keep room for their terminator.
std::size_t LengthLimit(const KeywordEntry& keyword) {
  if (keyword.id == K::PackageFile || keyword.id == K::MifFile) {
    return std::min<std::size_t>(keyword.maximumLength, 255);
  }
  return keyword.maximumLength;
}

// Remembers texts that were found valid, so a condition repeated across statements is compiled
// once. Refused texts are not kept and are checked again each time. Without `remembered` the check
// is simply made.
bool IsValidConditionText(std::string_view text, ValidConditions* remembered) {
  if (remembered != nullptr) {
    for (const std::string& known : remembered->texts) {
      // An unused slot holds an empty string; without the second test an empty condition would
      // match it and pass unchecked.
      if (known == text && !known.empty())
        return true;
    }
  }
  ConditionError error = ConditionError::None;  // the reader rejects the value whatever the code
  if (!IsValidCondition(text, error))
    return false;
  // The slots are filled in turn, and when all are used the oldest text is overwritten.
  if (remembered != nullptr)
    remembered->texts[remembered->next++ % remembered->texts.size()].assign(text);
  return true;
}

bool CheckCondition(const StatementEntry& statement, const KeywordEntry& keyword, std::string& v,
                    ValidConditions* remembered) {
  // The letters are expanded before the length check, so the limit applies to the long form: "IU"
  // counts as the 17 characters of "INSTALL || UPDATE".
  if (keyword.id == K::ExitWhen)
    ExpandActionLetters(v);
  if (v.size() > LengthLimit(keyword))
    return false;
  if (keyword.id == K::When && statement.id == StatementId::File &&
      v.find('/') != std::string::npos) {
    // FILE stores its WHEN with "/" read as "\": check the text that will be compiled.
    std::string stored = v;
    // Only the copy is changed; `v` keeps its "/" for the code that stores it. Both characters are
    // one byte, so the length checked above still holds.
    ReplaceAll(stored, "/", "\\");
    return IsValidConditionText(stored, remembered);
  }
  return IsValidConditionText(v, remembered);
}

// ---- parse state -------------------------------------------------------------------------

enum class ParseState : std::uint8_t {
  // The state tells what was read last. A keyword is in place after a statement or a comma, a
  // comma only after an assignment, and a statement anywhere but after a comma.
  Start = 0,
  AfterRecovery = 2,
  AfterStatement = 3,
  AfterAssignment = 4,
  AfterComma = 7,
  End = 8,
};

// All that the parse of one file carries from token to token. An included file gets a Parse of its
// own, so its state, seen keywords and remembered conditions do not mix with those of the
// including file.
struct Parse {
  PackageLexer lexer;
  PackageContext* context = nullptr;
  PackageErrorList* errors = nullptr;
  bool catalog = false;
  ParseState state = ParseState::Start;
  // Tells the lexer which names to try first. It is KeywordFirst after a statement name or comma,
  // where a keyword is due, and StatementFirst after an assignment.
  LookupOrder order = LookupOrder::StatementFirst;
  // Set while the keywords being read belong to a refused statement. They are then reported
  // instead of being applied to the previous record, until a statement is accepted.
  bool rejected = false;
  PackageStatement* record = nullptr;  // the record of the current statement
  // Indexed by the position of a keyword in the table of the current statement, so it has to be
  // cleared whenever the statement changes.
  SeenKeywords seen{};
  std::string text;
  std::string value;
  ValidConditions validConditions;
};

void RecordOnLine(Parse& p, PackageMessage message, std::uint32_t line,
                  std::string_view insert1 = {}, std::string_view insert2 = {}) {
  RecordPackageError(*p.errors, message, line, insert1, insert2, p.lexer.fileName);
}

// On the current line.
void Record(Parse& p, PackageMessage message, std::string_view insert1 = {},
            std::string_view insert2 = {}) {
  RecordOnLine(p, message, p.lexer.lineNumber, insert1, insert2);
}

std::uint32_t LineBefore(const Parse& p) {
  return p.lexer.lineNumber > 0 ? p.lexer.lineNumber - 1 : 0;
}

// A catalog takes PACKAGE, CATALOG and INCLUDE; a package file takes everything but the first two.
// INCLUDE is thus valid in both.
bool AllowedInFile(StatementId id, bool catalog) {
  const bool catalogStatement = id == StatementId::Package || id == StatementId::Catalog;
  if (catalog)
    return catalogStatement || id == StatementId::Include;
  return !catalogStatement;
}

void EndStatement(Parse& p) {
  CheckRequiredKeywords(p.lexer.currentStatement, p.seen, LineBefore(p), p.lexer.fileName,
                        *p.errors);
}

// false when the parse has to end (no record could be made).
bool StartStatement(Parse& p, ParseState previous) {
  const StatementEntry* found = p.lexer.foundStatement;
  // Set before the checks, so that the first keyword after a refused statement is not also
  // reported for a missing comma.
  p.state = ParseState::AfterStatement;
  if (!AllowedInFile(found->id, p.catalog)) {
    Record(p, PackageMessage::UnexpectedToken, found->name);
    // A refused statement leaves currentStatement, the record and the seen flags alone. The
    // earlier statement therefore still gets its check for required keywords when the next one is
    // accepted or the file ends.
    p.rejected = true;
    return true;
  }
  if (previous == ParseState::AfterComma) {
    Record(p, PackageMessage::MisplacedComma);
    p.rejected = true;
    return true;
  }
  p.rejected = false;
  // Must come before currentStatement is replaced: it checks the seen flags against the old
  // statement and clears them for the new one.
  EndStatement(p);
  p.lexer.currentStatement = found;
  p.order = LookupOrder::KeywordFirst;
  p.record = NewStatement(found->id, p.lexer.lineNumber, *p.context);
  if (p.record == nullptr) {
    // NewStatement gives no reason for a null result, so the limits are looked at again to choose
    // the message.
    const bool componentsFull =
        p.context->allowance.components == 0 ||
        p.context->componentCount() >= static_cast<std::int32_t>(kMaxComponentsPerFile);
    if (found->id == StatementId::Component && componentsFull) {
      Record(p, PackageMessage::TooManyComponents, "100");
    } else {
      Record(p, PackageMessage::NoMemory);
    }
    return false;
  }
  return true;
}

std::size_t KeywordIndex(const StatementEntry& statement, const KeywordEntry& keyword) {
  // Works by address, so `keyword` must be the element inside statement.keywords and not a copy of
  // it.
  return static_cast<std::size_t>(&keyword - statement.keywords.data());
}

void CheckKeywordPlace(Parse& p) {
  if (p.state != ParseState::AfterStatement && p.state != ParseState::AfterComma) {
    // Only the error is recorded; the keyword is still read and applied, so the parse can find
    // further mistakes.
    RecordOnLine(p, PackageMessage::MissingComma, LineBefore(p));
  }
}

// The keyword with the result of reading its value into `p.value`.
void OnAssignment(Parse& p, const KeywordEntry* keyword, int result) {
  p.order = LookupOrder::StatementFirst;
  p.state = ParseState::AfterAssignment;
  // A non-zero result is itself the number of the message. The keyword is not marked as seen here,
  // so a required one is also reported as missing when its statement ends.
  if (result != 0) {
    Record(p, static_cast<PackageMessage>(result), keyword->name, p.value);
    return;
  }
  if (p.rejected) {
    Record(p, PackageMessage::KeywordOfRejected);
    return;
  }
  const StatementEntry* statement = p.lexer.currentStatement;
  const std::size_t index = KeywordIndex(*statement, *keyword);
  // May rewrite p.value, as with expanded action letters or upper-case words; ApplyKeyword below
  // gets the rewritten text.
  if (!ValidateKeywordValue(statement, keyword, p.value, &p.validConditions)) {
    Record(p, PackageMessage::BadValue, keyword->name, p.value);
    // A bad value still counts as given, which avoids a second message about a missing required
    // keyword.
    p.seen[index] = true;
    return;
  }
  // The first value stands and the repeated one is dropped. As the value is checked earlier, a
  // repeated keyword with a bad value is reported for the value.
  if (p.seen[index]) {
    Record(p, PackageMessage::KeywordTwice, keyword->name, statement->name);
    return;
  }
  if (p.record == nullptr || ApplyKeyword(*p.record, *p.context, keyword->id, p.value) == 0) {
    Record(p, PackageMessage::NoMemory);
  }
  p.seen[index] = true;
}

void OnKeyword(Parse& p) {
  CheckKeywordPlace(p);
  const KeywordEntry* keyword = p.lexer.currentKeyword;
  OnAssignment(p, keyword, ReadKeywordAssignment(p.lexer, p.value));
}

// A misplaced comma still acts as a comma: of two in a row the second is reported, and the keyword
// after them is accepted.
void OnComma(Parse& p) {
  if (p.state != ParseState::AfterAssignment)
    Record(p, PackageMessage::MisplacedComma);
  p.order = LookupOrder::KeywordFirst;
  p.state = ParseState::AfterComma;
}

// Most tokens of a package are plain ones, read here in one go. False when the token at the
// cursor takes the usual way.
bool OnPlainToken(Parse& p) {
  switch (ReadPlainToken(p.lexer, p.order, p.value)) {
    case PlainToken::Assignment:
      // Has to run before OnAssignment, which overwrites the state that this check looks at.
      CheckKeywordPlace(p);
      // The value is already in p.value, so 0 stands for a successful read. From here on both ways
      // of reading a keyword are the same.
      OnAssignment(p, p.lexer.currentKeyword, 0);
      return true;
    case PlainToken::Comma:
      OnComma(p);
      return true;
    case PlainToken::LineEnd:
      ReadPackageLine(p.lexer, true);
      return true;
    case PlainToken::None:
      break;
  }
  return false;
}

// After a stray token: pass over the rest of the line up to a comma, the line end or the end of
// the file. Returns false at the end of the file.
bool Recover(Parse& p) {
  PackageLexer& lx = p.lexer;
  for (;;) {
    const int c = PackageCharAt(lx, lx.cursor);
    // The stray token is already recorded, so the read ends with errors and RunParse returns
    // without checking the last statement for required keywords.
    if (c == kEndOfFileMark) {
      p.state = ParseState::End;
      return false;
    }
    if (c == ',') {
      ++lx.cursor;
      p.order = LookupOrder::KeywordFirst;
      p.state = ParseState::AfterComma;
      return true;
    }
    // The line end is left at the cursor, so that the main loop meets it as a token and reads the
    // next line.
    if (c == '\n' || c == kTerminator) {
      p.state = ParseState::AfterRecovery;
      return true;
    }
    AdvancePackageChar(lx);
  }
}

bool OnStrayToken(Parse& p, PackageToken token) {
  if (p.state == ParseState::AfterComma) {
    // An equals sign behind a comma has a message of its own, without the token text; other stray
    // tokens are named in the message.
    if (token == PackageToken::TOK_EQUALS) {
      Record(p, PackageMessage::EqualsAfterComma);
    } else {
      Record(p, PackageMessage::UnexpectedAfterComma, p.text);
    }
  } else {
    Record(p, PackageMessage::UnexpectedToken, p.text);
  }
  return Recover(p);
}

// Runs until the file ends or a record cannot be made. Each turn tries the quick way first and
// calls the full lexer only for a token that OnPlainToken left at the cursor.
void RunParse(Parse& p) {
  ReadPackageLine(p.lexer, true);
  p.state = ParseState::Start;
  p.order = LookupOrder::StatementFirst;
  for (;;) {
    if (OnPlainToken(p))
      continue;
    const PackageToken token = NextPackageToken(p.lexer, p.text, p.order);
    switch (token) {
      case PackageToken::TOK_EOL:
        ReadPackageLine(p.lexer, true);
        break;
      case PackageToken::TOK_STATEMENT:
        if (!StartStatement(p, p.state))
          return;
        break;
      case PackageToken::TOK_KEYWORD:
        OnKeyword(p);
        break;
      case PackageToken::TOK_COMMA:
        OnComma(p);
        break;
      case PackageToken::TOK_EOF:
        // No further statement follows to close the last one, so its required keywords are checked
        // here.
        EndStatement(p);
        p.state = ParseState::End;
        return;
      case PackageToken::TOK_WORD:
      case PackageToken::TOK_STAR:
      case PackageToken::TOK_EQUALS:
        if (!OnStrayToken(p, token))
          return;
        break;
    }
  }
}

// ---- files -------------------------------------------------------------------------------

// Stops once more than `limit` bytes are in: the read refuses such a file whole, and a huge
// file is never held in memory.
FileReadResult ReadWithPlatform(std::string_view path, std::string& contents, std::size_t limit) {
  contents.clear();
  platform::File file;
  if (platform::Failed(file.open(path, platform::Access::Read, platform::Share::DenyNone))) {
    return FileReadResult::NotOpened;
  }
  std::uint64_t size = 0;
  if (!platform::Failed(file.size(size)))
    contents.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit + 1)));
  char buffer[65536];
  // The text can end up to one buffer longer than `limit`; ParseContents compares the length and
  // refuses it.
  while (contents.size() <= limit) {
    std::size_t done = 0;
    if (platform::Failed(file.read(std::span<char>(buffer), done)))
      return FileReadResult::ReadError;
    if (done == 0)
      break;
    contents.append(buffer, done);
  }
  std::ignore = file.close();  // it was only read: closing it cannot lose data
  return FileReadResult::Read;
}

FileReadResult ReadFile(const PackageReadHooks& hooks, std::string_view path, std::string& out,
                        std::size_t limit) {
  // The hook is not told the limit; ParseContents applies it to whatever text comes back.
  return hooks.readFile ? hooks.readFile(path, out) : ReadWithPlatform(path, out, limit);
}

void Wait(const PackageReadHooks& hooks, int ms) {
  if (hooks.wait) {
    hooks.wait(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

// Only a file that could not be opened is tried again; a read error is returned at once. With
// openTries 3 there are up to three attempts and two waits, and a count of zero or less still
// gives one attempt.
FileReadResult OpenWithRetries(const PackageReadHooks& hooks, std::string_view path,
                               std::string& contents, std::size_t limit) {
  const int tries = hooks.openTries > 0 ? hooks.openTries : 1;
  for (int attempt = 1;; ++attempt) {
    const FileReadResult result = ReadFile(hooks, path, contents, limit);
    if (result != FileReadResult::NotOpened || attempt >= tries)
      return result;
    Wait(hooks, hooks.openRetryWaitMs);
  }
}

// Replaces the last four bytes, whatever they are: "SETUP.PKG" with ".$)(" becomes "SETUP.$)(". A
// name shorter than four bytes yields the ending alone.
std::string WithLastFour(std::string_view name, std::string_view ending) {
  std::string result(name.substr(0, name.size() >= 4 ? name.size() - 4 : 0));
  result.append(ending);
  return result;
}

}  // namespace

// ---- public operations -------------------------------------------------------------------

int ValidateKeywordValue(const StatementEntry* statement, const KeywordEntry* keyword,
                         std::string& value, ValidConditions* remembered) {
  // Returns 1 for an acceptable value and 0 otherwise, also when a table entry is null. EXITWHEN
  // and DRIVEONLY values may be changed in place, so the caller must use the value as it is after
  // the call.
  if (statement == nullptr || keyword == nullptr)
    return 0;
  // A keyword with a list of words is decided by that list alone, without regard to case; neither
  // the length nor the checks below matter then.
  if (!keyword->valueWords.empty()) {
    for (std::string_view word : keyword->valueWords) {
      if (EqualsNoCase(word, value))
        return 1;
    }
    return 0;
  }
  const int id = static_cast<int>(keyword->id);
  switch (keyword->id) {
    case K::When:
    case K::ExitWhen:
    case K::DeferWhen:
      return CheckCondition(*statement, *keyword, value, remembered) ? 1 : 0;
    case K::Size:
      // Nine digits at most keep the number at or below 999999999, which fits in a signed 32-bit
      // integer.
      return value.size() <= 9 && AllDigits(value) ? 1 : 0;
    case K::Date:
      return CheckDate(value) ? 1 : 0;
    case K::Time:
      return CheckTime(value) ? 1 : 0;
    case K::Requires:
      return CheckRequires(value) ? 1 : 0;
    case K::Id:
    case K::PackId:
      return value.size() <= 8 && !HasBlank(value) ? 1 : 0;
    case K::Vrm:
      // The number of digits must be exactly the table's maximum length; a shorter value fails
      // too.
      return AllDigits(value) && value.size() == keyword->maximumLength ? 1 : 0;
    case K::DriveOnly:
      return CheckDriveOnly(value) ? 1 : 0;
    case K::ReplaceInUse:
      return CheckReplaceInUse(value) ? 1 : 0;
    default:
      break;
  }
  if (IsFreeTextKeyword(id))
    return value.size() <= LengthLimit(*keyword) ? 1 : 0;
  return 0;  // XORGIN, YORGIN, WIDTH, HEIGHT: never accepted
}

// Records one error for each missing keyword, in table order, but returns 1 however many there
// are. Entry i of `seen` belongs to entry i of the statement's keywords.
int CheckRequiredKeywords(const StatementEntry* statement, SeenKeywords& seen, std::uint32_t line,
                          std::string_view shownName, PackageErrorList& errors) {
  if (statement == nullptr)
    return 0;
  int missing = 0;
  for (std::size_t i = 0; i < statement->keywords.size(); ++i) {
    const KeywordEntry& keyword = statement->keywords[i];
    if (keyword.required && !seen[i]) {
      RecordPackageError(errors, PackageMessage::RequiredKeywordMissing, line, keyword.name,
                         statement->name, shownName);
      missing = 1;
    }
  }
  // Clears the flags for the next statement, whose keywords use the same positions.
  seen.fill(false);
  return missing;
}

// Turns a value made of action letters into a condition: "i D" becomes "INSTALL || DELETE". Any
// other character means that it is already a condition, and it is left untouched, as is one
// without letters.
void ExpandActionLetters(std::string& value) {
  // The expansion is written into the value itself, whose room the reader keeps from value to
  // value: first the letters alone at its front, then their words from the back, where they
  // never reach a letter not yet read (each word is longer than its letter).
  std::size_t letters = 0;
  std::size_t length = 0;
  for (char c : value) {
    if (IsSpaceOrTab(c))
      continue;
    if (!IsActionLetter(c))
      return;
    // Adds up the final length: for "iD" 7, then 6 + 4, in all 17.
    length += ActionWord(c).size() + (letters > 0 ? kActionSeparator.size() : 0);
    ++letters;
  }
  if (letters == 0)
    return;
  std::size_t k = 0;
  for (char c : value) {
    // `k` cannot get ahead of the character being read, so nothing is overwritten before it has
    // been looked at.
    if (!IsSpaceOrTab(c))
      value[k++] = c;
  }
  // Makes room for the words without cutting off the letters, which are still to be read.
  value.resize(std::max(value.size(), length));
  std::size_t end = length;
  // For "iD", `end` starts at 17: DELETE goes to 11, the separator to 7 and INSTALL to 0. The word
  // is looked up before anything is written over its letter.
  for (std::size_t j = letters; j-- > 0;) {
    const std::string_view word = ActionWord(value[j]);
    end -= word.size();
    value.replace(end, word.size(), word);
    if (j > 0) {
      end -= kActionSeparator.size();
      value.replace(end, kActionSeparator.size(), kActionSeparator);
    }
  }
  // Drops what is left when the blanks made the value longer than its expansion: "i" with 20
  // blanks is cut from 21 characters to 7.
  value.resize(length);
}

// Goes through the records in order, so a later PATH or OPTIONS overrides an earlier one field by
// field. Empty or absent texts leave the field as it is. Records spliced in from included files
// take part at their place in the list.
void ApplyPathAndOptions(PackageContext& context) {
  using L = PackageContextLayout;
  auto put = [&context](TextField field, std::string_view text) {
    if (!text.empty())
      context.setText(field, text);
  };
  auto putOptional = [&put](TextField field, const std::optional<std::string>& text) {
    if (text)
      put(field, *text);
  };
  for (const PackageStatement& s : context.statements) {
    if (s.id == StatementId::Path) {
      const PathStatement& path = s.path();
      put(L::kFileDirectory, path.fileDirectory);
      put(L::kWorkDirectory, path.workDirectory);
      putOptional(L::kFileLabel, path.fileLabel);
      putOptional(L::kWorkLabel, path.workLabel);
      putOptional(L::kPathDescription, path.description);
      putOptional(L::kDriveOnly, path.driveOnly);
      for (int n = 1; n <= kAuxDirectoryCount; ++n) {
        // Auxiliary directories are numbered from 1, the arrays from 0.
        put(PackageContext::AuxDirectory(n), path.auxDirectories[static_cast<std::size_t>(n - 1)]);
        putOptional(PackageContext::AuxLabel(n), path.auxLabels[static_cast<std::size_t>(n - 1)]);
      }
    } else if (s.id == StatementId::Options) {
      const OptionsStatement& options = s.options();
      put(L::kInstallMessage, options.installMessage);
      put(L::kUpdateMessage, options.updateMessage);
      put(L::kRestoreMessage, options.restoreMessage);
      put(L::kDeleteMessage, options.deleteMessage);
    }
  }
}

namespace {

// The chain of files being read by one outermost read, the outermost first; restored on every
// way out.
struct IncludeChain {
  // While a file is being read, its name belongs in names[depth - 1]; entries from `depth` on are
  // not in use.
  int depth = 0;
  std::array<std::string, kMaxIncludeDepth> names;
  // Counts the includes of the whole outermost read and is not lowered on return, unlike `depth`,
  // which bounds only the nesting.
  int includedReads = 0;
};

// Lowers the depth on every return and on an exception. Copying is forbidden because each copy
// would lower it once more.
struct DepthGuard {
  explicit DepthGuard(IncludeChain& chain) : chain_(chain) { ++chain_.depth; }
  ~DepthGuard() { --chain_.depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  IncludeChain& chain_;
};

// Records 104 even when memory is short: then the count alone shows it.
void RecordNoMemory(PackageErrorList& errors, std::uint32_t line,
                    std::string_view shownName) noexcept {
  const int before = errors.count;
  try {
    RecordPackageError(errors, PackageMessage::NoMemory, line, {}, {}, shownName);
  } catch (const std::bad_alloc&) {
    // The record may have been counted before the exception came; comparing with the old count
    // avoids counting it twice.
    if (errors.count == before)
      ++errors.count;
  }
}

// What a read that ran out of memory leaves: no records and the out-of-memory error.
int OutOfMemory(PackageContext& context, PackageErrorList& errors, std::uint32_t line,
                std::string_view shownName) noexcept {
  // The records go first, which gives memory back before the error is recorded.
  FreeStatements(context.statements);
  RecordNoMemory(errors, line, shownName);
  return kReadWithErrors;
}

// Clears what belongs to one file. The allowance is deliberately left alone, since it spans the
// files of a read.
void StartFile(PackageContext& context, PackageErrorList& errors) {
  FreeStatements(context.statements);
  context.setFileCount(0);
  errors = PackageErrorList{};
}

// One file's text, counted against the read's allowance: a text past what is left is refused
// whole.
int ParseContents(std::string_view contents, std::string_view shownName, PackageContext& context,
                  PackageErrorList& errors, bool keepComments, bool catalog, bool readErrorAtEnd) {
  StartFile(context, errors);
  ReadAllowance& left = context.allowance;
  if (contents.size() > left.textBytes) {
    // Nothing is left after a refusal, so later files with any text are refused as well. With 100
    // bytes left, a text of 60 leaves 40, and a following one of 50 is refused.
    left.textBytes = 0;
    RecordPackageError(errors, PackageMessage::NoMemory, 0, {}, {}, shownName);
    return kReadWithErrors;
  }
  left.textBytes -= contents.size();

  Parse p;
  OpenPackageLexer(p.lexer, contents, shownName, &context, &errors, keepComments);
  p.lexer.readErrorAtEnd = readErrorAtEnd;
  p.context = &context;
  p.errors = &errors;
  p.catalog = catalog;
  try {
    RunParse(p);
  } catch (const std::bad_alloc&) {
    // The lexer outlives the try block, so the error can name the line that was reached.
    return OutOfMemory(context, errors, p.lexer.lineNumber, shownName);
  }
  // Records made before an error are still in the context here; it is for the caller to free them.
  return errors.count > 0 ? kReadWithErrors : kReadWithoutErrors;
}

int ReadAndParseFile(std::string_view fileName, std::string_view shownName, PackageContext& context,
                     PackageErrorList& errors, bool keepComments, bool catalog,
                     const PackageReadHooks& hooks) {
  // Needed here as well as in ParseContents, because a file that cannot be opened returns before
  // getting there and must not leave old records or errors.
  StartFile(context, errors);
  const std::size_t limit = context.allowance.textBytes;
  std::string contents;
  FileReadResult result = FileReadResult::NotOpened;
  std::string name(fileName);
  if (hooks.actionCode == 6) {
    // Undoing a stopped install reads the saved copy when there is one.
    result = ReadFile(hooks, WithLastFour(fileName, ".$)("), contents, limit);
    if (result == FileReadResult::NotOpened)
      name = WithLastFour(fileName, ".PKG");
  }
  if (result == FileReadResult::NotOpened)
    result = OpenWithRetries(hooks, name, contents, limit);
  if (result == FileReadResult::NotOpened) {
    RecordPackageError(errors, PackageMessage::CannotOpen, 0, {}, {}, shownName);
    return kNotOpened;
  }
  return ParseContents(contents, shownName, context, errors, keepComments, catalog,
                       result == FileReadResult::ReadError);
}

}  // namespace

int ParsePackageText(std::string_view contents, std::string_view shownName, PackageContext& context,
                     PackageErrorList& errors, bool keepComments, bool catalog,
                     bool readErrorAtEnd) {
  // There are no hooks to supply limits, so the default allowance applies.
  context.allowance = ReadAllowance{};
  return ParseContents(contents, shownName, context, errors, keepComments, catalog, readErrorAtEnd);
}

int ParsePackageFile(std::string_view fileName, std::string_view shownName, PackageContext& context,
                     PackageErrorList& errors, bool keepComments, bool catalog,
                     const PackageReadHooks& hooks) {
  context.allowance = hooks.limits;
  try {
    return ReadAndParseFile(fileName, shownName, context, errors, keepComments, catalog, hooks);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(context, errors, 0, shownName);
  }
}

namespace {

bool InChain(const IncludeChain& chain, std::string_view file) {
  for (int i = 0; i < chain.depth; ++i) {
    if (EqualsNoCase(chain.names[static_cast<std::size_t>(i)], file))
      return true;
  }
  return false;
}

int Ask(const PackageReadHooks& hooks, std::uint32_t window, int message, std::string_view i1,
        std::string_view i2, std::string_view i3, int style) {
  // Without a hook the answer is 2, which FetchInclude takes as giving up; its loop could not end
  // otherwise.
  return hooks.askUser ? hooks.askUser(window, message, i1, i2, i3, style) : 2;
}

std::string DirectoryOf(std::string_view file) {
  // The search respects double-byte characters, whose second byte can have the value of a
  // backslash. "C:\PKG\A.PKG" gives "C:\PKG", and a name without a backslash gives an empty text.
  const std::size_t slash = DbcsStrRChr(file, '\\');
  return slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash));
}

void ClearReadOnly(const PackageReadHooks& hooks, std::string_view path) {
  if (hooks.clearReadOnly) {
    hooks.clearReadOnly(path);
    return;
  }
  platform::FileInfo info;
  // A path that cannot be queried, such as a file not there yet, has no attribute to clear.
  if (platform::Failed(platform::QueryPathInfo(path, info)))
    return;
  if (info.attributes & platform::attr::kReadOnly) {
    // A file left read-only makes the write that follows fail, and that is reported.
    std::ignore = platform::SetPathAttributes(path, info.attributes & ~platform::attr::kReadOnly);
  }
}

std::string Terminated(const char* buffer) {
  return std::string(buffer);
}

struct IncludeNames {
  std::string name;    // as selected for the source type
  std::string source;  // full source name
  std::string local;   // local file name
};

// Each name is made from the one before: the selected name, then the full source name, then the
// local one. All go through the same buffer, so each result must be copied out before the next
// call.
IncludeNames NamesOfInclude(const PackageContext& context, const PackageReadHooks& hooks,
                            std::string_view fileName, bool shared, bool fetch) {
  using L = PackageContextLayout;
  const auto type = static_cast<SourceType>(context.sourceType());
  char buffer[FILE_NAME_SIZE];
  IncludeNames names;
  SelectSourceLocation(type, fileName, buffer);
  names.name = Terminated(buffer);
  SourcePathInputs inputs;
  inputs.sourceType = type;
  inputs.hostLocation = context.text(L::kHostLocation);
  inputs.catalogPath = context.text(L::kCatalogPath);
  inputs.sourceDirectory = hooks.sourceDirectory;
  BuildSourcePath(inputs, names.name, buffer);
  names.source = Terminated(buffer);
  // The local file of a shared component gets the ending of a saved copy, but only when it is
  // fetched; otherwise the file is expected as .PKG.
  HostNameToLocal(names.source, type, shared && fetch ? ".$)(" : ".PKG", buffer);
  names.local = Terminated(buffer);
  return names;
}

// Fetches an included file until it is here; false when the user gives up.
bool FetchInclude(const PackageReadHooks& hooks, std::uint32_t window,
                  const PackageContext& context, std::string_view target, std::string& source) {
  using L = PackageContextLayout;
  const std::string session(context.text(L::kHostSession));
  for (;;) {
    // Without a fetch hook this value stays, and the user is asked the disk-full question.
    int rc = 112;
    if (hooks.fetchFile) {
      rc = hooks.fetchFile(target, source, session, context.unpackFlag(), context.sourceType(), 1);
    }
    if (rc == 0)
      return true;
    const int message = rc == 112 ? kDiskFullQuestion : rc;
    const int answer = Ask(hooks, window, message, session, source, target, kRetryCancelStyle);
    // Any other answer tries again. 0xFFFF is -1 held in 16 bits.
    if (answer == 2 || answer == -1 || answer == 0xFFFF)
      return false;
  }
}

// Reads one file, then resolves its includes by calling itself, so a child's list is already
// complete when it is spliced in. kNotOpened tells the parent that nothing usable was read;
// kReadWithErrors lets it carry on with its other includes.
int ReadWithIncludes(IncludeChain& chain, std::uint32_t window, std::string_view fileName,
                     PackageContext& context, PackageErrorList& errors, bool fetch, bool catalog,
                     bool keepComments, std::int32_t& componentTotal, int& errorFlag,
                     std::vector<std::string>& packageFiles, const PackageReadHooks& hooks) {
  using L = PackageContextLayout;
  // Stops a file that includes itself, directly or through others. The depth test also guards the
  // write to chain.names below, so both must come before the depth is raised.
  if (InChain(chain, fileName) || chain.depth >= kMaxIncludeDepth) {
    Ask(hooks, window, kIncludeChainQuestion, fileName, fileName, fileName, kIncludeChainStyle);
    return kNotOpened;
  }
  DepthGuard depth(chain);
  // A copy made for an include brings the parent's count along, so it starts again from zero for
  // this file.
  context.setComponentCount(0);
  context.setText(L::kServiceLevel, kInitialServiceLevel);
  const std::string shownName(context.text(L::kPackageFileName));
  const int own =
      ReadAndParseFile(fileName, shownName, context, errors, keepComments, catalog, hooks);
  componentTotal += context.componentCount();
  if (own == kReadWithErrors)
    errorFlag = 1;
  if (own == kNotOpened)
    return kNotOpened;

  // The guard has already raised the depth, hence the - 1. The name must be in place before the
  // includes are read, as they compare themselves with it.
  chain.names[static_cast<std::size_t>(chain.depth - 1)] = std::string(fileName);
  // The first entry is the outermost file, without its directory; included files are added as
  // their turn comes.
  if (!catalog && packageFiles.empty()) {
    packageFiles.emplace_back(FileNamePart(fileName));
  }

  bool includeErrors = false;
  std::uint8_t shared = 0;
  for (auto it = context.statements.begin(); it != context.statements.end(); ++it) {
    if (it->id == StatementId::Component && !it->component().name.empty()) {
      // Holds for the includes that follow, up to the next named component of this file.
      shared = it->component().shared;
      continue;
    }
    if (it->id != StatementId::Include || !it->include().fileName)
      continue;

    IncludeNames names =
        NamesOfInclude(context, hooks, *it->include().fileName, shared != 0, fetch);
    if (!catalog)
      packageFiles.push_back(names.name);
    std::string target;
    if (fetch) {
      target = hooks.installDirectory + "\\$VKOINST\\" + names.local;
      if (!FetchInclude(hooks, window, context, target, names.source)) {
        // One include that cannot be fetched ends this whole file, and its records are dropped.
        RecordPackageError(errors, PackageMessage::IncludeFailed, 0, names.source, {}, shownName);
        errorFlag = 1;
        FreeStatements(context.statements);
        return kReadWithErrors;
      }
      ClearReadOnly(hooks, target);
      if (catalog)
        ClearReadOnly(hooks, hooks.iniDirectory + "\\" + names.local);
    } else {
      // Without fetching, an included file is looked for beside the file that includes it.
      const std::string directory = DirectoryOf(fileName);
      target = directory.empty() ? names.local : directory + "\\" + names.local;
    }

    // The child starts with the parent's settings but changes only its own copy. What it sets
    // reaches the parent through the spliced records, not through the copy.
    PackageContext copy = context.CopyBytes();
    copy.setText(L::kPackageFileName, names.source);
    copy.allowance = context.allowance;
    PackageErrorList includeList;
    // Files that each include many others multiply: past the budget an include counts as one
    // that cannot be read.
    const bool withinBudget = ++chain.includedReads <= kMaxIncludedReads;
    const int result = withinBudget ? ReadWithIncludes(chain, window, target, copy, includeList,
                                                       fetch, catalog, keepComments, componentTotal,
                                                       errorFlag, packageFiles, hooks)
                                    : kNotOpened;
    // Takes back what the child left of the allowance, so that the next include cannot spend it
    // again.
    context.allowance = copy.allowance;
    if (result == kNotOpened) {
      // The copy's records, if any, go with it; the parent's own records are freed here.
      RecordPackageError(errors, PackageMessage::IncludeFailed, 0, names.source, {}, shownName);
      errorFlag = 1;
      FreeStatements(context.statements);
      return kReadWithErrors;
    }
    // Marks where the included records end. It has to be added before the splice, so that it
    // becomes the last record moved.
    NewStatement(StatementId::EndOfInclude, 0, copy);
    const auto next = std::next(it);
    context.statements.splice(next, copy.statements);
    // Skips the child's records, whose includes are already resolved and whose components must not
    // change `shared`.
    it = std::prev(next);  // the end-of-include record: the walk goes on after it
    if (result != kReadWithoutErrors) {
      // The parent goes on after a faulty include, so errors in later ones are reported too.
      AppendPackageErrors(errors, includeList);
      includeErrors = true;
    }
    context.setFileCount(context.fileCount() + copy.fileCount());
    context.setComponentCount(copy.componentCount());
  }

  // Replaces the running counts with the total of this file, its includes and whatever was read
  // before it.
  context.setComponentCount(componentTotal);
  // Runs before the records may be freed below, as it takes the settings from them.
  ApplyPathAndOptions(context);
  if (own == kReadWithoutErrors && !includeErrors)
    return kReadWithoutErrors;
  // Only errors of this file drop the records. If just an include was faulty they stay, though the
  // result still reports errors.
  if (own != kReadWithoutErrors)
    FreeStatements(context.statements);
  return kReadWithErrors;
}

}  // namespace

int ReadPackageWithIncludes(std::uint32_t window, std::string_view fileName,
                            PackageContext& context, PackageErrorList& errors, bool fetch,
                            bool catalog, bool keepComments, std::int32_t& componentTotal,
                            int& errorFlag, std::vector<std::string>& packageFiles,
                            const PackageReadHooks& hooks) {
  // One chain and one allowance serve the whole tree of files. componentTotal, errorFlag and
  // packageFiles are added to, not reset, so the caller has to set their starting values.
  IncludeChain chain;
  context.allowance = hooks.limits;
  try {
    return ReadWithIncludes(chain, window, fileName, context, errors, fetch, catalog, keepComments,
                            componentTotal, errorFlag, packageFiles, hooks);
  } catch (const std::bad_alloc&) {
    // The exception passed by the places that set this flag, so it is set here.
    errorFlag = 1;
    return OutOfMemory(context, errors, 0, context.text(PackageContextLayout::kPackageFileName));
  }
}

}  // namespace installer::language
