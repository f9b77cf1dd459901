/*
 * Keeps a product's service history in the INI file and derives the catalog's installed, updated
 * and restorable flags from it. In memory the history is a list of records, each with its levels,
 * oldest first; in the file it is a run of fixed-size items, each record followed by its levels,
 * cut into pieces under numbered keys. Reading joins the pieces and then decodes them, writing
 * encodes and then cuts. Adding and removing change only the list in memory, so a caller has to
 * read before and write after.
 */
#include "shared/service_history.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <tuple>

#include "language/condition.h"
#include "language/package_context.h"
#include "platform/byte_io.h"
#include "platform/ini_profile.h"
#include "shared/country_formats.h"
#include "shared/ini_names.h"
#include "shared/message_ids.h"

using namespace installer::foundation;
using namespace installer::language;

namespace installer::shared {
namespace {

using RL = ServiceRecordItemLayout;
using VL = ServiceLevelItemLayout;
using DL = ServiceDateTimeLayout;
using CEL = CatalogEntryLayout;

constexpr std::uint16_t kReadNoMemory = kMessageNoMemory;
constexpr std::uint16_t kAddNoMemory = 8;
constexpr std::uint16_t kAllHidden = 201;

// Piece 0 has the bare key and later pieces add their number, so k = 2 gives the key followed by
// "2". HistoryKeyNumber is the inverse and must change together with this.
std::string HistoryKey(std::size_t k) {
  std::string key(kServiceHistoryKey);
  if (k != 0)
    key += std::to_string(k);
  return key;
}

// The number k of a key "ServiceHistory" + k as the writer spells it (no leading zeros).
std::optional<std::size_t> HistoryKeyNumber(std::string_view key) {
  if (!key.starts_with(kServiceHistoryKey))
    return std::nullopt;
  const std::string_view digits = key.substr(kServiceHistoryKey.size());
  if (digits.empty())
    return 0;
  // A spelling such as "0" or "01" after the key is one HistoryKey never makes, so it is not taken
  // for a piece. Nine digits at most keep the number below 1,000,000,000, which std::stoul can
  // hold without throwing.
  if (digits.front() == '0' || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoul(std::string(digits)));
}

// The result is a view into `s`, not a copy: the string must outlive it and must not be resized
// meanwhile.
std::span<std::byte> Bytes(std::string& s) {
  return std::as_writable_bytes(std::span<char>(s));
}

// Sets only the fields a record has; the item's other bytes stay zero because EncodeServiceHistory
// starts from a zeroed buffer.
void PutRecord(const FixedRecord item, const ServiceRecord& record) {
  item.setU8(RL::kType, kServiceRecordType);
  item.setU16(RL::kBackupSaved, record.backupSaved);
  item.setU16(RL::kUpdated, record.updated);
  std::memcpy(item.bytes().data() + RL::kName, record.name.data(), RL::kNameSize);
  item.setU8(RL::kDisplay, record.display);
}

void PutLevel(const FixedRecord item, const ServiceLevel& level) {
  item.setU8(VL::kType, kServiceLevelType);
  std::memcpy(item.bytes().data() + VL::kLevel.offset, level.level.data(), VL::kLevel.width);
  std::memcpy(item.bytes().data() + VL::kDateTime, level.dateTime.data(), VL::kDateTimeSize);
  item.setU16(VL::kSourceType, level.sourceType);
}

// The levels are not part of this item: DecodeServiceHistory appends them as it meets the items
// that follow.
ServiceRecord TakeRecord(const FixedRecord item) {
  ServiceRecord record;
  record.backupSaved = item.u16(RL::kBackupSaved);
  record.updated = item.u16(RL::kUpdated);
  std::memcpy(record.name.data(), item.bytes().data() + RL::kName, RL::kNameSize);
  record.display = item.u8(RL::kDisplay);
  return record;
}

ServiceLevel TakeLevel(const FixedRecord item) {
  ServiceLevel level;
  std::memcpy(level.level.data(), item.bytes().data() + VL::kLevel.offset, VL::kLevel.width);
  std::memcpy(level.dateTime.data(), item.bytes().data() + VL::kDateTime, VL::kDateTimeSize);
  level.sourceType = item.u16(VL::kSourceType);
  return level;
}

// ---------------------------------------------------------------------------------------------
// Adding and removing.

// A NAME as the record's field holds it: its first 60 bytes, cut on a character boundary.
std::string_view FieldName(std::string_view name) {
  return name.substr(0, CutAtCharacter(name, RL::kNameSize));
}

// Cuts the wanted name the same way SetName does, so a name longer than the field still finds its
// record. Two names that agree up to the cut share one record. The pointer is good only until a
// record is added or erased.
ServiceRecord* FindRecord(ServiceHistory& history, std::string_view name) {
  const std::string_view wanted = FieldName(name);
  const auto found = std::find_if(history.begin(), history.end(), [&](const ServiceRecord& r) {
    return ServiceRecordName(r) == wanted;
  });
  return found != history.end() ? &*found : nullptr;
}

void SetName(ServiceRecord& record, std::string_view name) {
  const std::string_view field = FieldName(name);
  // Clearing the whole field first keeps the tail of a longer, earlier name from showing behind a
  // shorter one.
  record.name.fill('\0');
  std::copy(field.begin(), field.end(), record.name.begin());
}

std::array<std::uint8_t, VL::kDateTimeSize> DateTimeBytes(const DateTime& when) {
  std::array<std::uint8_t, VL::kDateTimeSize> bytes{};
  const FixedRecord r(std::as_writable_bytes(std::span(bytes)));
  r.setU8(DL::kHours, when.hours);
  r.setU8(DL::kMinutes, when.minutes);
  r.setU8(DL::kSeconds, when.seconds);
  r.setU8(DL::kHundredths, when.hundredths);
  r.setU8(DL::kDay, when.day);
  r.setU8(DL::kMonth, when.month);
  r.setU16(DL::kYear, when.year);
  r.setI16(DL::kTimeZone, when.timeZone);
  r.setU8(DL::kWeekday, when.weekday);
  return bytes;
}

ServiceLevel NewLevel(const PackageContext& context) {
  ServiceLevel level;
  const std::string_view text = context.text(PackageContextLayout::kServiceLevel);
  // A longer text is cut so that the field's last byte is never overwritten.
  std::copy_n(text.begin(), std::min(text.size(), level.level.size() - 1), level.level.begin());
  level.dateTime = DateTimeBytes(CurrentDateTime());
  level.sourceType = context.sourceType();
  return level;
}

// The record of `name`, appended when there is none yet.
ServiceRecord& RecordOf(ServiceHistory& history, std::string_view name) {
  if (ServiceRecord* found = FindRecord(history, name))
    return *found;
  history.emplace_back();
  SetName(history.back(), name);
  return history.back();
}

// The two flags describe the latest action only: any action but an update clears both, even if an
// earlier update had set them. The levels, in contrast, accumulate.
void AddLevel(ServiceRecord& record, const PackageContext& context, std::uint16_t action) {
  const bool update = action == kActionUpdate;
  record.updated = update ? 1 : 0;
  record.backupSaved = update && context.saveBackup() != 0 ? 1 : 0;
  record.levels.push_back(NewLevel(context));
}

std::size_t ComponentCount(const PackageContext& context) {
  constexpr auto kMost = static_cast<std::int32_t>(ComponentBlockLayout::kRecordCount);
  // A negative count becomes 0, which the callers treat as a product without components, and a
  // count above the block's capacity is capped so that the component index stays within the table.
  return static_cast<std::size_t>(std::clamp<std::int32_t>(context.componentCount(), 0, kMost));
}

// With `onlyBackups` the record and its levels stay and merely stop being restorable. Otherwise
// the record goes with all its levels.
void RemoveForDelete(ServiceHistory& history, ServiceRecord& record, bool onlyBackups) {
  if (onlyBackups) {
    record.backupSaved = 0;
    return;
  }
  // The record lies inside the list, so the distance from its start is the index. The erase makes
  // `record` invalid; nothing may use it afterwards.
  history.erase(history.begin() + (&record - history.data()));
}

// Steps back one level, which needs a saved backup. Levels A, B with the flag at 1 become A with
// the flag at 0, and a second restore then changes nothing.
void RemoveForRestore(ServiceRecord& record) {
  if (record.backupSaved != 1)
    return;
  if (!record.levels.empty())
    record.levels.pop_back();
  record.backupSaved = 0;
}

// ---------------------------------------------------------------------------------------------
// The product table.

std::optional<std::int32_t> ReadNumber(platform::IniProfile& ini, std::string_view app,
                                       std::string_view key) {
  const std::optional<std::string> value = ini.read(app, key);
  if (!value)
    return std::nullopt;
  // The value holds the number's raw bytes, not decimal text. Missing high bytes count as zero, so
  // a single byte 5 reads as 5, and bytes after the fourth are ignored.
  std::string bytes(4, '\0');
  std::copy_n(value->begin(), std::min<std::size_t>(value->size(), 4), bytes.begin());
  return platform::LoadLittleEndian<std::int32_t>(bytes, 0);
}

// Installable and installed from the product's application in the INI file.
void MarkFromRecord(const InstBlock& block, const FixedRecord entry) {
  // If the file can't be opened or the program number is absent or empty, the entry keeps the
  // defaults its caller set: installable and not installed.
  platform::IniProfile ini;
  if (platform::Failed(ini.open(block.iniPath())))
    return;
  const std::string app = ProductIniApp(block);
  const std::optional<std::string> number = ini.read(app, shared::record_key::kProgramNumber);
  if (number && !number->empty()) {
    entry.setI32(CEL::kInstalled, 1);
    // A package without components writes no ComponentsLeft: nothing is left to install.
    entry.setI32(
        CEL::kInstallable,
        ReadNumber(ini, app, shared::record_key::kComponentsLeft).value_or(0) != 0 ? 1 : 0);
  }
  std::ignore = ini.close();  // only read
}

void MarkFromHistory(const InstBlock& block, const FixedRecord entry) {
  ServiceHistory history;
  // On a failed read both flags keep the 0 set by MarkInstalledCatalogEntries.
  if (ReadServiceHistory(block, history) != 0)
    return;
  const auto any = [&](auto field) {
    return std::any_of(history.begin(), history.end(),
                       [&](const ServiceRecord& r) { return r.*field == 1; });
  };
  entry.setI32(CEL::kRestorable, any(&ServiceRecord::backupSaved) ? 1 : 0);
  entry.setI32(CEL::kUpdated, any(&ServiceRecord::updated) ? 1 : 0);
}

}  // namespace

// A name that fills the whole field has no terminator; `find` then gives npos and the minimum
// falls back to the field's size.
std::string_view ServiceRecordName(const ServiceRecord& record) {
  const std::string_view field(record.name.data(), record.name.size());
  return field.substr(0, std::min(field.find('\0'), field.size()));
}

std::string EncodeServiceHistory(const ServiceHistory& history) {
  // Counting first gives the buffer its final size, so it never moves while items are written into
  // it. Two records with three levels and one level make six items.
  std::size_t items = history.size();
  for (const ServiceRecord& record : history)
    items += record.levels.size();
  std::string bytes(items * kServiceItemSize, '\0');
  std::size_t at = 0;
  const auto next = [&] {
    const FixedRecord item = FixedRecord(Bytes(bytes)).sub(at, kServiceItemSize);
    at += kServiceItemSize;
    return item;
  };
  for (const ServiceRecord& record : history) {
    PutRecord(next(), record);
    for (const ServiceLevel& level : record.levels)
      PutLevel(next(), level);
  }
  return bytes;
}

// Appends to `history` without clearing it; ReadServiceHistory does that. When memory runs out,
// the records decoded so far remain in the list.
std::uint16_t DecodeServiceHistory(std::string_view items, ServiceHistory& history) {
  // A level belongs to the record before it only while nothing else came between them.
  bool attached = false;
  try {
    // Drops an incomplete item at the end, so each `sub` below covers a whole one. The copy is
    // needed because the record view wants writable bytes.
    std::string copy(items.substr(0, items.size() - items.size() % kServiceItemSize));
    const FixedRecord all(Bytes(copy));
    for (std::size_t at = 0; at < all.size(); at += kServiceItemSize) {
      const FixedRecord item = all.sub(at, kServiceItemSize);
      const std::uint8_t type = item.u8(RL::kType);
      if (type == kServiceRecordType) {
        history.push_back(TakeRecord(item));
        attached = true;
      } else if (type == kServiceLevelType) {
        if (attached)
          history.back().levels.push_back(TakeLevel(item));
      } else {
        // An unknown item cuts the tie: in the sequence record, level, unknown, level the last
        // level is dropped rather than given to the wrong record.
        attached = false;
      }
    }
  } catch (const std::bad_alloc&) {
    return kReadNoMemory;
  }
  return 0;
}

std::uint16_t ReadServiceHistory(const InstBlock& block, ServiceHistory& history) {
  history.clear();
  platform::IniProfile ini;
  if (platform::Failed(ini.open(block.iniPath())))
    return 0;
  const std::string app = ProductIniApp(block);
  std::string items;
  try {
    // The pieces are joined before decoding, so an item may run across two of them. The first
    // missing key ends the history, which is why the writer numbers its pieces without gaps.
    for (std::size_t k = 0;; ++k) {
      std::optional<std::string> value = ini.read(app, HistoryKey(k));
      if (!value)
        break;
      items += *value;
    }
  } catch (const std::bad_alloc&) {
    return kReadNoMemory;
  }
  std::ignore = ini.close();  // only read
  return DecodeServiceHistory(items, history);
}

std::uint16_t WriteServiceHistory(platform::IniProfile& ini, std::string_view app,
                                  const ServiceHistory& history) {
  const std::string items = EncodeServiceHistory(history);
  std::size_t pieces = 0;
  for (std::size_t at = 0; at < items.size(); at += kServiceValueSize) {
    // A value that is not written is not detected: the caller has nothing to fall back on.
    std::ignore =
        ini.write(app, HistoryKey(pieces++), std::string_view(items).substr(at, kServiceValueSize));
  }
  // Removes pieces left from a longer history; the reader would otherwise append them to the new
  // one. If three pieces shrink to one, keys 1 and 2 go. An empty history writes no piece and so
  // deletes the bare key too.
  for (const std::string& key : ini.keys(app)) {
    const std::optional<std::size_t> k = HistoryKeyNumber(key);
    if (k && *k >= pieces)
      std::ignore = ini.deleteKey(app, key);  // as above
  }
  return 0;
}

// A product without components gets one record under its own name; otherwise each selected
// component gets a level in its own record. If memory runs out midway, changes already made to
// `history` stay.
std::uint16_t AddServiceRecord(ServiceHistory& history, const InstBlock& block,
                               const ComponentBlock& components, std::uint16_t action) {
  const PackageContext context(block.packageContextBytes());
  const std::size_t count = ComponentCount(context);
  try {
    if (count == 0) {
      ServiceRecord& record = RecordOf(history, context.text(PackageContextLayout::kProductName));
      SetName(record, context.text(PackageContextLayout::kProductName));
      record.display = 0;
      AddLevel(record, context, action);
      return 0;
    }
    for (std::size_t k = 0; k < count; ++k) {
      const ComponentRecord component = components.component(k);
      if (component.selected() != 1)
        continue;
      ServiceRecord& record = RecordOf(history, component.name());
      record.display = component.display();
      AddLevel(record, context, action);
    }
  } catch (const std::bad_alloc&) {
    return kAddNoMemory;
  }
  return 0;
}

std::uint16_t RemoveServiceRecord(ServiceHistory& history, const InstBlock& block,
                                  const ComponentBlock& components, std::uint16_t action) {
  const PackageContext context(block.packageContextBytes());
  const std::size_t count = ComponentCount(context);
  const bool onlyBackups = context.record().i32(PackageContextLayout::kDeleteBackupOnly) != 0;
  // Looks the record up by name each time, since an erase for an earlier component shifts the
  // others. Deleting needs the component to be selected, but restoring does not: each listed
  // component with a saved backup steps back.
  const auto remove = [&](std::string_view name, bool selected) {
    ServiceRecord* record = FindRecord(history, name);
    if (record == nullptr)
      return;
    if (action == kActionDelete && selected)
      RemoveForDelete(history, *record, onlyBackups);
    else if (action == kActionRestore)
      RemoveForRestore(*record);
  };
  if (count == 0) {
    remove(context.text(PackageContextLayout::kProductName), true);
    return 0;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const ComponentRecord component = components.component(k);
    remove(component.name(), component.selected() == 1);
  }
  return 0;
}

std::uint16_t MarkInstalledCatalogEntries(const InstBlock& block) {
  const std::int32_t kept = block.selectedIndex();
  // An index past the table is capped to its last entry. With a negative one the loop does not run
  // and the result is kAllHidden.
  const std::int32_t last = std::min<std::int32_t>(
      block.lastCatalogIndex(), static_cast<std::int32_t>(InstBlockLayout::kCatalogEntryCount) - 1);
  bool allHidden = true;
  for (std::int32_t i = 0; i <= last; ++i) {
    const FixedRecord entry = block.catalogEntry(static_cast<std::size_t>(i)).record();
    // The two Mark functions find the product through the block alone, so its index must be set
    // before they run. The caller's choice is put back after the loop.
    block.setSelectedIndex(i);
    // These defaults must come before the Mark functions, which leave flags alone when there is no
    // file or no record.
    entry.setI32(CEL::kInstallable, 1);
    entry.setI32(CEL::kInstalled, 0);
    entry.setI32(CEL::kUpdated, 0);
    entry.setI32(CEL::kRestorable, 0);
    entry.setI32(CEL::kInUse, 1);
    MarkFromRecord(block, entry);
    MarkFromHistory(block, entry);
    if (entry.u8(CEL::kUpdate) == 1 && entry.i32(CEL::kInstalled) == 0)
      entry.setI32(CEL::kInUse, 0);  // an update of nothing installed is not offered
    else
      allHidden = false;
  }
  block.setSelectedIndex(kept);
  return allHidden ? kAllHidden : 0;
}

}  // namespace installer::shared
