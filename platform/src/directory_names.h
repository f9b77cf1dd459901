// Private to the platform: the names of host directories by their folded system name, so that a
// name that does not exist in its exact spelling is found (or known to be absent) without
// reading the whole directory each time. A directory is read once; the kernel's change notices
// (inotify) keep its names current, whatever program changes it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// The host names in `directory` whose system name folds to `folded`, in byte order. False when
// the directory's names cannot be kept (no change notices, not a directory): the caller reads the
// directory itself then. `known` is the directory's stat when the caller has just taken it.
bool LookupFoldedName(const std::filesystem::path& directory, std::string_view folded,
                      std::uint16_t codePage, std::vector<std::string>& hostNames,
                      const struct stat* known = nullptr);

}  // namespace platform::detail
