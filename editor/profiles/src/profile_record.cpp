/*
 * Converts between an entry and the bytes of one record. A single table of member pointers drives
 * reading, sizing and writing, so all three treat the same texts in the same order. Writing takes
 * the record's length from the size calculation before it builds the body, so both must count the
 * same bytes.
 */
#include "profiles/profile_record.h"

#include <cstring>
#include <string_view>

namespace editor::profiles {
namespace {

using Getter = bool (ProfileEntry::*)(std::string&) const;
using Setter = void (ProfileEntry::*)(std::string_view);
using SlotField = ProfileTextSlot ProfileRecordHeader::*;

// Ties one header slot to the getter and setter of the same text; a mismatched row would swap two
// texts.
struct TextField {
  SlotField slot;
  Getter get;
  Setter set;
};

// The body holds the texts in this order, which is not the order of their header slots.
constexpr TextField kBodyOrder[] = {
    {&ProfileRecordHeader::objectClass, &ProfileEntry::objectClass, &ProfileEntry::setObjectClass},
    {&ProfileRecordHeader::title, &ProfileEntry::title, &ProfileEntry::setTitle},
    {&ProfileRecordHeader::objectType, &ProfileEntry::objectType, &ProfileEntry::setObjectType},
    {&ProfileRecordHeader::defaultTitle, &ProfileEntry::defaultTitle,
     &ProfileEntry::setDefaultTitle},
    {&ProfileRecordHeader::physicalName, &ProfileEntry::physicalName,
     &ProfileEntry::setPhysicalName},
};

std::string_view AsText(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The text that starts at `offset` and ends at the next NUL, both inside the record.
bool TextAt(std::string_view record, std::size_t offset, std::string_view& text) {
  if (offset >= record.size()) {
    return false;
  }
  // The view ends with the record, so a text cannot run on into the next one. An offset that
  // points at a NUL is valid and gives an empty text.
  const std::size_t nul = record.find('\0', offset);
  if (nul == std::string_view::npos) {
    return false;
  }
  text = record.substr(offset, nul - offset);
  return true;
}

}  // namespace

ProfileRecord::ReadResult ProfileRecord::read(std::span<const std::byte> data, ProfileEntry& entry,
                                              std::size_t& recordSize) {
  // Running out of bytes exactly between two records is the normal end; one to three leftover
  // bytes are a cut record.
  if (data.empty()) {
    return ReadResult::End;
  }
  if (data.size() < kTypeAndLengthSize) {
    return ReadResult::Truncated;
  }
  LittleEndian16 type;
  LittleEndian16 length;
  std::memcpy(type.bytes.data(), data.data(), 2);
  std::memcpy(length.bytes.data(), data.data() + 2, 2);
  const std::size_t size = length.get();

  const bool isObject = type.get() == kObjectType;
  // A length shorter than what it must cover would make the next read start inside this record
  // (or at it again, for a length below 4).
  if (size < (isObject ? kHeaderSize : kTypeAndLengthSize)) {
    return ReadResult::Damaged;
  }
  // Tested after the minimum length, so an object record that claims 47 bytes is Damaged even when
  // fewer bytes remain.
  if (size > data.size()) {
    return ReadResult::Truncated;
  }
  // Set before the texts are checked, so a Damaged result can leave a size here too; LoadProfile
  // steps by it only after Object or OtherType.
  recordSize = size;
  if (!isObject) {
    return ReadResult::OtherType;
  }

  ProfileRecordHeader header;
  std::memcpy(&header, data.data(), kHeaderSize);
  const std::string_view record = AsText(data.first(size));

  // Filled separately, so a bad offset in a later text leaves the caller's entry unchanged.
  ProfileEntry loaded;
  for (const TextField& field : kBodyOrder) {
    const std::size_t offset = (header.*field.slot).offset.get();
    if (offset == 0) {
      continue;
    }
    std::string_view text;
    if (!TextAt(record, offset, text)) {
      return ReadResult::Damaged;
    }
    (loaded.*field.set)(text);
  }
  RestrictionWords words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = header.restrictionWords[i].get();
  }
  loaded.setRestrictionWords(words);

  entry = std::move(loaded);
  return ReadResult::Object;
}

std::size_t ProfileRecord::encodedSize(const ProfileEntry& entry) {
  // The extra 1 is the closing zero byte: an entry without texts takes 49 bytes, one with class
  // "TrvProgram" and title "a" takes 49 + 11 + 2 = 62.
  std::size_t size = kHeaderSize + 1;
  std::string text;
  for (const TextField& field : kBodyOrder) {
    if ((entry.*field.get)(text)) {
      size += text.size() + 1;
    }
  }
  return size;
}

bool ProfileRecord::write(const ProfileEntry& entry, std::string& out) {
  const std::size_t size = encodedSize(entry);
  // The limit also keeps the length and all offsets within their 16-bit fields.
  if (size > kMaxWrittenSize) {
    return false;
  }

  ProfileRecordHeader header;
  header.type.set(kObjectType);
  header.length.set(static_cast<std::uint32_t>(size));
  std::string body;
  std::string text;
  for (const TextField& field : kBodyOrder) {
    if (!(entry.*field.get)(text)) {
      continue;  // the slot stays (0, 0)
    }
    ProfileTextSlot& slot = header.*field.slot;
    slot.length.set(static_cast<std::uint32_t>(text.size()));
    // Taken before the text is appended: the first text starts at 48, and after the class
    // "TrvProgram" with its NUL the title starts at 59.
    slot.offset.set(static_cast<std::uint32_t>(kHeaderSize + body.size()));
    body += text;
    body += '\0';
  }
  const RestrictionWords& words = entry.restrictionWords();
  for (std::size_t i = 0; i < words.size(); ++i) {
    header.restrictionWords[i].set(words[i]);
  }

  out.append(reinterpret_cast<const char*>(&header), kHeaderSize);
  out += body;
  out += '\0';
  return true;
}

}  // namespace editor::profiles
