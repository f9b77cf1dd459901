// A small PNG writer for the images that resource sources draw as text: 8-bit RGBA, no filters,
// one zlib stream. The resource compiler runs at build time without Qt, so it frames the few
// chunks itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tools::rc {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// `pixels` holds width * height pixels, row by row from the top.
std::string EncodePng(std::uint32_t width, std::uint32_t height, std::span<const Rgba> pixels);

}  // namespace tools::rc
