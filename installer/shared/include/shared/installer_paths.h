// Path and directory helpers shared by the engine's actions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace installer::shared {

// The full path of a file name, with drive, root and current directory completed.
std::string MakeFullPath(std::string_view name);

// The boot drive letter as a one-letter text; `result` untouched when the query fails.
std::uint16_t GetBootDrive(std::string& result);

// The directory of the installer's INI and catalog files: VKOINSTDIR without one trailing ";"
// and then one trailing "\", or the boot drive (else "C") + ":\TRV\SYSTEM". 0.
std::uint16_t GetInstallDirectory(std::string& result);

// Creates every missing directory of a path: 0, 132 when a level is a file, or the system's
// error code.
std::uint16_t CreatePath(std::string_view path);

// Creates the directories that lead to a file: 0, 132 when a level is a file, or the system's
// error code.
std::uint16_t CreateFileDirectories(std::string_view filePath);

// As CreateFileDirectories, and 132 as well when the file path itself is an existing directory.
std::uint16_t PrepareTargetPath(std::string_view filePath);

// 1 when arguments[index] is "/" or "-", the log option's two letters (l1 to l5, case ignored),
// then "=" or ":" and more; else 0.
int MatchOption(std::string_view option, std::span<const std::string> arguments, std::size_t index);

}  // namespace installer::shared
