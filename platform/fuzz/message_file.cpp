// Arbitrary bytes as a message file: the reader must never crash or read outside the bytes, and
// whatever it accepts must encode to a file that decodes to the same messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::vector<platform::MessageEntry> decoded;
  if (platform::Failed(platform::DecodeMessageFile(bytes, decoded)))
    return 0;

  const std::string_view inserts[] = {"one", "%2", "", "four"};
  for (const platform::MessageEntry& entry : decoded) {
    std::string_view text;
    if (platform::Failed(platform::FindMessage(bytes, entry.number, text)) || text != entry.text)
      std::abort();
    (void)platform::ApplyMessageInserts(text, inserts);
  }

  std::string encoded;
  if (platform::Failed(platform::EncodeMessageFile(decoded, encoded)))
    std::abort();
  std::vector<platform::MessageEntry> again;
  if (platform::Failed(platform::DecodeMessageFile(encoded, again)) ||
      again.size() != decoded.size())
    std::abort();
  for (std::size_t i = 0; i < again.size(); ++i) {
    if (again[i].number != decoded[i].number || again[i].text != decoded[i].text)
      std::abort();
  }
  return 0;
}
