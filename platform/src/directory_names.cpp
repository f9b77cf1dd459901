#include "directory_names.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "host_names.h"

namespace platform::detail {
namespace {

// Enough for the directories one action works in; the least recently used one goes first.
constexpr std::size_t kMostDirectories = 256;
constexpr std::uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Directory {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint16_t codePage = 0;
  std::uint64_t lastUse = 0;
  std::unordered_map<std::string, std::vector<std::string>> names;  // folded -> host names
};

void AddName(Directory& directory, std::string_view hostName) {
  if (hostName == "." || hostName == "..")
    return;
  std::string name;
  if (!FromHostName(hostName, directory.codePage, name))
    return;  // the system cannot name it
  auto& hosts = directory.names[FoldName(name, directory.codePage)];
  const auto at = std::lower_bound(hosts.begin(), hosts.end(), hostName);
  if (at == hosts.end() || *at != hostName)
    hosts.insert(at, std::string(hostName));
}

void RemoveName(Directory& directory, std::string_view hostName) {
  std::string name;
  if (!FromHostName(hostName, directory.codePage, name))
    return;
  const auto found = directory.names.find(FoldName(name, directory.codePage));
  if (found == directory.names.end())
    return;
  auto& hosts = found->second;
  hosts.erase(std::remove(hosts.begin(), hosts.end(), hostName), hosts.end());
  if (hosts.empty())
    directory.names.erase(found);
}

class NameCache {
 public:
  bool lookup(const std::filesystem::path& path, std::string_view folded, std::uint16_t codePage,
              std::vector<std::string>& hostNames, const struct stat* known) {
    std::lock_guard lock(mutex_);
    if (!ready())
      return false;
    // What changed before this moment is in the notices already: take them in first.
    drain();
    struct stat info {};
    if (known != nullptr && S_ISDIR(known->st_mode))
      info = *known;
    else if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return false;
    Directory* directory = find(info, codePage);
    if (directory == nullptr && (directory = read(path, info, codePage)) == nullptr)
      return false;
    directory->lastUse = ++clock_;
    const auto found = directory->names.find(std::string(folded));
    hostNames = found == directory->names.end() ? std::vector<std::string>{} : found->second;
    return true;
  }

 private:
  bool ready() {
    if (fd_ < 0 && !failed_) {
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      failed_ = fd_ < 0;
    }
    return fd_ >= 0;
  }

  Directory* find(const struct stat& info, std::uint16_t codePage) {
    const auto at = byInode_.find({info.st_dev, info.st_ino});
    if (at == byInode_.end())
      return nullptr;
    Directory& directory = byWatch_.at(at->second);
    if (directory.codePage != codePage) {
      forget(at->second);
      return nullptr;
    }
    return &directory;
  }

  // Watches the directory before reading it, so a change made while it is read still arrives.
  Directory* read(const std::filesystem::path& path, const struct stat& info,
                  std::uint16_t codePage) {
    if (byWatch_.size() >= kMostDirectories)
      forgetLeastUsed();
    const int watch = ::inotify_add_watch(fd_, path.c_str(), kWatchedChanges);
    if (watch < 0)
      return nullptr;  // out of watches, or gone: the caller reads the directory itself
    if (const auto stale = byWatch_.find(watch); stale != byWatch_.end()) {
      byInode_.erase({stale->second.device, stale->second.inode});
      byWatch_.erase(stale);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    struct stat opened {};
    if (!dir || ::fstat(::dirfd(dir.get()), &opened) != 0 || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino) {
      ::inotify_rm_watch(fd_, watch);  // replaced between the looks: not worth keeping
      return nullptr;
    }
    Directory& directory = byWatch_[watch];
    directory.device = info.st_dev;
    directory.inode = info.st_ino;
    directory.codePage = codePage;
    while (const dirent* entry = ::readdir(dir.get()))
      AddName(directory, entry->d_name);
    byInode_[{info.st_dev, info.st_ino}] = watch;
    return &directory;
  }

  void forget(int watch) {
    const auto at = byWatch_.find(watch);
    if (at == byWatch_.end())
      return;
    byInode_.erase({at->second.device, at->second.inode});
    byWatch_.erase(at);
    ::inotify_rm_watch(fd_, watch);
  }

  void forgetLeastUsed() {
    const auto oldest = std::min_element(
        byWatch_.begin(), byWatch_.end(),
        [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    if (oldest != byWatch_.end())
      forget(oldest->first);
  }

  void forgetAll() {
    while (!byWatch_.empty())
      forget(byWatch_.begin()->first);
  }

  void drain() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      if (length <= 0) {
        if (length < 0 && errno == EINTR)
          continue;
        return;  // EAGAIN: nothing more
      }
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        apply(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  void apply(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      forgetAll();  // changes were lost: every directory is read again
      return;
    }
    const auto at = byWatch_.find(event.wd);
    if (at == byWatch_.end())
      return;
    if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
      byInode_.erase({at->second.device, at->second.inode});
      byWatch_.erase(at);
      return;
    }
    const std::string_view name(event.name, ::strnlen(event.name, event.len));
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0)
      AddName(at->second, name);
    else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
      RemoveName(at->second, name);
  }

  std::mutex mutex_;
  int fd_ = -1;
  bool failed_ = false;
  std::uint64_t clock_ = 0;
  std::unordered_map<int, Directory> byWatch_;
  std::map<std::pair<dev_t, ino_t>, int> byInode_;
};

NameCache& Cache() {
  static auto* cache = new NameCache;  // outlives every static that may still look a name up
  return *cache;
}

}  // namespace

bool LookupFoldedName(const std::filesystem::path& directory, std::string_view folded,
                      std::uint16_t codePage, std::vector<std::string>& hostNames,
                      const struct stat* known) {
  return Cache().lookup(directory, folded, codePage, hostNames, known);
}

}  // namespace platform::detail
