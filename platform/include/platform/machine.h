// The Tarvo machine: a directory (the machine root, named by TARVO_ROOT) holding a configuration
// file "machine.cfg" and one folder per drive. Every program of the system sees only Tarvo paths;
// this is where they meet the host.
//
// machine.cfg is a text file of `key=value` lines; blank lines and lines starting with "#" are
// ignored, keys are lower case:
//   boot=C
//   codepage=850
//   country=1
//   drive=C fixed ready "SYSTEM" drives/C
//   drive=A removable notready "" drives/A
//   spool=spool
// A drive line holds the letter, the kind (fixed, remote, removable), the readiness (ready,
// notready), the volume label in double quotes (code-page bytes; \" and \\ stand for a quote and
// a backslash) and the drive's folder: the rest of the line, relative to the machine root unless
// it starts with "/". The boot drive must be one of the drives. `spool` is optional: the host
// folder the machine's printer writes its jobs to (relative to the root unless it starts with
// "/"); without it the machine has no print spooler.
//   onediskette=A
// says that A: and B: (both removable) are one physical diskette drive, which answers to the
// letter given; a disk is in both or in neither.
//   freespace=D 1048576
// makes drive D: report that many free bytes instead of the host's free space (one line per
// drive; tests and trials of what a program does on a full drive). Writes are not limited by it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

enum class DriveKind { Fixed, Remote, Removable };

struct DriveConfig {
  char letter = 'C';             // upper case A..Z
  std::filesystem::path folder;  // host folder (absolute)
  DriveKind kind = DriveKind::Fixed;
  std::string label;                       // volume label, code-page bytes
  bool ready = true;                       // false: removable drive without a medium
  std::optional<std::uint64_t> freeSpace;  // reported instead of the host's; none: the host's
};

struct MachineConfig {
  std::filesystem::path root;       // absolute host path of the machine root
  std::vector<DriveConfig> drives;  // sorted by letter
  char bootDrive = 'C';
  std::uint16_t codePage = 850;
  std::uint16_t country = 1;
  // 'A' or 'B': the letter the one diskette drive serving A: and B: answers to now; 0 when the
  // machine has no such drive.
  char oneDiskette = 0;
  std::filesystem::path spool;  // host folder of the printer's jobs; empty: no spooler

  const DriveConfig* drive(
      char letter) const;  // letter in either case; nullptr when not configured
};

// Reads <root>/machine.cfg. FileNotFound when it is missing, InvalidData when it is damaged.
Error LoadMachineConfig(const std::filesystem::path& root, MachineConfig& out);
// As above; `problem` says in words what is wrong ("machine.cfg line 3: unknown drive kind").
Error LoadMachineConfig(const std::filesystem::path& root, MachineConfig& out,
                        std::string& problem);
// Writes <root>/machine.cfg (used by the machine tool and the test fixture).
Error SaveMachineConfig(const MachineConfig& config);

// The machine of this process: loaded from TARVO_ROOT on first use. Returns nullptr (and the
// reason through MachineError) when TARVO_ROOT is unset or its configuration is missing or bad.
const MachineConfig* CurrentMachine();
Error MachineError();
std::string MachineErrorText();  // the reason in words; empty when the machine is loaded
// Forgets the loaded machine so the next call re-reads TARVO_ROOT (tests switch machines).
void ReloadMachine();

}  // namespace platform
