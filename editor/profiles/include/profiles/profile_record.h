// One record of an access-profile file ("*.qvh"). The resident access manager reads these files
// too, so the layout is binding to the byte. A file is a plain sequence of records: no header,
// no count, no terminator; numbers are little-endian, offsets count from the record's first byte.
//
// An object record is the 48-byte header below, then the texts that have a value, each followed
// by a NUL, in the order class, title, type, default title, physical name (not the slot order),
// then one zero byte that belongs to no text. A text without a value has slot (0, 0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "platform/byte_io.h"
#include "profiles/profile_entry.h"

namespace editor::profiles {

template <std::size_t Width>
struct LittleEndianField {
  static_assert(Width == 2 || Width == 4);
  using Value = std::conditional_t<Width == 2, std::uint16_t, std::uint32_t>;

  std::array<std::uint8_t, Width> bytes{};

  std::uint32_t get() const { return platform::LoadLittleEndian<Value>(bytes, 0); }
  // A 16-bit field keeps the low half of `value`.
  void set(std::uint32_t value) {
    platform::StoreLittleEndian<Value>(bytes, 0, static_cast<Value>(value));
  }
};
using LittleEndian16 = LittleEndianField<2>;
using LittleEndian32 = LittleEndianField<4>;

struct ProfileTextSlot {
  LittleEndian16 length;  // without the NUL; the reader does not rely on it
  LittleEndian16 offset;  // 0 = the text has no value
};

struct ProfileRecordHeader {
  LittleEndian16 type;
  LittleEndian16 length;  // the whole record, these four bytes included
  ProfileTextSlot objectClass;
  ProfileTextSlot title;
  ProfileTextSlot objectType;
  ProfileTextSlot physicalName;
  ProfileTextSlot defaultTitle;
  std::array<LittleEndian32, 6> restrictionWords;
};

static_assert(std::is_standard_layout_v<ProfileRecordHeader>);
static_assert(alignof(ProfileRecordHeader) == 1);
static_assert(sizeof(ProfileTextSlot) == 4);
static_assert(offsetof(ProfileRecordHeader, type) == 0);
static_assert(offsetof(ProfileRecordHeader, length) == 2);
static_assert(offsetof(ProfileRecordHeader, objectClass) == 4);
static_assert(offsetof(ProfileRecordHeader, title) == 8);
static_assert(offsetof(ProfileRecordHeader, objectType) == 12);
static_assert(offsetof(ProfileRecordHeader, physicalName) == 16);
static_assert(offsetof(ProfileRecordHeader, defaultTitle) == 20);
static_assert(offsetof(ProfileRecordHeader, restrictionWords) == 24);
static_assert(sizeof(ProfileRecordHeader) == 48);

class ProfileRecord {
 public:
  static constexpr std::uint16_t kObjectType = 1;  // the only type the editor writes or reads
  static constexpr std::size_t kTypeAndLengthSize = 4;
  static constexpr std::size_t kHeaderSize = sizeof(ProfileRecordHeader);
  // The record is built in a buffer of this size; the access manager relies on the limit.
  static constexpr std::size_t kMaxWrittenSize = 2048;

  enum class ReadResult {
    Object,     // `entry` holds the record
    OtherType,  // a record of another type, to be stepped over
    End,        // no bytes left
    Truncated,  // the data ends inside the record
    Damaged,    // the record contradicts itself; nothing behind it can be trusted
  };

  // Reads the record at the front of `data`. For Object and OtherType, `recordSize` is the
  // record's length; for Object the entry is replaced, otherwise it is left as it was. Never
  // looks outside the record's own bytes.
  static ReadResult read(std::span<const std::byte> data, ProfileEntry& entry,
                         std::size_t& recordSize);

  // The length of the record that `entry` needs.
  static std::size_t encodedSize(const ProfileEntry& entry);

  // Appends the entry as one object record. Refuses (returns false, `out` untouched) an entry
  // whose texts do not fit in kMaxWrittenSize bytes.
  static bool write(const ProfileEntry& entry, std::string& out);
};

}  // namespace editor::profiles
