/*
 * Keeps an installed product's record in an INI profile, together with the counts that let several
 * products share one component. ReadSharedComponentState first sets the recorded and in-use flags
 * of the block's shared components from the profile. ChooseSharedComponents then compares versions
 * and counts to mark which shared components the action has to touch. WriteProductRecord finally
 * writes the product's keys, service history and counts through one open profile. The flags in the
 * component block carry the state between these steps, so the later ones see the counts as they
 * stood before the action.
 */
#include "engine/product_records.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/service_history.h"
#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "language/condition.h"
#include "language/package_context.h"
#include "platform/byte_io.h"
#include "shared/ini_names.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {
namespace {

using CL = PackageContextLayout;

constexpr std::uint16_t kNoMemory = 8;
// Kept in upper case because NamedComponent compares it with an application name that was
// upper-cased first.
constexpr std::string_view kComponentAppPrefix = "$VKOINST_";

// The count comes from the package context, so it is clamped before it bounds a loop: a negative
// one means no components, and one beyond kRecordCount stops at the last record the block can
// hold.
std::size_t PackageComponentCount(const InstBlock& block) {
  const std::int32_t count = PackageContext(block.packageContextBytes()).componentCount();
  constexpr auto kMost = static_cast<std::int32_t>(ComponentBlockLayout::kRecordCount);
  return static_cast<std::size_t>(std::clamp<std::int32_t>(count, 0, kMost));
}

bool Written(platform::Error e) {
  return !platform::Failed(e);
}

// Text values are kept with their terminator, as the profile store keeps every text.
bool WriteText(platform::IniProfile& ini, std::string_view app, std::string_view key,
               std::string_view text) {
  std::string value(text);
  value.push_back('\0');
  return Written(ini.write(app, key, value));
}

std::optional<std::string> ReadText(platform::IniProfile& ini, std::string_view app,
                                    std::string_view key) {
  std::optional<std::string> value = ini.read(app, key);
  // The value is cut at its first terminator. Without one, find gives npos, the minimum picks the
  // present size and the text stays whole.
  if (value)
    value->resize(std::min(value->find('\0'), value->size()));
  return value;
}

// A missing number counts as 0, so the first raise writes 1. At INT32_MAX the number is written
// back unchanged, since adding 1 would overflow.
bool RaiseNumber(platform::IniProfile& ini, std::string_view app, std::string_view key) {
  const std::int32_t number = ReadIniNumber(ini, app, key).value_or(0);
  return WriteIniNumber(ini, app, key, number < INT32_MAX ? number + 1 : number);
}

// ---------------------------------------------------------------------------------------------
// The product's application.

std::string AuxPathsValue(const PackageContext& context) {
  std::string value;
  value.reserve(kAuxPathsValueSize);
  // AUX directories are numbered from 1. An empty one still adds its terminator, so the position
  // in the list tells the number: "/a", nothing, "/b" begins as "/a", NUL, NUL, "/b", NUL.
  for (int n = 1; n <= kAuxDirectoryCount; ++n)
    value.append(context.text(PackageContext::AuxDirectory(n))).push_back('\0');
  return value;
}

// A label counts only beside its directory: an unused AUX directory leaves its label empty.
std::string AuxLabelsValue(const PackageContext& context) {
  std::string value;
  value.reserve(kAuxLabelsValueSize);
  for (int n = 1; n <= kAuxDirectoryCount; ++n) {
    if (!context.text(PackageContext::AuxDirectory(n)).empty())
      value.append(context.text(PackageContext::AuxLabel(n)));
    // Added for a skipped label too, so that the nth label keeps lining up with the nth path of
    // AuxPathsValue.
    value.push_back('\0');
  }
  return value;
}

bool WriteProductKeys(platform::IniProfile& ini, std::string_view app,
                      const PackageContext& context) {
  bool ok = true;
  const auto text = [&](std::string_view key, foundation::TextField field) {
    // The write stands left of the &&, so a key that failed does not keep the later ones from
    // being written; the result only remembers that something failed.
    ok = WriteText(ini, app, key, context.text(field)) && ok;
  };
  text(shared::record_key::kFilePath, CL::kFileDirectory);
  text(shared::record_key::kFileLabel, CL::kFileLabel);
  text(shared::record_key::kWorkPath, CL::kWorkDirectory);
  text(shared::record_key::kWorkLabel, CL::kWorkLabel);
  ok = Written(ini.write(app, shared::record_key::kAuxPaths, AuxPathsValue(context))) && ok;
  ok = Written(ini.write(app, shared::record_key::kAuxLabels, AuxLabelsValue(context))) && ok;
  text(shared::record_key::kApplicationName, CL::kProductName);
  text(shared::record_key::kVersion, CL::kPackageVersion);
  text(shared::record_key::kFeature, CL::kFeature);
  text(shared::record_key::kProgramNumber, CL::kProgramNumber);
  // A size is never negative: the field is taken as unsigned.
  const std::uint64_t size = static_cast<std::uint32_t>(context.productSize());
  // Written as decimal text, unlike the counts, which are four-byte numbers. A field of -1 comes
  // out as 4294967295.
  ok = WriteText(ini, app, shared::record_key::kProductSize, std::to_string(size)) && ok;
  text(shared::record_key::kHostLocation, CL::kHostLocation);
  text(shared::record_key::kPackageFile, CL::kProductPackageFile);
  text(shared::record_key::kDescriptionFile, CL::kProductDescriptionFile);
  return ok;
}

// The components that are neither installed nor about to be.
std::int32_t ComponentsLeft(const ComponentBlock& components, std::size_t count) {
  std::int32_t left = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const ComponentRecord component = components.component(k);
    if (component.selected() == 0 && component.installed() == 0)
      ++left;
  }
  return left;
}

// ---------------------------------------------------------------------------------------------
// The shared components' applications.

struct SharedComponent {
  // The flags below are read from the record at each call, not copied when the struct is made.
  ComponentRecord record;
  std::string app;
  bool selected() const { return record.selected() != 0; }
  bool installed() const { return record.installed() != 0; }
  bool recorded() const { return record.recorded() != 0; }
  bool inUse() const { return record.inUse() != 0; }
  bool deleteNo() const { return record.deleteOnRemove() == 0; }
};

// VRM, PkgFile, UseCount and Delete of a component this install brings (or first names).
bool WriteComponentState(platform::IniProfile& ini, const SharedComponent& c,
                         std::int32_t useCount) {
  // Replaces all four values whatever they held before, so it is used only where no earlier user's
  // state has to survive.
  bool ok = WriteText(ini, c.app, shared::record_key::kComponentVersion, c.record.version());
  ok = WriteText(ini, c.app, shared::record_key::kPackageFile, c.record.packageFile()) && ok;
  ok = WriteIniNumber(ini, c.app, shared::record_key::kUseCount, useCount) && ok;
  return WriteIniNumber(ini, c.app, shared::record_key::kDeletable, c.deleteNo() ? 0 : 1) && ok;
}

// A product that asks to keep the component wins over one that lets it go.
bool KeepWhenAsked(platform::IniProfile& ini, const SharedComponent& c) {
  // Only ever lowers the flag to 0. A component that may be deleted writes nothing here, so a 0
  // left by another product stays.
  return !c.deleteNo() || WriteIniNumber(ini, c.app, shared::record_key::kDeletable, 0);
}

// IncludeCount follows the products that name the component, UseCount those that selected it. A
// first product that brings it leaves both at 1; a second that selects it makes both 2, while a
// second that only names it makes IncludeCount 2 and leaves UseCount at 1.
bool InstallCounts(platform::IniProfile& ini, const SharedComponent& c,
                   std::string_view fileDirectory, bool productWasRecorded) {
  bool ok = true;
  if (!c.recorded()) {
    ok = WriteIniNumber(ini, c.app, shared::record_key::kIncludeCount, 1);
    ok = WriteText(ini, c.app, shared::record_key::kFilePath, fileDirectory) && ok;
  } else if (!productWasRecorded) {
    // A product recorded earlier was counted then. Installing more of its components must not
    // count it again, or the count would not come back down when the product goes.
    ok = RaiseNumber(ini, c.app, shared::record_key::kIncludeCount);
  }
  if (c.selected() && c.inUse()) {
    ok = RaiseNumber(ini, c.app, shared::record_key::kUseCount) && ok;
    // Another product already uses the component, so its recorded version may only rise; an equal
    // or older one leaves the text alone.
    if (ComponentVersionIsNewer(ini, c.app, c.record.version(), kActionInstall))
      ok = WriteText(ini, c.app, shared::record_key::kComponentVersion, c.record.version()) && ok;
    return KeepWhenAsked(ini, c) && ok;
  }
  // Selected but used by nobody: this package supplies the component, so its state starts afresh
  // with one user.
  if (c.selected()) {
    ok = WriteComponentState(ini, c, 1) && ok;
    // The directory has to follow the package that supplied the component, because
    // MarkSharedComponent looks for the package file there and zeroes both counts when it is
    // missing.
    return WriteText(ini, c.app, shared::record_key::kFilePath, fileDirectory) && ok;
  }
  // Named but not selected: the application is still created, with no users, so that later
  // packages find the component recorded.
  if (!c.recorded())
    ok = WriteComponentState(ini, c, 0) && ok;
  return ok;
}

// An update adds no user, so neither count changes; only the version and the keep flag can.
bool UpdateCounts(platform::IniProfile& ini, const SharedComponent& c) {
  if (!c.selected() || !c.inUse())
    return true;
  bool ok = true;
  if (ComponentVersionIsNewer(ini, c.app, c.record.version(), kActionUpdate))
    ok = WriteText(ini, c.app, shared::record_key::kComponentVersion, c.record.version());
  return KeepWhenAsked(ini, c) && ok;
}

// UseCount falls for a selected component even when the product stays. IncludeCount falls only
// when none of the product's components remains installed, whether or not this component was
// selected.
bool DeleteCounts(platform::IniProfile& ini, const SharedComponent& c, bool productStays) {
  bool ok = true;
  if (c.selected()) {
    const std::int32_t useCount =
        ReadIniNumber(ini, c.app, shared::record_key::kUseCount).value_or(0);
    // A missing or zero count is left alone, so it cannot turn negative.
    if (useCount > 0)
      ok = WriteIniNumber(ini, c.app, shared::record_key::kUseCount, useCount - 1);
  }
  if (productStays)
    return ok;
  const std::int32_t includeCount =
      ReadIniNumber(ini, c.app, shared::record_key::kIncludeCount).value_or(0);
  // With 3 products naming the component, 2 is written. With 1, or no count at all, this was the
  // last one and the whole application goes, UseCount included.
  if (includeCount >= 2)
    return WriteIniNumber(ini, c.app, shared::record_key::kIncludeCount, includeCount - 1) && ok;
  const platform::Error e = ini.deleteApplication(c.app);
  // An application that is not there is as removed as it can be.
  return (Written(e) || e == platform::Error::IniKeyNotFound) && ok;
}

bool RestoreCounts(platform::IniProfile& ini, const SharedComponent& c) {
  // Only a selected component that is both recorded and installed gets its version written back.
  // No comparison is made, because a restore may lower the version.
  if (!c.selected() || !c.recorded() || !c.installed())
    return true;
  const bool ok = WriteText(ini, c.app, shared::record_key::kComponentVersion, c.record.version());
  return KeepWhenAsked(ini, c) && ok;
}

// Some component stays installed once the selected ones are deleted.
bool InstalledComponentStays(const ComponentBlock& components, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const ComponentRecord component = components.component(k);
    if (component.installed() != 0 && component.selected() == 0)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Versions (VRM, "VVRRMM").

constexpr std::size_t kVrmWidth = 6;

// Six characters: a longer text is cut, a shorter one filled with "0" on the right, so that
// "01" and "010000" both mean version 1.0.0.
std::string NormalisedVrm(std::string_view vrm) {
  // Without a terminator find gives npos and the minimum is the six-character width; substr itself
  // stops at the end of a shorter text.
  vrm = vrm.substr(0, std::min(vrm.find('\0'), kVrmWidth));
  std::string text(vrm);
  text.resize(kVrmWidth, '0');
  return text;
}

// Gives nothing as soon as one character is not a digit. The six-character texts passed in reach
// 999999 at most, so the conversion cannot overflow and its result needs no check.
std::optional<std::uint32_t> VrmNumber(std::string_view text) {
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// ---------------------------------------------------------------------------------------------
// The state of the shared components in the INI file when a package is read.

std::string Upper(std::string_view text) {
  std::string upper(text);
  UpperCaseNls(upper);
  return upper;
}

// The first shared component whose NAME the application names ("$VKOINST_" NAME "_" ...).
std::optional<std::size_t> NamedComponent(std::string_view app,
                                          const std::vector<std::string>& upperNames,
                                          const ComponentBlock& components) {
  // Both sides are upper-cased, so the match ignores case. For "$vkoinst_foo_1" the rest is
  // "FOO_1", which matches the name "FOO".
  const std::string upper = Upper(app);
  if (!std::string_view(upper).starts_with(kComponentAppPrefix))
    return std::nullopt;
  const std::string_view rest = std::string_view(upper).substr(kComponentAppPrefix.size());
  for (std::size_t k = 0; k < upperNames.size(); ++k) {
    const std::string& name = upperNames[k];
    // The underscore keeps a name from matching a longer one: "FO" fails on "FOO_1" because an "O"
    // follows it. The size is tested before that character is read, and k must index the names and
    // the components alike.
    if (components.component(k).shared() != 0 && rest.size() > name.size() &&
        rest.starts_with(name) && rest[name.size()] == '_') {
      return k;
    }
  }
  return std::nullopt;
}

// A component whose installed package file has gone counts as used by nobody, here and in the
// file, so that the next install brings it again.
void MarkSharedComponent(platform::IniProfile& ini, std::string_view app,
                         const ComponentRecord& component) {
  // Set before the file is looked for: a component whose package file has gone is still recorded,
  // only not in use.
  component.setRecorded(1);
  const std::optional<std::string> filePath = ReadText(ini, app, shared::record_key::kFilePath);
  std::string packageFile = filePath.value_or("");
  packageFile.append("\\").append(component.packageFile());
  // No recorded directory is treated like a missing package file, since there is nowhere to look
  // for it.
  if (!filePath || FileExists(packageFile) == 0) {
    // A count that is not written is found wrong again at the next read and written then.
    std::ignore = WriteIniNumber(ini, app, shared::record_key::kUseCount, 0);
    std::ignore = WriteIniNumber(ini, app, shared::record_key::kIncludeCount, 0);  // as above
    return;
  }
  // The flag is only set here, never cleared. When several applications name the same component,
  // one with users is enough.
  if (ReadIniNumber(ini, app, shared::record_key::kUseCount).value_or(0) > 0)
    component.setInUse(1);
}

}  // namespace

// A missing key gives nothing, which callers can tell from a stored 0.
std::optional<std::int32_t> ReadIniNumber(platform::IniProfile& ini, std::string_view app,
                                          std::string_view key) {
  const std::optional<std::string> value = ini.read(app, key);
  if (!value)
    return std::nullopt;
  std::string bytes(4, '\0');
  // A value shorter than four bytes is filled with zeros at its high end and a longer one is cut,
  // so the bytes 02 01 read as 258.
  std::copy_n(value->begin(), std::min<std::size_t>(value->size(), 4), bytes.begin());
  return platform::LoadLittleEndian<std::int32_t>(bytes, 0);
}

bool WriteIniNumber(platform::IniProfile& ini, std::string_view app, std::string_view key,
                    std::int32_t number) {
  // The number is stored as four bytes, lowest first, the form ReadIniNumber expects: 258 becomes
  // 02 01 00 00.
  std::string bytes(4, '\0');
  platform::StoreLittleEndian<std::int32_t>(std::span<char>(bytes), 0, number);
  return Written(ini.write(app, key, bytes));
}

// Returns -1, 0 or 1. Filling on the right makes "1" mean 100000, which is above "01", that is
// 010000. An empty text compares as 000000.
int CompareVrm(std::string_view left, std::string_view right) {
  const std::string a = NormalisedVrm(left);
  const std::string b = NormalisedVrm(right);
  const std::optional<std::uint32_t> numberA = VrmNumber(a);
  const std::optional<std::uint32_t> numberB = VrmNumber(b);
  if (numberA && numberB)
    return *numberA < *numberB ? -1 : (*numberA > *numberB ? 1 : 0);
  // With a character other than a digit on either side, both texts are compared by character:
  // "01A" is above "019", because "A" follows "9" in ASCII.
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool WriteProductRecord(const InstBlock& block, const ComponentBlock& components,
                        std::uint16_t mode) {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(block.iniPath())))
    return false;
  const std::string app = ProductIniApp(block);
  const PackageContext context(block.packageContextBytes());
  // Has to be asked before the writes below: once ComponentsLeft is written, every product would
  // look recorded and InstallCounts would not raise IncludeCount for a new one.
  const bool productWasRecorded =
      ini.valueSize(app, shared::record_key::kComponentsLeft).has_value();
  // One commit at the close: a crash leaves the product recorded whole or not at all, never a
  // history whose level the next install adds once more.
  bool ok = WriteProductKeys(ini, app, context);
  ok = UpdateServiceHistory(ini, block, components, mode) == 0 && ok;
  const std::size_t count = PackageComponentCount(block);
  // A package without components gets no ComponentsLeft key and has no counts to change.
  if (count > 0) {
    ok = WriteIniNumber(ini, app, shared::record_key::kComponentsLeft,
                        ComponentsLeft(components, count)) &&
         ok;
    ok = UpdateUseCounts(ini, block, components, mode, productWasRecorded) && ok;
  }
  // The profile is closed even after a failed write, and a failed close makes the whole result
  // false.
  return Written(ini.close()) && ok;
}

bool UpdateUseCounts(platform::IniProfile& ini, const InstBlock& block,
                     const ComponentBlock& components, std::uint16_t mode,
                     bool productWasRecorded) {
  const std::size_t count = PackageComponentCount(block);
  const std::string_view fileDirectory =
      PackageContext(block.packageContextBytes()).text(CL::kFileDirectory);
  // Worked out once from all the components, before any count changes, because DeleteCounts needs
  // to know about the product as a whole.
  const bool productStays = InstalledComponentStays(components, count);
  bool ok = true;
  for (std::size_t k = 0; k < count; ++k) {
    const SharedComponent c{components.component(k), ComponentIniApp(components, k)};
    if (c.record.shared() == 0)
      continue;
    switch (mode) {
      case kActionInstall:
        ok = InstallCounts(ini, c, fileDirectory, productWasRecorded) && ok;
        break;
      case kActionUpdate:
        ok = UpdateCounts(ini, c) && ok;
        break;
      case kActionDelete:
        ok = DeleteCounts(ini, c, productStays) && ok;
        break;
      case kActionRestore:
        ok = RestoreCounts(ini, c) && ok;
        break;
      // Any other mode leaves the counts as they are and is no failure.
      default:
        break;
    }
  }
  return ok;
}

void ChooseSharedComponents(const InstBlock& block, const ComponentBlock& components,
                            std::uint16_t mode) {
  // In other modes the chosen flags keep the values they had.
  if (mode != kActionInstall && mode != kActionUpdate && mode != kActionDelete)
    return;
  platform::IniProfile ini;
  // Without the file nothing is recorded: every read below finds nothing.
  std::ignore = ini.open(block.iniPath());
  const std::size_t count = PackageComponentCount(block);
  for (std::size_t k = 0; k < count; ++k) {
    const SharedComponent c{components.component(k), ComponentIniApp(components, k)};
    if (c.record.shared() == 0)
      continue;
    bool chosen = false;
    if (mode == kActionInstall) {
      // An install brings the component when nobody uses it, or when its version is above the
      // recorded one.
      chosen = c.selected() &&
               (!c.inUse() || ComponentVersionIsNewer(ini, c.app, c.record.version(), mode));
    } else if (mode == kActionUpdate) {
      // An update touches only a component already in use, and takes an equal version as well as a
      // newer one.
      chosen = c.selected() && c.inUse() &&
               ComponentVersionIsNewer(ini, c.app, c.record.version(), mode);
    } else if (c.selected() && c.inUse() && !c.deleteNo()) {
      // Deleted only when this product is its last user and no product asked to keep it. A missing
      // Delete value counts as 1, a missing UseCount as 0. The count must be read before
      // DeleteCounts lowers it, since 1 would then have become 0.
      chosen = ReadIniNumber(ini, c.app, shared::record_key::kDeletable).value_or(1) != 0 &&
               ReadIniNumber(ini, c.app, shared::record_key::kUseCount).value_or(0) == 1;
    }
    // Written for a component not chosen too, so that no flag from an earlier choice remains.
    c.record.setChosenShared(chosen ? 1 : 0);
  }
}

bool ComponentVersionIsNewer(platform::IniProfile& ini, std::string_view componentApp,
                             std::string_view vrm, std::uint16_t mode) {
  const std::optional<std::string> recorded =
      ReadText(ini, componentApp, shared::record_key::kComponentVersion);
  // With no recorded version there is nothing to be newer than, so a component in use is then left
  // as it is.
  if (!recorded)
    return false;
  const int order = CompareVrm(vrm, *recorded);
  // With "010200" on both sides an install gets false and an update true, so an update can bring
  // the same level again.
  return order > 0 || (order == 0 && mode == kActionUpdate);
}

std::uint16_t ReadSharedComponentState(const InstBlock& block, const ComponentBlock& components) {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(block.iniPath())))
    return 0;  // a file that cannot be opened records no component
  std::vector<std::string> apps;
  std::vector<std::string> upperNames;
  try {
    // The names are copied out first, so the writes MarkSharedComponent makes do not disturb the
    // loop over them.
    apps = ini.applications();
    for (std::size_t k = 0; k < PackageComponentCount(block); ++k)
      upperNames.push_back(Upper(components.component(k).name()));
  } catch (const std::bad_alloc&) {
    // Returned before any flag or count has been changed.
    return kNoMemory;
  }
  for (const std::string& app : apps) {
    if (const std::optional<std::size_t> k = NamedComponent(app, upperNames, components))
      MarkSharedComponent(ini, app, components.component(*k));
  }
  // Counts that are not written are found wrong again at the next read and written then.
  std::ignore = ini.close();
  return 0;
}

}  // namespace installer::engine
