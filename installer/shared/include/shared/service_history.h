// The service history of an installed product: which of its components are installed, at which
// service levels each was installed or updated, when and from which kind of source, and whether
// the last update saved backup copies. It is kept in the product's application of the installer's
// INI file; the engine and the window program read it, the engine changes it.
//
// Stored form: a run of 70-byte items in binary values "ServiceHistory", "ServiceHistory1",
// "ServiceHistory2", ... of 65,520 bytes (936 items) each, the last holding the rest. A type-0
// item is a component (or the product when its package has no components), the type-1 items
// behind it are its service levels, oldest first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fixed_record.h"
#include "shared/component_block.h"
#include "shared/inst_block.h"

namespace platform {
class IniProfile;
}

namespace installer::shared {

// ---------------------------------------------------------------------------------------------
// The stored items.

inline constexpr std::size_t kServiceItemSize = 70;
inline constexpr std::size_t kServiceValueSize = 65520;  // the most one profile value holds
inline constexpr std::size_t kServiceItemsPerValue = kServiceValueSize / kServiceItemSize;
inline constexpr std::string_view kServiceHistoryKey = "ServiceHistory";
static_assert(kServiceItemsPerValue * kServiceItemSize == kServiceValueSize);
static_assert(kServiceItemsPerValue == 936);

inline constexpr std::uint8_t kServiceRecordType = 0;
inline constexpr std::uint8_t kServiceLevelType = 1;

// A component, or the product (type 0).
struct ServiceRecordItemLayout {
  static constexpr std::size_t kType = 0;         // u8
  static constexpr std::size_t kBackupSaved = 1;  // u16
  static constexpr std::size_t kUpdated = 3;      // u16
  static constexpr std::size_t kName = 5;         // 60 bytes, no terminator when all are used
  static constexpr std::size_t kNameSize = 60;
  static constexpr std::size_t kDisplay = 65;   // u8
  static constexpr std::size_t kReserved = 66;  // 4 bytes, zero
};
static_assert(ServiceRecordItemLayout::kBackupSaved + 2 == ServiceRecordItemLayout::kUpdated);
static_assert(ServiceRecordItemLayout::kUpdated + 2 == ServiceRecordItemLayout::kName);
static_assert(ServiceRecordItemLayout::kName + ServiceRecordItemLayout::kNameSize ==
              ServiceRecordItemLayout::kDisplay);
static_assert(ServiceRecordItemLayout::kDisplay + 1 == ServiceRecordItemLayout::kReserved);
static_assert(ServiceRecordItemLayout::kReserved + 4 == kServiceItemSize);

// One service level of the component before it (type 1).
struct ServiceLevelItemLayout {
  static constexpr std::size_t kType = 0;  // u8
  static constexpr foundation::TextField kLevel{1, 22};
  static constexpr std::size_t kDateTime = 23;  // 11 bytes, see ServiceDateTimeLayout
  static constexpr std::size_t kDateTimeSize = 11;
  static constexpr std::size_t kSourceType = 34;  // u16, 1..4
  static constexpr std::size_t kZero = 36;        // 34 bytes
};
static_assert(foundation::End(ServiceLevelItemLayout::kLevel) == ServiceLevelItemLayout::kDateTime);
static_assert(ServiceLevelItemLayout::kDateTime + ServiceLevelItemLayout::kDateTimeSize ==
              ServiceLevelItemLayout::kSourceType);
static_assert(ServiceLevelItemLayout::kSourceType + 2 == ServiceLevelItemLayout::kZero);
static_assert(ServiceLevelItemLayout::kZero + 34 == kServiceItemSize);

// The date and time of a service level, in local time.
struct ServiceDateTimeLayout {
  static constexpr std::size_t kHours = 0;       // u8
  static constexpr std::size_t kMinutes = 1;     // u8
  static constexpr std::size_t kSeconds = 2;     // u8
  static constexpr std::size_t kHundredths = 3;  // u8
  static constexpr std::size_t kDay = 4;         // u8
  static constexpr std::size_t kMonth = 5;       // u8
  static constexpr std::size_t kYear = 6;        // u16
  static constexpr std::size_t kTimeZone = 8;    // i16, minutes east of UTC
  static constexpr std::size_t kWeekday = 10;    // u8, 0 = Sunday
};
static_assert(ServiceDateTimeLayout::kYear + 2 == ServiceDateTimeLayout::kTimeZone);
static_assert(ServiceDateTimeLayout::kTimeZone + 2 == ServiceDateTimeLayout::kWeekday);
static_assert(ServiceDateTimeLayout::kWeekday + 1 == ServiceLevelItemLayout::kDateTimeSize);

// ---------------------------------------------------------------------------------------------
// The history in memory.

// One service level of a component: the package's level, when and from which source.
struct ServiceLevel {
  std::array<char, 22> level{};
  std::array<std::uint8_t, ServiceLevelItemLayout::kDateTimeSize> dateTime{};
  std::uint16_t sourceType = 0;
};

// One installed component, or the product when its package has no components.
struct ServiceRecord {
  std::uint16_t backupSaved = 0;
  std::uint16_t updated = 0;
  std::array<char, ServiceRecordItemLayout::kNameSize> name{};  // no terminator when all are used
  std::uint8_t display = 0;
  std::vector<ServiceLevel> levels;  // oldest first
};

using ServiceHistory = std::vector<ServiceRecord>;

// The record's name: the bytes of its field up to the first zero.
std::string_view ServiceRecordName(const ServiceRecord& record);

// The items of a history, in their stored order.
std::string EncodeServiceHistory(const ServiceHistory& history);
// Appends the records of stored items to `history`; a shorter rest is ignored. A level that does
// not follow its component or another level of it is dropped, an item of an unknown type
// skipped. 0, or 163 when memory ran out (`history` then holds what was decoded).
std::uint16_t DecodeServiceHistory(std::string_view items, ServiceHistory& history);

// ---------------------------------------------------------------------------------------------
// The operations.

// Reads the history of the block's selected product. 0 (an empty history when it has none or the
// INI file cannot be opened), or 163 when memory ran out. The numbered values are read up to the
// first that is missing: a value behind a gap belongs to no history.
std::uint16_t ReadServiceHistory(const InstBlock& block, ServiceHistory& history);

// Writes the history under `app` of the open profile and deletes every numbered value that a
// longer history left behind. A failed write is not reported: 0.
std::uint16_t WriteServiceHistory(platform::IniProfile& ini, std::string_view app,
                                  const ServiceHistory& history);

// Adds a level for each selected component (for the product when the package has none) of the
// block's package: action 1 install, 2 update. 0, or 8 when memory ran out.
//
// A NAME is kept as its first 60 bytes (never splitting a double-byte character) and records are
// found again by those bytes, with regard to case: two components whose names agree in their
// first 60 bytes share one record.
std::uint16_t AddServiceRecord(ServiceHistory& history, const InstBlock& block,
                               const ComponentBlock& components, std::uint16_t action);

// Removes what an action took away: 4 delete (the selected components' records, or only their
// backup marks when the package deletes only backup versions), 8 restore (the latest level of
// every record whose backup was saved). Any other action changes nothing. 0.
std::uint16_t RemoveServiceRecord(ServiceHistory& history, const InstBlock& block,
                                  const ComponentBlock& components, std::uint16_t action);

// Sets the installable, installed, restorable, updated and in-use flags of every entry of the
// product table from the INI file and the histories. 0, or 201 when every entry is an update of a
// product that is not installed (also when there is no entry).
std::uint16_t MarkInstalledCatalogEntries(const InstBlock& block);

}  // namespace installer::shared
