// Setting texts of any form: each input line is the text of one setting id in turn, from 1600 on.
// The loader reports a message or loads; it never reads outside its texts.
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <map>
#include <string>
#include <vector>

#include "front_end/front_end_settings.h"
#include "shared/command_line_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint16_t> ids = [] {
    std::vector<std::uint16_t> all;
    for (std::uint16_t id : {1600, 1601, 1602, 1603, 1604, 1620, 1621, 1622, 1850, 1851, 1852,
                             1853, 1854, 1880, 1952, 1953, 1955, 1956, 1957, 1958, 1970, 1971,
                             1973, 1974, 1975, 1976, 1977, 1978, 1979, 1996, 1997})
      all.push_back(id);
    return all;
  }();
  std::map<std::uint16_t, std::string> texts;
  std::size_t next = 0;
  std::string current;
  for (std::size_t i = 0; i <= size && next < ids.size(); ++i) {
    if (i == size || data[i] == '\n') {
      texts[ids[next++]] = current;
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  const installer::front_end::SettingStrings strings =
      [&](std::uint16_t id) -> std::optional<std::string> {
    if (const auto found = texts.find(id); found != texts.end())
      return found->second;
    return std::nullopt;
  };
  std::vector<std::byte> options(installer::shared::CommandLineOptionsLayout::kSize);
  std::vector<std::string> arguments{"VKOIDLDS.EXE", "/s=A:NAME"};
  installer::front_end::FrontEndSettings settings;
  std::ignore = installer::front_end::LoadFrontEndSettings(strings, options, arguments, settings);
  return 0;
}
