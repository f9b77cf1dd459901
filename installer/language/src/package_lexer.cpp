#include "language/package_lexer.h"

#include <algorithm>
#include <cstring>

#include "foundation/dbcs.h"

using namespace installer::foundation;

namespace installer::language {
namespace {

int CharAt(const PackageLexer& lexer, std::size_t position) {
  if (lexer.atEndOfFile)
    return kEndOfFileMark;
  if (position >= lexer.line.size())
    return kTerminator;
  return static_cast<unsigned char>(lexer.line[position]);
}

bool IsLead(const PackageLexer& lexer, char c) {
  return lexer.leadBytes[static_cast<unsigned char>(c)];
}

// Bytes of the character at `at` of `text`: a lead byte takes the byte after it along.
std::size_t CharLengthAt(const PackageLexer& lexer, std::string_view text, std::size_t at) {
  return IsLead(lexer, text[at]) && at + 1 < text.size() ? 2 : 1;
}

// 1 for a space or TAB, 2 for the double-byte blank, else 0.
std::size_t BlankAt(const PackageLexer& lexer, std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == ' ' || c == '\t')
    return 1;
  constexpr char kBlankLead = '\x81';
  constexpr char kBlankTrail = '\x40';
  return lexer.doubleByte && c == kBlankLead && at + 1 < text.size() && text[at + 1] == kBlankTrail
             ? 2
             : 0;
}

// Takes the next piece of at most kLinePieceSize bytes from the source, its line end included:
// a longer line leaves its rest to the next piece. A line end (CR LF, LF or a lone CR) is stored
// as one '\n'. Returns false at the end of the source.
bool TakeLinePiece(PackageLexer& lexer) {
  const std::string_view src = lexer.source;
  std::size_t pos = lexer.sourcePosition;
  if (pos >= src.size())
    return false;
  const std::size_t limit = std::min(src.size() - pos, kLinePieceSize);
  const char* piece = src.data() + pos;
  // The first CR or LF within the piece; a CR is looked for only before the first LF.
  const void* lf = std::memchr(piece, '\n', limit);
  std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - piece) : limit;
  if (const void* cr = std::memchr(piece, '\r', length))
    length = static_cast<std::size_t>(static_cast<const char*>(cr) - piece);
  const bool lineEnd = length < limit;  // found within the piece, so length <= 1022
  lexer.line.assign(src.data() + pos, length);
  pos += length;
  if (lineEnd) {
    pos += (src[pos] == '\r' && pos + 1 < src.size() && src[pos + 1] == '\n') ? 2 : 1;
    lexer.line.push_back('\n');
  }
  lexer.sourcePosition = pos;
  return true;
}

// Reads the next piece into the buffer, or the end-of-file mark.
void ReadRawLine(PackageLexer& lexer) {
  lexer.cursor = 0;
  if (lexer.atEndOfFile)
    return;
  ++lexer.lineNumber;
  if (TakeLinePiece(lexer))
    return;
  if (lexer.readErrorAtEnd) {
    lexer.readErrorAtEnd = false;
    if (lexer.errors) {
      RecordPackageError(*lexer.errors, PackageMessage::ReadError, lexer.lineNumber, {}, {},
                         lexer.fileName);
    }
    lexer.line.assign(1, '\n');  // the line that failed counts as empty
    return;
  }
  lexer.line.clear();
  lexer.atEndOfFile = true;
}

void EndSource(PackageLexer& lexer) {
  lexer.sourcePosition = lexer.source.size();
  lexer.readErrorAtEnd = false;
  lexer.line.clear();
  lexer.cursor = 0;
  lexer.atEndOfFile = true;
}

void SkipBlanksInLine(PackageLexer& lexer) {
  const std::string_view line = lexer.line;
  while (lexer.cursor < line.size()) {
    const std::size_t n = BlankAt(lexer, line, lexer.cursor);
    if (n == 0)
      break;
    lexer.cursor += n;
  }
}

bool AtPieceEnd(const PackageLexer& lexer) {
  return !lexer.atEndOfFile && lexer.cursor >= lexer.line.size();
}

void SkipBlanksAndEmptyPieces(PackageLexer& lexer) {
  SkipBlanksInLine(lexer);
  if (AtPieceEnd(lexer))
    ReadPackageLine(lexer, true);
}

// SkipPackageBlanks for the lexer's own calls, which make most of its calls: most of them find a
// token at the cursor, which this tells in line.
inline void SkipBlanks(PackageLexer& lexer) {
  if (lexer.cursor < lexer.line.size()) {
    const char c = lexer.line[lexer.cursor];
    if (c != ' ' && c != '\t' && c != '\x81')
      return;
  }
  SkipBlanksAndEmptyPieces(lexer);
}

// Bytes that end a word.
constexpr auto kEndsWord = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '=', ','})
    ends[c] = true;
  return ends;
}();

void KeepComment(PackageLexer& lexer) {
  if (!lexer.keepComments || lexer.context == nullptr)
    return;
  PackageStatement* record = NewStatement(StatementId::Comment, lexer.lineNumber, *lexer.context);
  if (record == nullptr) {
    // No room for the record: the read ends here, as it does when a statement finds none.
    if (lexer.errors) {
      RecordPackageError(*lexer.errors, PackageMessage::NoMemory, lexer.lineNumber, {}, {},
                         lexer.fileName);
    }
    EndSource(lexer);
    return;
  }
  std::string_view text = std::string_view(lexer.line).substr(lexer.cursor);
  if (!text.empty() && text.back() == '\n')
    text.remove_suffix(1);
  try {
    record->comment().text = text;
  } catch (const std::bad_alloc&) {
    // the record keeps an empty text
  }
}

bool IsCommentLine(const PackageLexer& lexer) {
  const int c = CharAt(lexer, lexer.cursor);
  return c == '*' || c == '\n';
}

// Text after the last line end stops at a Ctrl-Z, as it does in every text file of the system.
std::string_view WithoutEndMark(std::string_view source) {
  const std::size_t lastLineEnd = source.find_last_of("\r\n");
  const std::size_t tail = lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1;
  return source.substr(0, source.find('\x1A', tail));
}

}  // namespace

void OpenPackageLexer(PackageLexer& lexer, std::string_view source, std::string_view fileName,
                      PackageContext* context, PackageErrorList* errors, bool keepComments) {
  lexer = PackageLexer{};
  lexer.source = WithoutEndMark(source);
  lexer.fileName = fileName;
  lexer.context = context;
  lexer.errors = errors;
  lexer.keepComments = keepComments;
  for (std::size_t b = 0; b < lexer.leadBytes.size(); ++b)
    lexer.leadBytes[b] = IsDbcsLeadByte(static_cast<unsigned char>(b)) != 0;
  lexer.doubleByte = BlankLengthAt("\x81\x40") == 2;
}

int PackageCharAt(const PackageLexer& lexer, std::size_t position) {
  return CharAt(lexer, position);
}

// Written as a loop: a file of blank-only pieces or of comment lines must not nest calls.
void ReadPackageLine(PackageLexer& lexer, bool skipBlanks) {
  for (;;) {
    ReadRawLine(lexer);
    if (skipBlanks) {
      SkipBlanksInLine(lexer);
      if (AtPieceEnd(lexer))
        continue;  // a piece of blanks only: read on
    }
    if (lexer.atEndOfFile)
      return;
    if (IsCommentLine(lexer)) {
      KeepComment(lexer);
      continue;
    }
    return;
  }
}

void SkipPackageBlanks(PackageLexer& lexer) {
  SkipBlanksAndEmptyPieces(lexer);
}

void AdvancePackageChar(PackageLexer& lexer) {
  if (lexer.atEndOfFile || lexer.cursor >= lexer.line.size())
    return;
  lexer.cursor += CharLengthAt(lexer, lexer.line, lexer.cursor);
}

int FindStatement(PackageLexer& lexer, std::string_view word) {
  const StatementEntry* entry = installer::language::FindStatement(word);
  if (entry == nullptr)
    return 0;
  lexer.foundStatement = entry;
  return 1;
}

int FindKeyword(PackageLexer& lexer, std::string_view word) {
  const KeywordEntry* entry = installer::language::FindKeyword(lexer.currentStatement, word);
  if (entry == nullptr)
    return 0;
  lexer.currentKeyword = entry;
  return 1;
}

PackageToken NextPackageToken(PackageLexer& lexer, std::string& text, LookupOrder order) {
  text.clear();
  SkipBlanks(lexer);
  const int c = CharAt(lexer, lexer.cursor);
  if (c == kEndOfFileMark)
    return PackageToken::TOK_EOF;
  if (!lexer.leadBytes[static_cast<unsigned char>(c)]) {
    switch (c) {
      case '\n':
        return PackageToken::TOK_EOL;
      case '*':
      case ',':
      case '=':
        text.push_back(static_cast<char>(c));
        ++lexer.cursor;
        return c == '*' ? PackageToken::TOK_STAR
                        : (c == ',' ? PackageToken::TOK_COMMA : PackageToken::TOK_EQUALS);
      default:
        break;
    }
  }
  // A word: a double-byte character, the double-byte blank included, never ends it.
  if (!lexer.atEndOfFile) {
    const std::string_view line = lexer.line;
    std::size_t i = lexer.cursor;
    while (i < line.size()) {
      const auto b = static_cast<unsigned char>(line[i]);
      if (kEndsWord[b])
        break;
      i += lexer.leadBytes[b] && i + 1 < line.size() ? 2 : 1;
    }
    text.assign(line.substr(lexer.cursor, i - lexer.cursor));
    lexer.cursor = i;
  }
  SkipBlanks(lexer);

  switch (order) {
    case LookupOrder::StatementFirst:
      if (FindStatement(lexer, text))
        return PackageToken::TOK_STATEMENT;
      if (FindKeyword(lexer, text))
        return PackageToken::TOK_KEYWORD;
      break;
    case LookupOrder::KeywordFirst:
      if (FindKeyword(lexer, text))
        return PackageToken::TOK_KEYWORD;
      if (FindStatement(lexer, text))
        return PackageToken::TOK_STATEMENT;
      break;
    case LookupOrder::None:
      break;
  }
  return PackageToken::TOK_WORD;
}

PlainToken ReadPlainToken(PackageLexer& lexer, LookupOrder order, std::string& value) {
  if (lexer.doubleByte || lexer.atEndOfFile || order == LookupOrder::None)
    return PlainToken::None;
  const std::string_view line = lexer.line;
  std::size_t i = lexer.cursor;
  const auto skipBlanks = [&line, &i] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
  };
  skipBlanks();
  if (i >= line.size())
    return PlainToken::None;  // the tokens go on in the next piece
  switch (line[i]) {
    case ',':
      lexer.cursor = i + 1;
      return PlainToken::Comma;
    case '\n':
      lexer.cursor = i;
      return PlainToken::LineEnd;
    case '*':
      return PlainToken::None;  // a token of its own
    default:
      break;
  }
  const std::size_t wordStart = i;
  while (i < line.size() && !kEndsWord[static_cast<unsigned char>(line[i])])
    ++i;
  const std::string_view word = line.substr(wordStart, i - wordStart);
  skipBlanks();
  // Past the end of the piece the tokens go on in the next one.
  if (word.empty() || i >= line.size() || line[i] != '=')
    return PlainToken::None;
  if (order == LookupOrder::StatementFirst && installer::language::FindStatement(word) != nullptr)
    return PlainToken::None;
  const KeywordEntry* keyword = installer::language::FindKeyword(lexer.currentStatement, word);
  if (keyword == nullptr)
    return PlainToken::None;
  ++i;
  skipBlanks();
  if (i >= line.size() || line[i] != '\'')
    return PlainToken::None;
  const std::size_t valueStart = ++i;
  // A piece holds no line end but its last byte: a quote found is on this line.
  const void* quote = std::memchr(line.data() + i, '\'', line.size() - i);
  if (quote == nullptr)
    return PlainToken::None;  // the value goes on past the line: the usual way
  i = static_cast<std::size_t>(static_cast<const char*>(quote) - line.data());
  if (i + 1 < line.size() && line[i + 1] == '\'')
    return PlainToken::None;  // a doubled quote: the usual way
  value.assign(line.substr(valueStart, i - valueStart));
  lexer.currentKeyword = keyword;
  lexer.cursor = i + 1;
  return PlainToken::Assignment;
}

int ReadKeywordAssignment(PackageLexer& lexer, std::string& value) {
  SkipBlanks(lexer);
  if (CharAt(lexer, lexer.cursor) == '=') {  // the usual case, without making a token of it
    ++lexer.cursor;
    return ReadKeywordValue(lexer, value);
  }
  for (;;) {
    const PackageToken token = NextPackageToken(lexer, value, LookupOrder::None);
    if (token == PackageToken::TOK_EOL) {
      ReadPackageLine(lexer, true);
      continue;
    }
    if (token == PackageToken::TOK_EQUALS)
      return ReadKeywordValue(lexer, value);
    return static_cast<int>(PackageMessage::NoEquals);
  }
}

namespace {

// Where the run of value characters from the cursor ends: at a quote, the line end, or once
// `room` bytes are taken (whole characters: a pair is never split).
std::size_t QuotedRunEnd(const PackageLexer& lexer, std::string_view line, std::size_t room) {
  std::size_t i = lexer.cursor;
  if (!lexer.doubleByte) {
    const std::size_t end = std::min(line.size(), i + room);
    while (i < end && line[i] != '\'' && line[i] != '\n')
      ++i;
    return i;
  }
  while (i < line.size() && line[i] != '\'' && line[i] != '\n' && i - lexer.cursor < room)
    i += CharLengthAt(lexer, line, i);
  return i;
}

// The quoted part of a value, the cursor just past the opening quote.
int ReadQuotedValue(PackageLexer& lexer, std::string& value) {
  const auto tooLong = [&lexer, &value] {
    if (value.size() < kValueLimit)
      return false;
    ReadPackageLine(lexer, true);  // the rest of that line is passed over
    return true;
  };
  for (;;) {
    if (lexer.atEndOfFile)
      return static_cast<int>(PackageMessage::EndOfFileInValue);
    const std::string_view line = lexer.line;
    const std::size_t i = QuotedRunEnd(lexer, line, kValueLimit - value.size());
    value.append(line.substr(lexer.cursor, i - lexer.cursor));
    lexer.cursor = i;
    if (value.size() >= kValueLimit) {
      tooLong();
      return static_cast<int>(PackageMessage::ValueTooLong);
    }
    if (i >= line.size() || line[i] == '\n') {
      // The value goes on with the next line's first byte; the line end is not part of it.
      ReadPackageLine(lexer, false);
      continue;
    }
    ++lexer.cursor;  // past the quote
    if (CharAt(lexer, lexer.cursor) != '\'')
      return 0;
    ++lexer.cursor;  // two quotes in a row stand for one
    value.push_back('\'');
    if (tooLong())
      return static_cast<int>(PackageMessage::ValueTooLong);
  }
}

}  // namespace

int ReadKeywordValue(PackageLexer& lexer, std::string& value) {
  value.clear();
  SkipBlanks(lexer);
  for (;;) {
    const int c = CharAt(lexer, lexer.cursor);
    if (c != '\n' && c != kTerminator)
      break;
    ReadPackageLine(lexer, true);
  }
  if (CharAt(lexer, lexer.cursor) != '\'') {
    NextPackageToken(lexer, value, LookupOrder::None);
    return 0;
  }
  ++lexer.cursor;
  return ReadQuotedValue(lexer, value);
}

}  // namespace installer::language
