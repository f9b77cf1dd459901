// The plain tokens against the usual ones over any bytes: two lexers walk the same text, one
// taking plain tokens where it can, the other only the usual tokens; after every step both stand
// at the same place with the same value. The first byte picks the statement and the lookup order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "language/package_lexer.h"

namespace {

using namespace installer::foundation;
using namespace installer::language;

bool SamePlace(const PackageLexer& a, const PackageLexer& b) {
  return a.cursor == b.cursor && a.lineNumber == b.lineNumber && a.line == b.line &&
         a.atEndOfFile == b.atEndOfFile;
}

// One usual step: false at the end of the file.
bool UsualStep(PackageLexer& lexer, LookupOrder order, std::string& value, int& result) {
  std::string text;
  const PackageToken token = NextPackageToken(lexer, text, order);
  result = 0;
  value.clear();
  if (token == PackageToken::TOK_EOF)
    return false;
  if (token == PackageToken::TOK_EOL)
    ReadPackageLine(lexer, true);
  if (token == PackageToken::TOK_KEYWORD)
    result = ReadKeywordAssignment(lexer, value);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::span<const StatementEntry> statements = StatementTable();
  const StatementEntry* statement = &statements[data[0] % statements.size()];
  const LookupOrder order =
      (data[0] & 0x80) != 0 ? LookupOrder::StatementFirst : LookupOrder::KeywordFirst;
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);

  PackageLexer plain;
  PackageLexer usual;
  OpenPackageLexer(plain, source, "F", nullptr, nullptr, false);
  OpenPackageLexer(usual, source, "F", nullptr, nullptr, false);
  plain.currentStatement = usual.currentStatement = statement;
  ReadPackageLine(plain, true);
  ReadPackageLine(usual, true);
  std::string plainValue;
  std::string usualValue;
  for (;;) {
    const PackageLexer before = plain;
    const PlainToken token = ReadPlainToken(plain, order, plainValue);
    if (token == PlainToken::None) {
      if (!SamePlace(plain, before))
        __builtin_trap();
      int plainResult = 0;
      int usualResult = 0;
      const bool more = UsualStep(plain, order, plainValue, plainResult);
      UsualStep(usual, order, usualValue, usualResult);
      if (plainResult != usualResult || plainValue != usualValue || !SamePlace(plain, usual))
        __builtin_trap();
      if (!more)
        return 0;
      continue;
    }
    std::string text;
    const PackageToken expected = NextPackageToken(usual, text, order);
    int usualResult = 0;
    switch (token) {
      case PlainToken::Comma:
        if (expected != PackageToken::TOK_COMMA)
          __builtin_trap();
        break;
      case PlainToken::LineEnd:
        if (expected != PackageToken::TOK_EOL)
          __builtin_trap();
        ReadPackageLine(plain, true);
        ReadPackageLine(usual, true);
        break;
      case PlainToken::Assignment:
        if (expected != PackageToken::TOK_KEYWORD || usual.currentKeyword != plain.currentKeyword)
          __builtin_trap();
        usualResult = ReadKeywordAssignment(usual, usualValue);
        if (usualResult != 0 || usualValue != plainValue)
          __builtin_trap();
        break;
      case PlainToken::None:
        break;
    }
    if (!SamePlace(plain, usual))
      __builtin_trap();
  }
}
