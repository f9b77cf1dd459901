// The backup copies of an update: where the copy of a replaced file lives, the staging tree an
// update fills ("TMPBACK" under the product's top directory) and the kept tree of the last
// finished update (the package file's name with ".$BK"), and the three exports of the backup
// library that make, fill and move them.
//
// A table of backup directories holds, by index: the root, the top directory's image, then the
// images of the FILE, WORK and AUX1 to AUX18 directories. An image is the root followed by the
// directory without its drive, so directories of every drive are kept on the FILE directory's
// drive. A WORK or AUX directory whose image would be, or lie inside or around, the image of a
// directory of another drive (or the top directory's tree) has its image in a folder of its drive
// instead: root + "\D.$DR" + the directory without its drive. The installer block holds two such
// tables: the staging tree's and the kept tree's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/inst_block.h"
#include "shared/request_block.h"

namespace installer::engine {

inline constexpr std::size_t kBackupRoot = 0;
inline constexpr std::size_t kBackupTopImage = 1;
inline constexpr std::size_t kBackupFileImage = 2;
inline constexpr std::size_t kBackupWorkImage = 3;
inline constexpr std::size_t kBackupFirstAuxImage = 4;
inline constexpr std::size_t kBackupTableSize = shared::InstBlockLayout::kBackupDirectoryCount;

inline constexpr std::string_view kStagingRootName = "TMPBACK";
inline constexpr std::string_view kKeptRootExtension = ".$BK";
inline constexpr std::string_view kDriveFolderExtension = ".$DR";

using BackupDirectoryTable = std::array<std::string, kBackupTableSize>;

enum class BackupTree { Staging, Kept };

BackupDirectoryTable ReadBackupTable(const shared::InstBlock& block, BackupTree tree);

// A product's FILE, WORK and AUX1 to AUX18 directories.
struct ProductDirectories {
  std::string file;
  std::array<std::string, kBackupTableSize - kBackupWorkImage> others;  // WORK, AUX1 to AUX18
};

// The directories the product's INI record holds ("FilePath", "WorkPath", "AuxPaths"); a missing
// key leaves its directories empty.
ProductDirectories ReadProductDirectories(const shared::InstBlock& block);

// The table of a tree whose root `rootName` lies in the top directory of the FILE directory;
// every entry is empty when the FILE directory has no top directory.
BackupDirectoryTable MakeBackupTable(std::string_view rootName,
                                     const ProductDirectories& directories);

// The top directory of a FILE directory: drive, colon, backslash and its first level
// ("C:\PROD\BIN" gives "C:\PROD"). Empty when the FILE directory names no drive and level.
std::string TopDirectory(std::string_view fileDirectory);

// Where the copy of `path` lives in the tree of `table`, and the directory that has to be made
// for it first (empty when the copy lands in an image, which the tree was made with). Both are
// empty for a path without a file name.
//
// A file of a product directory or below it lands in that directory's image (an image in a
// drive's own folder takes only its drive's files, before any other image); a file elsewhere in
// the top directory's tree keeps its place under the root; any other file lands under root + top
// directory's name, whatever its drive; a file in a drive's root lands beside the images.
// Directories are compared without regard to case and only at whole names: "C:\PRODUCT" is not
// inside "C:\PROD".
struct BackupCopy {
  std::string path;
  std::string directoryToMake;
};
BackupCopy BackupLocation(std::string_view path, const BackupDirectoryTable& table);

// Everything the exports need besides their arguments: the block they opened and the library's
// own question state.
struct BackupCall {
  shared::InstBlock block;
  shared::QuestionState& questions;
  std::uint32_t window = 0;
};

// CreatePath; a failure shows 132 (path, error) and is returned.
std::uint16_t MakeBackupDirectory(BackupCall& call, std::string_view path);

// 0 when the FILE directory's drive has room for the installed components' sizes; -1 when the
// allocation cannot be read or the user cancelled question 236.
int CheckBackupSpace(BackupCall& call);

// Fills the kept table from the product's INI record and, with `staging`, fills and makes the
// staging tree. 0; 5 without a usable "FilePath"; -1 when the space check ended the update; the
// error of a directory that could not be made.
int CreateBackupDirectories(BackupCall& call, std::string_view packageFile, std::int32_t sourceType,
                            bool staging, bool skipIni);

// Saves the file about to be replaced into the staging tree. 0 also when there is no file to
// save; 129 (disk full) or 137 after a failed copy, the message shown; the error of a directory
// that could not be made.
int BackUpFile(BackupCall& call, std::string_view path);

// Makes the staging tree the kept tree. The kept tree of the last update is thrown away first;
// when it cannot be removed whole, nothing is moved and the staging tree stays, since a mix of
// two levels could not be restored. A kept tree with a copy that another program holds is not
// touched at all. The product's restorable flag is 0 after a failure. The
// engine calls it inside its must-complete closing phase, so a kill never parts the move from
// the product's record.
int MoveBackup(BackupCall& call);

}  // namespace installer::engine
