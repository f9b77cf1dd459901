// Double-byte text helpers.
//
// Installer text is in the machine's code page, which may be a double-byte one: there a
// character is one byte or a lead byte followed by a trail byte, and the trail byte may have the
// value of an ASCII character such as "%", "\" or a letter. Every scan over user text, file names
// or package files goes through these helpers, which step over double-byte characters as pairs.
//
// Common rules:
// - A lead byte is a byte in one of the ranges of the process's lead-byte table (read once from
//   the national-language support for the current code page); the byte after it is its trail.
// - A lead byte followed by the end of the text (the terminator, or the end of a string_view)
//   counts as a single-byte character; no helper ever steps over the end.
// - Blanks are the space, the TAB and, when the table is not empty, the double-byte blank
//   0x81 0x40.
//
// The char* forms work on terminated texts in caller buffers and allocate nothing. The
// string_view forms read the view up to its end (or its first NUL byte, which ends a text as
// the terminator does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace installer::foundation {

// Kind of a byte inside a text, as `DbcsByteType` reports it.
enum class DbcsKind : std::uint16_t {
  Single = 0xFFBF,  // starts a single-byte character
  Lead = 0xFFBC,    // lead byte of a double-byte character
  Trail = 0xFFBB,   // trail byte of a double-byte character
};

// Reads the lead-byte table when it has not been read. Sets *hasRanges (when given) to 1 when
// the table holds a range, else 0. Returns the national-language support's return code (0 when
// the table was already read). After a failure every helper works as for a single-byte code
// page and the next use asks again.
std::uint16_t InitDbcs(int* hasRanges = nullptr);

// Test hook: forgets the lead-byte table so that the next use reads it again (tests switch
// machines and code pages). Not for use by the programs.
void ResetDbcsForTesting();

int IsDbcsLeadByte(unsigned char byte);
int IsAsciiLower(unsigned char byte);

// 1 for a space or TAB, 2 for the double-byte blank (only with a non-empty table), else 0.
int BlankLengthAt(const char* position);
int BlankLengthAt(std::string_view text);  // of the text's first character

// Kind of the byte at `index`; an index at or past the end reports Single.
DbcsKind DbcsByteType(const char* text, std::size_t index);
DbcsKind DbcsByteType(std::string_view text, std::size_t index);

// Remove trailing / leading blanks in place; return the new length.
std::size_t TrimRight(char* text);
std::size_t TrimLeft(char* text);
std::size_t TrimRight(std::string& text);
std::size_t TrimLeft(std::string& text);

// Characters as 16-bit numbers: below 256 a single-byte character, else lead byte << 8 | trail.
// A sign-extended char (0xFF80 to 0xFFFF, as a plain char above 0x7F converts) is taken as that
// single byte: 0xFF is never a lead byte.
// First / last character holding the character, or nullptr; a byte inside a double-byte
// character never matches a single-byte one. Searching for 0 with
// DbcsStrChr gives the terminator; DbcsStrRChr never matches the terminator.
char* DbcsStrChr(char* text, std::uint16_t character);
const char* DbcsStrChr(const char* text, std::uint16_t character);
char* DbcsStrRChr(char* text, std::uint16_t character);
const char* DbcsStrRChr(const char* text, std::uint16_t character);
// The same over a view: the index of the match, or std::string_view::npos.
std::size_t DbcsStrChr(std::string_view text, std::uint16_t character);
std::size_t DbcsStrRChr(std::string_view text, std::uint16_t character);

// Number of bytes before the first character of `text` that belongs to `set`; the text's
// length when none does (also for an empty set). A set holds at most 256 double-byte
// characters; further ones are ignored.
std::size_t DbcsSpan(const char* text, const char* set);
std::size_t DbcsSpan(std::string_view text, std::string_view set);

// A to Z become a to z; double-byte characters stay. Returns the text.
char* LowerAsciiLetters(char* text);
std::string& LowerAsciiLetters(std::string& text);

// Upper-case by the case map of the current code page; double-byte characters stay.
char* UpperCaseNls(char* text);
std::string& UpperCaseNls(std::string& text);
char UpperCaseCharNls(char byte);

}  // namespace installer::foundation
