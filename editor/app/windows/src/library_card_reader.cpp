/*
 * Loads a card reader library at run time, binds its entry points by name and reads cards on a
 * thread of its own. The constructor loads and binds; after that the order is open, startReading,
 * stopReading and close, and the destructor runs the last two if they are still due. The reading
 * thread loops in ReadTask::run, which calls readCard and pause on the reader and hands the data
 * to the listener. It shares stopping_, threadDone_ and device_ with the controlling thread, and
 * pauseLock_ with pauseWake_ lets a stop cut a pause short.
 */
#include "editor/windows/library_card_reader.h"

#include <array>
#include <chrono>
#include <tuple>
#include <utility>
#include <vector>

#include "editor/card_data.h"
#include "platform/machine.h"

namespace editor::app::windows {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A read that fails sooner than this did not wait for a card: the device failed at once.
constexpr milliseconds kImmediateFailure{50};
// How often a stopping reader ends the device's pending read again until its thread has gone:
// a read the thread starts just after an abort would otherwise wait for a card.
constexpr milliseconds kAbortRepeat{20};
// readCard takes this result as success, so the length and the bytes decide whether there is card
// data.
constexpr std::uint16_t kReadEndedShort = 1548;

// A boot drive of 'C' gives "C:\TRV\DLL". Without a machine configuration the list is empty.
std::vector<std::string> SystemLibraryDirectories() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  if (machine == nullptr)
    return {};
  return {std::string(1, machine->bootDrive) + ":\\TRV\\DLL"};
}

}  // namespace

// The reader thread's work: reads cards and hands each to the listener until the reader stops.
class LibraryCardReader::ReadTask : public CardReadTask {
 public:
  // Keeps references, so the reader and the listener must both outlive the thread, which ends
  // within stopReading.
  ReadTask(LibraryCardReader& reader, std::uint16_t readMode, CardDataListener& listener)
      : reader_(reader), readMode_(readMode), listener_(listener) {}

  void run() override {
    unsigned failuresInARow = 0;
    while (!reader_.stopping_) {
      const Clock::time_point started = Clock::now();
      std::string data;
      if (reader_.readCard(readMode_, data)) {
        failuresInARow = 0;
        // A card that arrives while the reader is stopping is dropped. The listener is called on
        // this thread, not on the one that started the reading.
        if (reader_.stopping_)
          break;
        listener_.cardData(data);
        continue;
      }
      // Failures after 5 ms, 8 ms and 300 ms give counts of 1, 2 and 0: a read that waited a while
      // shows a working device and starts the count afresh.
      failuresInARow = Clock::now() - started < kImmediateFailure ? failuresInARow + 1 : 0;
      if (!reader_.pause(CardReadBackoff(failuresInARow)))
        break;
    }
    // The thread's last use of the reader: stopReading repeats its abort until it sees this flag,
    // then joins.
    reader_.threadDone_ = true;
  }

 private:
  LibraryCardReader& reader_;
  std::uint16_t readMode_;
  CardDataListener& listener_;
};

LibraryCardReader::LibraryCardReader(std::string_view library) {
  if (platform::Failed(library_.load(library, SystemLibraryDirectories())))
    return;
  if (!bindEntries())
    library_.unload();
}

// A std::thread destroyed while joinable ends the program, so the thread is joined even when
// close() has already set device_ to 0.
LibraryCardReader::~LibraryCardReader() {
  if (device_ != 0) {
    stopReading();
    close();
  } else if (thread_.joinable()) {
    stopReading();
  }
}

// All or nothing: the chain stops at the first entry that is missing, and the pointers found
// before it are cleared, since the constructor then unloads the library they point into.
bool LibraryCardReader::bindEntries() {
  const bool bound = !platform::Failed(library_.entry("MAGOPEN", openEntry_)) &&
                     !platform::Failed(library_.entry("MAGCLOSE", closeEntry_)) &&
                     !platform::Failed(library_.entry("MAGSETOPERATIONMODE", setModeEntry_)) &&
                     !platform::Failed(library_.entry("MAGRESETDEVICE", resetEntry_)) &&
                     !platform::Failed(library_.entry("MAGABORT", abortEntry_)) &&
                     !platform::Failed(library_.entry("MAGREADDATA", readEntry_)) &&
                     !platform::Failed(library_.entry("MAGREADCONFIGSTATUS", statusEntry_));
  if (!bound) {
    openEntry_ = nullptr;
    closeEntry_ = abortEntry_ = resetEntry_ = nullptr;
    setModeEntry_ = nullptr;
    readEntry_ = nullptr;
    statusEntry_ = nullptr;
  }
  return bound;
}

bool LibraryCardReader::open(std::uint16_t mode) {
  if (!usable())
    return false;
  if (openEntry_(&device_) != 0) {
    device_ = 0;
    return false;
  }
  std::uint16_t status = 0;
  std::ignore = statusEntry_(device_, &status);  // the status word tells
  // Every bit of mode must be set: with mode 3, a status of 1 gives 1 and the device is refused.
  // The status starts at 0, so a status call that writes nothing cannot pass for a nonzero mode.
  const bool fit = (status & kStatusFaultBits) == 0 && (status & mode) == mode;
  if (!fit) {
    std::ignore = closeEntry_(device_);  // the device is given up either way
    device_ = 0;
  }
  return fit;
}

bool LibraryCardReader::close() {
  // Cleared before the call, so a second close finds 0 and returns false instead of closing the
  // device twice.
  const std::uint16_t device = std::exchange(device_, 0);
  if (!usable() || device == 0)
    return false;
  return closeEntry_(device) == 0;
}

bool LibraryCardReader::startReading(std::uint16_t readMode, CardDataListener& listener) {
  if (!usable() || device_ == 0 || thread_.joinable())
    return false;
  // Both flags are reset before the thread exists, because run() tests stopping_ at once. A
  // joinable thread_ was refused above, so no earlier thread can still be using them.
  stopping_ = false;
  threadDone_ = false;
  auto task = std::make_shared<ReadTask>(*this, readMode, listener);
  thread_ = std::thread([task] { task->run(); });
  return true;
}

// Returns whether the first abort was accepted, not whether a thread was stopped. It must not be
// called from the listener's cardData: that runs on the reader thread, which would then wait for
// itself.
bool LibraryCardReader::stopReading() {
  const bool running = thread_.joinable();
  if (running) {
    {
      // Set under the lock, or pause() could test the flag, miss the wake-up that follows and
      // sleep out its whole delay.
      std::lock_guard lock(pauseLock_);
      stopping_ = true;
    }
    pauseWake_.notify_all();
  }
  const bool canAbort = usable() && device_ != 0;
  const bool aborted = canAbort && abortEntry_(device_) == 0;
  if (running) {
    while (!threadDone_) {
      std::this_thread::sleep_for(kAbortRepeat);
      if (canAbort && !threadDone_)
        std::ignore = abortEntry_(device_);  // the first abort's result is the answer
    }
    thread_.join();
  }
  return aborted;
}

// Returns false once the reader is stopping. A delay of 0 does not wait but still checks the flag.
bool LibraryCardReader::pause(milliseconds delay) {
  std::unique_lock lock(pauseLock_);
  if (delay.count() > 0)
    pauseWake_.wait_for(lock, delay, [this] { return stopping_.load(); });
  return !stopping_;
}

bool LibraryCardReader::readCard(std::uint16_t readMode, std::string& out) {
  if (!usable())
    return false;
  std::ignore = setModeEntry_(device_, 0);  // its result is not looked at
  std::array<unsigned char, kCardBufferSize> buffer{};
  // Goes in as the buffer's capacity; the value found here after the read is the length given to
  // CardDataFromRead.
  std::uint16_t length = kCardBufferSize;
  std::uint16_t result = readEntry_(device_, readMode, buffer.data(), &length);
  if (result == kReadEndedShort)
    result = 0;
  if (result != 0)
    return false;
  // Data that cannot be taken from the buffer counts as a failed read, so run() applies its
  // back-off to it too. The caller's string is written only on success.
  auto data = CardDataFromRead(buffer, length);
  if (!data)
    return false;
  out = std::move(*data);
  return true;
}

bool LibraryCardReader::extractRecord(std::string_view data, std::uint8_t recordId,
                                      std::string& out) const {
  return ExtractCardRecord(data, recordId, out);
}

void LibraryCardReader::Install() {
  // The program has no other reader to give back.
  std::ignore = SetCardReaderFactory([] { return std::make_unique<LibraryCardReader>(); });
}

}  // namespace editor::app::windows
