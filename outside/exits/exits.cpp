// The sample exit library VKOIEXTS.DLL. Its desktop-object entries record each object as a small
// file in the machine's desktop folder, "\TRV\DESKTOP" on the boot drive: "<title>.OBJ" holds
// the object's lines, CR LF ended, and `tarvo-machine desktop` lists them.
//
//   ADDPROGRAM TITLE;PROGRAM[;PARAMETERS]   a program object: "PROGRAM=" and "PARAMETERS="
//   ADDPROG    TITLE;PROGRAM[;PARAMETERS]   the same
//   CREATEQDSOBJECT TITLE;SETUP             an object with a setup string: "SETUP="
//
// Every object file begins with "TITLE=". A program object needs a program file that exists.
// On failure (result 1) ADDPROGRAM and ADDPROG leave the program's name in the process
// environment as PRGNAME, CREATEQDSOBJECT the title and setup string in the installer variables
// VKOOBJTITLE and VKOSETUPSTR, for the installer to tell the user.
//
// Two plain entries serve tests of the installer:
//   RETURNRC N    returns N (decimal, or hexadecimal after "0x"), cut to 16 bits
//   RECORD TEXT   appends "<n> TEXT" to "\TRV\EXITS.LOG" on the boot drive and returns 0; n counts
//                 the calls since this copy of the library was loaded, so a reload shows as 1
// VKOIHOOK3 is a general entry here that records like RECORD: a hook entry's name in a library
// that is not the installer's hook library gets the general call form.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "foundation/variables.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/machine.h"
#include "shared/exit_library.h"

namespace {

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kFailed = 1;

std::string BootDrive() {
  platform::ReloadMachine();  // each call sees the machine as it is now (tests switch machines)
  const platform::MachineConfig* machine = platform::CurrentMachine();
  return std::string(1, machine != nullptr ? machine->bootDrive : 'C') + ":";
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t semicolon = text.find(';');
    out.push_back(text.substr(0, semicolon));
    if (semicolon == std::string_view::npos)
      return out;
    text.remove_prefix(semicolon + 1);
  }
}

std::string_view Field(const std::vector<std::string_view>& fields, std::size_t n) {
  return n < fields.size() ? fields[n] : std::string_view();
}

bool ValidTitle(std::string_view title) {
  return !title.empty() && title.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

bool WriteObject(std::string_view title, const std::string& lines) {
  if (!ValidTitle(title))
    return false;
  const std::string folder = BootDrive() + "\\TRV\\DESKTOP";
  std::ignore = platform::CreateDirectory(BootDrive() + "\\TRV");  // may exist; the write tells
  std::ignore = platform::CreateDirectory(folder);                 // as above
  const std::string text = "TITLE=" + std::string(title) + "\r\n" + lines;
  return !platform::Failed(
      platform::ReplaceFileAtomically(folder + "\\" + std::string(title) + ".OBJ", text));
}

std::uint16_t AddProgram(std::string_view argument) {
  const std::vector<std::string_view> fields = Fields(argument);
  const std::string_view title = Field(fields, 0);
  const std::string_view program = Field(fields, 1);
  platform::FileInfo info;
  const bool exists = !program.empty() && !platform::Failed(platform::QueryPathInfo(program, info));
  if (exists && WriteObject(title, "PROGRAM=" + std::string(program) + "\r\nPARAMETERS=" +
                                       std::string(Field(fields, 2)) + "\r\n")) {
    return kDone;
  }
  std::ignore = platform::SetEnvironmentValue("PRGNAME", program);  // a name is never refused
  return kFailed;
}

std::uint16_t AppendRecord(std::string_view text) {
  static int calls = 0;
  const std::string line = std::to_string(++calls) + " " + std::string(text) + "\r\n";
  platform::File log;
  if (platform::Failed(log.open(BootDrive() + "\\TRV\\EXITS.LOG", platform::Access::Write,
                                platform::Share::DenyWrite, platform::Disposition::OpenOrCreate)) ||
      platform::Failed(log.seek(0, platform::SeekFrom::End)) || platform::Failed(log.write(line))) {
    return kFailed;
  }
  return platform::Failed(log.close()) ? kFailed : kDone;
}

}  // namespace

#define EXIT_ENTRY extern "C" __attribute__((visibility("default")))

EXIT_ENTRY ExitEntry ADDPROGRAM;
EXIT_ENTRY ExitEntry ADDPROG;
EXIT_ENTRY ExitEntry CREATEQDSOBJECT;
EXIT_ENTRY ExitEntry RETURNRC;
EXIT_ENTRY ExitEntry RECORD;
EXIT_ENTRY ExitEntry VKOIHOOK3;

std::uint16_t ADDPROGRAM(const char* argument) {
  return AddProgram(argument);
}

std::uint16_t ADDPROG(const char* argument) {
  return AddProgram(argument);
}

std::uint16_t CREATEQDSOBJECT(const char* argument) {
  const std::vector<std::string_view> fields = Fields(argument);
  const std::string_view title = Field(fields, 0);
  const std::string_view setup = Field(fields, 1);
  if (WriteObject(title, "SETUP=" + std::string(setup) + "\r\n"))
    return kDone;
  (void)installer::foundation::SetVariable("VKOOBJTITLE", title);
  (void)installer::foundation::SetVariable("VKOSETUPSTR", setup);
  return kFailed;
}

std::uint16_t RETURNRC(const char* argument) {
  std::string_view text(argument);
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  std::ignore = std::from_chars(text.data(), text.data() + text.size(), value, base);  // 0
  return static_cast<std::uint16_t>(value);
}

std::uint16_t RECORD(const char* argument) {
  return AppendRecord(argument);
}

std::uint16_t VKOIHOOK3(const char* argument) {
  return AppendRecord(std::string("VKOIHOOK3 ") + argument);
}
