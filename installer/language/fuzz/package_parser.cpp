// Package file bytes through the lexer, the parser and INCLUDE resolution, with no files: the
// input is the main file, optionally followed by two NUL bytes and the text every included file
// reads as.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/package_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace installer::language;
  if (size == 0)
    return 0;
  const bool catalog = (data[0] & 1) != 0;
  const bool keepComments = (data[0] & 2) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = input.find(std::string_view("\0\0", 2));
  const std::string_view mainText = input.substr(0, split);
  const std::string_view includedText =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 2);

  int reads = 0;
  PackageReadHooks hooks;
  hooks.openTries = 1;
  hooks.wait = [](int) {};
  hooks.clearReadOnly = [](std::string_view) {};
  hooks.askUser = [](std::uint32_t, int, std::string_view, std::string_view, std::string_view,
                     int) { return 2; };
  // Every file but the main one reads as the included text; the number of reads is capped
  // because files that each include many others multiply.
  hooks.readFile = [&](std::string_view path, std::string& contents) {
    if (++reads > 40)
      return FileReadResult::NotOpened;
    contents.assign(path == "M:\\MAIN.PKG" ? mainText : includedText);
    return FileReadResult::Read;
  };

  PackageContext context;
  context.setSourceType(static_cast<std::uint16_t>((data[0] >> 2) % 5));
  PackageErrorList errors;
  std::int32_t total = 0;
  int errorFlag = 0;
  std::vector<std::string> packageFiles;
  ReadPackageWithIncludes(1, "M:\\MAIN.PKG", context, errors, false, catalog, keepComments, total,
                          errorFlag, packageFiles, hooks);
  return 0;
}
