// Temporary files of the writers that replace a file by renaming a new one over it: the profile
// (INI) store, ReplaceFileAtomically, the machine configuration and the window lists. For the
// platform's own use; programs reach them only through those writers.
//
// A temporary lies beside its target and is named ".tarvo-tmp-<target>-<pid>-<random>", where
// <target> is a hash of the target's host name and <pid> the writer's process id. Its writer holds
// an open-file-description lock on it for as long as it lives under that name, so a temporary whose
// lock nobody holds belongs to a writer that was killed: the next writer of the same target removes
// it (and so does an open of a profile). Directory searches never list temporaries. An unnamed
// temporary (createUnnamed) has no name until it is put in place; one that replaces a file is
// named as a temporary only to be renamed at once, unlocked, and named again should another writer
// have removed it as stale meanwhile.
//
// The lock lies on one byte at kTemporaryLockOffset, clear of the bytes that carry sharing modes
// (file.h): the temporary becomes the target when it is renamed, possibly while still locked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file.h"

namespace platform {

inline constexpr std::int64_t kTemporaryLockOffset = kShareLockBase + 16;

// True for the host name of a temporary.
bool IsTemporaryName(std::string_view hostName);

// Removes the temporaries of `target` whose writer is gone; leaves those of living writers.
void RemoveStaleTemporaries(const std::filesystem::path& target);

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();  // removes a temporary that was not put in place
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Removes the stale temporaries of `target`, then makes a new, empty, locked temporary beside
  // it, open for reading and writing, made for `access`. PathNotFound when the target's directory
  // is missing.
  Error create(const std::filesystem::path& target, NewFileAccess access);
  // The same, but without a name where the host's file system allows: nothing of it is left
  // behind when its writer is killed, and no directory is searched for stale temporaries. It gets
  // a name only when it is put in place.
  Error createUnnamed(const std::filesystem::path& target, NewFileAccess access);
  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // A path that reaches the file, also while it has no name of its own.
  std::filesystem::path path() const;

  Error write(std::string_view bytes);
  Error sync();  // the contents to stable storage

  // What the caller knows of the target's name: Taken while it holds the target open, so that an
  // unnamed temporary goes to a name of its own at once rather than trying the target's first.
  enum class TargetName : std::uint8_t { Unknown, Taken };
  // Renames the temporary over its target; from then on the file is the target's. Either the
  // old file or the whole new one stands at the target's name at every moment.
  Error replaceTarget(TargetName targetName = TargetName::Unknown);
  // Gives the contents the target's name only when the target does not exist (FileExists when
  // it does); the temporary itself is removed either way.
  Error publishIfAbsent();

  // Ends the temporary and hands its descriptor (the target's file after replaceTarget) to the
  // caller, unlocked. A temporary not yet put in place is removed first.
  int release();
  // Removes a temporary that was not put in place and closes it.
  void discard();

 private:
  // Gives an unnamed temporary a name of a temporary beside its target.
  Error nameUnnamed();
  // Names an unnamed temporary and renames it over its target.
  Error renameNamedOverTarget();

  int fd_ = -1;
  bool placed_ = false;
  bool unnamed_ = false;
  bool locked_ = false;  // holds the lock that tells its writer lives
  std::string path_;     // the host name of a named temporary
  std::string target_;   // the target's host path
};

}  // namespace platform
