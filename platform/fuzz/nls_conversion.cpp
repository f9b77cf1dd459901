// Host file names and window texts reach the code-page conversions as any bytes: conversion
// never fails, and a full single-byte code page survives the trip through UTF-8 unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/nls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  static constexpr std::uint16_t kCodePages[] = {850, 437, 932, 943, 949, 950, 1381, 9999};
  const std::uint16_t codePage = kCodePages[data[0] % std::size(kCodePages)];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string utf8 = platform::nls::ToUtf8(bytes, codePage);
  const std::string back = platform::nls::FromUtf8(utf8, codePage);
  if (codePage == 850 && back != bytes) {
    __builtin_trap();
  }
  platform::nls::FromUtf8(bytes, codePage);

  std::string upper(bytes);
  platform::nls::UpperCase(std::span<char>(upper), codePage);
  if (upper.size() != bytes.size()) {
    __builtin_trap();
  }
  return 0;
}
