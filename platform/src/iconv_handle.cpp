#include "iconv_handle.h"

#include <utility>

namespace platform::nls::detail {

IconvHandle::IconvHandle(const char* toCode, const char* fromCode)
    : handle_(iconv_open(toCode, fromCode)) {}

IconvHandle::~IconvHandle() {
  release();
}

IconvHandle::IconvHandle(IconvHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, Invalid())) {}

IconvHandle& IconvHandle::operator=(IconvHandle&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, Invalid());
  }
  return *this;
}

void IconvHandle::resetState() {
  if (valid()) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
  }
}

void IconvHandle::release() {
  if (valid()) {
    iconv_close(handle_);
    handle_ = Invalid();
  }
}

std::vector<std::string> IconvNamesOf(std::uint16_t codePage) {
  switch (codePage) {
    // The Japanese code pages 932, 942 and 943 share the lead-byte layout and, for the
    // characters that matter here, one mapping: the first of these tables iconv knows serves.
    case 932:
    case 942:
    case 943:
      return {"CP932", "IBM-943", "SHIFT_JIS"};
    case 949:
      return {"CP949", "UHC", "EUC-KR"};
    case 950:
      return {"CP950", "BIG5"};
    case 1381:
      return {"GBK", "GB2312"};
    default: {
      // Code pages below 100 have three-digit names ("037"); a shorter name is another table.
      std::string number = std::to_string(codePage);
      number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
      return {"CP" + number, "IBM" + number};
    }
  }
}

IconvHandle OpenCodePageConverter(std::uint16_t codePage, Direction direction) {
  for (const std::string& name : IconvNamesOf(codePage)) {
    IconvHandle handle;
    switch (direction) {
      case Direction::ToUtf8:
        handle = IconvHandle("UTF-8", name.c_str());
        break;
      case Direction::FromUtf8:
        handle = IconvHandle(name.c_str(), "UTF-8");
        break;
      case Direction::ToWide:
        handle = IconvHandle("WCHAR_T", name.c_str());
        break;
      case Direction::FromWide:
        handle = IconvHandle(name.c_str(), "WCHAR_T");
        break;
    }
    if (handle.valid()) {
      return handle;
    }
  }
  return IconvHandle();
}

}  // namespace platform::nls::detail
