// Packed little-endian integers in byte buffers: the byte order of every file, wire record and
// shared record of the system, whatever the host's own order.
//
// LoadLittleEndian / StoreLittleEndian work at an offset the caller has already checked (a
// record of known size, a validated index). ByteReader reads front to back and checks every read
// against what is left; ByteWriter appends.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// What a layout packs: integers of 1, 2, 4 or 8 bytes, with or without sign.
template <typename T>
concept PackedInteger = std::integral<T> && !std::same_as<T, bool> &&
                        (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

namespace byte_io_detail {

template <typename B>
concept ByteType =
    std::same_as<B, char> || std::same_as<B, unsigned char> || std::same_as<B, std::byte>;

// On a little-endian host the bytes are the integer's own: one copy, which the compiler makes a
// single load or store (the byte loops below it leaves as loops). The loops stay for constant
// evaluation and for other hosts.
inline constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

template <PackedInteger T, ByteType B>
constexpr T Load(std::span<const B> bytes, std::size_t offset) {
  const std::span<const B> field = bytes.subspan(offset, sizeof(T));
  std::make_unsigned_t<T> v = 0;
  if (kHostIsLittleEndian && !std::is_constant_evaluated()) {
    std::memcpy(&v, field.data(), sizeof(T));
    return static_cast<T>(v);
  }
  for (std::size_t i = sizeof(T); i-- > 0;)
    v = static_cast<decltype(v)>((v << 8) | static_cast<unsigned char>(field[i]));
  return static_cast<T>(v);
}

template <PackedInteger T, ByteType B>
constexpr void Store(std::span<B> bytes, std::size_t offset, T value) {
  const std::span<B> field = bytes.subspan(offset, sizeof(T));
  const auto v = static_cast<std::make_unsigned_t<T>>(value);
  if (kHostIsLittleEndian && !std::is_constant_evaluated()) {
    std::memcpy(field.data(), &v, sizeof(T));
    return;
  }
  for (std::size_t i = 0; i < sizeof(T); ++i)
    field[i] = static_cast<B>(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace byte_io_detail

// The integer at `offset`; sizeof(T) bytes must be there.
template <PackedInteger T>
constexpr T LoadLittleEndian(std::span<const std::byte> bytes, std::size_t offset) {
  return byte_io_detail::Load<T>(bytes, offset);
}
template <PackedInteger T>
constexpr T LoadLittleEndian(std::span<const unsigned char> bytes, std::size_t offset) {
  return byte_io_detail::Load<T>(bytes, offset);
}
template <PackedInteger T>
constexpr T LoadLittleEndian(std::string_view bytes, std::size_t offset) {
  return byte_io_detail::Load<T>(std::span<const char>(bytes), offset);
}

// Writes `value` at `offset`; sizeof(T) bytes must be there. T is always named by the caller
// (StoreLittleEndian<std::uint16_t>(...)): a width taken from the value's type would turn a
// size_t or an int literal into a field of the wrong size.
template <PackedInteger T>
constexpr void StoreLittleEndian(std::span<std::byte> bytes, std::size_t offset,
                                 std::type_identity_t<T> value) {
  byte_io_detail::Store<T>(bytes, offset, value);
}
template <PackedInteger T>
constexpr void StoreLittleEndian(std::span<unsigned char> bytes, std::size_t offset,
                                 std::type_identity_t<T> value) {
  byte_io_detail::Store<T>(bytes, offset, value);
}
template <PackedInteger T>
constexpr void StoreLittleEndian(std::span<char> bytes, std::size_t offset,
                                 std::type_identity_t<T> value) {
  byte_io_detail::Store<T>(bytes, offset, value);
}

// Appends to a std::string or a vector of std::byte or unsigned char.
template <typename Buffer>
class BasicByteWriter {
 public:
  explicit BasicByteWriter(Buffer& out) : out_(out) {}

  void u8(std::uint8_t v) { put(v); }
  void u16(std::uint16_t v) { put(v); }
  void i16(std::int16_t v) { put(v); }
  void u32(std::uint32_t v) { put(v); }
  void i32(std::int32_t v) { put(v); }
  void raw(std::string_view bytes) {
    const auto* first = reinterpret_cast<const Byte*>(bytes.data());
    out_.insert(out_.end(), first, first + bytes.size());
  }
  // A text behind its 16-bit length. False, and nothing written, when it is too long for that.
  bool text(std::string_view t) {
    if (t.size() > 0xFFFF)
      return false;
    u16(static_cast<std::uint16_t>(t.size()));
    raw(t);
    return true;
  }

 private:
  using Byte = typename Buffer::value_type;
  static_assert(byte_io_detail::ByteType<Byte>);

  // Grows the buffer once per integer rather than once per byte.
  template <PackedInteger T>
  void put(T value) {
    const std::size_t at = out_.size();
    out_.resize(at + sizeof(T));
    byte_io_detail::Store<T>(std::span<Byte>(out_.data(), out_.size()), at, value);
  }

  Buffer& out_;
};

using ByteWriter = BasicByteWriter<std::string>;

// Every read answers false once the bytes run out; a failed read leaves its output and the
// position alone.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  explicit ByteReader(std::span<const std::byte> bytes)
      : bytes_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

  bool u8(std::uint8_t& v) { return get(v); }
  bool u16(std::uint16_t& v) { return get(v); }
  bool i16(std::int16_t& v) { return get(v); }
  bool u32(std::uint32_t& v) { return get(v); }
  bool i32(std::int32_t& v) { return get(v); }
  // The next `count` bytes, as a view into the reader's bytes.
  bool bytes(std::size_t count, std::string_view& out) {
    if (left() < count)
      return false;
    out = bytes_.substr(pos_, count);
    pos_ += count;
    return true;
  }
  // A text behind its 16-bit length.
  bool text(std::string& t) {
    const std::size_t start = pos_;
    std::uint16_t length = 0;
    std::string_view view;
    if (!u16(length) || !bytes(length, view)) {
      pos_ = start;
      return false;
    }
    t.assign(view);
    return true;
  }

  std::size_t left() const { return bytes_.size() - pos_; }
  bool atEnd() const { return pos_ == bytes_.size(); }

 private:
  template <PackedInteger T>
  bool get(T& v) {
    if (left() < sizeof(T))
      return false;
    v = LoadLittleEndian<T>(bytes_, pos_);
    pos_ += sizeof(T);
    return true;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace platform
