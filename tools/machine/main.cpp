// tarvo-machine: makes a Tarvo machine and looks into it from the host.
//
//   tarvo-machine init ROOT                 a machine with drives A (removable, empty), C (boot)
//                                           and D; code page 850, country 1
//   tarvo-machine drives                    the drives of $TARVO_ROOT
//   tarvo-machine dir PATTERN [MASK]        find-first/next, e.g. dir "C:\TRV\*.*" 0x37
//   tarvo-machine put HOSTFILE TARVOPATH    copy a host file into the machine
//   tarvo-machine get TARVOPATH             write a machine file to standard output
//   tarvo-machine ini PATH                  list the applications and keys of an INI profile
//   tarvo-machine ini PATH APP KEY          print one value
//   tarvo-machine ini PATH APP KEY VALUE    write one value (text)
//   tarvo-machine ini PATH APP KEY --delete delete one key
//   tarvo-machine next-start                carry out the command files of the boot-time
//                                           replacement driver named in CONFIG.SYS
//   tarvo-machine desktop                   list the desktop objects that installs created
//   tarvo-machine insert X: [LABEL]         put a disk (named LABEL) into removable drive X
//   tarvo-machine remove X:                 take the disk out of removable drive X
//   tarvo-machine host-session [X: TYPE FOLDER [FUNCTION=CODES...] | X: --delete]
//                                           list or configure the host sessions that the
//                                           emulator stand-in TLKSRV32.DLL serves
//   tarvo-machine swipe HEXBYTES            swipe a code card holding these bytes through the
//                                           card reader (MAGCALLS.DLL)
//   tarvo-machine freespace X: BYTES|host   drive X reports BYTES free (host: its real space)
//
// INI profiles are binary files: this tool is the way to read and change them by hand. Texts
// are shown as they are stored (code-page bytes); other bytes are shown as \xHH.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host_files.h"
#include "machine/card_swipe.h"
#include "machine/desktop.h"
#include "machine/host_sessions.h"
#include "machine/media.h"
#include "machine/next_start.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/ini_profile.h"
#include "platform/machine.h"

namespace {

using platform::Error;

// Prints the error as text and number and returns the exit status, so a command can end with
// `return Fail(...)`. Status 1 means that the command was understood but failed.
int Fail(const std::string& what, Error e) {
  std::cerr << "tarvo-machine: " << what << ": " << platform::ErrorText(e) << " ("
            << platform::Code(e) << ")\n";
  return 1;
}

// Shared by Usage and Help; a new command has to be added here, in the longer text of Help and in
// main.
constexpr const char* kUsage =
    "usage: tarvo-machine init ROOT | drives | dir PATTERN [MASK] | put HOSTFILE PATH"
    " | get PATH | ini PATH [APP KEY [VALUE|--delete]] | next-start | desktop"
    " | insert X: [LABEL] | remove X: | swipe HEXBYTES | freespace X: BYTES|host"
    " | host-session [X: TYPE FOLDER [FUNCTION=CODES...] | X: --delete]\n";

// Status 2 lets a script tell a wrongly written command from one that failed with 1.
int Usage() {
  std::cerr << "tarvo-machine: " << kUsage;
  return 2;
}

// Goes to standard output with status 0, as help was asked for, and needs no machine. The raw
// string keeps backslashes and quotes as written, but its text must not contain a closing
// parenthesis directly followed by a double quote, which would end it.
int Help() {
  std::cout << kUsage << R"(
  init ROOT                  a machine with drives A (removable, empty), C (boot) and D;
                             code page 850, country 1
  drives                     the drives of $TARVO_ROOT
  dir PATTERN [MASK]         find-first/next, e.g. dir "C:\TRV\*.*" 0x37
  put HOSTFILE TARVOPATH     copy a host file into the machine
  get TARVOPATH              write a machine file to standard output
  ini PATH                   list the applications and keys of an INI profile
  ini PATH APP KEY           print one value
  ini PATH APP KEY VALUE     write one value (text)
  ini PATH APP KEY --delete  delete one key
  next-start                 carry out the command files of the boot-time replacement
                             driver named in the boot drive's CONFIG.SYS, then empty them
  desktop                    list the desktop objects that installs created (C:\TRV\DESKTOP)
  insert X: [LABEL]          put a disk into removable drive X, with LABEL as its volume
                             label (a program waiting for it sees it); on a machine whose
                             one diskette drive serves A: and B: the disk is in both
  remove X:                  take the disk out of removable drive X
  host-session               list the host sessions of the emulator stand-in (TLKSRV32.DLL)
  host-session X: TYPE FOLDER [FUNCTION=CODES...]
                             make session X (A to Z) a JQ, KRO or ZRO host that serves the
                             host folder FOLDER: KRO data sets are files, partitioned ones
                             folders of members ('HLQ.PKG(MEM)' is HLQ.PKG/MEM); ZRO members
                             are LIB/SUB/MEMBER.TYPE; JQ files are NAME.TYPE. Text transfers
                             are translated from the host code page (037 unless the transfer
                             names one) to the PC's; binary ones are copied. FUNCTION=CODES
                             scripts the return codes of a function's next calls, e.g. 91=4,4,3
                             (busy twice, then the transfer) or 1=1* (never connects)
  host-session X: --delete   remove session X
  swipe HEXBYTES             swipe a code card through the card reader: the card holds these
                             bytes ("03 02 A1 B2", up to 500); a program reading cards gets it
                             next. Cards wait as files *.CRD in C:\TRV\MAGCARD (on the boot
                             drive); DEVICE.CFG there scripts the reader's answers (status word,
                             failures), see outside/magcalls/include/magcalls/card_device.h
  freespace X: BYTES|host    drive X reports BYTES as its free space, to try what programs do
                             on a full drive (writes are not limited by it); host gives it the
                             host's free space back ("freespace=X BYTES" in machine.cfg)

The machine prints when $TARVO_ROOT/machine.cfg holds a line "spool=FOLDER" (a host folder,
relative to the machine root unless it starts with "/"): each print job becomes a new file
JOB00001.PRN, JOB00002.PRN, ... there. Without that line the machine has no print spooler.

The host sessions live in $TARVO_ROOT/termlink.cfg; the stand-in writes each call it takes
(function, data, return code) to $TARVO_ROOT/termlink.log.
)";
  return 0;
}

// On null the reason has already been printed, so callers just return 1. The pointer is borrowed
// and must not be deleted.
const platform::MachineConfig* RequireMachine() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  if (machine == nullptr) {
    std::cerr << "tarvo-machine: no machine: " << platform::MachineErrorText()
              << " (set TARVO_ROOT to a machine root; make one with 'tarvo-machine init')\n";
  }
  return machine;
}

std::string Printable(std::string_view bytes) {
  std::string out;
  // Read as unsigned char: with a signed char, bytes from 0x80 up would be negative, fail the test
  // below and be escaped instead of shown as stored.
  for (unsigned char c : bytes) {
    // The backslash is escaped too, so a \x in the output always stands for an escape: a stored
    // backslash comes out as \x5C and a line feed as \x0A, which also keeps each text on one line.
    if (c >= 0x20 && c != 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // Backslash, x, two digits and the terminating zero take exactly five characters.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Does not call RequireMachine, since the machine is only being made here.
int Init(const std::filesystem::path& root) {
  platform::MachineConfig config;
  // Made absolute so that the drive folders and the printed export line hold from whatever
  // directory the tool is used later.
  config.root = std::filesystem::absolute(root);
  // Drive A starts as not ready, that is without a disk, until the insert command puts one in. The
  // folders are relative here and get the root put before them in the loop.
  config.drives = {{'A', "drives/A", platform::DriveKind::Removable, "", false},
                   {'C', "drives/C", platform::DriveKind::Fixed, "SYSTEM", true},
                   {'D', "drives/D", platform::DriveKind::Fixed, "DATA", true}};
  for (auto& drive : config.drives) {
    // With the root /m, drives/C becomes /m/drives/C. The reference in the loop matters, as the
    // changed folder is what gets saved.
    drive.folder = config.root / drive.folder;
    std::filesystem::create_directories(drive.folder);
  }
  // Makes TRV and SYSTEM in one call; folders that exist already are left as they are.
  std::filesystem::create_directories(config.root / "drives/C/TRV/SYSTEM");
  if (const Error e = platform::SaveMachineConfig(config); platform::Failed(e)) {
    return Fail("cannot write the machine configuration", e);
  }
  std::cout << "machine made in " << config.root.string()
            << "\nexport TARVO_ROOT=" << config.root.string() << "\n";
  return 0;
}

int Drives() {
  const platform::MachineConfig* machine = RequireMachine();
  if (machine == nullptr)
    return 1;
  // Indexed by the number of the drive's kind, so the order must follow platform::DriveKind, and a
  // new kind needs a name here.
  static constexpr const char* kKinds[] = {"fixed", "remote", "removable"};
  for (const auto& drive : machine->drives) {
    std::cout << drive.letter << ": " << kKinds[static_cast<int>(drive.kind)]
              << (drive.ready ? "" : " (not ready)")
              << (drive.letter == machine->bootDrive ? " boot" : "") << "  \"" << drive.label
              << "\"  " << drive.folder.string() << "\n";
  }
  // Zero means that no drive is shared; otherwise the value is the letter the one drive answers to
  // at the moment.
  if (machine->oneDiskette != 0) {
    std::cout << "A: and B: are one diskette drive, answering to " << machine->oneDiskette
              << ": now\n";
  }
  return 0;
}

int Dir(const std::string& pattern, std::uint32_t mask) {
  if (RequireMachine() == nullptr)
    return 1;
  platform::DirectorySearch search;
  platform::FileInfo info;
  Error e = search.first(pattern, mask, info);
  // Nothing found on the first call is a normal answer with status 0, not a failure.
  if (e == Error::NoMoreFiles) {
    std::cout << "no files\n";
    return 0;
  }
  // Runs until a call fails, with the normal end also arriving as an error; the return below tells
  // the two apart. Entries listed before a real failure have been printed by then.
  for (; !Failed(e); e = search.next(info)) {
    // The line takes 39 characters with a size of up to twelve digits and 47 with the twenty
    // digits of the largest 64-bit size, so it fits. The name has no such limit and is written
    // separately.
    char line[64];
    std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u  %c%c%c%c%c  %12llu  ",
                  info.lastWriteDate.year, info.lastWriteDate.month, info.lastWriteDate.day,
                  info.lastWriteTime.hours, info.lastWriteTime.minutes,
                  info.attributes & platform::attr::kDirectory ? 'd' : '-',
                  info.attributes & platform::attr::kReadOnly ? 'r' : '-',
                  info.attributes & platform::attr::kHidden ? 'h' : '-',
                  info.attributes & platform::attr::kSystem ? 's' : '-',
                  info.attributes & platform::attr::kArchived ? 'a' : '-',
                  static_cast<unsigned long long>(info.size));
    std::cout << line << Printable(info.name) << "\n";
  }
  return e == Error::NoMoreFiles ? 0 : Fail(pattern, e);
}

// The host file is read in full first, so one that cannot be read leaves the machine's file
// untouched.
int Put(const std::string& hostFile, const std::string& tarvoPath) {
  if (RequireMachine() == nullptr)
    return 1;
  std::string contents;
  if (!tools::host_files::ReadHostFile(hostFile, contents)) {
    std::cerr << "tarvo-machine: cannot read " << hostFile << "\n";
    return 1;
  }
  const Error e = platform::ReplaceFileAtomically(tarvoPath, contents);
  return platform::Failed(e) ? Fail(tarvoPath, e) : 0;
}

int Get(const std::string& tarvoPath) {
  if (RequireMachine() == nullptr)
    return 1;
  std::string contents;
  // The whole file is in memory before the first byte goes out, so a failed read leaves standard
  // output empty.
  if (const Error e = platform::ReadWholeFile(tarvoPath, contents); platform::Failed(e))
    return Fail(tarvoPath, e);
  // Written by length and without Printable or an added newline, so zero bytes pass through and
  // redirected output gets just the file's bytes.
  std::cout.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return 0;
}

// Expects 1, 3 or 4 words, which main has checked: the path alone lists, with APP and KEY it
// reads, and a fourth word changes the key. args[3] below relies on this.
int Ini(const std::vector<std::string>& args) {
  if (RequireMachine() == nullptr)
    return 1;
  platform::IniProfile profile;
  if (const Error e = profile.open(args[0]); platform::Failed(e))
    return Fail(args[0], e);
  if (args.size() == 1) {
    for (const auto& app : profile.applications()) {
      std::cout << "[" << Printable(app) << "]\n";
      for (const auto& key : profile.keys(app)) {
        // A key whose value cannot be read is listed with an empty value instead of ending the
        // listing.
        std::cout << "  " << Printable(key) << " = "
                  << Printable(profile.read(app, key).value_or("")) << "\n";
      }
    }
    return 0;
  }
  if (args.size() == 3) {
    const auto value = profile.read(args[1], args[2]);
    // A missing key is an error, while a key with an empty value prints an empty line and
    // succeeds.
    if (!value) {
      std::cerr << "tarvo-machine: no key " << args[2] << " in " << args[1] << "\n";
      return 1;
    }
    std::cout << Printable(*value) << "\n";
    return 0;
  }
  // The word --delete in the value's place is taken as the option, so it is not available as a
  // value to write.
  const Error change = args[3] == "--delete" ? profile.deleteKey(args[1], args[2])
                                             : profile.write(args[1], args[2], args[3]);
  if (platform::Failed(change))
    return Fail(args[1] + " " + args[2], change);
  // Closed explicitly so that an error in closing reaches the exit status; the reading paths above
  // return without this.
  const Error closed = profile.close();
  return platform::Failed(closed) ? Fail(args[0], closed) : 0;
}

int NextStart() {
  if (RequireMachine() == nullptr)
    return 1;
  // The count of failed commands, or -1, is reduced to 1: an exit status keeps only the low eight
  // bits on the host, so 256 failures would otherwise look like success.
  return tools::machine::RunNextStart(std::cerr) == 0 ? 0 : 1;
}

int Desktop() {
  // Checked here because the listing itself falls back to drive C when there is no machine and
  // would not report that.
  if (RequireMachine() == nullptr)
    return 1;
  return tools::machine::ListDesktopObjects(std::cout);
}

}  // namespace

// Picks the command by its name and its number of words together; one that matches in name but not
// in number falls through to Usage at the end. The value returned by the command becomes the exit
// status.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty())
    return Usage();
  const std::string& command = args[0];
  if (command == "--help")
    return Help();
  // The words after the command, so the counts below are those of its operands alone.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "init" && rest.size() == 1)
    return Init(rest[0]);
  if (command == "drives" && rest.empty())
    return Drives();
  // Base 0 lets the mask be written as 0x37, 55 or 067, which are all the same number; a word that
  // is no number gives 0.
  if (command == "dir" && (rest.size() == 1 || rest.size() == 2))
    return Dir(rest[0], rest.size() == 2 ? std::strtoul(rest[1].c_str(), nullptr, 0) : 0x37);
  if (command == "put" && rest.size() == 2)
    return Put(rest[0], rest[1]);
  if (command == "get" && rest.size() == 1)
    return Get(rest[0]);
  // Two words, a path and an application without a key, are not a form of this command and end in
  // Usage.
  if (command == "ini" && (rest.size() == 1 || rest.size() == 3 || rest.size() == 4))
    return Ini(rest);
  if (command == "next-start" && rest.empty())
    return NextStart();
  if (command == "desktop" && rest.empty())
    return Desktop();
  // Both commands share one call: the comparison with "insert" says whether a disk is present
  // afterwards, and remove never has a second word, so its label is empty.
  if ((command == "insert" && (rest.size() == 1 || rest.size() == 2)) ||
      (command == "remove" && rest.size() == 1)) {
    if (RequireMachine() == nullptr)
      return 1;
    // The label expression makes a temporary string, which lives until the call returns, so the
    // string_view parameter has something to point at throughout.
    return tools::machine::ChangeMedium(rest[0], command == "insert", std::cerr,
                                        rest.size() == 2 ? rest[1] : "");
  }
  // The words are not counted here, as HostSessionCommand tells its forms apart itself and reports
  // a wrong one with status 1, not 2.
  if (command == "host-session") {
    const platform::MachineConfig* machine = RequireMachine();
    if (machine == nullptr)
      return 1;
    return tools::machine::HostSessionCommand(machine->root, rest, std::cout, std::cerr);
  }
  if (command == "swipe" && !rest.empty()) {
    if (RequireMachine() == nullptr)
      return 1;
    std::string hex;
    // Bytes may come as one quoted word or as several: 03 02 A1 becomes "03 02 A1 ", whose last
    // blank the parser skips. The blank also keeps the words apart, so 0 3 is refused and not read
    // as 03.
    for (const std::string& part : rest)
      hex += part + " ";
    return tools::machine::SwipeCard(hex, std::cerr);
  }
  if (command == "freespace" && rest.size() == 2) {
    if (RequireMachine() == nullptr)
      return 1;
    return tools::machine::SetFreeSpace(rest[0], rest[1], std::cerr);
  }
  // Reached by unknown commands and by known ones with a wrong number of words.
  return Usage();
}
