// The code-card reader stand-in "MAGCALLS.DLL": the seven entries of the reader library over a
// device whose cards are files in a folder of the machine (magcalls/card_device.h). A read waits
// until a card is there, takes the oldest, delivers its bytes and deletes it; MAGABORT ends a read
// that is pending at that moment (a read that starts afterwards waits as usual).
//
// Built without MAGCALLS_WITHOUT_RESET it exports all seven entries; the test variant
// MAGNORST.DLL lacks MAGRESETDEVICE. Both export MAGSTANDINCALLS, which tells tests how often an
// entry was called since the library was loaded.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "magcalls/card_device.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace {

using outside::magcalls::MagResult;

// The pause between two looks for a card, and so about how long a waiting read takes to notice
// MAGABORT.
constexpr auto kCardPoll = std::chrono::milliseconds(20);

// The position of a name here is the index of its counter in gCalls.
constexpr std::array<std::string_view, 7> kEntries = {
    "MAGOPEN",  "MAGCLOSE",    "MAGSETOPERATIONMODE", "MAGRESETDEVICE",
    "MAGABORT", "MAGREADDATA", "MAGREADCONFIGSTATUS"};
std::array<std::atomic<int>, kEntries.size()> gCalls{};

// Runs first in each of the seven entries, so refused calls count too. The name must be in
// kEntries, or the index would lie past gCalls.
void Count(std::string_view entry) {
  const auto at = std::find(kEntries.begin(), kEntries.end(), entry);
  ++gCalls[static_cast<std::size_t>(at - kEntries.begin())];
}

struct Device {
  // Only counts up; a read compares it with the value at its start, so no flag needs resetting and
  // one abort ends all reads pending on the handle.
  std::atomic<std::uint32_t> aborts = 0;  // MAGABORT calls so far
  std::atomic<std::uint16_t> mode = 0;
};

std::mutex gLock;
// Shared ownership lets a pending read go on using its Device after MAGCLOSE has erased the entry.
std::map<std::uint16_t, std::shared_ptr<Device>> gDevices;  // guarded by gLock
std::uint16_t gLastHandle = 0;                              // guarded by gLock

// Hands out a copy of the pointer made under the lock, so the caller can work on without it;
// nullptr means the handle is not open.
std::shared_ptr<Device> FindDevice(std::uint16_t handle) {
  std::lock_guard lock(gLock);
  const auto found = gDevices.find(handle);
  return found == gDevices.end() ? nullptr : found->second;
}

std::uint16_t Code(MagResult result) {
  return static_cast<std::uint16_t>(result);
}

// The device settings of DEVICE.CFG; a missing setting is std::nullopt.
std::map<std::string, std::uint32_t> ReadSettings() {
  std::map<std::string, std::uint32_t> settings;
  std::string text;
  const std::string path =
      outside::magcalls::DeviceFolder() + "\\" + std::string(outside::magcalls::kSettingsFile);
  if (platform::Failed(platform::ReadWholeFile(path, text)))
    return settings;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      continue;
    std::string_view value = line.substr(equals + 1);
    int base = 10;
    if (value.starts_with("0x") || value.starts_with("0X")) {
      value.remove_prefix(2);
      base = 16;
    }
    std::uint32_t number = 0;
    const auto [at, error] =
        std::from_chars(value.data(), value.data() + value.size(), number, base);
    // The whole value must be a number: "open=5x" or "open=" is dropped as if absent. Of two lines
    // with the same name the last wins.
    if (error == std::errc() && at == value.data() + value.size())
      settings[std::string(line.substr(0, equals))] = number;
  }
  return settings;
}

std::optional<std::uint32_t> Setting(std::string_view name) {
  const auto settings = ReadSettings();
  const auto found = settings.find(std::string(name));
  if (found == settings.end())
    return std::nullopt;
  return found->second;
}

std::uint16_t ScriptedOr(std::string_view name, MagResult otherwise) {
  return static_cast<std::uint16_t>(Setting(name).value_or(Code(otherwise)));
}

// The oldest card waiting in the device, if any.
std::optional<std::string> WaitingCard() {
  const std::string folder = outside::magcalls::DeviceFolder();
  platform::DirectorySearch search;
  platform::FileInfo info;
  std::vector<std::string> names;
  for (platform::Error e =
           search.first(folder + "\\" + std::string(outside::magcalls::kCardPattern), 0x21, info);
       !platform::Failed(e); e = search.next(info)) {
    names.push_back(info.name);
  }
  if (names.empty())
    return std::nullopt;
  // Oldest goes by name, not by file time, compared character by character: "0002.CRD" comes
  // before "0010.CRD", but "10.CRD" before "9.CRD".
  return folder + "\\" + *std::min_element(names.begin(), names.end());
}

// Takes the card out of the device into the caller's buffer.
std::uint16_t DeliverCard(const std::string& card, unsigned char* buffer, std::uint16_t* length) {
  std::string bytes;
  // The read must come before the deletion. Its failure is acted on only afterwards, so an
  // unreadable card is deleted too and does not block the next ones.
  const bool read = !platform::Failed(platform::ReadWholeFile(card, bytes));
  std::ignore = platform::DeleteFile(card);  // a card that stays would be read again and again
  if (!read)
    return Code(MagResult::CardUnreadable);
  // On entry *length is the buffer's size, on return the reported length. With room for 100 and a
  // card of 120 bytes, 100 are copied, *length becomes 100 and the result is DataTruncated, unless
  // the settings script other values.
  const std::size_t room = *length;
  const std::size_t taken = std::min(bytes.size(), room);
  std::memcpy(buffer, bytes.data(), taken);
  const auto settings = ReadSettings();
  const auto reported = settings.find("length");
  *length = reported != settings.end() ? static_cast<std::uint16_t>(reported->second)
                                       : static_cast<std::uint16_t>(taken);
  if (const auto result = settings.find("readresult"); result != settings.end())
    return static_cast<std::uint16_t>(result->second);
  return Code(taken < bytes.size() ? MagResult::DataTruncated : MagResult::Done);
}

}  // namespace

#define MAG_ENTRY extern "C" __attribute__((visibility("default")))

MAG_ENTRY std::uint16_t MAGOPEN(std::uint16_t* handle) {
  Count("MAGOPEN");
  const std::uint16_t result = ScriptedOr("open", MagResult::Done);
  // A scripted failure opens nothing and leaves *handle untouched.
  if (result != 0)
    return result;
  std::lock_guard lock(gLock);
  // The counter wraps from 65535 to 0; 0 is skipped, and so is a number still open, since taking
  // it would replace that handle's Device.
  do {
    ++gLastHandle;
  } while (gLastHandle == 0 || gDevices.contains(gLastHandle));
  gDevices[gLastHandle] = std::make_shared<Device>();
  *handle = gLastHandle;
  return result;
}

MAG_ENTRY std::uint16_t MAGCLOSE(std::uint16_t handle) {
  Count("MAGCLOSE");
  std::lock_guard lock(gLock);
  // The handle is gone from here on, even when a scripted code then reports a failure; a read
  // waiting on it returns InvalidHandle at its next look.
  if (gDevices.erase(handle) == 0)
    return Code(MagResult::InvalidHandle);
  return static_cast<std::uint16_t>(Setting("close").value_or(0));
}

MAG_ENTRY std::uint16_t MAGSETOPERATIONMODE(std::uint16_t handle, std::uint16_t mode) {
  Count("MAGSETOPERATIONMODE");
  const auto device = FindDevice(handle);
  if (device == nullptr)
    return Code(MagResult::InvalidHandle);
  device->mode = mode;
  return Code(MagResult::Done);
}

#ifndef MAGCALLS_WITHOUT_RESET
MAG_ENTRY std::uint16_t MAGRESETDEVICE(std::uint16_t handle) {
  Count("MAGRESETDEVICE");
  return Code(FindDevice(handle) == nullptr ? MagResult::InvalidHandle : MagResult::Done);
}
#endif

MAG_ENTRY std::uint16_t MAGABORT(std::uint16_t handle) {
  Count("MAGABORT");
  const auto device = FindDevice(handle);
  if (device == nullptr)
    return Code(MagResult::InvalidHandle);
  // Counted before the scripted result is looked up, so a pending read ends even when "abort"
  // scripts an error.
  ++device->aborts;
  return ScriptedOr("abort", MagResult::Done);
}

MAG_ENTRY std::uint16_t MAGREADDATA(std::uint16_t handle, std::uint16_t /*readMode*/,
                                    unsigned char* buffer, std::uint16_t* length) {
  Count("MAGREADDATA");
  const auto device = FindDevice(handle);
  if (device == nullptr)
    return Code(MagResult::InvalidHandle);
  if (const auto fail = Setting("readfail"))
    return static_cast<std::uint16_t>(*fail);
  // Taken once before the loop, so earlier aborts do not matter: if 2 were counted by now, the
  // read ends when it sees 3.
  const std::uint32_t abortsBefore = device->aborts;
  for (;;) {
    // Checked ahead of the card, so an aborted read leaves a card that has just arrived for the
    // next read.
    if (device->aborts != abortsBefore)
      return Code(MagResult::ReadAborted);
    if (FindDevice(handle) == nullptr)
      return Code(MagResult::InvalidHandle);
    if (const auto card = WaitingCard())
      return DeliverCard(*card, buffer, length);
    // No lock is held during the sleep, so MAGABORT and MAGCLOSE can get in from other threads.
    std::this_thread::sleep_for(kCardPoll);
  }
}

MAG_ENTRY std::uint16_t MAGREADCONFIGSTATUS(std::uint16_t handle, std::uint16_t* status) {
  Count("MAGREADCONFIGSTATUS");
  if (FindDevice(handle) == nullptr)
    return Code(MagResult::InvalidHandle);
  *status =
      static_cast<std::uint16_t>(Setting("status").value_or(outside::magcalls::kDefaultStatus));
  return Code(MagResult::Done);
}

// -1 tells an unknown name from an entry not called yet, which gives 0.
MAG_ENTRY int MAGSTANDINCALLS(const char* entry) {
  const auto at = std::find(kEntries.begin(), kEntries.end(), std::string_view(entry));
  return at == kEntries.end() ? -1 : gCalls[static_cast<std::size_t>(at - kEntries.begin())].load();
}
