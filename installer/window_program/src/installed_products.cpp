/*
 * Reads the installed products from the INI file into the block's catalog entries, appending after
 * the last installed index. A product is loaded when its package file is found under its local
 * name. If it is found under no name form and the drive can be read, its application is deleted
 * from the INI file. The two index fields are then set to the last entry filled, which has to
 * happen before the catalog entries are marked.
 */
#include "window_program/installed_products.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "foundation/paths.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/nls.h"
#include "shared/ini_names.h"
#include "shared/inst_block.h"
#include "shared/service_history.h"
#include "window_program/program_state.h"

namespace installer::window_program {

namespace {

using platform::BestEffort;
using CEL = shared::CatalogEntryLayout;
using foundation::SourceType;

const shared::InstBlock& Block() {
  return Program().block;
}

// The width counts the closing zero, so at most width - 1 characters are returned, and it must be
// at least 1. A missing key gives an empty text, and a value with a zero inside is cut there.
std::string IniText(platform::IniProfile& ini, std::string_view app, std::string_view key,
                    std::size_t width) {
  std::string text = ini.read(app, key).value_or(std::string());
  text.resize(std::min(text.find('\0'), text.size()));
  if (text.size() >= width)
    text.resize(width - 1);
  return text;
}

// The source type decides how the stored name is turned into a local file name, so the same
// product can be found under one type and missed under another.
bool PackageFileExists(std::string_view filePath, std::string_view packageFile, SourceType type) {
  std::array<char, foundation::FILE_NAME_SIZE> location{};
  foundation::SelectSourceLocation(type, packageFile, location);
  std::array<char, foundation::FILE_NAME_SIZE> local{};
  foundation::HostNameToLocal(location.data(), type, ".PKG", local);
  std::array<char, foundation::FILE_NAME_SIZE> path{};
  foundation::JoinPath(filePath, local.data(), path);
  return foundation::FileExists(path.data()) != 0;
}

// The drive of a product's directory can be read: only then does a missing package file mean
// that the product is gone, and not that its disk is out of the drive or its drive not there.
bool DriveReachable(std::string_view directory) {
  // For "C:\APP" the drive 'C' is asked. A text shorter than two characters or without a colon in
  // second place names no drive.
  if (directory.size() < 2 || directory[1] != ':')
    return true;  // looked for on the current drive, which is there
  const char letter = platform::nls::UpperCaseChar(directory.front());
  return !platform::Failed(platform::QueryDriveReady(letter));
}

// Ignores the case of the application name, which requires the prefix itself to be in upper case.
// The defaults application is left out, as it describes no product.
bool IsProductApplication(std::string_view app) {
  constexpr std::string_view kPrefix = shared::kProductAppPrefix;
  if (app.size() < kPrefix.size() || app == shared::kDefaultsApp)
    return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    // The cast is needed because toupper is undefined for negative values, which characters above
    // 127 can have where char is signed.
    if (std::toupper(static_cast<unsigned char>(app[i])) != kPrefix[i])
      return false;
  }
  return true;
}

void LoadInstalledEntry(platform::IniProfile& ini, std::string_view app, std::size_t index) {
  const foundation::FixedRecord e = Block().catalogEntry(index).record();
  e.setText(CEL::kName, IniText(ini, app, shared::record_key::kApplicationName, CEL::kName.width));
  e.setText(CEL::kPackageFile,
            IniText(ini, app, shared::record_key::kPackageFile, CEL::kPackageFile.width));
  // Width 11 leaves room for ten digits, enough for 4294967295, the largest unsigned 32-bit
  // number. A missing or non-numeric size becomes 0.
  e.setI32(CEL::kProductSize,
           static_cast<std::int32_t>(std::strtoul(
               IniText(ini, app, shared::record_key::kProductSize, 11).c_str(), nullptr, 10)));
  e.setText(CEL::kNumber,
            IniText(ini, app, shared::record_key::kProgramNumber, CEL::kNumber.width));
  e.setText(CEL::kDescriptionFile,
            IniText(ini, app, shared::record_key::kDescriptionFile, CEL::kDescriptionFile.width));
  e.setText(CEL::kVersion, IniText(ini, app, shared::record_key::kVersion, CEL::kVersion.width));
  e.setText(CEL::kFeature, IniText(ini, app, shared::record_key::kFeature, CEL::kFeature.width));
  e.setText(CEL::kHostLocation,
            IniText(ini, app, shared::record_key::kHostLocation, CEL::kHostLocation.width));
  // The flags are set as well, since the entry may still hold those of an earlier list.
  e.setU8(CEL::kUpdate, 0);
  e.setI32(CEL::kInUse, 1);
  e.setI32(CEL::kRemoved, 0);
}

}  // namespace

void ReadInstalledProducts() {
  const shared::InstBlock& b = Block();
  std::int32_t last = b.lastInstalledIndex();
  platform::IniProfile ini;
  if (!platform::Failed(ini.open(b.iniPath()))) {
    const std::int32_t limit = shared::InstBlockLayout::kCatalogEntryCount - 1;
    for (const std::string& app : ini.applications()) {
      if (!IsProductApplication(app))
        continue;
      // A full table ends the whole loop: further products are neither loaded nor checked for
      // deletion.
      if (last >= limit)
        break;
      const std::string filePath = IniText(ini, app, shared::record_key::kFilePath, 256);
      const std::string packageFile = IniText(ini, app, shared::record_key::kPackageFile, 256);
      if (PackageFileExists(filePath, packageFile, SourceType::Drive)) {
        // Incremented first: with a last index of 4 the product goes into entry 5, and last keeps
        // naming a filled entry.
        LoadInstalledEntry(ini, app, static_cast<std::size_t>(++last));
        continue;
      }
      // A package file found under one of the host name forms is not loaded, but it proves that
      // the product is still there and protects its application from deletion.
      constexpr std::array kHostTypes = {SourceType::Kro, SourceType::Jq, SourceType::Zro};
      const bool fromHost = std::any_of(kHostTypes.begin(), kHostTypes.end(), [&](SourceType t) {
        return PackageFileExists(filePath, packageFile, t);
      });
      if (!fromHost && DriveReachable(filePath))
        BestEffort(ini.deleteApplication(app));  // tried again at the next start
    }
    BestEffort(ini.close());  // a deletion that is not written is made again next time
  }
  // Runs even if the INI file could not be opened; last then still has its starting value. Both
  // indexes get the same value, so no catalog entries follow the installed ones yet.
  b.setLastInstalledIndex(last);
  b.setLastCatalogIndex(last);
  std::ignore = shared::MarkInstalledCatalogEntries(b);  // 201 only matters to catalog dialogs
}

}  // namespace installer::window_program
