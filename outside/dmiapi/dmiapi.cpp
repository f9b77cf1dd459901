// The DMI service stand-in. It takes the install request (command 1026) and the uninstall request
// (command 1027) that the installer hands to "DmiInvoke", and keeps the registered components in
// a text file on the machine, "\TRV\DMI\REGISTRY.TXT" on the boot drive, so that registration and
// removal can be seen:
//
//   NEXT 3
//   1 C:\PRODUCTS\A.MIF
//   2 C:\PRODUCTS\B.MIF
//
// The first line holds the id that the next registration gets (ids only grow, also after a
// removal); each further line a registered component's id and its MIF path. Lines end CR LF.
//
// Result codes of DmiInvoke:
//   0 carried out (an install request then holds the new id at offset 64)
//   1 the level check word is not 0x444D4931
//   2 unknown command
//   3 malformed request (too short for its command, path length or terminator wrong)
//   4 the registry file cannot be read, is damaged, or cannot be written
//   5 the MIF file cannot be read
//   6 no component with that id is registered
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/byte_io.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/machine.h"

namespace {

enum class DmiCode : std::uint32_t {
  Done = 0,
  BadLevel = 1,
  UnknownCommand = 2,
  Malformed = 3,
  RegistryFailed = 4,
  MifUnreadable = 5,
  UnknownComponent = 6,
};

constexpr std::uint32_t kLevelCheck = 0x444D4931;
constexpr std::uint32_t kInstall = 1026;
constexpr std::uint32_t kUninstall = 1027;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kInstallFixedSize = 86;
constexpr std::size_t kUninstallSize = 68;
constexpr std::size_t kComponentIdOffset = 64;
constexpr std::size_t kPathLengthOffset = 80;
constexpr std::size_t kPathOffset = 84;

std::uint32_t Load(std::span<const unsigned char> request, std::size_t offset) {
  return platform::LoadLittleEndian<std::uint32_t>(request, offset);
}

struct Component {
  std::uint32_t id = 0;
  std::string mifPath;
};

struct Registry {
  std::uint32_t nextId = 1;
  std::vector<Component> components;
};

std::string BootDirectory() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  const char boot = machine != nullptr ? machine->bootDrive : 'C';
  return std::string(1, boot) + ":\\TRV\\DMI";
}

std::string RegistryPath() {
  return BootDirectory() + "\\REGISTRY.TXT";
}

bool ParseNumber(std::string_view text, std::uint32_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseRegistry(std::string_view text, Registry& out) {
  bool first = true;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty())
      continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
      return false;
    const std::string_view head = line.substr(0, blank);
    const std::string_view tail = line.substr(blank + 1);
    if (first) {
      if (head != "NEXT" || !ParseNumber(tail, out.nextId))
        return false;
      first = false;
      continue;
    }
    Component component;
    if (!ParseNumber(head, component.id) || tail.empty())
      return false;
    component.mifPath = std::string(tail);
    out.components.push_back(std::move(component));
  }
  return true;
}

DmiCode LoadRegistry(Registry& out) {
  std::string text;
  const platform::Error e = platform::ReadWholeFile(RegistryPath(), text);
  if (e == platform::Error::FileNotFound || e == platform::Error::PathNotFound)
    return DmiCode::Done;
  if (platform::Failed(e) || !ParseRegistry(text, out))
    return DmiCode::RegistryFailed;
  return DmiCode::Done;
}

DmiCode SaveRegistry(const Registry& registry) {
  std::string text = "NEXT " + std::to_string(registry.nextId) + "\r\n";
  for (const Component& c : registry.components)
    text += std::to_string(c.id) + " " + c.mifPath + "\r\n";
  const std::string directory = BootDirectory();
  // One that cannot be made fails the write below, and that is reported.
  std::ignore = platform::CreateDirectory(directory.substr(0, directory.rfind('\\')));
  // One that cannot be made fails the write below, and that is reported.
  std::ignore = platform::CreateDirectory(directory);
  return !platform::Failed(platform::ReplaceFileAtomically(RegistryPath(), text))
             ? DmiCode::Done
             : DmiCode::RegistryFailed;
}

DmiCode Install(std::span<unsigned char> request) {
  if (request.size() < kInstallFixedSize)
    return DmiCode::Malformed;
  const std::uint32_t pathLength = Load(request, kPathLengthOffset);
  if (pathLength == 0 || pathLength > request.size() - kInstallFixedSize ||
      request[kPathOffset + pathLength] != 0)
    return DmiCode::Malformed;
  const std::string path(reinterpret_cast<const char*>(request.data() + kPathOffset), pathLength);
  if (path.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos)
    return DmiCode::Malformed;

  std::string mif;
  if (platform::Failed(platform::ReadWholeFile(path, mif)))
    return DmiCode::MifUnreadable;
  Registry registry;
  if (const DmiCode code = LoadRegistry(registry); code != DmiCode::Done)
    return code;
  const std::uint32_t id = registry.nextId++;
  registry.components.push_back({id, path});
  if (const DmiCode code = SaveRegistry(registry); code != DmiCode::Done)
    return code;
  platform::StoreLittleEndian<std::uint32_t>(request, kComponentIdOffset, id);
  return DmiCode::Done;
}

DmiCode Uninstall(std::span<const unsigned char> request) {
  if (request.size() < kUninstallSize)
    return DmiCode::Malformed;
  const std::uint32_t id = Load(request, kComponentIdOffset);
  Registry registry;
  if (const DmiCode code = LoadRegistry(registry); code != DmiCode::Done)
    return code;
  const auto erased =
      std::erase_if(registry.components, [id](const Component& c) { return c.id == id; });
  if (erased == 0)
    return DmiCode::UnknownComponent;
  return SaveRegistry(registry);
}

DmiCode Invoke(unsigned char* request) {
  if (request == nullptr)
    return DmiCode::Malformed;
  const std::span<const unsigned char> header(request, kHeaderSize);
  if (Load(header, 0) != kLevelCheck)
    return DmiCode::BadLevel;
  const std::uint32_t command = Load(header, 4);
  const std::size_t length = Load(header, 8);
  if (length < kHeaderSize)
    return DmiCode::Malformed;
  // The caller vouches for `length` bytes from here on.
  const std::span<unsigned char> whole(request, length);
  // Each request sees the machine as it is now (tests and tools switch machines).
  platform::ReloadMachine();
  switch (command) {
    case kInstall:
      return Install(whole);
    case kUninstall:
      return Uninstall(whole);
    default:
      return DmiCode::UnknownCommand;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t DmiInvoke(void* request) {
  return static_cast<std::uint32_t>(Invoke(static_cast<unsigned char*>(request)));
}
