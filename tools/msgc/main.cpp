// msgc: compiles a message source (msgc/message_source.h) into a message file
// (platform/message_file.h).
//
//   msgc SOURCE OUTPUT
//
// Both are host paths: the compiler runs at build time, outside any Tarvo machine. The output is
// written beside its final name and renamed over it, so a failed run never leaves half a file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host_files.h"
#include "msgc/message_source.h"
#include "platform/message_file.h"

using tools::host_files::ReadHostFile;
using tools::host_files::WriteHostFile;

namespace {

constexpr const char* kUsage = "usage: msgc SOURCE OUTPUT\n";

}  // namespace

int main(int argc, char** argv) {
  if (std::any_of(argv + 1, argv + argc, [](std::string_view a) { return a == "--help"; })) {
    std::fputs(kUsage, stdout);
    std::fputs("Compiles the message source SOURCE into the message file OUTPUT (host paths).\n",
               stdout);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "msgc: %s", kUsage);
    return 2;
  }
  const std::filesystem::path source = argv[1];
  const std::filesystem::path output = argv[2];

  std::string text;
  if (!ReadHostFile(source, text)) {
    std::fprintf(stderr, "msgc: cannot read %s\n", source.c_str());
    return 1;
  }
  std::vector<platform::MessageEntry> entries;
  tools::msgc::SourceError error;
  if (!tools::msgc::ParseMessageSource(text, entries, error)) {
    std::fprintf(stderr, "%s:%zu: error: %s\n", source.c_str(), error.line, error.what.c_str());
    return 1;
  }
  std::string bytes;
  if (platform::Failed(platform::EncodeMessageFile(entries, bytes))) {
    std::fprintf(stderr, "msgc: %s does not fit a message file\n", source.c_str());
    return 1;
  }
  if (!WriteHostFile(output, bytes)) {
    std::fprintf(stderr, "msgc: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
