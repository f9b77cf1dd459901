// Owning wrapper of an iconv conversion descriptor, and the iconv names of the code pages.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::nls::detail {

class IconvHandle {
 public:
  IconvHandle() = default;
  IconvHandle(const char* toCode, const char* fromCode);
  ~IconvHandle();
  IconvHandle(IconvHandle&& other) noexcept;
  IconvHandle& operator=(IconvHandle&& other) noexcept;
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool valid() const { return handle_ != Invalid(); }
  iconv_t get() const { return handle_; }
  // Returns the descriptor to its initial shift state (after an error, before new input).
  void resetState();

 private:
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }
  void release();

  iconv_t handle_ = Invalid();
};

// The iconv names to try for a code page, best first.
std::vector<std::string> IconvNamesOf(std::uint16_t codePage);

enum class Direction { ToUtf8, FromUtf8, ToWide, FromWide };
// A converter between the code page and UTF-8 (or wchar_t); not valid when iconv knows none of
// the code page's names.
IconvHandle OpenCodePageConverter(std::uint16_t codePage, Direction direction);

}  // namespace platform::nls::detail
