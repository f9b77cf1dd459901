// Registration of an installed product's management information file (MIF) with the system's
// DMI service.
//
// The service is the outside library "DMIAPI.DLL" with the entry "DmiInvoke" (request address ->
// 32-bit code, 0 when carried out). It is loaded on first use and stays loaded as long as the
// binding (the engine keeps one for its whole run); when it cannot be loaded nothing is
// registered, nothing is reported, and the next request tries again. It is looked for in the
// program's own directory and in the system's library directory "\TRV\DLL" of the boot drive.
//
// Requests are zero-filled blocks of 32-bit little-endian words; the layouts below are the
// service's and are checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/window_handle.h"
#include "shared/message_ids.h"
#include "shared/message_text.h"

namespace installer::engine {

inline constexpr std::string_view kDmiLibraryName = "DMIAPI.DLL";
inline constexpr std::string_view kDmiEntryName = "DmiInvoke";
inline constexpr std::string_view kSystemLibraryDirectory = "\\TRV\\DLL";

inline constexpr std::uint32_t kDmiLevelCheck = 0x444D4931;  // the bytes "1IMD"
inline constexpr std::uint32_t kDmiInstallCommand = 1026;
inline constexpr std::uint32_t kDmiUninstallCommand = 1027;
inline constexpr int kDmiRefusedMessage = shared::kMessageDmiRefused;

// Install request: the fixed words, then the MIF path with its terminating zero byte; its size is
// the path's length + 86.
struct DmiInstallRequestLayout {
  static constexpr std::size_t kLevelCheck = 0;
  static constexpr std::size_t kCommand = 4;
  static constexpr std::size_t kLength = 8;           // of the whole request
  static constexpr std::size_t kWord36 = 36;          // 1
  static constexpr std::size_t kComponentId = 64;     // 0 in; the assigned id out
  static constexpr std::size_t kWord68 = 68;          // 1
  static constexpr std::size_t kWord72 = 72;          // 2
  static constexpr std::size_t kFileTextOffset = 76;  // 80
  static constexpr std::size_t kPathLength = 80;
  static constexpr std::size_t kPath = 84;
  static constexpr std::size_t kSizeBeyondPath = 86;
};
static_assert(DmiInstallRequestLayout::kFileTextOffset + 4 == DmiInstallRequestLayout::kPathLength);
static_assert(DmiInstallRequestLayout::kPathLength + 4 == DmiInstallRequestLayout::kPath);
static_assert(DmiInstallRequestLayout::kPath + 1 < DmiInstallRequestLayout::kSizeBeyondPath);

// Uninstall request, 68 bytes.
struct DmiUninstallRequestLayout {
  static constexpr std::size_t kLevelCheck = 0;
  static constexpr std::size_t kCommand = 4;
  static constexpr std::size_t kLength = 8;
  static constexpr std::size_t kWord36 = 36;  // 1
  static constexpr std::size_t kComponentId = 64;
  static constexpr std::size_t kSize = 68;
};
static_assert(DmiUninstallRequestLayout::kComponentId + 4 == DmiUninstallRequestLayout::kSize);

using DmiInvokeFunction = std::uint32_t(void* request);

// The binding to the service. The engine calls from its one thread only, so no lock.
struct DmiBinding {
  platform::DynamicLibrary library;
  DmiInvokeFunction* invoke = nullptr;
};

// The filled request blocks.
std::vector<std::byte> MakeDmiInstallRequest(std::string_view mifPath);
std::vector<std::byte> MakeDmiUninstallRequest(std::uint32_t componentId);

// Appends a time-stamped line to a log file (the error log's writer).
using HistoryLineWriter = std::function<void(std::string_view fileName, std::string_view text)>;

// Rewrites the MIF file with the installer variables substituted, then registers it.
// 0: registered (the id is in `componentId`), or no DMI service or no memory (`componentId`
// unchanged); 1: the service refused (the text of message 239 with the service's code as
// "0x%08x" went to the error log of `settings` through `writeHistoryLine`).
// `window` owns questions about the MIF file.
int RegisterDmiComponent(DmiBinding& binding, const shared::MessageSettings& settings,
                         const HistoryLineWriter& writeHistoryLine, platform::WindowHandle window,
                         std::string_view mifPath, std::uint32_t& componentId);

// 1 when the service reported an error; else 0, also when it is not available.
int UnregisterDmiComponent(DmiBinding& binding, std::uint32_t componentId);

}  // namespace installer::engine
