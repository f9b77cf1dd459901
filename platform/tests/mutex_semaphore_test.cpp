#include "platform/mutex_semaphore.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/temp_machine.h"

namespace platform {
namespace {

constexpr const char* kName = "\\SEM32\\TEST.LCK";

TEST(MutexSemaphore, OpensByNameAndKeepsOwnersApart) {
  testing::TempMachine machine;
  MutexSemaphore bad;
  EXPECT_EQ(bad.open("\\SHAREMEM\\TEST"), Error::InvalidName);
  EXPECT_EQ(bad.request(), Error::InvalidHandle);

  // Two opens of one name are one mutex: unguarded increments from two threads add up only when
  // the mutex really keeps them apart.
  long counter = 0;
  auto worker = [&counter] {
    MutexSemaphore mutex;
    ASSERT_EQ(mutex.open(kName), Error::None);
    for (int i = 0; i < 20000; ++i) {
      MutexOwner owner(mutex);
      ASSERT_TRUE(owner.owned());
      const long seen = counter;
      std::this_thread::yield();
      counter = seen + 1;
    }
  };
  std::thread first(worker);
  std::thread second(worker);
  first.join();
  second.join();
  EXPECT_EQ(counter, 40000);
}

TEST(MutexSemaphore, AnOwnerThatEndsWithoutReleasingDoesNotBlockTheOthers) {
  testing::TempMachine machine;
  MutexSemaphore mutex;
  ASSERT_EQ(mutex.open(kName), Error::None);
  // The owner's mapping stays, as a process's does until the process is gone.
  MutexSemaphore own;
  ASSERT_EQ(own.open(kName), Error::None);
  std::thread owner([&own] { ASSERT_EQ(own.request(), Error::None); });  // ends holding it
  owner.join();
  EXPECT_EQ(mutex.request(), Error::None);
  EXPECT_EQ(mutex.release(), Error::None);
}

}  // namespace
}  // namespace platform
