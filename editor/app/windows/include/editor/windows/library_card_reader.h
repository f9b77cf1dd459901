// The code-card reader over the outside reader library MAGCALLS.DLL, loaded when the reader is
// made. Without the library, or with one that lacks any of its seven entries, the reader is
// unusable: every operation returns false and nothing reaches the library.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "editor/windows/card_reader.h"
#include "platform/dynamic_library.h"

namespace editor::app::windows {

class LibraryCardReader : public CardReader {
 public:
  static constexpr std::string_view kLibraryName = "MAGCALLS.DLL";
  // The reader checks the device's status word against this on open.
  static constexpr std::uint16_t kStatusFaultBits = 0xF000;

  // `library` as DynamicLibrary::load takes it; a bare name is looked for in the program's
  // directory and in the system's library directory.
  explicit LibraryCardReader(std::string_view library = kLibraryName);
  ~LibraryCardReader() override;
  LibraryCardReader(const LibraryCardReader&) = delete;
  LibraryCardReader& operator=(const LibraryCardReader&) = delete;

  bool usable() const { return openEntry_ != nullptr; }
  std::uint16_t deviceHandle() const { return device_; }

  bool open(std::uint16_t mode) override;
  bool close() override;
  bool startReading(std::uint16_t readMode, CardDataListener& listener) override;
  bool stopReading() override;
  bool extractRecord(std::string_view data, std::uint8_t recordId, std::string& out) const override;

  // One read; on true `out` holds the card's data, on false it is unchanged.
  bool readCard(std::uint16_t readMode, std::string& out);

  // Makes MakeCardReader give readers of this kind (start-up does this).
  static void Install();

 private:
  class ReadTask;
  using Open = std::uint16_t(std::uint16_t* handle);
  using HandleOnly = std::uint16_t(std::uint16_t handle);
  using SetMode = std::uint16_t(std::uint16_t handle, std::uint16_t mode);
  using ReadData = std::uint16_t(std::uint16_t handle, std::uint16_t readMode,
                                 unsigned char* buffer, std::uint16_t* length);
  using ReadStatus = std::uint16_t(std::uint16_t handle, std::uint16_t* status);

  bool bindEntries();
  // Waits between reads; false when the reader is being stopped.
  bool pause(std::chrono::milliseconds delay);

  platform::DynamicLibrary library_;
  std::uint16_t device_ = 0;
  std::thread thread_;
  Open* openEntry_ = nullptr;
  HandleOnly* closeEntry_ = nullptr;
  SetMode* setModeEntry_ = nullptr;
  HandleOnly* resetEntry_ = nullptr;
  HandleOnly* abortEntry_ = nullptr;
  ReadData* readEntry_ = nullptr;
  ReadStatus* statusEntry_ = nullptr;

  // Between the window thread and the reader thread.
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> threadDone_ = false;
  std::mutex pauseLock_;
  std::condition_variable pauseWake_;
};

}  // namespace editor::app::windows
