// Named shared memory "\SHAREMEM\NAME": a block that every program of the machine (and the same
// user) can reach by name. Each block is a file named from the user and the upper-cased name, mode
// 0600, mapped shared, in the machine's private runtime folder (<root>/.run/shm, mode 0700), where
// no other account can make or take a name first.
//
// A block lives while a holder lives. Every holder keeps a shared lock on a small lock file beside
// the block; the kernel drops it when the holder ends, however it ends, so a crashed holder never
// keeps a name alive. An exclusive create is the test for "already exists": it fails only while a
// living holder has the name, and otherwise discards a stale object and makes a new one.
//
// A process holds a block once, however many of its objects hold it: an object that opens or
// creates a block its process already holds shares the process's mapping and costs no call to the
// host; the process's hold ends with its last object's release.
//
// Blocks are not mapped at one address: keep offsets, never pointers, inside them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

namespace detail {
struct ProcessHold;
}

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();  // releases
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the block `name` ("\SHAREMEM\..." in any case) of `size` bytes, all zero, and holds it.
  // The size is reserved on disk at once but memory is committed by the kernel page by page as it
  // is first touched, so a large reservation (the variable block's 1,000,000 bytes) costs only the
  // memory that is used.
  // Errors: AlreadyExists while a living holder has the name; InvalidName for a name that does not
  // begin with "\SHAREMEM\" or is longer than 255 bytes; InvalidParameter for size 0; the machine's
  // error when no machine is configured.
  Error create(std::string_view name, std::size_t size);

  // Opens and holds an existing block. FileNotFound when no living holder has the name.
  Error open(std::string_view name);

  // Stops holding the block (the process's last object unmaps it); the last holder's release
  // removes the name.
  // Releasing a closed object does nothing.
  Error release();

  bool isOpen() const { return data_ != nullptr; }
  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }         // the reserved size given to create
  const std::string& name() const { return name_; }  // as given to create/open

  // True while a living holder has the name.
  static bool Exists(std::string_view name);

 private:
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  std::shared_ptr<detail::ProcessHold> hold_;  // this process's hold on the name, shared
  std::string name_;
};

}  // namespace platform
