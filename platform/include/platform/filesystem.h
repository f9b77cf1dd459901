// Directories, find-first/next, attributes, dates, copy/move/delete, drives and volume labels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/machine.h"
#include "platform/path.h"

namespace platform {

namespace attr {
constexpr std::uint32_t kNormal = 0x00;
constexpr std::uint32_t kReadOnly = 0x01;
constexpr std::uint32_t kHidden = 0x02;
constexpr std::uint32_t kSystem = 0x04;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchived = 0x20;
// In a search mask: these bits of the mask say "must have" rather than "may have".
constexpr std::uint32_t kMustShift = 8;
}  // namespace attr

// A date and time as the file system stores it (two-second resolution, local time).
struct FileDate {
  std::uint16_t year = 1980;  // 1980..2107
  std::uint8_t month = 1, day = 1;
};
struct FileTime {
  std::uint8_t hours = 0, minutes = 0, twoSeconds = 0;
};

struct FileInfo {
  std::string name;  // the name as stored (case kept), code-page bytes
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  std::uint32_t attributes = 0;
  FileDate creationDate, lastAccessDate, lastWriteDate;
  FileTime creationTime, lastAccessTime, lastWriteTime;
};

// Find-first/next. The pattern's last part may hold "*" and "?" with Tarvo meaning: "*.*" also
// matches names without an extension, "?" matches one character or none at the name's end.
// The attribute mask says which of hidden, system and directory entries may be returned
// (ordinary, read-only and archived files always may), e.g. 0x21 gives ordinary files only.
// "." and ".." are never returned, nor the temporaries of writers (temporary_file.h). A host link
// is returned as itself, an entry without attributes, never as the directory it may point to.
class DirectorySearch {
 public:
  DirectorySearch();
  ~DirectorySearch();
  DirectorySearch(DirectorySearch&&) noexcept;
  DirectorySearch& operator=(DirectorySearch&&) noexcept;

  Error first(std::string_view pattern, std::uint32_t attributeMask, FileInfo& out);
  Error next(FileInfo& out);  // Error::NoMoreFiles at the end
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

bool WildcardMatch(std::string_view pattern, std::string_view name);

// One entry of a directory as a walk over a tree needs it: its name and what it is, without the
// attributes and dates a search works out for each entry (and the host calls they cost).
struct DirectoryEntry {
  enum class Kind : std::uint8_t {
    File,       // a plain file
    Directory,  // a directory, never a host link to one
    Other,      // a host link (listed as itself), a device, a pipe
  };
  std::string name;  // as a search gives it
  Kind kind = Kind::Other;
  std::uint64_t nameCount = 1;  // of a plain file: more than 1 when it has a second name
};
// Every entry of the directory that a search of "*.*" with every attribute would give, in the
// same order. PathNotFound when the directory is not there (or is no directory).
Error ListDirectory(std::string_view tarvoDirectory, std::vector<DirectoryEntry>& out);

Error QueryPathInfo(std::string_view tarvoPath, FileInfo& out);
// The attributes alone, as QueryPathInfo gives them, without the dates it works out.
Error QueryPathAttributes(std::string_view tarvoPath, std::uint32_t& attributes);
Error SetPathAttributes(std::string_view tarvoPath, std::uint32_t attributes);
Error SetPathTimes(std::string_view tarvoPath, const FileDate& date, const FileTime& time);
// Takes every permission of other accounts from an existing file (the owner's stay as they are):
// for a file that holds a secret and may have been made readable to others before it did.
Error RestrictToOwner(std::string_view tarvoPath);

Error CreateDirectory(std::string_view tarvoPath);
// These three work on a host link itself, never on what it points to.
Error RemoveDirectory(std::string_view tarvoPath);           // must be empty
Error DeleteFile(std::string_view tarvoPath);                // read-only files: AccessDenied
Error MoveFile(std::string_view from, std::string_view to);  // same drive; target must not exist
// Copies data, attributes and dates. Replaces an existing target unless `failIfExists`. The
// copy has none of the `notTaken` attributes (attr bits), whatever the source has. `foundTarget`:
// the caller's own look-up of `to` (see FoundPath), taken where it still stands.
Error CopyFile(std::string_view from, std::string_view to, bool failIfExists = false,
               std::uint32_t notTaken = attr::kNormal, const FoundPath* foundTarget = nullptr);
// Gives the file `from` the second name `to` (same drive; FileExists when `to` is there): both
// names are one file until one of them is replaced or deleted, and a write through either changes
// both. Only a plain file gets a second name, never a directory or a host link (AccessDenied).
Error LinkFile(std::string_view from, std::string_view to);
// Whether two names are one file (one name made by LinkFile for the other); false when either is
// missing.
bool IsSameFile(std::string_view one, std::string_view other);
// Whether the file has a name besides this one (LinkFile made one); false for a missing name.
bool HasOtherNames(std::string_view tarvoPath);
// Renames the file `from` over `to` (same drive) in one step: a reader finds the old file or the
// new one, never neither. `to` need not exist; one that does is refused as a write to it would
// be: SharingViolation while another program has it open denying writes, AccessDenied when it is
// read-only or a directory.
Error ReplaceFile(std::string_view from, std::string_view to);
// Copies data, attributes and dates of `from` into a temporary beside `to` (any drive), flushes
// it to disk and only then renames it over `to`: until the copy is whole and on disk an existing
// `to` stays as it was, and a failure leaves it so. `to` is refused as ReplaceFile refuses it;
// PathNotFound when its directory is missing.
Error ReplaceFileWithCopy(std::string_view from, std::string_view to);

struct DriveSpace {
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;
  std::uint32_t bytesPerSector = 512;
  std::uint32_t sectorsPerUnit = 8;
};
Error QueryDriveSpace(char drive, DriveSpace& out);
// Kind of a configured drive; InvalidDrive for a letter outside the machine.
Error QueryDriveKind(char drive, DriveKind& out);
// NotReady for a removable drive without a medium.
Error QueryDriveReady(char drive);
// Puts a medium into a removable drive or takes it out (the machine's configuration keeps it, so
// every program of the machine sees the change). InvalidFunction for a drive that is not
// removable. A: and B: of the machine's one diskette drive change together.
Error SetDriveMedium(char drive, bool present);
// Makes the drive report `freeBytes` as its free space (the machine's configuration keeps it);
// std::nullopt gives it the host's free space back.
Error SetDriveFreeSpace(char drive, std::optional<std::uint64_t> freeBytes);
Error QueryVolumeLabel(char drive, std::string& out);
Error SetVolumeLabel(char drive, std::string_view label);

// Extended attributes of files by name (".LONGNAME" and friends); values are raw bytes.
Error ReadExtendedAttribute(std::string_view tarvoPath, std::string_view name, std::string& out);
Error WriteExtendedAttribute(std::string_view tarvoPath, std::string_view name,
                             std::string_view value);

}  // namespace platform
