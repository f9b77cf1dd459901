// Keeping the file that stands at a target, before the run replaces it, under a second name instead
// of a copy of its bytes: what an update's backup and an install's undo notes keep to put back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace installer::engine {

// Gives the file at `path` the name `copy` as well: nothing is copied, and the name is there whole
// or not at all whenever the engine ends. Sound only where the run places each new file under a
// name of its own and renames it over the old one, leaving the old file as it was; the caller
// knows. Only a plain file without attributes that nobody writes is kept so: the run may clear the
// attributes of the old file before it replaces it (an unpacking does, and a read-only file gives
// way to a copy), which would change the kept copy too, and a file in use is not kept as it
// stands. The result (PathNotFound when the copy's directory is not there, SharingViolation for a
// file in use), or none when a byte copy has to keep the file.
std::optional<std::uint16_t> KeepAsSecondName(std::string_view path, const std::string& copy);
// The same for a file whose attributes the caller has just read: one that has any is not looked at
// again.
std::optional<std::uint16_t> KeepAsSecondName(std::string_view path, const std::string& copy,
                                              std::uint32_t attributes);

}  // namespace installer::engine
