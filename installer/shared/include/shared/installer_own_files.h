// The installer's own files, which no package may place, replace, edit or delete: without them
// no product record is left, or no installer program starts again.
#pragma once

#include <string>
#include <string_view>

#include "shared/inst_block.h"

namespace installer::shared {

// The library every program of the machine loads. It sits beside the installer's programs, and
// on older machines in the boot drive's \TRV\DLL.
inline constexpr std::string_view kPlatformLibraryName = "libtarvo_platform.so";
// The directory beside the INI file where an install notes what it placed, for its undo.
inline constexpr std::string_view kUndoJournalDirectoryName = "$VKOUNDO";

// The real places (links followed, upper case, no separator at the end but a root's) that the
// installer's own files are told by; an empty place holds none of them.
struct OwnFilePlaces {
  std::string iniDirectory;
  std::string iniName;
  std::string catalogDirectory;
  std::string systemLibraryDirectory;  // the boot drive's \TRV\DLL
  std::string programDirectory;
};

struct InstallerLocations {
  std::string iniPath;           // the INI file of the product records
  std::string iniDirectory;      // where the current catalog and its history are kept
  std::string programDirectory;  // the installer's programs and libraries
};

// The INI file and directory of the block, and the directory of the running program (the
// installer's programs run from their own directory).
InstallerLocations InstallerLocationsOf(const InstBlock& block);

// Where the locations' files really are, as of now. A run that writes none of those places and
// makes no link learns them once: only another program could move them meanwhile, and it could
// as well write the files themselves.
OwnFilePlaces OwnFilePlacesOf(const InstallerLocations& at);

// The full Tarvo path of the place `path` leads to with every link along it followed; the path
// itself when that place cannot be told (a write there is refused on its own).
std::string RealLocation(std::string_view path);

// True when the full path, at its real place, names the INI file or one of its numbered copies,
// the current catalog, the catalog history, the undo notes of an install, a program, library or
// message file of the installer's directory, or the platform library there or in the boot
// drive's \TRV\DLL.
bool IsInstallerOwnFile(const InstallerLocations& at, std::string_view path);

// The same for a path already at its real place and upper case (as RealLocation gives it).
bool IsInstallerOwnRealFile(const OwnFilePlaces& places, std::string_view upperRealPath);

}  // namespace installer::shared
