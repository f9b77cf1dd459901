/*
 * Finds out whether a product is already installed by reading the application records of VKOIS.INI
 * in the install directory. FindInstalledProduct walks the records that carry the product prefix
 * and resolves each one's package file through PackageFilePathPart, which picks one location out
 * of a tagged value. A record of the product counts as installed only if its package file exists
 * under the drive reading, and its components-left value then decides between the two installed
 * states. A record whose package file is found under no reading stays in the INI and is reported
 * to the log if one is named.
 */
#include "front_end/installed_product.h"

#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include "foundation/dbcs.h"
#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "shared/ini_names.h"
#include "shared/installer_paths.h"
#include "shared/logs.h"

namespace installer::front_end {

namespace {

using foundation::SourceType;

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[i]) != Upper(prefix[i]))
      return false;
  }
  return true;
}

// The tags are in lower case because PackageFilePathPart searches a lowered copy of the value.
std::string_view LocationPrefix(SourceType type) {
  switch (type) {
    case SourceType::Jq:
      return "jq:";
    case SourceType::Zro:
      return "zro:";
    case SourceType::Drive:
      return "trv:";
    default:
      return "kro:";
  }
}

// Whether the record's package file exists under the reading of `type`.
bool PackageFileFound(SourceType type, std::string_view packageValue, std::string_view filePath) {
  const std::string part = PackageFilePathPart(type, packageValue);
  std::array<char, 256> local{};
  foundation::HostNameToLocal(part, SourceType::Drive, ".PKG", local);
  std::array<char, 512> joined{};
  foundation::JoinPath(filePath, local.data(), joined);
  return foundation::FileExists(joined.data()) != 0;
}

// "VKOINST_<product>_..." for this product, and not for one whose name only begins with it.
bool RecordOfProduct(std::string_view application, std::string_view product) {
  // The caller must have checked the prefix already: substr throws when the name is shorter than
  // the prefix.
  const std::string_view rest = application.substr(shared::kProductAppPrefix.size());
  // For product "AB" a rest of "AB_1" matches, while "ABC_1" fails because its third character is
  // not '_'. The size test keeps that index inside the text.
  return StartsWithNoCase(rest, product) && rest.size() > product.size() &&
         rest[product.size()] == '_';
}

bool HasComponentsLeft(platform::IniProfile& ini, std::string_view application) {
  const std::optional<std::string> value =
      ini.read(application, shared::record_key::kComponentsLeft);
  // The value is binary: exactly four bytes, so 02 00 00 00 means two left. A missing value,
  // another length, zero or a negative number all count as nothing left.
  return value && value->size() == 4 && platform::LoadLittleEndian<std::int32_t>(*value, 0) > 0;
}

std::string Cut(std::optional<std::string> value) {
  std::string text = value.value_or("");
  if (text.size() > 255)
    text.resize(255);
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
    text.resize(nul);
  return text;
}

}  // namespace

std::string PackageFilePathPart(SourceType type, std::string_view value) {
  // Only the search uses the lowered copy; the path is cut from the value itself and keeps its
  // case.
  std::string lowered(value);
  foundation::LowerAsciiLetters(lowered);
  std::string_view prefix = LocationPrefix(type);
  std::size_t found = lowered.find(prefix);
  // Each type falls back to the "drive:" tag, and a value without either tag is taken whole as the
  // path.
  if (found == std::string::npos) {
    prefix = "drive:";
    found = lowered.find(prefix);
  }
  std::string out;
  if (found == std::string::npos) {
    out = std::string(value);
  } else {
    std::string_view rest = value.substr(found + prefix.size());
    while (!rest.empty() && foundation::BlankLengthAt(rest) > 0)
      rest.remove_prefix(static_cast<std::size_t>(foundation::BlankLengthAt(rest)));
    // With Jq, "jq: A.B ; drive:C:\P.PKG" gives "A.B": the blank after the tag is skipped, copying
    // stops at ';' and the end is trimmed. The second byte of a double-byte character is copied
    // along with its lead byte and never tested as ';'.
    for (std::size_t i = 0; i < rest.size() && rest[i] != ';'; ++i) {
      out.push_back(rest[i]);
      if (foundation::IsDbcsLeadByte(static_cast<unsigned char>(rest[i])) != 0 &&
          i + 1 < rest.size())
        out.push_back(rest[++i]);
    }
  }
  foundation::TrimRight(out);
  return out;
}

InstalledState FindInstalledProduct(std::string_view product, std::string_view errorLog) {
  InstalledState state = InstalledState::NotInstalled;
  std::string directory;
  std::ignore = shared::GetInstallDirectory(directory);  // always answers a directory
  platform::IniProfile ini;
  if (platform::Failed(ini.open(directory + "\\VKOIS.INI")))
    return state;
  for (const std::string& application : ini.applications()) {
    // This test must come before RecordOfProduct, which cuts off the prefix's length unchecked.
    if (!StartsWithNoCase(application, shared::kProductAppPrefix) ||
        application == shared::kDefaultsApp)
      continue;
    const std::string filePath = Cut(ini.read(application, shared::record_key::kFilePath));
    const std::string packageFile = Cut(ini.read(application, shared::record_key::kPackageFile));
    if (PackageFileFound(SourceType::Drive, packageFile, filePath)) {
      if (RecordOfProduct(application, product)) {
        // The loop goes on after a match, so with several matching records the last one decides.
        state = HasComponentsLeft(ini, application) ? InstalledState::ComponentsLeft
                                                    : InstalledState::Installed;
      }
      continue;
    }
    bool foundOnHost = false;
    for (const SourceType host : {SourceType::Kro, SourceType::Jq, SourceType::Zro})
      foundOnHost = foundOnHost || PackageFileFound(host, packageFile, filePath);
    if (!foundOnHost && !errorLog.empty()) {
      // A log that cannot be written loses the line.
      std::ignore = shared::WriteHistoryLine(
          errorLog, "The package file of the installed product " + application +
                        " was not found; its record in the INI file is kept.");
    }
  }
  return state;
}

}  // namespace installer::front_end
