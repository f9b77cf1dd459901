// Whether the product the front end installs is installed already, from the installer's INI
// file: it decides whether the options dialog asks what to do with the installed product.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/paths.h"

namespace installer::front_end {

enum class InstalledState : std::uint16_t {
  NotInstalled = 0,
  Installed = 1,
  ComponentsLeft = 2,  // installed, with components left to install
};

// The state from the product records ("VKOINST_<product>_...") whose package file is found as a
// local file; the last record in the file decides. A record whose package file is found under no
// reading of its source is left in the file and named in `errorLog` (when one is named): the
// installer itself decides about its records.
InstalledState FindInstalledProduct(std::string_view product, std::string_view errorLog);

// The file part of a package-file value for one source type ("TRV:C:\PKG\A.PKG;..." gives
// "C:\PKG\A.PKG" for a drive); the whole value when it names no location of the type.
std::string PackageFilePathPart(foundation::SourceType type, std::string_view value);

}  // namespace installer::front_end
