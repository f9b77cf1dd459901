// Arbitrary bytes as a message source: the parser must never crash, and what it accepts must
// compile into a message file that answers every message with its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "msgc/message_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  std::vector<platform::MessageEntry> entries;
  tools::msgc::SourceError error;
  if (!tools::msgc::ParseMessageSource(source, entries, error))
    return 0;
  std::string file;
  if (platform::Failed(platform::EncodeMessageFile(entries, file)))
    std::abort();
  for (const platform::MessageEntry& entry : entries) {
    std::string_view text;
    if (platform::Failed(platform::FindMessage(file, entry.number, text)) || text != entry.text ||
        text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
      std::abort();
  }
  return 0;
}
