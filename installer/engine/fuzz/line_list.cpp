// Arbitrary bytes as a text file: read as a line list and as a text stream, on a machine with a
// double-byte code page so that every scan meets lead and trail bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/text_lines.h"
#include "foundation/dbcs.h"
#include "platform/testing/temp_machine.h"

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

const platform::testing::TempMachine& Machine() {
  static const platform::testing::TempMachine machine(
      {platform::DriveConfig{'C', {}, platform::DriveKind::Fixed, "SYSTEM"}}, 'C', 932, 81);
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)Machine();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  installer::engine::LineList list;
  Check(installer::engine::ParseLineList(bytes, list) == 0);
  std::size_t kept = 0;
  const installer::engine::TextLine* previous = nullptr;
  for (const installer::engine::TextLine* line = list.first.get(); line != nullptr;
       line = line->next.get()) {
    Check(line->previous == previous);
    Check(line->text.size() >= 2 && line->text.ends_with("\r\n"));
    std::string key;
    Check(installer::engine::NormalizeLine(line->text, key) == 0 && key == line->key);
    Check(key.size() <= line->text.size());
    std::string again;
    Check(installer::engine::NormalizeLine(key, again) == 0 && again == key);
    // A search never lands on a trail byte.
    const std::string_view sought = std::string_view(key).substr(key.size() / 2, 2);
    const std::size_t found = installer::engine::FindText(line->text, sought, false);
    Check(found == std::string_view::npos ||
          installer::foundation::DbcsByteType(std::string_view(line->text), found) !=
              installer::foundation::DbcsKind::Trail);
    kept += line->text.size();
    previous = line;
  }
  Check(installer::engine::LastLine(list) == previous);
  Check(kept <= 2 * size + 2);

  installer::engine::TextStream stream;
  stream.openMemory(bytes);
  std::string line;
  std::size_t delivered = 0;
  int more = 1;
  while (more == 1) {
    more = installer::engine::ReadTextLine(stream, line);
    Check(line.size() <= 1023);
    delivered += line.size();
  }
  Check(delivered <= size);
  return 0;
}
