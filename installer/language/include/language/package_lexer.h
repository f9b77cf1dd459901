// The lexer of the package language: turns a catalog or package file into tokens and keyword
// values. Lines arrive in pieces of at most 1,023 bytes (a longer line is read in pieces, each
// counting as a line); CR LF, LF and a lone CR each end a line and never reach a token.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "language/package_context.h"
#include "language/package_errors.h"
#include "language/package_keywords.h"

namespace installer::language {

enum class PackageToken : std::uint8_t {
  TOK_STAR = 1,
  TOK_EOL = 2,
  TOK_STATEMENT = 3,
  TOK_KEYWORD = 4,
  TOK_WORD = 5,
  TOK_EQUALS = 6,
  TOK_COMMA = 7,
  TOK_EOF = 8,
};

enum class LookupOrder : std::uint8_t { StatementFirst, KeywordFirst, None };

inline constexpr std::size_t kLinePieceSize = 1023;  // bytes of a line piece with its line end
inline constexpr std::size_t kValueLimit = 1024;     // a quoted value of this many bytes is refused

struct PackageLexer {
  // The file's bytes (the whole file is read before lexing). When `readErrorAtEnd` is set the
  // bytes end where a read failed: reaching that end records message 117 once.
  std::string_view source;
  std::size_t sourcePosition = 0;
  bool readErrorAtEnd = false;

  std::string line;          // the current piece; ends with '\n' when it had a line end
  std::size_t cursor = 0;    // next character of `line`
  bool atEndOfFile = false;  // the current line is the end-of-file mark
  std::uint32_t lineNumber = 0;
  std::string fileName;  // shown in messages
  bool keepComments = false;

  PackageContext* context = nullptr;   // receives comment records when they are kept
  PackageErrorList* errors = nullptr;  // receives message 117

  // The code page's lead bytes, taken once per file: the lexer looks at them for every byte.
  // A code page with lead bytes also has the double-byte blank.
  std::array<bool, 256> leadBytes{};
  bool doubleByte = false;

  // Lookup state of the parse in progress.
  const StatementEntry* currentStatement = nullptr;
  const StatementEntry* foundStatement = nullptr;
  const KeywordEntry* currentKeyword = nullptr;
};

// Starts a lexer on `source`; nothing is read yet. Text after the last line end stops at a
// Ctrl-Z (the end-of-file mark of text files).
void OpenPackageLexer(PackageLexer& lexer, std::string_view source, std::string_view fileName,
                      PackageContext* context, PackageErrorList* errors, bool keepComments);

// The next non-comment line is in the buffer, cursor at its start (after its blanks when
// skipping). Comment lines (empty, or "*" first) become records of id 13 when comments are kept.
void ReadPackageLine(PackageLexer& lexer, bool skipBlanks);
// Removes the blanks at the cursor; a used-up line piece is replaced by the next line.
void SkipPackageBlanks(PackageLexer& lexer);
// Moves over one character (two bytes for a double-byte character).
void AdvancePackageChar(PackageLexer& lexer);

PackageToken NextPackageToken(PackageLexer& lexer, std::string& text, LookupOrder order);
// 0 with the value, or 118 (no "=": `value` holds the text found), 120 or 121.
int ReadKeywordAssignment(PackageLexer& lexer, std::string& value);
// 0 with the value, or 120 (quoted value of 1,024 bytes or more) or 121 (file ends inside it).
int ReadKeywordValue(PackageLexer& lexer, std::string& value);
// The usual tokens, read in one go when they stand in the line piece at the cursor (single-byte
// code pages): a comma (passed), a line end (left at the cursor) or a keyword of the current
// statement with "=" and a quoted value (its keyword as `currentKeyword`, the value in `value`),
// as NextPackageToken (with `order`) and ReadKeywordAssignment would read them. None with
// nothing read.
enum class PlainToken : std::uint8_t { None, Assignment, Comma, LineEnd };
PlainToken ReadPlainToken(PackageLexer& lexer, LookupOrder order, std::string& value);

// The lookups of the parse: a found statement becomes `foundStatement`, a found keyword of the
// current statement `currentKeyword`. 1 found, else 0.
int FindStatement(PackageLexer& lexer, std::string_view word);
int FindKeyword(PackageLexer& lexer, std::string_view word);

// Character classes of the lexer.
inline constexpr int kEndOfFileMark = -2;
inline constexpr int kTerminator = -1;
// The byte at the cursor, kTerminator at the end of the piece, kEndOfFileMark at the end of file.
int PackageCharAt(const PackageLexer& lexer, std::size_t position);

}  // namespace installer::language
