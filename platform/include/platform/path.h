// Tarvo paths ("C:\TRV\SYSTEM\VKOIS.INI") resolved to host paths.
// - "/" is read as "\"; drive letters and names compare without regard to case, and an existing
//   host name is found whatever its case (a created name keeps the case it was given);
// - ".." never climbs above a drive's root, "." is dropped;
// - a relative path is taken from the process's current drive and that drive's current directory;
// - a path that names no configured drive, holds a NUL or a name over 255 bytes (or is over 259
//   bytes in all) is an error, never a host path.
// - a host symbolic link is followed only to a place inside one of the machine's drives; one that
//   leads elsewhere, or nowhere, is AccessDenied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

constexpr std::size_t kMaxPath = 260;  // including the terminator
constexpr std::size_t kMaxName = 255;

struct ResolvedPath {
  char drive = 0;                  // upper-case drive letter
  std::string tarvoPath;           // canonical full Tarvo path: "C:\DIR\NAME" ("C:\" for a root)
  std::filesystem::path hostPath;  // host path; its last component may not exist yet
};

Error ResolvePath(std::string_view tarvoPath, ResolvedPath& out);

// Canonical full Tarvo path of a (possibly relative) Tarvo path.
Error FullPath(std::string_view tarvoPath, std::string& out);

// The full Tarvo path of the place a path leads to once every host link along it is followed
// (a name not there yet is kept as written after the real place of what exists). A place on no
// drive of the machine is AccessDenied.
Error RealPath(std::string_view tarvoPath, std::string& out);

// A path as one look-up found it. An operation of the same thread that is given it for the same
// path within the same moment of look-ups (see LookupsAtOneMoment), with no name changed by the
// thread since, takes the name as found rather than looking it up again; at any other time, or
// for another path, the operation looks the path up itself.
struct FoundPath {
  enum class Name : std::uint8_t {
    Unknown,  // neither below (a host link, a missing directory on the way, a drive's root)
    Free,     // nothing has the name, in a directory that is there
    Taken,    // an entry of its own that is no host link has it
  };
  std::string asGiven;  // the path as it was looked up
  ResolvedPath resolved;
  Name name = Name::Unknown;
  std::uint64_t moment = 0;  // of the thread's look-ups it was found in; 0 for none
  // When the name is Taken: the entry's host file type and mode bits, device and inode, as the
  // look-up's lstat gave them.
  std::uint32_t hostMode = 0;
  std::uint64_t hostDevice = 0;
  std::uint64_t hostInode = 0;
  // When the name is Taken: the device and inode of the host directory it was found in (0 when
  // the look-up did not go through it as a directory of its own).
  std::uint64_t parentDevice = 0;
  std::uint64_t parentInode = 0;
};

// The last path this thread's RealPath (below) found taken by an entry of its own, for code that
// is handed the path alone (a library the program calls) and looks at the entry at once: given as
// `found`, it stands where a FoundPath of its own would.
const FoundPath& LastPathFoundTaken();

// RealPath with what the look-up found on its way, so that the caller need not ask the host
// again: a path whose place is free in a directory that is there (no link) names a new file.
struct RealPlace {
  std::string path;                // as RealPath gives it
  bool exists = false;             // the name is taken (by a file, directory or link)
  bool parentIsDirectory = false;  // the level above the last name is a directory, no link
  FoundPath found;                 // the path as written, for an operation that follows at once
};
Error RealPath(std::string_view tarvoPath, RealPlace& out);

// Whether the path names a directory (a host link inside the machine leads to it). A directory
// that an earlier path of the moment went through is known to be one without asking the host.
bool IsDirectoryPath(std::string_view tarvoPath);

// While one lives on a thread, the paths that thread resolves are taken as of one moment: the
// host's change notices are read at the first of them only, and again after each operation of the
// thread that makes, renames or removes a name (so that what it changed is seen). For a run of
// look-ups in which no other program's change needs to be seen; they nest.
class LookupsAtOneMoment {
 public:
  LookupsAtOneMoment();
  ~LookupsAtOneMoment();
  LookupsAtOneMoment(const LookupsAtOneMoment&) = delete;
  LookupsAtOneMoment& operator=(const LookupsAtOneMoment&) = delete;
};

// Ends the moment of the thread's look-ups: its next one reads the change notices again, inside
// a LookupsAtOneMoment as well. For the points where another program may have acted on what the
// thread does next: after waiting for an answer (the user may have changed files meanwhile) or
// for a program the thread ran.
void OthersMayHaveChangedNames();

// Per-process current drive and per-drive current directory. Programs started through the
// platform inherit them (carried in the environment variable TARVO_CURDIRS).
char CurrentDrive();
Error SetCurrentDrive(char letter);
// The current directory of a drive as "\DIR\SUB" ("\" at the root), without the drive letter.
Error CurrentDirectory(char drive, std::string& out);
// Sets the current directory of the drive the path names (the current drive when it names none).
Error SetCurrentDirectory(std::string_view tarvoPath);
// The environment variable that carries them to a child ("C|C:\DIR|D:\X": the current drive,
// then each drive's current directory).
inline constexpr const char* kCurrentDirectoriesVariable = "TARVO_CURDIRS";
// Text form for passing to a child process (and restoring from it). Restoring "" goes back to
// the boot drive with every drive at its root.
std::string SerializeCurrentDirectories();
void RestoreCurrentDirectories(std::string_view serialized);
// The text form as a child would get it with the full path `directory` ("X:\DIR") as its current
// drive and directory; this process's own stay unchanged.
std::string SerializeCurrentDirectoriesWith(std::string_view directory);

}  // namespace platform
