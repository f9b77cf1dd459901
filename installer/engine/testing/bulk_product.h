// A product of many files for measuring how fast the engine installs: a fixed plan of file
// names, sizes and places, the package that installs them from a drive, the source tree on the
// host, and the installer-block fields the window program sets before actions 0 and 1.
//
// Everything is derived from the shape alone, so two runs install the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/inst_block.h"

namespace installer::engine::testing {

struct BulkProductShape {
  std::size_t fileCount = 5000;
  std::uint64_t totalBytes = std::uint64_t{200} << 20;
  std::size_t filesPerDirectory = 250;
};

struct BulkFile {
  std::string name;          // NAME of its FILE statement: "F0001"
  std::string relativePath;  // below the source and the FILE directory: "D01\F0001.DAT"
  std::uint64_t size = 0;
};

// Where the product lies and goes (Tarvo paths); the source tree is on the session drive.
inline constexpr std::string_view kBulkSessionDrive = "D";
inline constexpr std::string_view kBulkSourceDirectory = "D:\\SRC";
inline constexpr std::string_view kBulkPackagePath = "D:\\PKG\\BIG.PKG";
inline constexpr std::string_view kBulkFileDirectory = "C:\\PROD";

// Sizes spread from a few dozen bytes to several hundred kilobytes (at the default shape), from
// small files to large ones as a real product has them; they add up to exactly totalBytes.
std::vector<BulkFile> PlanBulkProduct(const BulkProductShape& shape);

// One FILE statement per file: HOST names it below kBulkSourceDirectory on the session drive,
// PWS below the FILE directory, SIZE its size, and WHEN the condition when one is given (an
// update names 'ALWAYS' to replace files that are not out of date).
std::string BulkPackageText(std::span<const BulkFile> files, std::string_view condition = {});

// Writes every file below `root` (a host directory), each with content of its own.
void WriteBulkFiles(const std::filesystem::path& root, std::span<const BulkFile> files);

// The relative path of the first file below `root` that is missing or differs from what
// WriteBulkFiles writes; empty when every file matches.
std::string FirstDifferentBulkFile(const std::filesystem::path& root,
                                   std::span<const BulkFile> files);

// The host path of a file's relative path below `root`.
std::filesystem::path BulkHostPath(const std::filesystem::path& root, std::string_view relative);

// Before action 0: the INI file, a drive source, the selected catalog entry naming the package
// and the transfer request that fetches it from the session drive.
void SelectBulkProduct(const shared::InstBlock& block);

// After action 0, as the install dialog does before action 1: the FILE directory, the source
// drive and replacing existing files without asking.
void PrepareBulkInstall(const shared::InstBlock& block);

}  // namespace installer::engine::testing
