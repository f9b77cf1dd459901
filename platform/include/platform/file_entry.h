// One look at the entry a path names, handed to the steps that follow it at once (within one
// moment of look-ups, platform/path.h), so that they do not ask the host again: a delete of many
// files reads each file's state once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/path.h"

namespace platform {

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

}  // namespace platform
