/*
 * Builds the INI section names of products and components and moves values between INI profiles
 * and the installer's block. ReadProductPaths gets the section of the selected catalog entry from
 * ProductIniApp and fills the package context from it. A missing key does not stop it: the other
 * keys are still read, and the result code tells that something was absent. The remaining
 * functions copy a single value between two profiles and tally the flags of the component records.
 */
#include "shared/ini_names.h"

#include <algorithm>
#include <new>
#include <utility>

#include "language/package_context.h"
#include "platform/ini_profile.h"

using namespace installer::foundation;
using namespace installer::language;

namespace installer::shared {
namespace {

std::string Bounded(std::string name) {
  name.resize(CutAtCharacter(name, kIniAppNameSize - 1));
  return name;
}

constexpr std::uint16_t kKeyMissing = 5;
constexpr std::size_t kPathBufferSize = 256;

// Takes the 18 zero-terminated texts of a value read into a zero-filled buffer of `size` bytes.
void SplitAuxTexts(std::string value, std::size_t size, const PackageContext& context,
                   TextField (*field)(int)) {
  value.resize(size, '\0');  // bytes beyond what was read are not in the buffer
  std::size_t at = 0;
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    // Once the value is used up, find returns npos and both positions stay at its size, so the
    // remaining fields get empty texts. With a size of 6, the bytes A, zero, B give A from 0, B
    // from 2, empty texts from 4 and 5, and after that the position stays 6.
    const std::size_t end = std::min(value.find('\0', at), value.size());
    context.setText(field(n), std::string_view(value).substr(at, end - at));
    at = std::min(end + 1, value.size());
  }
}

}  // namespace

std::uint16_t ReadProductPaths(const InstBlock& block) {
  using L = PackageContextLayout;
  const PackageContext context(block.packageContextBytes());
  const std::string app = ProductIniApp(block);
  platform::IniProfile ini;
  if (platform::Failed(ini.open(block.iniPath())))
    return kKeyMissing;
  std::uint16_t result = 0;
  const std::pair<const char*, TextField> texts[] = {
      {shared::record_key::kFilePath, L::kFileDirectory},
      {shared::record_key::kFileLabel, L::kFileLabel},
      {shared::record_key::kWorkPath, L::kWorkDirectory},
      {shared::record_key::kWorkLabel, L::kWorkLabel}};
  for (const auto& [key, field] : texts) {
    const std::optional<std::string> value = ini.read(app, key);
    if (!value) {
      result = kKeyMissing;
      continue;
    }
    std::string_view text(*value);
    // Ends at the first zero or after 255 bytes; without a zero, find gives npos and the limit
    // wins.
    text = text.substr(0, std::min(text.find('\0'), kPathBufferSize - 1));
    // An empty value leaves the field as it was, while the directory and label lists below also
    // write their empty texts.
    if (!text.empty())
      context.setText(field, text);
  }
  if (auto paths = ini.read(app, shared::record_key::kAuxPaths)) {
    SplitAuxTexts(std::move(*paths), kAuxPathsValueSize, context, &PackageContext::AuxDirectory);
  } else {
    result = kKeyMissing;
  }
  if (auto labels = ini.read(app, shared::record_key::kAuxLabels)) {
    SplitAuxTexts(std::move(*labels), kAuxLabelsValueSize, context, &PackageContext::AuxLabel);
  } else {
    result = kKeyMissing;
  }
  return result;
}

std::string ProductIniApp(const InstBlock& block) {
  const std::int32_t selected = block.selectedIndex();
  if (selected < 0 || selected >= static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount)) {
    return {};
  }
  const CatalogEntry entry = block.catalogEntry(static_cast<std::size_t>(selected));
  std::string name = "VKOINST_";
  name.append(entry.name()).append("_").append(entry.number()).append("_");
  name.append(entry.feature());
  return Bounded(std::move(name));
}

// The leading $ keeps a component's section apart from a product's, which is otherwise built the
// same way.
std::string ComponentIniApp(const ComponentBlock& components, std::size_t k) {
  const ComponentRecord record = components.component(k);
  std::string name = "$VKOINST_";
  name.append(record.name()).append("_").append(record.number()).append("_");
  name.append(record.feature());
  return Bounded(std::move(name));
}

// The target is written only after a successful read. The result is 1 when the source reports no
// size or the write fails, 8 when memory runs out while reading, and 5 when the read yields no
// value.
std::uint16_t CopyIniData(platform::IniProfile& source, std::string_view sourceApp,
                          std::string_view sourceKey, platform::IniProfile& target,
                          std::string_view targetApp, std::string_view targetKey) {
  if (!source.valueSize(sourceApp, sourceKey))
    return 1;
  std::optional<std::string> value;
  try {
    value = source.read(sourceApp, sourceKey);
  } catch (const std::bad_alloc&) {
    return 8;
  }
  if (!value)
    return 5;
  return !platform::Failed(target.write(targetApp, targetKey, *value)) ? 0 : 1;
}

std::size_t CountSelected(const ComponentBlock& components, std::size_t count,
                          std::size_t& installed, std::size_t& selected) {
  installed = 0;
  selected = 0;
  // Stops at the end of the record table even for a larger count. One record can raise both
  // totals.
  for (std::size_t k = 0; k < count && k < ComponentBlockLayout::kRecordCount; ++k) {
    const ComponentRecord record = components.component(k);
    if (record.installed() != 0)
      ++installed;
    if (record.selected() != 0)
      ++selected;
  }
  return count;
}

}  // namespace installer::shared
