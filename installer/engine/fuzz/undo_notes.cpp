// The undo notes of an install lie beside the INI file, where any program may write: whatever
// their bytes, every note read back holds a known kind and texts without a zero byte, and the
// notes never take more bytes than the file holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/undo_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace installer::engine;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t used = 0;
  for (const UndoNote& note : ParseUndoNotes(text)) {
    if (note.kind != UndoKind::Created && note.kind != UndoKind::Kept &&
        note.kind != UndoKind::Left)
      __builtin_trap();
    if (note.target.find('\0') != std::string_view::npos ||
        note.keptCopy.find('\0') != std::string_view::npos)
      __builtin_trap();
    used += 3 + note.target.size() + note.keptCopy.size();
  }
  if (used > size)
    __builtin_trap();
  return 0;
}
