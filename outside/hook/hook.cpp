// The sample hook library VKOIHOOK.DLL of the installer window program. Each entry appends a line
// to "\TRV\HOOK.LOG" on the boot drive (CR LF ended), so a test or a person can follow the calls:
//
//   VKOIHOOK1  "VKOIHOOK1 <flag> <field length> <FILE directory>"; an empty WORK directory field
//              then gets the FILE directory + "\WORK" (when that fits the field)
//   VKOIHOOK2  refuses an install into the system's own directory: returns 1 (the directories
//              dialog stays open) and notes "VKOIHOOK2 1" when the FILE directory that VKOIHOOK1
//              saw last lies in the boot drive's \TRV; otherwise notes "VKOIHOOK2" and returns 0
//   VKOIHOOK3  "VKOIHOOK3 <result code>"; hands the result code back as its value and returns 0
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/machine.h"
#include "shared/exit_library.h"

namespace {

char BootDrive() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  return machine != nullptr ? machine->bootDrive : 'C';
}

void Note(const std::string& text) {
  platform::ReloadMachine();  // each call sees the machine as it is now (tests switch machines)
  const std::string path = std::string(1, BootDrive()) + ":\\TRV\\HOOK.LOG";
  platform::File log;
  if (platform::Failed(log.open(path, platform::Access::Write, platform::Share::DenyWrite,
                                platform::Disposition::OpenOrCreate)) ||
      platform::Failed(log.seek(0, platform::SeekFrom::End))) {
    return;
  }
  // Nobody reads a hook's log line back in the installer; a lost line changes nothing there.
  std::ignore = log.write(text + "\r\n");
  std::ignore = log.close();  // as above
}

// The FILE directory of the last VKOIHOOK1 call, kept while the window program keeps the library.
std::string& LastFileDirectory() {
  static std::string directory;
  return directory;
}

bool InSystemDirectory(std::string_view directory) {
  std::string upper(directory);
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string system = std::string(1, BootDrive()) + ":\\TRV";
  return upper == system || upper.starts_with(system + "\\");
}

}  // namespace

#define HOOK_ENTRY extern "C" __attribute__((visibility("default")))

HOOK_ENTRY HookEntry1 VKOIHOOK1;
HOOK_ENTRY HookEntry2 VKOIHOOK2;
HOOK_ENTRY HookEntry3 VKOIHOOK3;

std::uint16_t VKOIHOOK1(std::int32_t notEmpty, std::int32_t fieldLength, char* file, char* work,
                        char* /*aux1*/, char* /*aux2*/, char* /*aux3*/, char* /*aux4*/,
                        char* /*aux5*/, char* /*aux6*/, char* /*aux7*/, char* /*aux8*/,
                        char* /*aux9*/, char* /*aux10*/, char* /*aux11*/, char* /*aux12*/,
                        char* /*aux13*/, char* /*aux14*/, char* /*aux15*/, char* /*aux16*/,
                        char* /*aux17*/, char* /*aux18*/) {
  const std::string_view fileDirectory(file,
                                       ::strnlen(file, static_cast<std::size_t>(fieldLength)));
  LastFileDirectory() = std::string(fileDirectory);
  Note("VKOIHOOK1 " + std::to_string(notEmpty) + " " + std::to_string(fieldLength) + " " +
       std::string(fileDirectory));
  const std::string derived = std::string(fileDirectory) + "\\WORK";
  if (work[0] == '\0' && !fileDirectory.empty() &&
      derived.size() <= static_cast<std::size_t>(fieldLength)) {
    std::memcpy(work, derived.c_str(), derived.size() + 1);
  }
  return 0;
}

std::uint16_t VKOIHOOK2() {
  const bool refuse = InSystemDirectory(LastFileDirectory());
  Note(refuse ? "VKOIHOOK2 1" : "VKOIHOOK2");
  return refuse ? 1 : 0;
}

std::uint16_t VKOIHOOK3(std::int32_t resultCode, std::int32_t* value) {
  Note("VKOIHOOK3 " + std::to_string(resultCode));
  *value = resultCode;
  return 0;
}
