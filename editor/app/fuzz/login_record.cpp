// Arbitrary bytes as the stored value of a login record: reading sets only fields that read as
// non-empty, and what was read is stored and read back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/login_parameters.h"
#include "editor/record_cipher.h"
#include "editor/user_records.h"

namespace {

bool SameFields(const editor::app::LoginParameters& a, const editor::app::LoginParameters& b) {
  if (a.presenceFlags() != b.presenceFlags())
    return false;
  std::string textA, textB;
  for (std::size_t i = 0; i < editor::app::LoginParameters::kFieldCount; ++i) {
    const auto field = static_cast<editor::app::LoginParameters::Field>(i);
    a.field(field, textA);
    b.field(field, textB);
    if (textA != textB)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string stored(reinterpret_cast<const char*>(data), size);
  editor::app::LoginParameters record("FUZZ");
  editor::app::DecodeLoginRecord(editor::app::kDefaultCipherKey, stored, record);

  std::string text;
  for (std::size_t i = 0; i < editor::app::LoginParameters::kFieldCount; ++i) {
    const bool present = record.field(static_cast<editor::app::LoginParameters::Field>(i), text);
    if (present == text.empty())
      std::abort();
    if (text.find('\0') != std::string::npos)
      std::abort();
  }

  editor::app::LoginParameters again("FUZZ");
  editor::app::DecodeLoginRecord(
      editor::app::kDefaultCipherKey,
      editor::app::EncodeLoginRecord(editor::app::kDefaultCipherKey, record), again);
  if (!SameFields(record, again))
    std::abort();
  return 0;
}
