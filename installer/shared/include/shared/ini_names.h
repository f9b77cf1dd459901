// INI application names of installed products and shared components in the installer INI file,
// the copy of one INI value, and the count of selected and installed components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "language/package_context.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"

namespace platform {
class IniProfile;
}

namespace installer::shared {

inline constexpr std::size_t kIniAppNameSize = 256;  // with the terminator

// The installer's own settings, and the head of every installed product's application.
inline constexpr char kDefaultsApp[] = "VKOINST_DEFAULTS";
inline constexpr std::string_view kProductAppPrefix = "VKOINST_";

// The keys of the installer's own settings (kDefaultsApp), as the window program keeps them
// between starts.
namespace defaults_key {
inline constexpr char kInstallVersion[] = "InstallVersion";  // VVRRMM of the installer
// The catalog read last: host session letter, source type (2 bytes, little-endian) and path.
inline constexpr char kHostSession[] = "HostSession";
inline constexpr char kHostType[] = "HostOS";
inline constexpr char kCatalogPath[] = "CatalogPath";
// The host catalog read last: session letter and source type.
inline constexpr char kLastHostSession[] = "LastHostSession";
inline constexpr char kLastHostType[] = "LastHostOS";
inline constexpr char kLastDrive[] = "LastPWSDrive";  // "X:" of the drive catalog read last
// The file name of the catalog read last from each kind of source.
inline constexpr char kKroCatalogName[] = "KROCatFilename";
inline constexpr char kZroCatalogName[] = "ZROCatFilename";
inline constexpr char kJqCatalogName[] = "JQCatFilename";
inline constexpr char kDriveCatalogName[] = "TRVCatFilename";
inline constexpr char kWindowPosition[] = "WindowPosition";  // the main window's place and size
}  // namespace defaults_key

// The keys of an installed product's application, as the engine writes them and the window
// program, the front end and the service history read them.
namespace record_key {
inline constexpr char kFilePath[] = "FilePath";  // the FILE directory
inline constexpr char kFileLabel[] = "FileLabel";
inline constexpr char kWorkPath[] = "WorkPath";  // the WORK directory
inline constexpr char kWorkLabel[] = "WorkLabel";
inline constexpr char kAuxPaths[] = "AuxPaths";  // see kAuxPathsValueSize
inline constexpr char kAuxLabels[] = "AuxLabels";
inline constexpr char kApplicationName[] = "ApplicationName";  // the product name
inline constexpr char kVersion[] = "Version";                  // VVRRMM
inline constexpr char kFeature[] = "Feature";
inline constexpr char kProgramNumber[] = "ProgramNumber";
inline constexpr char kProductSize[] = "ProdSize";  // decimal bytes
inline constexpr char kHostLocation[] = "HostLoc";
inline constexpr char kPackageFile[] = "PkgFile";  // as the catalog names it
inline constexpr char kDescriptionFile[] = "DescrFile";
// Decimal; absent once every component is gone.
inline constexpr char kComponentsLeft[] = "ComponentsLeft";
// A shared component's application ("$VKOINST_..."), besides kPackageFile and kFilePath.
inline constexpr char kComponentVersion[] = "VRM";
inline constexpr char kUseCount[] = "UseCount";          // decimal
inline constexpr char kIncludeCount[] = "IncludeCount";  // decimal
inline constexpr char kDeletable[] = "Delete";           // 0 when DELETE=NO
inline constexpr char kDmiComponentId[] = "DmiCompId";   // decimal
}  // namespace record_key

// The AUX1 to AUX18 directories and labels of a product's application ("AuxPaths",
// "AuxLabels"): each text behind the other with its zero byte. The writer and the reader share
// these sizes, so a record whose every AUX text fills its field reads back whole.
inline constexpr std::size_t kAuxPathsValueSize =
    language::kAuxDirectoryCount * language::PackageContextLayout::kAuxDirectory1.width;  // 2,322
inline constexpr std::size_t kAuxLabelsValueSize =
    language::kAuxDirectoryCount * language::PackageContextLayout::kAuxLabel1.width;  // 558

// "VKOINST_" + name + "_" + program number + "_" + feature of the selected catalog entry
// (installer-block offset 40050); a product must be selected. At most 255 bytes.
std::string ProductIniApp(const InstBlock& block);
// "$VKOINST_" + NAME + "_" + NUMBER + "_" + FEATURE of component record k.
std::string ComponentIniApp(const ComponentBlock& components, std::size_t k);

// Reads the FILE, WORK and AUX1 to AUX18 directories and labels of the selected product from
// its application in the installer INI file (installer-block offset 33318) into the package
// context at the head of the block. 0 when every key was read; 5 when any key was missing or
// failed (the others are still read).
std::uint16_t ReadProductPaths(const InstBlock& block);

// Copies one value between INI files: 0 copied; 1 the source value does not exist or the write
// failed; 5 the read failed; 8 no memory.
std::uint16_t CopyIniData(platform::IniProfile& source, std::string_view sourceApp,
                          std::string_view sourceKey, platform::IniProfile& target,
                          std::string_view targetApp, std::string_view targetKey);

// The number of records `count`; `installed` and `selected` count the records whose installed
// mark (offset 4) and selection mark (offset 0) are non-zero.
std::size_t CountSelected(const ComponentBlock& components, std::size_t count,
                          std::size_t& installed, std::size_t& selected);

}  // namespace installer::shared
