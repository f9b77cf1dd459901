// The Tarvo machine: a directory (the machine root, named by TARVO_ROOT) holding a configuration
// file "machine.cfg" and one folder per drive. Every program of the system sees only Tarvo paths;
// this is where they meet the host.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

enum class DriveKind { Fixed, Remote, Removable };

struct DriveConfig {
  char letter = 'C';                // upper case A..Z
  std::filesystem::path folder;     // host folder (absolute)
  DriveKind kind = DriveKind::Fixed;
  std::string label;                // volume label, code-page bytes
  bool ready = true;                // false: removable drive without a medium
};

struct MachineConfig {
  std::filesystem::path root;       // absolute host path of the machine root
  std::vector<DriveConfig> drives;  // sorted by letter
  char bootDrive = 'C';
  std::uint16_t codePage = 850;
  std::uint16_t country = 1;

  const DriveConfig* drive(char letter) const;  // letter in either case; nullptr when not configured
};

// Reads <root>/machine.cfg.
Error LoadMachineConfig(const std::filesystem::path& root, MachineConfig& out);
// Writes <root>/machine.cfg (used by the machine tool and the test fixture).
Error SaveMachineConfig(const MachineConfig& config);

// The machine of this process: loaded from TARVO_ROOT on first use. Returns nullptr (and the
// reason through MachineError) when TARVO_ROOT is unset or its configuration is missing or bad.
const MachineConfig* CurrentMachine();
Error MachineError();
// Forgets the loaded machine so the next call re-reads TARVO_ROOT (tests switch machines).
void ReloadMachine();

}  // namespace platform
