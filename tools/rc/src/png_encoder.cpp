/*
 * Writes RGBA pixels as a complete PNG file in memory. EncodePng emits the signature and then
 * three chunks: the header, one block of zlib-compressed rows and the empty end chunk. PutChunk
 * adds the length and checksum around the data of each, so the data must be complete before it is
 * called.
 */
#include "rc/png_encoder.h"

#include <zlib.h>

#include <new>
#include <string_view>

namespace tools::rc {
namespace {

// The highest byte goes first: 256 is written as 00 00 01 00.
void PutBigEndian32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// The checksum covers the chunk's type and data, not its length.
void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  // The output already holds earlier parts of the file, so the checksum has to start from this
  // position rather than from the beginning.
  const std::size_t typeStart = out.size();
  out.append(type);
  out.append(data);
  PutBigEndian32(out, Crc32(std::string_view(out).substr(typeStart)));
}

// compress replaces size with the number of bytes really written, and the buffer is then cut down
// to it.
std::string ZlibStream(std::string_view raw) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  // With room for compressBound bytes the only failure left is memory.
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(raw.data()), raw.size()) != Z_OK)
    throw std::bad_alloc();
  out.resize(size);
  return out;
}

}  // namespace

// Pixels come row by row from the top, and the span must hold at least width * height of them, as
// the loops index it without a check.
std::string EncodePng(std::uint32_t width, std::uint32_t height, std::span<const Rgba> pixels) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian32(header, width);
  PutBigEndian32(header, height);
  // Added as single characters because a plain string literal would end at the first zero byte.
  header += {'\x08', '\x06', '\x00', '\x00', '\x00'};  // 8-bit RGBA, no interlace
  PutChunk(out, "IHDR", header);

  std::string raw;
  // Each row takes one filter byte and four bytes per pixel: a 2 by 2 image needs 2 * (1 + 8) = 18
  // bytes.
  raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * static_cast<std::size_t>(width)));
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back('\0');  // filter: none
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgba& p = pixels[static_cast<std::size_t>(y) * width + x];
      raw += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b),
              static_cast<char>(p.a)};
    }
  }
  PutChunk(out, "IDAT", ZlibStream(raw));
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace tools::rc
