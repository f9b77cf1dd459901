// The vocabulary of the package language: the statements that catalog and package files may hold
// and, per statement, the keywords it accepts with their value rules.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace installer::language {

// Statement ids as the records and the parser know them. Comment and EndOfInclude have no name:
// they arise from comment lines kept on request and from the end of an included file.
enum class StatementId : std::uint8_t {
  Path = 1,
  File = 2,
  Exit = 3,
  ApplType = 4,
  Window = 5,
  Include = 6,
  Package = 7,
  Component = 8,
  ServiceLevel = 9,
  Catalog = 10,
  Disk = 11,
  PackFile = 12,
  Comment = 13,
  EndOfInclude = 14,
  AddConfig = 15,
  UpdateConfig = 16,
  Options = 17,
};

// Keyword ids select the value check and the field a value fills. One id may serve keywords of
// several statements (NAME, SIZE, UPDATE ...), and PACKAGEFILE and COMPONENT's PKGFILE share 41.
enum class KeywordId : std::uint8_t {
  FileDirectory = 1,
  Dll = 2,
  WorkDirectory = 3,
  Name = 4,
  Download = 5,
  When = 6,
  ExitIgnoreErr = 7,
  Exit = 8,
  Hidden = 9,
  ReadOnly = 10,
  Size = 11,
  Date = 12,
  Time = 13,
  Host = 14,
  Pws = 15,
  PwsPath = 16,
  HostQy = 17,
  Mfi = 18,
  Update = 19,
  PwsOnly = 20,
  GulCommand = 21,
  Program = 22,
  Show = 23,
  Visible = 24,
  XOrgin = 25,
  YOrgin = 26,
  Width = 27,
  Height = 28,
  AutoClose = 29,
  Display = 32,
  Requires = 33,
  Id = 34,
  Admin = 35,
  AppendFile = 36,
  Feature = 37,
  LicenseFile = 38,
  PackageName = 39,
  PackageNumber = 40,
  PackageFile = 41,
  PkgDescrFile = 42,
  Vrm = 43,
  HostLoc = 44,
  Level = 45,
  ExitWhen = 46,
  Description = 47,
  Volume = 48,
  Source = 49,
  Unpack = 50,
  PackId = 51,
  FileLabel = 52,
  WorkLabel = 53,
  Aux1 = 54,  // Aux1 .. Aux18 are 54 .. 71
  Aux18 = 71,
  Aux1Label = 72,  // Aux1Label .. Aux18Label are 72 .. 89
  Aux18Label = 89,
  DriveOnly = 90,
  ReplaceInUse = 91,
  AddStr = 92,
  AddWhen = 93,
  DeleteWhen = 94,
  TargetDir = 95,
  Location = 96,
  ReplaceOcc = 97,
  FileSearchPos = 98,
  FileSearchStr = 99,
  FileSearchStrOcc = 100,
  Unique = 101,
  LineSearchPos = 102,
  LineSearchStr = 103,
  Var = 104,
  VarOcc = 105,
  VarValue = 106,
  LineLocation = 107,
  SuccessInsMsg = 108,
  SuccessUpdMsg = 109,
  SuccessResMsg = 110,
  SuccessDelMsg = 111,
  UpdateConfigSys = 112,
  DeleteLine = 114,
  PartialString = 115,
  Delimiter = 116,
  CaseSensitive = 117,
  Shared = 118,
  Number = 119,
  Delete = 120,
  UnpackPkgFile = 121,
  DeferWhen = 122,
  MifFile = 123,
};

constexpr KeywordId AuxDirectoryKeyword(int n) {  // n = 1 .. 18
  return static_cast<KeywordId>(static_cast<int>(KeywordId::Aux1) + n - 1);
}
constexpr KeywordId AuxLabelKeyword(int n) {
  return static_cast<KeywordId>(static_cast<int>(KeywordId::Aux1Label) + n - 1);
}

// n for the word "AUXn" (any case; n = 1 to 18 written without leading zeros), else 0.
int AuxDirectoryNumber(std::string_view word);

struct KeywordEntry {
  std::string_view name;  // upper case
  KeywordId id;
  bool required;
  std::uint32_t maximumLength;  // for values checked by length; 0 where the table gives none
  std::span<const std::string_view> valueWords;  // empty when the value is free
};

struct StatementEntry {
  std::string_view name;  // upper case
  StatementId id;
  std::span<const KeywordEntry> keywords;
};

// The statement table. It and every keyword table are in ascending order of their names
// (compared without regard to case): the lookups stop at the first entry sorting after the word.
std::span<const StatementEntry> StatementTable();

// The entry of the statement named `word` (any case), or none.
const StatementEntry* FindStatement(std::string_view word);
// The entry of the keyword `word` (any case) of `statement`, or none (also without a statement).
const KeywordEntry* FindKeyword(const StatementEntry* statement, std::string_view word);
// The entry of a statement by id, or none (comment and end-of-include records have none).
const StatementEntry* StatementEntryById(StatementId id);

// Compares without regard to case (ASCII letters), as the table order and the lookups do.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace installer::language
