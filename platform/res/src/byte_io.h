// Little-endian byte writing and bounds-checked reading for the resource formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::res::detail {

// Appends to a string of the caller's, which must outlive the writer; what the string already
// holds stays.
class ByteWriter {
 public:
  explicit ByteWriter(std::string& out) : out_(out) {}
  void u16(std::uint16_t v) {
    out_.push_back(static_cast<char>(v & 0xFF));
    out_.push_back(static_cast<char>(v >> 8));
  }
  // The cast keeps the two's complement bits: -2 is written as FE FF, and ByteReader::i16 turns it
  // back.
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  // False when the text is too long for its 16-bit length.
  bool text(std::string_view t) {
    if (t.size() > 0xFFFF)
      return false;
    u16(static_cast<std::uint16_t>(t.size()));
    out_.append(t);
    return true;
  }
  void raw(std::string_view bytes) { out_.append(bytes); }

 private:
  std::string& out_;
};

// Every read answers false once the bytes run out; a failed read leaves its output alone.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  bool u16(std::uint16_t& v) {
    // pos_ never passes the end, so the subtraction cannot wrap.
    if (bytes_.size() - pos_ < 2)
      return false;
    v = static_cast<std::uint16_t>(byte(pos_) | (byte(pos_ + 1) << 8));
    pos_ += 2;
    return true;
  }
  bool i16(std::int16_t& v) {
    std::uint16_t u = 0;
    if (!u16(u))
      return false;
    v = static_cast<std::int16_t>(u);
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    // Asks for all four bytes before reading the low half; otherwise a short read would use up two
    // bytes and leave the position in the middle of the value.
    if (bytes_.size() - pos_ < 4 || !u16(low) || !u16(high))
      return false;
    v = static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16);
    return true;
  }
  bool text(std::string& t) {
    std::uint16_t length = 0;
    if (!u16(length))
      return false;
    if (bytes_.size() - pos_ < length) {
      // Steps back over the length, so a failed read leaves the position where it was too.
      pos_ -= 2;
      return false;
    }
    t.assign(bytes_.substr(pos_, length));
    pos_ += length;
    return true;
  }
  bool atEnd() const { return pos_ == bytes_.size(); }

 private:
  // Goes through unsigned char because plain char may be signed: 0x80 could otherwise widen to
  // 0xFFFFFF80 and spoil the bits above it.
  std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace platform::res::detail
