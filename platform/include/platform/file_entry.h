// One look at the entry a path names, handed to the steps that follow it at once (within one
// moment of look-ups, platform/path.h), so that they do not ask the host again: a delete of many
// files reads each file's state once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/detail/unique_fd.h"
#include "platform/error.h"
#include "platform/path.h"

namespace platform {

class FileRemoval;
class HeldForRemoval;

// What the look found: a host link as itself, never what it points to. Only as of that moment:
// a step taken after a wait (for the user, for another program) looks again.
class FileEntry {
 public:
  // As QueryPathAttributes gives them, the directory bit included; a host link has none. The
  // stored bits are read from the host when asked: a delete needs none of them.
  std::uint32_t attributes() const;
  bool isLink() const;
  bool isDirectory() const;
  // Read-only as the file's mode keeps it: every change of the attribute made here changes the
  // mode too, and a mode another program changed since is taken as it stands.
  bool isReadOnly() const;

 private:
  friend Error LookAtEntry(std::string_view tarvoPath, FileEntry& out, const FoundPath* found);
  friend Error DeleteFile(const FileEntry& entry);
  friend Error LinkFile(const FileEntry& entry, std::string_view to,
                        std::uint32_t refusedAttributes);
  friend bool PrepareRemoval(const FileEntry& entry, FileRemoval& out);

  std::string hostPath_;  // a plain string: a path object would split it into its names
  std::uint32_t hostMode_ = 0;
  std::uint64_t hostDevice_ = 0;
  std::uint64_t hostInode_ = 0;
  // The host directory the look found the entry in (0: not known).
  std::uint64_t parentDevice_ = 0;
  std::uint64_t parentInode_ = 0;
};

// FileNotFound when the path names nothing (PathNotFound when a directory on its way is missing).
// `found`: the caller's own look-up of the path (see FoundPath), whose entry is taken as it was
// found where it still stands, rather than looked at again.
Error LookAtEntry(std::string_view tarvoPath, FileEntry& out, const FoundPath* found = nullptr);

// DeleteFile (filesystem.h) of the entry as the look found it: a directory or a read-only file
// is refused (AccessDenied), a file another program holds open too (SharingViolation), and a
// host link goes itself. The name goes from the directory the look found it in: when another
// directory (or a host link) has taken that directory's place since, nothing goes
// (FileNotFound).
Error DeleteFile(const FileEntry& entry);

// LinkFile (filesystem.h) of the file as the look found it, for a second name that is to keep it
// as it stands: the name goes to that very file, and only while no other program has it open for
// writing or denying reads (SharingViolation), since a file in the middle of a change is not kept.
// AccessDenied when the look found no plain file, or the path names another file by now. The file
// is looked at, not held: a program that opens it afterwards reaches it by either name.
// AccessDenied as well for a file with any of `refusedAttributes`, read from the file once it is
// open.
Error LinkFile(const FileEntry& entry, std::string_view to, std::uint32_t refusedAttributes = 0);

// A plain file as a look found it, to be removed by another thread: it holds the directory the
// look found the file in, the file's name there and its identity, so that the removal looks no
// path up again (a look-up is trusted only on the thread that made it) and never reaches another
// directory or another file that took their places since.
class FileRemoval {
 public:
  FileRemoval() = default;

 private:
  friend bool PrepareRemoval(const FileEntry& entry, FileRemoval& out);
  friend Error OpenForRemoval(const FileRemoval& removal, HeldForRemoval& held);
  friend Error RemoveHeld(const FileRemoval& removal, const HeldForRemoval& held);

  std::shared_ptr<const detail::UniqueFd> directory_;  // shared by the files of one directory
  std::string name_;                                   // the host name in it
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// The file of a removal, held open from the checks that it may go until it is let go of: the last
// close of a removed file frees its storage, which whoever lets go of it does, not the removal.
class HeldForRemoval {
 public:
  HeldForRemoval() = default;

 private:
  friend Error OpenForRemoval(const FileRemoval& removal, HeldForRemoval& held);
  friend Error RemoveHeld(const FileRemoval& removal, const HeldForRemoval& held);

  detail::UniqueFd file_;
};

// On the thread that made the look: the removal of the entry, for a plain writable file whose
// directory the look went through and that is still there. False for anything else (a link, a
// directory, a read-only file, a directory replaced since), which is deleted the ordinary way.
// Asks the host only for the first file of each directory.
[[nodiscard]] bool PrepareRemoval(const FileEntry& entry, FileRemoval& out);

// On any thread, the two steps of one attempt at the removal. Neither touches any state of any
// thread's look-ups: whoever looks the name up afterwards must read the change notices first
// (OthersMayHaveChangedNames), which tell it gone.
// First, whether the file may go, holding it open in `held`: its name still leads to the very file
// the look found (FileNotFound otherwise: gone, renamed, or another file or a host link in its
// place), no program holds it open (SharingViolation) and it is not read-only by now
// (AccessDenied).
[[nodiscard]] Error OpenForRemoval(const FileRemoval& removal, HeldForRemoval& held);
// Then its name goes, at once after the checks or once the removals that are to go before it
// have gone, unless a program began to use the file meanwhile (SharingViolation).
[[nodiscard]] Error RemoveHeld(const FileRemoval& removal, const HeldForRemoval& held);

}  // namespace platform
