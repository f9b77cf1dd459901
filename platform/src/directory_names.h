// Private to the platform: the names of host directories by their folded system name, so that a
// name that does not exist in its exact spelling is found (or known to be absent) without
// reading the whole directory each time. A directory is read once; the kernel's change notices
// (inotify) keep its names current, whatever program changes it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::detail {

// The host names in `directory` whose system name folds to `folded`, in byte order. False when
// the directory's names cannot be kept (no change notices, not a directory): the caller reads the
// directory itself then. `known` is the directory's stat when the caller has just taken it.
bool LookupFoldedName(const std::string& directory, std::string_view folded, std::uint16_t codePage,
                      std::vector<std::string>& hostNames, const struct stat* known = nullptr);
// The same for a caller that takes the first of them only (the one a path is resolved to).
enum class FoldedName { NotKept, Absent, Found };
FoldedName LookupFirstFoldedName(const std::string& directory, std::string_view folded,
                                 std::uint16_t codePage, std::string& hostName,
                                 const struct stat* known = nullptr);
// The same, from names kept already only: NotKept when the directory (whose stat `known` is) has
// not been read, or another thread of the program changed names since this one read the change
// notices. Absent is then as sure as a look at the host, and costs none.
FoldedName LookupKeptFirstFoldedName(std::string_view folded, std::uint16_t codePage,
                                     std::string& hostName, const struct stat& known);

// A directory a path led to without a host link on the way. It is kept while no change notice
// names, in any directory on the way, a name the path was found by (or a name that folds to one):
// the next path through it then asks the host nothing for those levels.
struct KnownDirectory {
  std::string hostPath;
  std::string tarvoPath;  // "C:\A\B" as the names are stored
  struct stat info {};
};

// The names one resolution looks up while it goes down a path, each watched before it is looked
// up, so that a change made meanwhile is seen. What it finds is kept only when no such change
// came before RememberDirectory.
struct DirectoryLookups {
  DirectoryLookups() = default;
  DirectoryLookups(const DirectoryLookups&) = delete;
  DirectoryLookups& operator=(const DirectoryLookups&) = delete;
  ~DirectoryLookups();

  std::uint64_t id = 0;           // 0 until the first watch
  std::uint64_t startedFrom = 0;  // the known directory the walk began at (0: the drive's root)
  std::uint16_t codePage = 0;
  bool usable = true;
  std::vector<std::pair<int, std::string>> names;  // watch, folded name
};

// `keys[i]` names the directory of the path's first i + 1 levels. The index of the deepest one
// that is known (its facts in `out`), or -1; `lookups` continues from there.
int FindKnownDirectory(std::span<const std::string_view> keys, std::uint16_t codePage,
                       KnownDirectory& out, DirectoryLookups& lookups);
// To be called before `folded` is looked up in the host directory.
void WatchLookup(DirectoryLookups& lookups, const std::string& directory, std::string_view folded);
// Keeps what the lookups so far found: the directory `key` names.
void RememberDirectory(DirectoryLookups& lookups, std::string_view key,
                       const KnownDirectory& directory);

// The identity of the moment this thread's look-ups are taken as of: 0 outside a moment, or before
// the change notices were read for it. A moment that ends, or whose notices are read again after
// a name this thread changed, never comes back under the same number.
std::uint64_t CurrentMomentOfLookups();

// After this thread changed an entry's attributes or mode (no name): what its look-ups of this
// moment found of the entry no longer stands, though the names do. Reads no change notices.
void EntriesChangedHere();

// Held by an operation that may make, rename or remove names on the host. When it ends, the next
// lookup of this thread reads the change notices again, even within a moment of lookups: what this
// thread changed is seen by what it looks up next.
class ChangingNames {
 public:
  explicit ChangingNames(bool changes = true) : changes_(changes) {}
  ~ChangingNames();
  ChangingNames(const ChangingNames&) = delete;
  ChangingNames& operator=(const ChangingNames&) = delete;

 private:
  bool changes_;
};

}  // namespace platform::detail
