/*
 * Moves whole files between the disk and a string, byte for byte; failure is a plain false, so
 * callers word their own message.
 */
#include "host_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace tools::host_files {

bool ReadHostFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temporary = path;
  // Added to the full name, so the rename stays within one folder.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
      return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace tools::host_files
