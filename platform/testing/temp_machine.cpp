/*
 * Builds a machine in a fresh temporary directory, points TARVO_ROOT at it for the object's
 * lifetime and then puts the former value back. The drive folders and the saved configuration are
 * in place before the variable changes and the machine is reloaded. The file helpers all go
 * through hostPath, which reads that configuration anew at each call. The environment belongs to
 * the whole process, so machines that overlap must end in reverse order, or a later one restores
 * the root of one already removed.
 */
#include "testing/temp_machine.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/nls.h"
#include "platform/path.h"

namespace platform::testing {
namespace {

std::vector<DriveConfig> DefaultDrives() {
  return {
      {'A', {}, DriveKind::Removable, "", false},
      {'C', {}, DriveKind::Fixed, "SYSTEM", true},
      {'D', {}, DriveKind::Fixed, "DATA", true},
  };
}

std::filesystem::path MakeRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-machine-XXXXXX").string();
  // mkdtemp writes the real name over the X's, so it needs a writable string, which then holds the
  // result.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  return pattern;
}

}  // namespace

TempMachine::TempMachine() : TempMachine(DefaultDrives()) {}

TempMachine::TempMachine(std::vector<DriveConfig> drives, char bootDrive, std::uint16_t codePage,
                         std::uint16_t country)
    : root_(MakeRoot()), ownerPid_(static_cast<int>(::getpid())) {
  MachineConfig config;
  config.root = root_;
  config.bootDrive = bootDrive;
  config.codePage = codePage;
  config.country = country;
  for (auto& drive : drives) {
    // For drive C, an empty folder becomes root/drives/C and a relative "x" becomes root/x. An
    // absolute folder is used as given, and removing the root does not remove it unless it lies
    // beneath.
    if (drive.folder.empty()) {
      drive.folder = root_ / "drives" / std::string(1, drive.letter);
    } else if (drive.folder.is_relative()) {
      drive.folder = root_ / drive.folder;
    }
    std::filesystem::create_directories(drive.folder);
  }
  config.drives = std::move(drives);
  std::sort(config.drives.begin(), config.drives.end(),
            [](const DriveConfig& a, const DriveConfig& b) { return a.letter < b.letter; });
  // No destructor runs for an object whose constructor throws, so the root is removed here.
  if (Failed(SaveMachineConfig(config))) {
    std::filesystem::remove_all(root_);
    throw std::runtime_error("cannot write the machine configuration");
  }

  if (const char* saved = std::getenv("TARVO_ROOT")) {
    hadRoot_ = true;
    // Copied now, because the setenv below may invalidate the pointer getenv returned.
    savedRoot_ = saved;
  }
  ::setenv("TARVO_ROOT", root_.c_str(), 1);
  ReloadMachine();
  RestoreCurrentDirectories("");
}

TempMachine::~TempMachine() {
  if (hadRoot_) {
    ::setenv("TARVO_ROOT", savedRoot_.c_str(), 1);
  } else {
    ::unsetenv("TARVO_ROOT");
  }
  ReloadMachine();
  RestoreCurrentDirectories("");
  // A forked child that destroys its copy restores only its own environment; the directory stays
  // for the process that made it.
  if (static_cast<int>(::getpid()) != ownerPid_)
    return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TempMachine::hostPath(std::string_view tarvoPath) const {
  if (tarvoPath.size() < 2 || tarvoPath[1] != ':') {
    throw std::invalid_argument("TempMachine::hostPath needs a full path");
  }
  MachineConfig config;
  if (Failed(LoadMachineConfig(root_, config)))
    throw std::runtime_error("machine is gone");
  const DriveConfig* drive = config.drive(tarvoPath[0]);
  if (drive == nullptr)
    throw std::invalid_argument("no such drive");
  auto host = drive->folder;
  std::string_view rest = tarvoPath.substr(2);
  // Either separator ends a part and empty parts are skipped: "C:\A\\B" gives A/B below the
  // drive's folder. The last part has no separator, so both min calls keep npos and end + 1 within
  // the text.
  while (!rest.empty()) {
    const auto end = std::min(rest.find_first_of("\\/"), rest.size());
    if (end > 0)
      host /= nls::ToUtf8(rest.substr(0, end), config.codePage);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return host;
}

void TempMachine::writeFile(std::string_view tarvoPath, std::string_view contents) const {
  const auto host = hostPath(tarvoPath);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out)
    throw std::runtime_error("cannot write " + host.string());
}

std::string TempMachine::readFile(std::string_view tarvoPath) const {
  std::ifstream in(hostPath(tarvoPath), std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + std::string(tarvoPath));
  // An empty file makes this insertion set failbit on contents, yet str() still returns the empty
  // text.
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool TempMachine::exists(std::string_view tarvoPath) const {
  // Covers only the lookup: hostPath still throws for a path without a drive or an unknown drive.
  std::error_code ignored;
  return std::filesystem::exists(hostPath(tarvoPath), ignored);
}

}  // namespace platform::testing
