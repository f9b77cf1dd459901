// Whole-file reads and writes on the host, for the build-time tools, which run outside any
// Tarvo machine.
#pragma once

#include <filesystem>
#include <string>

namespace tools::host_files {

bool ReadHostFile(const std::filesystem::path& path, std::string& out);
// Writes beside the final name and renames over it, so a failed run never leaves half a file.
bool WriteHostFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tools::host_files
