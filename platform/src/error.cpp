// The one place where host errno values become Tarvo error numbers.
#include "platform/error.h"

#include <array>
#include <cerrno>
#include <utility>

namespace platform {
namespace {

// One row of the table that ErrorFromErrno searches. Several host errors may share one Tarvo
// error, so the way back is not unique: EFBIG, ENOSPC and EDQUOT all become DiskFull.
struct ErrnoMapping {
  int errnum;
  Error error;
};

// Errors not listed here fall back to AccessDenied, the system's usual answer for "refused".
constexpr std::array kErrnoTable{
    ErrnoMapping{0, Error::None},
    ErrnoMapping{ENOENT, Error::FileNotFound},
    ErrnoMapping{ENOTDIR, Error::PathNotFound},
    ErrnoMapping{ELOOP, Error::PathNotFound},
    ErrnoMapping{EMFILE, Error::TooManyOpenFiles},
    ErrnoMapping{ENFILE, Error::TooManyOpenFiles},
    ErrnoMapping{EACCES, Error::AccessDenied},
    ErrnoMapping{EPERM, Error::AccessDenied},
    ErrnoMapping{EISDIR, Error::AccessDenied},
    ErrnoMapping{EBADF, Error::InvalidHandle},
    ErrnoMapping{ENOMEM, Error::NotEnoughMemory},
    ErrnoMapping{EXDEV, Error::NotSameDevice},
    ErrnoMapping{EROFS, Error::WriteProtect},
    ErrnoMapping{ENXIO, Error::NotReady},
    ErrnoMapping{ENODEV, Error::NotReady},
    ErrnoMapping{ENOMEDIUM, Error::NotReady},
    ErrnoMapping{EBUSY, Error::SharingViolation},
    ErrnoMapping{ETXTBSY, Error::SharingViolation},
    ErrnoMapping{EAGAIN, Error::LockViolation},
    ErrnoMapping{EDEADLK, Error::LockViolation},
    ErrnoMapping{EEXIST, Error::FileExists},
    ErrnoMapping{EINVAL, Error::InvalidParameter},
    ErrnoMapping{EFBIG, Error::DiskFull},
    ErrnoMapping{ENOSPC, Error::DiskFull},
    ErrnoMapping{EDQUOT, Error::DiskFull},
    ErrnoMapping{ENAMETOOLONG, Error::FilenameExceedsRange},
    ErrnoMapping{ENOTEMPTY, Error::DirectoryNotEmpty},
    ErrnoMapping{ENOSYS, Error::InvalidFunction},
    ErrnoMapping{ENOTSUP, Error::InvalidFunction},
    ErrnoMapping{EOVERFLOW, Error::InvalidParameter},
    ErrnoMapping{EIO, Error::InvalidData},
};

// The texts that ErrorText returns. The array takes its length from the rows, so a row can be
// added without changing a count. An Error without a row still compiles and gets the general text
// at the end of ErrorText.
constexpr auto kErrorTexts = std::to_array<std::pair<Error, std::string_view>>({
    {Error::None, "no error"},
    {Error::InvalidFunction, "invalid function"},
    {Error::FileNotFound, "file not found"},
    {Error::PathNotFound, "path not found"},
    {Error::TooManyOpenFiles, "too many open files"},
    {Error::AccessDenied, "access denied"},
    {Error::InvalidHandle, "invalid handle"},
    {Error::NotEnoughMemory, "not enough memory"},
    {Error::InvalidAccess, "invalid access"},
    {Error::InvalidData, "invalid data"},
    {Error::InvalidDrive, "invalid drive"},
    {Error::CurrentDirectory, "the directory is a current directory"},
    {Error::NotSameDevice, "not the same drive"},
    {Error::NoMoreFiles, "no more files"},
    {Error::WriteProtect, "write-protected"},
    {Error::NotReady, "drive not ready"},
    {Error::SharingViolation, "sharing violation"},
    {Error::LockViolation, "lock violation"},
    {Error::HandleEof, "end of file"},
    {Error::FileExists, "file exists"},
    {Error::CannotMake, "cannot make"},
    {Error::InvalidParameter, "invalid parameter"},
    {Error::DiskChange, "insert the disk for the other letter of the diskette drive"},
    {Error::OpenFailed, "open failed"},
    {Error::BufferOverflow, "buffer overflow"},
    {Error::DiskFull, "disk full"},
    {Error::InvalidName, "invalid name"},
    {Error::NoVolumeLabel, "no volume label"},
    {Error::ProcNotFound, "procedure not found"},
    {Error::DirectoryNotEmpty, "directory not empty"},
    {Error::FilenameExceedsRange, "file name exceeds range"},
    {Error::IniDamaged, "damaged profile"},
    {Error::IniKeyNotFound, "profile key not found"},
    {Error::IniNotOpen, "profile not open"},
    {Error::AlreadyExists, "already exists"},
    {Error::BadExeFormat, "bad program format"},
    {Error::InvalidProcessId, "invalid process id"},
    {Error::QueueEmpty, "queue empty"},
    {Error::Timeout, "time-out"},
});

}  // namespace

// The table is searched from the top and the first match wins. EAGAIN, for example, gives
// LockViolation, while EPIPE has no row and gives AccessDenied. Zero gives None, so a caller must
// pass the errno of the failed call, taken before another call can change it. The result depends
// on the number alone: ENOENT is FileNotFound even where a directory was missing, so a caller that
// needs another answer must test for it first, as QueryDriveSpace does.
Error ErrorFromErrno(int errnum) {
  for (const auto& mapping : kErrnoTable) {
    if (mapping.errnum == errnum)
      return mapping.error;
  }
  return Error::AccessDenied;
}

// The view points at a string literal, so it stays valid for the life of the program and the
// caller frees nothing. DiskFull, for example, gives "disk full".
std::string_view ErrorText(Error e) {
  for (const auto& [error, text] : kErrorTexts) {
    if (error == e)
      return text;
  }
  // Reached for an error without a row, so the caller gets a printable text even for a number cast
  // to Error.
  return "No error text is available.";
}

}  // namespace platform
