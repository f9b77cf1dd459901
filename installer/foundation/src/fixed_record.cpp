/*
 * Writes text into a fixed-width field of a record, cutting it between characters and filling the
 * rest of the field with zeros.
 */
#include "foundation/fixed_record.h"

#include "foundation/dbcs.h"

namespace installer::foundation {

std::size_t CutAtCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit)
    return text.size();
  std::size_t i = 0;
  while (i < limit) {
    const bool pair = IsDbcsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    const std::size_t step = pair ? 2 : 1;
    // With limit 3, "ab" and a pair stop at 2, since the pair would reach 4.
    if (i + step > limit)
      break;
    i += step;
  }
  return i;
}

bool FixedRecord::setText(TextField f, std::string_view value) const {
  // One byte is held back for the terminator, so the width must be at least 1.
  const std::size_t n = CutAtCharacter(value, f.width - 1);
  char* dest = reinterpret_cast<char*>(bytes_.data() + f.offset);
  if (n != 0) {
    std::memmove(dest, value.data(), n);  // a default string_view has no data pointer at all
  }
  std::memset(dest + n, 0, f.width - n);
  return n == value.size();
}

}  // namespace installer::foundation
