/*
 * Asks a DMI service to add or remove a component by handing it one flat request buffer of 32-bit
 * words at fixed offsets. Each operation builds its buffer first, then binds the service entry,
 * then invokes it on that buffer. The binding belongs to the caller and keeps the loaded library
 * and entry between calls. The public results are narrow: 1 means the service answered with a
 * nonzero code, and 0 covers everything else, including no memory or no service.
 */
#include "engine/dmi_registration.h"

#include "engine/edited_files.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <tuple>

#include "foundation/fixed_record.h"
#include "foundation/variables.h"
#include "platform/dynamic_library.h"
#include "platform/file.h"
#include "platform/machine.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {

namespace {

std::vector<std::string> SystemLibraryDirectories() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  // With no machine record there is no boot drive to build from, so the list stays empty.
  if (machine == nullptr)
    return {};
  return {std::string(1, machine->bootDrive) + ":" + std::string(kSystemLibraryDirectory)};
}

// The service's entry, or nullptr when the library or its entry cannot be had (then the next
// request tries again).
DmiInvokeFunction* BindDmiService(DmiBinding& binding) {
  if (binding.invoke != nullptr)
    return binding.invoke;
  // A library loaded by an earlier call whose entry lookup failed is kept, and only the lookup is
  // repeated.
  if (!binding.library.isLoaded() &&
      platform::Failed(binding.library.load(kDmiLibraryName, SystemLibraryDirectories())))
    return nullptr;
  if (platform::Failed(binding.library.entry(kDmiEntryName, binding.invoke)))
    binding.invoke = nullptr;
  return binding.invoke;
}

std::string HexCode(std::uint32_t code) {
  // The text takes 10 characters plus the terminator, so 16 bytes suffice: code 5 gives
  // 0x00000005.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
  return text;
}

}  // namespace

std::vector<std::byte> MakeDmiInstallRequest(std::string_view mifPath) {
  using L = DmiInstallRequestLayout;
  const std::size_t size = mifPath.size() + L::kSizeBeyondPath;
  // The vector starts zeroed, so every word not set below goes to the service as 0.
  std::vector<std::byte> request(size);
  const FixedRecord r(request);
  r.setU32(L::kLevelCheck, kDmiLevelCheck);
  r.setU32(L::kCommand, kDmiInstallCommand);
  r.setU32(L::kLength, static_cast<std::uint32_t>(size));
  r.setU32(L::kWord36, 1);
  r.setU32(L::kWord68, 1);
  r.setU32(L::kWord72, 2);
  // The offset stored here is that of the length word, which describes the path bytes copied to
  // kPath.
  r.setU32(L::kFileTextOffset, L::kPathLength);
  r.setU32(L::kPathLength, static_cast<std::uint32_t>(mifPath.size()));
  for (std::size_t i = 0; i < mifPath.size(); ++i)
    request[L::kPath + i] = static_cast<std::byte>(mifPath[i]);
  return request;
}

std::vector<std::byte> MakeDmiUninstallRequest(std::uint32_t componentId) {
  using L = DmiUninstallRequestLayout;
  std::vector<std::byte> request(L::kSize);
  const FixedRecord r(request);
  r.setU32(L::kLevelCheck, kDmiLevelCheck);
  r.setU32(L::kCommand, kDmiUninstallCommand);
  r.setU32(L::kLength, L::kSize);
  r.setU32(L::kWord36, 1);
  r.setU32(L::kComponentId, componentId);
  return request;
}

// componentId is written only when the service returns 0; on every other path the caller's value
// stays, even though the result may also be 0.
int RegisterDmiComponent(DmiBinding& binding, const MessageSettings& settings,
                         const HistoryLineWriter& writeHistoryLine,
                         platform::WindowHandle /*window*/, std::string_view mifPath,
                         std::uint32_t& componentId) {
  // A file that cannot be rewritten goes to the service as it is.
  (void)ExpandVariablesInFile(nullptr, mifPath);

  std::vector<std::byte> request;
  try {
    request = MakeDmiInstallRequest(mifPath);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  DmiInvokeFunction* invoke = BindDmiService(binding);
  if (invoke == nullptr)
    return 0;

  const std::uint32_t code = invoke(request.data());
  if (code == 0) {
    // The id is read back from the same buffer the service was given, so the request must outlive
    // the call.
    componentId = FixedRecord(request).u32(DmiInstallRequestLayout::kComponentId);
    return 0;
  }
  const std::string hexCode = HexCode(code);
  const std::string text =
      GetMessageText(settings, kDmiRefusedMessage, {hexCode, "", "", ""}, kMessageTextSize);
  // The writer may be empty; the refusal is then not logged but still returns 1.
  if (writeHistoryLine)
    writeHistoryLine(settings.errorLog, text);
  return 1;
}

int UnregisterDmiComponent(DmiBinding& binding, std::uint32_t componentId) {
  std::vector<std::byte> request;
  try {
    request = MakeDmiUninstallRequest(componentId);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  DmiInvokeFunction* invoke = BindDmiService(binding);
  if (invoke == nullptr)
    return 0;
  return invoke(request.data()) != 0 ? 1 : 0;
}

}  // namespace installer::engine
