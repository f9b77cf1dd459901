#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "named_object.h"
#include "platform/event_semaphore.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

constexpr const char* kName = "\\SHAREMEM\\INSTVKO";

class SharedMemoryTest : public ::testing::Test {
 protected:
  testing::TempMachine machine;
};

TEST_F(SharedMemoryTest, CreatedBlockIsZeroAndSeenByOpen) {
  SharedMemory created;
  ASSERT_EQ(created.create(kName, 154139), Error::None);
  EXPECT_EQ(created.size(), 154139u);
  for (std::size_t i = 0; i < created.size(); i += 4096)
    EXPECT_EQ(created.data()[i], std::byte{0});
  std::memcpy(created.data() + 100, "abc", 3);

  // Names compare without regard to case and read "/" as "\".
  SharedMemory opened;
  ASSERT_EQ(opened.open("/sharemem/instvko"), Error::None);
  EXPECT_EQ(opened.size(), 154139u);
  EXPECT_EQ(std::memcmp(opened.data() + 100, "abc", 3), 0);
  EXPECT_TRUE(SharedMemory::Exists(kName));
}

TEST_F(SharedMemoryTest, NameLivesWhileAHolderLives) {
  SharedMemory first;
  ASSERT_EQ(first.create(kName, 4096), Error::None);
  SharedMemory second;
  EXPECT_EQ(second.create(kName, 4096), Error::AlreadyExists);
  ASSERT_EQ(second.open(kName), Error::None);
  EXPECT_EQ(first.release(), platform::Error::None);
  EXPECT_TRUE(SharedMemory::Exists(kName));  // the second holder keeps it
  EXPECT_EQ(second.release(), platform::Error::None);
  EXPECT_FALSE(SharedMemory::Exists(kName));
  EXPECT_EQ(second.open(kName), Error::FileNotFound);
  EXPECT_EQ(second.create(kName, 4096), Error::None);
}

TEST_F(SharedMemoryTest, BadNamesAndSizesAreRefused) {
  SharedMemory block;
  EXPECT_EQ(block.create("\\SEM32\\X", 10), Error::InvalidName);
  EXPECT_EQ(block.create("\\SHAREMEM\\", 10), Error::InvalidName);
  EXPECT_EQ(block.create("\\SHAREMEM\\" + std::string(250, 'X'), 10), Error::InvalidName);
  EXPECT_EQ(block.create(kName, 0), Error::InvalidParameter);
  EXPECT_FALSE(block.isOpen());
}

TEST_F(SharedMemoryTest, LargeReservationIsUsableAtBothEnds) {
  SharedMemory block;
  ASSERT_EQ(block.create("\\SHAREMEM\\VARSVKO", 1000000), Error::None);
  block.data()[0] = std::byte{1};
  block.data()[999999] = std::byte{2};
  SharedMemory other;
  ASSERT_EQ(other.open("\\SHAREMEM\\VARSVKO"), Error::None);
  EXPECT_EQ(other.data()[999999], std::byte{2});
}

// The installer refuses a second instance by an exclusive create: it must fail while the first
// holder lives and succeed once that holder was killed, however hard.
TEST_F(SharedMemoryTest, KilledHolderDoesNotKeepTheName) {
  EventSemaphore ready;
  ASSERT_EQ(ready.create("\\SEM32\\READY"), Error::None);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    SharedMemory block;
    EventSemaphore signal;
    if (block.create(kName, 8192) != Error::None || signal.open("\\SEM32\\READY") != Error::None)
      _exit(1);
    block.data()[0] = std::byte{42};
    EXPECT_EQ(signal.post(), platform::Error::None);
    for (;;)
      pause();
  }
  ASSERT_EQ(ready.wait(std::chrono::seconds(10)), Error::None);

  SharedMemory second;
  EXPECT_EQ(second.create(kName, 8192), Error::AlreadyExists);
  ASSERT_EQ(second.open(kName), Error::None);
  EXPECT_EQ(second.data()[0], std::byte{42});
  EXPECT_EQ(second.release(), platform::Error::None);

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_FALSE(SharedMemory::Exists(kName));
  ASSERT_EQ(second.create(kName, 8192), Error::None);
  EXPECT_EQ(second.data()[0], std::byte{0});  // a new block, not the dead holder's
}

// The backup library opens the installer block on every call, inside the engine that holds it
// throughout: an object of a process that holds the block shares the process's mapping, and the
// name lives until the last of the process's objects lets go.
TEST_F(SharedMemoryTest, ObjectsOfOneProcessShareItsHold) {
  SharedMemory created;
  ASSERT_EQ(created.create(kName, 8192), Error::None);
  SharedMemory opened;
  ASSERT_EQ(opened.open(kName), Error::None);
  EXPECT_EQ(opened.data(), created.data());
  EXPECT_EQ(opened.size(), 8192u);
  SharedMemory second;
  EXPECT_EQ(second.create(kName, 8192), Error::AlreadyExists);

  created.data()[10] = std::byte{7};
  EXPECT_EQ(created.release(), Error::None);
  EXPECT_TRUE(SharedMemory::Exists(kName));
  EXPECT_EQ(opened.data()[10], std::byte{7});
  SharedMemory moved = std::move(opened);
  EXPECT_EQ(moved.data()[10], std::byte{7});
  EXPECT_EQ(moved.release(), Error::None);
  EXPECT_FALSE(SharedMemory::Exists(kName));
  ASSERT_EQ(second.create(kName, 8192), Error::None);
  EXPECT_EQ(second.data()[10], std::byte{0});  // a new block
}

// A child made by fork() that holds a block until it is ended, on every path of the test.
class HoldingChild {
 public:
  // Runs `work` in the child; the child signals once it returned true and waits to be killed.
  template <typename Work>
  explicit HoldingChild(Work work) {
    EventSemaphore ready;
    if (ready.create("\\SEM32\\HOLDING") != Error::None)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      EventSemaphore signal;
      if (!work() || signal.open("\\SEM32\\HOLDING") != Error::None || signal.post() != Error::None)
        _exit(1);
      for (;;)
        pause();
    }
    if (pid_ > 0 && ready.wait(std::chrono::seconds(10)) != Error::None)
      end();
  }
  ~HoldingChild() { end(); }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  bool holds() const { return pid_ > 0; }
  void end() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A child made by fork() inherits its parent's objects, whose hold the parent may give up at any
// time: a block the child opens is held by the child itself, so that nobody can make it anew
// under the child's mapping.
TEST_F(SharedMemoryTest, ForkedChildHoldsWhatItOpens) {
  SharedMemory parent;
  ASSERT_EQ(parent.create(kName, 4096), Error::None);
  parent.data()[0] = std::byte{1};
  HoldingChild child([] {
    static SharedMemory opened;
    return opened.open(kName) == Error::None && opened.data()[0] == std::byte{1};
  });
  ASSERT_TRUE(child.holds());

  EXPECT_EQ(parent.release(), Error::None);
  EXPECT_TRUE(SharedMemory::Exists(kName));  // the child holds it
  SharedMemory again;
  EXPECT_EQ(again.create(kName, 4096), Error::AlreadyExists);
  ASSERT_EQ(again.open(kName), Error::None);
  EXPECT_EQ(again.data()[0], std::byte{1});
  EXPECT_EQ(again.release(), Error::None);
  child.end();
  EXPECT_FALSE(SharedMemory::Exists(kName));
}

// Once the process lets go of a block, another process may give the name up and make it anew:
// the next open maps the new block, not the one the process held before.
TEST_F(SharedMemoryTest, OpenAfterLettingGoSeesABlockMadeAnew) {
  {
    SharedMemory first;
    ASSERT_EQ(first.create(kName, 4096), Error::None);
    first.data()[0] = std::byte{1};
  }
  HoldingChild child([] {
    static SharedMemory made;
    if (made.create(kName, 8192) != Error::None)
      return false;
    made.data()[0] = std::byte{2};
    return true;
  });
  ASSERT_TRUE(child.holds());
  SharedMemory opened;
  ASSERT_EQ(opened.open(kName), Error::None);
  EXPECT_EQ(opened.size(), 8192u);
  EXPECT_EQ(opened.data()[0], std::byte{2});
}

// Another account could make an object at any name the host shares between accounts before the
// installer starts, and this user could neither open nor remove it. Blocks live where only this
// user can make names: a squatter at the host-wide name of the block changes nothing.
TEST_F(SharedMemoryTest, SquatterAtAHostWideNameDoesNotBlockCreation) {
  detail::MachineKey key;
  ASSERT_EQ(detail::CurrentMachineKey(key), Error::None);
  const std::filesystem::path squat = "/dev/shm/tarvo." + key.tag + ".mem." +
                                      detail::Hex64(detail::HashBytes("\\SHAREMEM\\INSTVKO"));
  // A directory stands in for a foreign object: this user cannot remove it as a block.
  ASSERT_TRUE(std::filesystem::create_directory(squat));
  SharedMemory block;
  const Error created = block.create(kName, 4096);
  std::filesystem::remove(squat);
  EXPECT_EQ(created, Error::None);

  // The private run folder and the block are this user's alone.
  namespace fs = std::filesystem;
  for (const char* folder : {".run", ".run/shm"})
    EXPECT_EQ(fs::status(machine.root() / folder).permissions(), fs::perms::owner_all) << folder;
  for (const auto& entry : fs::directory_iterator(machine.root() / ".run/shm")) {
    EXPECT_EQ(entry.status().permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << entry.path();
  }
}

}  // namespace
}  // namespace platform
