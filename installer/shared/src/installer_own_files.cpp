#include "shared/installer_own_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "platform/machine.h"
#include "platform/path.h"
#include "platform/process.h"
#include "shared/installer_paths.h"

namespace installer::shared {
namespace {

constexpr std::string_view kCurrentCatalog = "VKOICAT.PKG";
// The resource library's name of the catalog history (string 325).
constexpr std::string_view kCatalogHistory = "VKOIHCNF.CNF";
constexpr std::array<std::string_view, 3> kProgramExtensions = {".EXE", ".DLL", ".MSG"};

std::string Upper(std::string text) {
  foundation::UpperCaseNls(text);
  return text;
}

// The real place of a directory, upper case, without a separator at its end ("C:\" stays).
std::string RealDirectory(std::string_view directory) {
  std::string real = Upper(RealLocation(directory));
  if (real.size() > 3 && real.back() == '\\')
    real.pop_back();
  return real;
}

// Views of the path it was split from: every file a package places is checked.
struct SplitPath {
  std::string_view directory;  // upper case, "C:\" for a root
  std::string_view name;       // upper case
};

SplitPath Split(std::string_view upperPath) {
  const std::string_view name = foundation::FileNamePart(upperPath);
  std::string_view directory = upperPath.substr(0, upperPath.size() - name.size());
  if (directory.size() > 3 && directory.back() == '\\')
    directory.remove_suffix(1);
  return {directory, name};
}

bool IsWithin(std::string_view path, std::string_view directory) {
  if (directory.empty() || !path.starts_with(directory))
    return false;
  return path.size() == directory.size() || directory.back() == '\\' ||
         path[directory.size()] == '\\';
}

// "VKOIS.000" to "VKOIS.999" for "VKOIS.INI".
bool IsNumberedCopy(std::string_view name, std::string_view original) {
  const std::size_t dot = original.rfind('.');
  const std::string_view stem = original.substr(0, dot);
  if (name.size() != stem.size() + 4 || !name.starts_with(stem) || name[stem.size()] != '.')
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()) + 1, name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The programs beside it look up host libraries in their own directory only: a shared object
// placed there would run inside every one of them.
bool IsHostLibrary(std::string_view upperName) {
  return upperName.ends_with(".SO") || upperName.find(".SO.") != std::string_view::npos;
}

bool IsProgramOrLibrary(std::string_view upperName) {
  return IsHostLibrary(upperName) ||
         std::any_of(kProgramExtensions.begin(), kProgramExtensions.end(),
                     [upperName](std::string_view extension) {
                       return upperName.size() > extension.size() && upperName.ends_with(extension);
                     });
}

}  // namespace

OwnFilePlaces OwnFilePlacesOf(const InstallerLocations& at) {
  OwnFilePlaces places;
  if (!at.iniPath.empty()) {
    const std::string upperIni = Upper(RealLocation(at.iniPath));
    const SplitPath ini = Split(upperIni);
    places.iniDirectory = ini.directory;
    places.iniName = ini.name;
  }
  if (!at.iniDirectory.empty())
    places.catalogDirectory = RealDirectory(at.iniDirectory);
  std::string boot = "C";
  (void)GetBootDrive(boot);
  places.systemLibraryDirectory = RealDirectory(Upper(boot) + ":\\TRV\\DLL");
  if (!at.programDirectory.empty())
    places.programDirectory = RealDirectory(at.programDirectory);
  return places;
}

namespace {

bool IsIniFileOrCopy(const OwnFilePlaces& places, const SplitPath& file) {
  return !places.iniName.empty() && file.directory == places.iniDirectory &&
         (file.name == places.iniName || IsNumberedCopy(file.name, places.iniName));
}

bool IsInIniDirectory(const OwnFilePlaces& places, const SplitPath& file,
                      std::string_view upperPath) {
  const std::string_view directory = places.catalogDirectory;
  if (directory.empty())
    return false;
  // Within directory + "\\" + the journal's name, taken piece by piece.
  if (std::string_view rest = upperPath; rest.starts_with(directory)) {
    rest.remove_prefix(directory.size());
    if (rest.starts_with('\\') && IsWithin(rest.substr(1), kUndoJournalDirectoryName))
      return true;
  }
  return file.directory == directory &&
         (file.name == kCurrentCatalog || file.name == kCatalogHistory);
}

bool IsPlatformLibraryOfTheSystem(const OwnFilePlaces& places, const SplitPath& file) {
  // The library's name is upper-cased only for a name as long as it.
  return file.name.size() == kPlatformLibraryName.size() &&
         file.directory == places.systemLibraryDirectory &&
         file.name == Upper(std::string(kPlatformLibraryName));
}

}  // namespace

InstallerLocations InstallerLocationsOf(const InstBlock& block) {
  InstallerLocations at{std::string(block.iniPath()), std::string(block.iniDirectory()), {}};
  // The program does not move while it runs: its directory is asked for once per machine.
  const platform::MachineConfig* machine = platform::CurrentMachine();
  if (machine == nullptr)
    return at;
  std::string drives;
  for (const platform::DriveConfig& drive : machine->drives)
    drives.append(1, drive.letter).append(drive.folder.native()).append(1, '\0');
  static std::mutex mutex;
  static std::string knownDrives;
  static std::string knownDirectory;
  std::lock_guard lock(mutex);
  if (drives != knownDrives) {
    if (platform::Failed(platform::ProgramDirectory(knownDirectory)))
      knownDirectory.clear();
    knownDrives = drives;
  }
  at.programDirectory = knownDirectory;
  return at;
}

std::string RealLocation(std::string_view path) {
  std::string real;
  if (platform::Failed(platform::RealPath(path, real)))
    return std::string(path);
  return real;
}

bool IsInstallerOwnFile(const InstallerLocations& at, std::string_view path) {
  if (path.empty())
    return false;
  return IsInstallerOwnRealFile(OwnFilePlacesOf(at), Upper(RealLocation(path)));
}

bool IsInstallerOwnRealFile(const OwnFilePlaces& places, std::string_view upperRealPath) {
  if (upperRealPath.empty())
    return false;
  const SplitPath file = Split(upperRealPath);
  if (IsIniFileOrCopy(places, file) || IsInIniDirectory(places, file, upperRealPath) ||
      IsPlatformLibraryOfTheSystem(places, file)) {
    return true;
  }
  return !places.programDirectory.empty() && file.directory == places.programDirectory &&
         IsProgramOrLibrary(file.name);
}

}  // namespace installer::shared
