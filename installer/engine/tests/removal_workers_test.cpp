// The workers that remove the files the engine's thread looked up: one attempt at each, the names
// going in the order handed over, and never a file after one that could not be removed.
#include "removal_workers.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_entry.h"
#include "platform/path.h"
#include "testing/temp_machine.h"

namespace installer::engine {
namespace {

// The names that leave a host directory, in the order they leave it.
class NamesLeaving {
 public:
  explicit NamesLeaving(const std::filesystem::path& directory)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(inotify_add_watch(fd_, directory.c_str(), IN_DELETE), 0);
  }
  ~NamesLeaving() { ::close(fd_); }
  NamesLeaving(const NamesLeaving&) = delete;
  NamesLeaving& operator=(const NamesLeaving&) = delete;

  // Those that left by now (the kernel notes each before the removal returns).
  std::vector<std::string> names() {
    std::vector<std::string> left;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0)
        return left;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        left.emplace_back(event->name);
      }
    }
  }

 private:
  int fd_;
};

std::string FileName(std::size_t n) {
  return "C:\\DIR\\F" + std::to_string(n);
}

class RemovalWorkersTest : public ::testing::Test {
 protected:
  void write(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n)
      machine_.writeFile(FileName(n), std::to_string(n));
  }

  // Looks the file up, as the engine's thread does before it hands the removal over.
  static HandedOverRemoval LookedUp(std::size_t n) {
    const platform::LookupsAtOneMoment moment;
    platform::FileEntry entry;
    HandedOverRemoval removal{nullptr, FileName(n)};
    EXPECT_EQ(platform::LookAtEntry(FileName(n), entry), platform::Error::None);
    EXPECT_TRUE(platform::PrepareRemoval(entry, removal.removal));
    return removal;
  }

  void handOver(std::size_t n) { worker_.handOver(LookedUp(n)); }

  static std::vector<std::string> Targets(const std::vector<HandedOverRemoval>& removals) {
    std::vector<std::string> targets;
    for (const HandedOverRemoval& removal : removals)
      targets.push_back(removal.target);
    return targets;
  }

  static std::vector<std::string> Names(std::size_t from, std::size_t to) {
    std::vector<std::string> names;
    for (std::size_t n = from; n < to; ++n)
      names.push_back(FileName(n));
    return names;
  }

  platform::testing::TempMachine machine_;
  RemovalWorkers worker_;
};

// Many more removals than the queue holds: each is made, the names go in their order, and the
// removals come back in it.
TEST_F(RemovalWorkersTest, EveryRemovalIsMadeInItsOrder) {
  constexpr std::size_t kFiles = RemovalWorkers::kQueueLimit * 3 + 5;
  write(kFiles);
  NamesLeaving leaving(machine_.hostPath("C:\\DIR"));
  ASSERT_TRUE(worker_.ready());
  std::vector<HandedOverRemoval> removed;
  for (std::size_t n = 0; n < kFiles; ++n) {
    handOver(n);
    SettledRemovals settled = worker_.takeSettled();
    EXPECT_TRUE(settled.givenBack.empty());
    for (HandedOverRemoval& removal : settled.removed)
      removed.push_back(std::move(removal));
  }
  SettledRemovals settled = worker_.finish();
  EXPECT_TRUE(settled.givenBack.empty());
  for (HandedOverRemoval& removal : settled.removed)
    removed.push_back(std::move(removal));
  EXPECT_EQ(Targets(removed), Names(0, kFiles));
  std::vector<std::string> left;
  for (std::size_t n = 0; n < kFiles; ++n)
    left.push_back("F" + std::to_string(n));
  EXPECT_EQ(leaving.names(), left);
  EXPECT_FALSE(worker_.any());
  for (std::size_t n = 0; n < kFiles; ++n)
    EXPECT_FALSE(machine_.exists(FileName(n))) << n;
}

// The removals stop at the first file that cannot go, whether it is in use or no longer the file
// that was looked up: that one and every one after it come back untouched, also those handed over
// after they stopped, however many; then new removals are made again.
TEST_F(RemovalWorkersTest, AFailedRemovalStopsTheRemovalsAndTheRestComeBackUntouched) {
  constexpr std::size_t kFiles = RemovalWorkers::kQueueLimit * 3;
  constexpr std::size_t kFailing = 20;
  enum class Failure { InUse, AnotherFileTookTheName };
  for (const Failure failure : {Failure::InUse, Failure::AnotherFileTookTheName}) {
    SCOPED_TRACE(failure == Failure::InUse ? "in use" : "another file");
    write(kFiles);
    ASSERT_TRUE(worker_.ready());
    std::optional<platform::File> user;
    std::vector<HandedOverRemoval> removed;
    std::vector<HandedOverRemoval> givenBack;
    for (std::size_t n = 0; n < kFiles; ++n) {
      if (n == kFailing && failure == Failure::InUse) {
        user.emplace();
        ASSERT_EQ(user->open(FileName(n), platform::Access::Read, platform::Share::DenyNone),
                  platform::Error::None);
      }
      HandedOverRemoval removal = LookedUp(n);
      if (n == kFailing && failure == Failure::AnotherFileTookTheName) {
        machine_.writeFile("C:\\NEW", "new");
        std::filesystem::rename(machine_.hostPath("C:\\NEW"), machine_.hostPath(FileName(n)));
      }
      worker_.handOver(std::move(removal));
    }
    SettledRemovals settled = worker_.finish();
    EXPECT_EQ(Targets(settled.removed), Names(0, kFailing));
    ASSERT_EQ(Targets(settled.givenBack), Names(kFailing, kFiles));
    EXPECT_EQ(settled.givenBack.front().result, failure == Failure::InUse
                                                    ? platform::Error::SharingViolation
                                                    : platform::Error::FileNotFound);
    for (std::size_t n = 1; n < settled.givenBack.size(); ++n)
      EXPECT_EQ(settled.givenBack[n].result, platform::Error::None) << n;
    for (std::size_t n = 0; n < kFiles; ++n)
      EXPECT_EQ(machine_.exists(FileName(n)), n >= kFailing) << n;
    EXPECT_EQ(machine_.readFile(FileName(kFailing)),
              failure == Failure::InUse ? std::to_string(kFailing) : "new");
    EXPECT_FALSE(worker_.any());

    user.reset();
    handOver(kFailing);
    handOver(kFailing + 1);
    settled = worker_.finish();
    EXPECT_EQ(Targets(settled.removed), Names(kFailing, kFailing + 2));
    EXPECT_TRUE(settled.givenBack.empty());
    for (std::size_t n = kFailing + 2; n < kFiles; ++n)
      ASSERT_TRUE(std::filesystem::remove(machine_.hostPath(FileName(n))));
  }
}

}  // namespace
}  // namespace installer::engine
