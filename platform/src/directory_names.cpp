#include "directory_names.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "host_names.h"
#include "platform/path.h"

namespace platform::detail {
namespace {

// Enough for the directories one action works in; the least recently used one goes first.
constexpr std::size_t kMostDirectories = 256;
// Known directories and walks under way; past this many all are forgotten at once.
constexpr std::size_t kMostResolutions = 8192;
constexpr std::uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kSelfChanges = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
constexpr std::uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Looked up by a view of the key: no key is copied to be looked for.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct Directory {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint16_t codePage = 0;
  std::uint64_t lastUse = 0;
  // folded -> host names
  std::unordered_map<std::string, std::vector<std::string>, KeyHash, std::equal_to<>> names;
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
  // Hands the host names that fold to `folded` to `take` (none when there are none) while the
  // lock is held; false when the directory's names cannot be kept.
  template <typename Take>
  bool lookup(const std::string& path, std::string_view folded, std::uint16_t codePage,
              const struct stat* known, Take take) {
    if (!ready())
      return false;
    // What changed before this moment is in the notices already: take them in first.
    drainForLookup();
    struct stat info {};
    if (known != nullptr && S_ISDIR(known->st_mode))
      info = *known;
    else if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return false;
    std::lock_guard lock(mutex_);
    Directory* directory = find(info, codePage);
    if (directory == nullptr && (directory = read(path, info, codePage)) == nullptr)
      return false;
    handNames(*directory, folded, take);
    return true;
  }

  // As lookup, for a directory read already: never reads one, nor stats it.
  template <typename Take>
  bool lookupKept(std::string_view folded, std::uint16_t codePage, const struct stat& known,
                  Take take);

  std::uint64_t newMoment() { return ++lastMoment_; }

  int findKnown(std::span<const std::string_view> keys, std::uint16_t codePage, KnownDirectory& out,
                DirectoryLookups& lookups) {
    lookups.codePage = codePage;
    if (!ready())
      return -1;
    drainForLookup();
    std::lock_guard lock(mutex_);
    for (std::size_t level = keys.size(); level-- > 0;) {
      const auto known = knownByKey_.find(keys[level]);
      if (known == knownByKey_.end())
        continue;
      out = resolutions_.at(known->second).directory;
      lookups.startedFrom = known->second;
      return static_cast<int>(level);
    }
    return -1;
  }

  void watchLookup(DirectoryLookups& lookups, const std::string& directory,
                   std::string_view folded) {
    if (!lookups.usable || !ready()) {
      lookups.usable = false;
      return;
    }
    drainForLookup();
    std::lock_guard lock(mutex_);
    if (lookups.id == 0 && !startWalk(lookups))
      return;
    Resolution& walk = resolutions_.at(lookups.id);
    if (walk.spoiled) {
      lookups.usable = false;
      return;
    }
    const int watch = ::inotify_add_watch(fd_, directory.c_str(), kWatchedChanges);
    if (watch < 0) {
      lookups.usable = false;
      return;
    }
    addName(lookups.id, watch, std::string(folded), lookups.codePage);
  }

  void remember(DirectoryLookups& lookups, std::string_view key, const KnownDirectory& directory) {
    if (!lookups.usable || lookups.id == 0)
      return;
    drainForLookup();
    std::lock_guard lock(mutex_);
    const auto walk = resolutions_.find(lookups.id);
    if (walk == resolutions_.end() || walk->second.spoiled) {
      lookups.usable = false;
      return;
    }
    if (const auto old = knownByKey_.find(key); old != knownByKey_.end())
      drop(old->second);
    const std::uint64_t id = ++lastResolution_;
    Resolution& known = resolutions_[id];
    known.key = key;
    known.directory = directory;
    for (const auto& [watch, name] : resolutions_.at(lookups.id).names)
      addName(id, watch, name, lookups.codePage);
    knownByKey_.emplace(known.key, id);
  }

  void endWalk(DirectoryLookups& lookups) {
    if (lookups.id == 0)
      return;
    std::lock_guard lock(mutex_);
    drop(lookups.id);
  }

 private:
  // Reads the change notices, once for a run of look-ups taken as of one moment. Called without
  // the cache's lock: the read is made under a lock of its own, so that the look-ups of other
  // threads are not held up by it.
  void drainForLookup();

  // Hands the host names of the directory that fold to `folded` to `take` (none when none do).
  template <typename Take>
  void handNames(Directory& directory, std::string_view folded, Take& take) {
    directory.lastUse = ++clock_;
    const auto found = directory.names.find(folded);
    static const std::vector<std::string> kNone;
    take(found == directory.names.end() ? kNone : found->second);
  }

  // A known directory (`key` set), or a walk under way that is spoilt by any change it hears of.
  struct Resolution {
    std::string key;
    KnownDirectory directory;
    std::vector<std::pair<int, std::string>> names;
    bool spoiled = false;
  };
  struct ResolutionWatch {
    std::uint16_t codePage = 0;
    std::unordered_multimap<std::string, std::uint64_t> byName;  // folded name -> resolution
  };

  bool startWalk(DirectoryLookups& lookups) {
    const auto from = resolutions_.find(lookups.startedFrom);
    if (lookups.startedFrom != 0 && from == resolutions_.end()) {
      lookups.usable = false;  // where the walk began has changed since
      return false;
    }
    if (resolutions_.size() >= kMostResolutions)
      dropAllResolutions();
    lookups.id = ++lastResolution_;
    resolutions_[lookups.id];
    if (lookups.startedFrom != 0) {
      const auto names = resolutions_.at(lookups.startedFrom).names;
      for (const auto& [watch, name] : names)
        addName(lookups.id, watch, name, lookups.codePage);
    }
    return true;
  }

  void addName(std::uint64_t id, int watch, const std::string& folded, std::uint16_t codePage) {
    ResolutionWatch& watched = resolutionWatches_[watch];
    watched.codePage = codePage;
    watched.byName.emplace(folded, id);
    resolutions_.at(id).names.emplace_back(watch, folded);
  }

  void drop(std::uint64_t id) {
    const auto at = resolutions_.find(id);
    if (at == resolutions_.end())
      return;
    for (const auto& [watch, name] : at->second.names) {
      const auto watched = resolutionWatches_.find(watch);
      if (watched == resolutionWatches_.end())
        continue;
      auto& byName = watched->second.byName;
      for (auto [first, last] = byName.equal_range(name); first != last; ++first) {
        if (first->second == id) {
          byName.erase(first);
          break;
        }
      }
      if (byName.empty()) {
        resolutionWatches_.erase(watched);
        if (!byWatch_.contains(watch))
          ::inotify_rm_watch(fd_, watch);
      }
    }
    if (!at->second.key.empty())
      knownByKey_.erase(at->second.key);
    resolutions_.erase(at);
  }

  // A walk under way hears of the change and keeps nothing; a known directory is forgotten.
  void changed(std::uint64_t id) {
    const auto at = resolutions_.find(id);
    if (at == resolutions_.end())
      return;
    if (at->second.key.empty())
      at->second.spoiled = true;
    else
      drop(id);
  }

  void dropAllResolutions() {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, resolution] : resolutions_)
      ids.push_back(id);
    for (const std::uint64_t id : ids)
      changed(id);
  }

  // The resolutions that a change of `name` (or of the directory itself) in the watched
  // directory may make wrong.
  void applyToResolutions(const inotify_event& event) {
    const auto watched = resolutionWatches_.find(event.wd);
    if (watched == resolutionWatches_.end())
      return;
    std::vector<std::uint64_t> ids;
    if ((event.mask & kSelfChanges) != 0) {
      for (const auto& [name, id] : watched->second.byName)
        ids.push_back(id);
    } else if ((event.mask & kNameChanges) != 0) {
      const std::string_view hostName(event.name, ::strnlen(event.name, event.len));
      std::string name;
      if (!FromHostName(hostName, watched->second.codePage, name))
        return;  // a name the system cannot spell is never found by a path
      const std::string folded = FoldName(name, watched->second.codePage);
      for (auto [first, last] = watched->second.byName.equal_range(folded); first != last; ++first)
        ids.push_back(first->second);
    }
    for (const std::uint64_t id : ids)
      changed(id);
  }

  bool ready() const { return fd_ >= 0; }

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
  Directory* read(const std::string& path, const struct stat& info, std::uint16_t codePage) {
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
      if (!resolutionWatches_.contains(watch))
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
    if (!resolutionWatches_.contains(watch))
      ::inotify_rm_watch(fd_, watch);  // else the resolutions still need it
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

  // Reads what the notices say and applies it under the cache's lock, in the order read. The
  // caller holds drainMutex_, which keeps the reads of all threads (and so the order) one by one.
  void drain() {
    alignas(inotify_event) char buffer[16384];
    // A read hands over every notice that fits: one that left room for the longest notice found
    // the queue empty, and asking again would only be told so.
    constexpr ssize_t kRoomForAnother =
        static_cast<ssize_t>(sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1);
    for (;;) {
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      if (length <= 0) {
        if (length < 0 && errno == EINTR)
          continue;
        return;  // EAGAIN: nothing more
      }
      std::lock_guard lock(mutex_);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        apply(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      if (length <= kRoomForAnother)
        return;
    }
  }

  void apply(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      forgetAll();  // changes were lost: every directory is read again
      dropAllResolutions();
      return;
    }
    applyToResolutions(event);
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

  // Taken before mutex_ when both are.
  std::mutex drainMutex_;
  // Drains begun, counted before their read: a thread that finds the count moved while it waited
  // for drainMutex_ knows a read made after it asked has been applied, and makes none itself.
  std::atomic<std::uint64_t> drainsBegun_{0};
  std::mutex mutex_;
  std::atomic<std::uint64_t> lastMoment_{0};
  const int fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  std::uint64_t clock_ = 0;
  std::unordered_map<int, Directory> byWatch_;
  std::map<std::pair<dev_t, ino_t>, int> byInode_;
  std::uint64_t lastResolution_ = 0;
  std::unordered_map<std::uint64_t, Resolution> resolutions_;
  std::unordered_map<std::string, std::uint64_t, KeyHash, std::equal_to<>> knownByKey_;
  std::unordered_map<int, ResolutionWatch> resolutionWatches_;
};

// Counts the operations of any thread of the program that changed names. A thread that read the
// change notices before the count moved may miss another thread's change until it reads them
// again: it asks the host then rather than its kept names.
std::atomic<std::uint64_t> namesChangedInProgram{0};
thread_local std::uint64_t namesChangedWhenNoticesRead = 0;

// The look-ups of this thread that are taken as of one moment, and whether the change notices
// have been read for them.
thread_local int lookupsAtOneMoment = 0;
thread_local bool noticesReadForTheMoment = false;
thread_local std::uint64_t momentOfLookups = 0;  // stands while noticesReadForTheMoment does

NameCache& Cache() {
  static auto* cache = new NameCache;  // outlives every static that may still look a name up
  return *cache;
}

}  // namespace

bool LookupFoldedName(const std::string& directory, std::string_view folded, std::uint16_t codePage,
                      std::vector<std::string>& hostNames, const struct stat* known) {
  return Cache().lookup(directory, folded, codePage, known,
                        [&hostNames](const std::vector<std::string>& names) { hostNames = names; });
}

namespace {

// What a look-up that hands names to the function it is given tells, with the first name, if
// any, in `hostName`.
template <typename LookUp>
FoldedName FirstFoldedName(std::string& hostName, LookUp lookUp) {
  bool any = false;
  const bool kept = lookUp([&](const std::vector<std::string>& names) {
    any = !names.empty();
    if (any)
      hostName.assign(names.front());
  });
  if (!kept)
    return FoldedName::NotKept;
  return any ? FoldedName::Found : FoldedName::Absent;
}

}  // namespace

FoldedName LookupFirstFoldedName(const std::string& directory, std::string_view folded,
                                 std::uint16_t codePage, std::string& hostName,
                                 const struct stat* known) {
  return FirstFoldedName(hostName, [&](auto take) {
    return Cache().lookup(directory, folded, codePage, known, take);
  });
}

FoldedName LookupKeptFirstFoldedName(std::string_view folded, std::uint16_t codePage,
                                     std::string& hostName, const struct stat& known) {
  return FirstFoldedName(
      hostName, [&](auto take) { return Cache().lookupKept(folded, codePage, known, take); });
}

template <typename Take>
bool NameCache::lookupKept(std::string_view folded, std::uint16_t codePage,
                           const struct stat& known, Take take) {
  if (!ready() || !S_ISDIR(known.st_mode))
    return false;
  drainForLookup();
  std::lock_guard lock(mutex_);
  if (namesChangedInProgram.load(std::memory_order_acquire) != namesChangedWhenNoticesRead)
    return false;
  Directory* directory = find(known, codePage);
  if (directory == nullptr)
    return false;
  handNames(*directory, folded, take);
  return true;
}

void NameCache::drainForLookup() {
  if (lookupsAtOneMoment > 0 && noticesReadForTheMoment)
    return;
  // Taken before the read: a change counted by then is in the notices.
  const std::uint64_t changedBefore = namesChangedInProgram.load();
  const std::uint64_t drainsBefore = drainsBegun_.load();
  {
    std::lock_guard draining(drainMutex_);
    if (drainsBegun_.load() == drainsBefore) {
      ++drainsBegun_;
      drain();
    }
  }
  namesChangedWhenNoticesRead = changedBefore;
  noticesReadForTheMoment = lookupsAtOneMoment > 0;
  if (noticesReadForTheMoment)
    momentOfLookups = ++lastMoment_;
}

std::uint64_t CurrentMomentOfLookups() {
  return lookupsAtOneMoment > 0 && noticesReadForTheMoment ? momentOfLookups : 0;
}

void EntriesChangedHere() {
  if (noticesReadForTheMoment)
    momentOfLookups = Cache().newMoment();
}

ChangingNames::~ChangingNames() {
  if (!changes_)
    return;
  noticesReadForTheMoment = false;
  namesChangedInProgram.fetch_add(1, std::memory_order_release);
}

DirectoryLookups::~DirectoryLookups() {
  Cache().endWalk(*this);
}

int FindKnownDirectory(std::span<const std::string_view> keys, std::uint16_t codePage,
                       KnownDirectory& out, DirectoryLookups& lookups) {
  return Cache().findKnown(keys, codePage, out, lookups);
}

void WatchLookup(DirectoryLookups& lookups, const std::string& directory, std::string_view folded) {
  Cache().watchLookup(lookups, directory, folded);
}

void RememberDirectory(DirectoryLookups& lookups, std::string_view key,
                       const KnownDirectory& directory) {
  Cache().remember(lookups, key, directory);
}

}  // namespace platform::detail

namespace platform {

LookupsAtOneMoment::LookupsAtOneMoment() {
  ++detail::lookupsAtOneMoment;
}

LookupsAtOneMoment::~LookupsAtOneMoment() {
  if (--detail::lookupsAtOneMoment == 0)
    detail::noticesReadForTheMoment = false;
}

void OthersMayHaveChangedNames() {
  detail::noticesReadForTheMoment = false;
}

}  // namespace platform
