// Files opened by Tarvo path with an access mode and a sharing mode. Sharing holds between all
// programs of the machine (open-file-description locks): a conflicting open fails with
// Error::SharingViolation (32).
// Every open holds locks on four bytes far beyond any file's data (offsets kShareLockBase + 0..3:
// reading, denying write, writing, denying read); an open is refused when another holder has a
// lock on a byte that contradicts its own access or sharing mode. The locks are shared, except
// those of an open whose own bytes are the ones that contradict it (writing while denying
// writes), which holds them exclusively. Other locks on the same file must keep away from those
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/path.h"

struct stat;  // the host's, for the platform's own opens

namespace platform {

enum class Access { Read, Write, ReadWrite };
enum class Share { DenyNone, DenyWrite, DenyRead, DenyAll };
enum class Disposition {
  OpenExisting,      // fail with FileNotFound when absent
  OpenOrCreate,      // create when absent
  CreateNew,         // fail with FileExists when present
  CreateOrTruncate,  // replace the contents
};
enum class SeekFrom { Begin, Current, End };
// Who may use a file that an open creates: whoever the process's umask lets, or its owner alone
// (files that hold secrets). An existing file keeps its mode.
enum class NewFileAccess { ByUmask, OwnerOnly };

inline constexpr std::int64_t kShareLockBase = 0x7fffffffffff0000;

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Error open(std::string_view tarvoPath, Access access, Share share,
             Disposition disposition = Disposition::OpenExisting,
             NewFileAccess newFile = NewFileAccess::ByUmask);
  // The same for a path resolved already: for the platform's own use, where one operation
  // resolves each of its paths once.
  Error open(const ResolvedPath& resolved, Access access, Share share,
             Disposition disposition = Disposition::OpenExisting,
             NewFileAccess newFile = NewFileAccess::ByUmask);
  // The same again where the operation has just taken the stat of the path: `existing`, or
  // nullptr when nothing is there.
  Error open(const ResolvedPath& resolved, const struct ::stat* existing, Access access,
             Share share, Disposition disposition = Disposition::OpenExisting,
             NewFileAccess newFile = NewFileAccess::ByUmask);
  Error close();
  bool isOpen() const { return fd_ >= 0; }

  // Reads up to buffer.size() bytes; `done` is 0 at the end of the file.
  Error read(std::span<std::byte> buffer, std::size_t& done);
  Error read(std::span<char> buffer, std::size_t& done);
  Error write(std::span<const std::byte> data);
  Error write(std::string_view data);
  Error seek(std::int64_t offset, SeekFrom from, std::uint64_t* newPosition = nullptr);
  Error size(std::uint64_t& out) const;
  Error setSize(std::uint64_t size);
  Error flush();  // to stable storage
  // The last-write date and time of the open file, and setting them (the last access stays):
  // SetPathTimes through a handle the caller holds anyway. InvalidParameter for a date or time
  // the system's form cannot hold.
  Error lastWrite(FileDate& date, FileTime& time) const;
  Error setLastWrite(const FileDate& date, const FileTime& time);

  int hostDescriptor() const { return fd_; }  // for the platform's own use (locks, mmap)

 private:
  int fd_ = -1;
  int lockFd_ = -1;  // a readable descriptor for the sharing locks when fd_ is write-only
};

// Whole-file helpers over File.
Error ReadWholeFile(std::string_view tarvoPath, std::string& out, Share share = Share::DenyNone);
// Writes a temporary file beside the target (see temporary_file.h), flushes it and renames it over
// the target, so a reader sees the old or the new contents, never a mix. The target keeps its mode
// and attributes; a new one is made as the umask allows. Fails with SharingViolation while
// another program holds the target open denying writes.
Error ReplaceFileAtomically(std::string_view tarvoPath, std::string_view contents);

}  // namespace platform
