// Reading and writing fields of fixed-layout records that other programs share: packed,
// little-endian integers and NUL-terminated texts of a fixed width at documented offsets.
// A record is seen through a FixedRecord over its bytes; nothing here is ever reinterpreted as
// a C++ object, so the layout stays exactly the documented one whatever the compiler does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_io.h"

namespace installer::foundation {

// A text field: `width` bytes from `offset`, holding at most width - 1 characters and a NUL.
struct TextField {
  std::size_t offset;
  std::size_t width;
};

// The n-th field of an array of equal text fields.
constexpr TextField TextArrayField(TextField first, std::size_t index) {
  return TextField{first.offset + index * first.width, first.width};
}

constexpr std::size_t End(TextField f) {
  return f.offset + f.width;
}

class FixedRecord {
 public:
  FixedRecord() = default;
  explicit FixedRecord(std::span<std::byte> bytes) : bytes_(bytes) {}

  std::span<std::byte> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool valid() const { return !bytes_.empty(); }
  // The sub-record of `width` bytes at `offset`.
  FixedRecord sub(std::size_t offset, std::size_t width) const {
    return FixedRecord(bytes_.subspan(offset, width));
  }

  std::uint8_t u8(std::size_t offset) const { return Load<std::uint8_t>(offset); }
  std::int16_t i16(std::size_t offset) const { return Load<std::int16_t>(offset); }
  std::uint16_t u16(std::size_t offset) const { return Load<std::uint16_t>(offset); }
  std::int32_t i32(std::size_t offset) const { return Load<std::int32_t>(offset); }
  std::uint32_t u32(std::size_t offset) const { return Load<std::uint32_t>(offset); }
  void setU8(std::size_t offset, std::uint8_t v) const { Store(offset, v); }
  void setI16(std::size_t offset, std::int16_t v) const { Store(offset, v); }
  void setU16(std::size_t offset, std::uint16_t v) const { Store(offset, v); }
  void setI32(std::size_t offset, std::int32_t v) const { Store(offset, v); }
  void setU32(std::size_t offset, std::uint32_t v) const { Store(offset, v); }

  // The text up to its NUL, never beyond the field (a field without NUL yields all its bytes).
  std::string_view text(TextField f) const {
    const char* start = reinterpret_cast<const char*>(bytes_.data() + f.offset);
    const void* nul = std::memchr(start, 0, f.width);
    return {start, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : f.width};
  }
  // Copies at most width - 1 bytes, never splitting a double-byte character, and clears the
  // rest of the field. Returns false when the text had to be cut.
  bool setText(TextField f, std::string_view value) const;
  void clear(std::size_t offset, std::size_t width) const {
    std::memset(bytes_.data() + offset, 0, width);
  }

 private:
  template <typename T>
  T Load(std::size_t offset) const {
    return platform::LoadLittleEndian<T>(bytes_, offset);
  }
  template <typename T>
  void Store(std::size_t offset, T value) const {
    platform::StoreLittleEndian<T>(bytes_, offset, value);
  }

  std::span<std::byte> bytes_;
};

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a character
// boundary of the current code page.
std::size_t CutAtCharacter(std::string_view text, std::size_t limit);

}  // namespace installer::foundation
