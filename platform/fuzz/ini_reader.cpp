// Arbitrary bytes as a profile file: the decoder must never crash, and whatever it accepts must
// encode back to the same bytes (order, values and names all kept).
//
// The first input byte picks the mode: even, the rest is taken as a whole file; odd, the rest is
// taken as a body and given a correct header and checksum, so that the structure checks behind
// the checksum get exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Fuzz targets see only the public headers; the codec is private to the library.
#include "../src/ini_format.h"
#include "platform/byte_io.h"

namespace {

std::string WrapBody(std::string_view body) {
  std::string file;
  platform::ini::EncodeProfile(platform::ini::ProfileData{}, file);
  file.resize(12);  // magic, version, reserved
  platform::ByteWriter writer(file);
  writer.u32(static_cast<std::uint32_t>(body.size()));
  writer.raw(body);
  writer.u32(platform::ini::Crc32(file));
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string bytes = (data[0] & 1) ? WrapBody(rest) : std::string(rest);

  platform::ini::ProfileData profile;
  if (!platform::ini::DecodeProfile(bytes, profile)) {
    return 0;
  }
  std::string encoded;
  if (!platform::ini::EncodeProfile(profile, encoded) || encoded != bytes) {
    std::abort();
  }
  platform::ini::ProfileData again;
  if (!platform::ini::DecodeProfile(encoded, again) || !(again == profile)) {
    std::abort();
  }
  return 0;
}
