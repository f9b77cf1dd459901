// A second name for the file a look found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "attributes_internal.h"
#include "descriptor_link.h"
#include "directory_names.h"
#include "path_internal.h"
#include "platform/detail/unique_fd.h"
#include "platform/file.h"
#include "platform/file_entry.h"

namespace platform {
namespace {

// Whether the host path lies in the drive's folder.
bool OnDrive(const std::filesystem::path& hostPath, const DriveConfig& drive) {
  const std::string& path = hostPath.native();
  std::string_view folder = drive.folder.native();
  while (folder.ends_with('/'))
    folder.remove_suffix(1);
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

Error LinkFile(const FileEntry& entry, std::string_view to, std::uint32_t refusedAttributes) {
  const detail::ChangingNames changing;
  if (!S_ISREG(entry.hostMode_))
    return Error::AccessDenied;
  // The file is opened as it stands and named from its descriptor: the name goes to the file that
  // was checked, whatever takes its old name meanwhile.
  const detail::UniqueFd file(
      ::open(entry.hostPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!file.valid())
    return errno == ELOOP ? Error::AccessDenied : detail::ErrorForPath(errno, entry.hostPath_);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0)
    return ErrorFromErrno(errno);
  if (info.st_dev != entry.hostDevice_ || info.st_ino != entry.hostInode_)
    return Error::AccessDenied;
  // Read through the descriptor, which needs no second walk of the path.
  if (refusedAttributes != 0 &&
      (detail::ReadHostAttributes(file.get(), info) & refusedAttributes) != 0) {
    return Error::AccessDenied;
  }
  if (detail::OpenForWritingOrDenyingReads(file.get()))
    return Error::SharingViolation;

  ResolvedPath target;
  detail::ResolveDetails details;
  if (const Error e = detail::Resolve(to, false, target, &details, detail::LastLink::Itself);
      Failed(e)) {
    return e;
  }
  if (details.lastFound || details.exists)
    return Error::FileExists;
  if (details.givenName.empty())
    return Error::AccessDenied;
  if (details.drive == nullptr || !OnDrive(entry.hostPath_, *details.drive))
    return Error::NotSameDevice;
  if (const int failed = detail::LinkDescriptor(file.get(), target.hostPath.c_str()); failed != 0) {
    if (failed != ENOENT)
      return ErrorFromErrno(failed);
    // Either the file went meanwhile or the directory of the new name is not there.
    return ::fstat(file.get(), &info) == 0 && info.st_nlink == 0 ? Error::FileNotFound
                                                                 : Error::PathNotFound;
  }
  return Error::None;
}

}  // namespace platform
