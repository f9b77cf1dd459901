/*
 * Checks EncodePng by encoding generated pixels at three sizes, loading the bytes into a QImage
 * and comparing size, alpha and colour with the input.
 */
#include "rc/png_encoder.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tools::rc {
namespace {

// The written files are read back by a real PNG reader, pixel by pixel.
TEST(PngEncoderTest, ImagesReadBackPixelForPixel) {
  for (const auto& [width, height] : {std::pair{1u, 1u}, {3u, 2u}, {200u, 120u}}) {
    std::vector<Rgba> pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        // Colour follows position, so swapped or shifted pixels show up. The sum wraps at 256: x
        // 199 and y 119 give 318, stored as 62. Odd columns are opaque, even ones fully
        // transparent.
        pixels.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                          static_cast<std::uint8_t>(x + y),
                          static_cast<std::uint8_t>(x % 2 ? 255 : 0)});
      }
    }
    const std::string png = EncodePng(width, height, pixels);
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                   static_cast<int>(png.size()), "PNG"))
        << width << "x" << height;
    ASSERT_EQ(image.width(), static_cast<int>(width));
    ASSERT_EQ(image.height(), static_cast<int>(height));
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const Rgba& p = pixels[y * width + x];
        const QRgb q = image.pixel(static_cast<int>(x), static_cast<int>(y));
        ASSERT_EQ(qAlpha(q), p.a);
        // Colour is compared for opaque pixels alone, so the 1x1 image, whose one pixel is
        // transparent, tests just size and alpha.
        if (p.a == 255) {
          ASSERT_EQ(qRed(q), p.r);
          ASSERT_EQ(qGreen(q), p.g);
          ASSERT_EQ(qBlue(q), p.b);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tools::rc
