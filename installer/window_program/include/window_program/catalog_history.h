// The catalogs opened before, newest first, kept in the history file of the INI directory, and the
// last catalog names per source type kept in the INI file's "VKOINST_DEFAULTS".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/paths.h"

namespace installer::window_program {

struct CatalogHistoryEntry {
  foundation::SourceType type = foundation::SourceType::Drive;
  std::string name;  // a drive catalog's path without its drive letter
  std::string description;
};
using CatalogHistory = std::vector<CatalogHistoryEntry>;  // newest first

enum class HistoryResult : std::uint16_t {
  Done = 0,
  FileMissing = 2,
  CannotWrite = 7,
  NoMemory = 8,
};

// The longest name and description an entry keeps.
inline constexpr std::size_t kHistoryTextLimit = 255;

// The entries of the history file's text in file order; lines of an unknown kind are dropped.
CatalogHistory ParseCatalogHistory(std::string_view text);
// The file's text for the entries in list order.
std::string FormatCatalogHistory(const CatalogHistory& history);

// The history file: string 325 of the resource library in the INI directory.
std::string CatalogHistoryPath();
HistoryResult ReadCatalogHistory(CatalogHistory& history);
HistoryResult WriteCatalogHistory(const CatalogHistory& history);

// A known name (case ignored) of the same type gets the new description in its place; anything
// else becomes a new entry at the head.
HistoryResult AddCatalogHistory(CatalogHistory& history, foundation::SourceType type,
                                std::string_view name, std::string_view description);
// The first entry of the name, case ignored; nullptr when none.
const CatalogHistoryEntry* FindCatalogHistory(const CatalogHistory& history, std::string_view name);

// The last names and places per source type.
struct HostDefaults {
  std::uint16_t lastHostType = 2;
  std::string lastHostSession = "A";
  std::string lastDrive = "A:";
  std::string kroName;
  std::string zroName;
  std::string jqName;
  std::string driveName;
};
// The name kept for the source type (any unknown type counts as a drive).
const std::string& LastCatalogName(const HostDefaults& defaults, std::uint16_t type);
std::string& LastCatalogName(HostDefaults& defaults, std::uint16_t type);

// Reads the block's source type and host session and the defaults from the INI file; missing keys
// keep their defaults. Answers 0.
std::uint16_t LoadHostDefaults(std::uint16_t& sourceType, std::string& hostSession,
                               HostDefaults& defaults);
// 0, or 5 when the INI file cannot be opened or a value not written (the others still are).
std::uint16_t SaveHostDefaults(std::uint16_t type, std::string_view session,
                               std::string_view catalogPath, std::string_view name);

}  // namespace installer::window_program
