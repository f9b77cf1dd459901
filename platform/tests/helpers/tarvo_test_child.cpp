// A Tarvo program for the process tests. The first argument names what it does:
//   exit HEX                      ends with ExitProgram(HEX)
//   exitlist LOG HEX              exit list logs to LOG; ends with ExitProgram(HEX)
//   return N                      returns N from main
//   crash                         aborts
//   echo LOG ARGS...              writes its arguments, current directory and own path to LOG
//   section EVENT LOG MS          exit list logs to LOG; posts EVENT inside a must-complete
//                                 section that lasts MS milliseconds; then waits for ever
//   ignore EVENT                  ignores termination requests; posts EVENT; waits for ever
//   tree EVENT PIDLOG             starts itself with "wait", writes the grandchild's id to
//                                 PIDLOG, posts EVENT, waits for ever
//   tree EVENT PIDLOG stubborn    starts itself with "stubborn EVENT PIDLOG", waits for ever
//   stubborn EVENT PIDLOG         ignores termination requests, writes its id to PIDLOG, posts
//                                 EVENT, waits for ever
//   wait                          waits for ever
//   deleteown FILE LOG            holds FILE open for writing, logs the code of a delete of it,
//                                 then ends; its exit list logs the code of another delete
//   partner PID EVENT LOG         exit list logs to LOG; ends when process PID ends; posts EVENT
//   post WINDOW COUNT             posts COUNT messages with texts to WINDOW
//   library NAME                  loads NAME (no directory) and returns its TestDouble(21)
//   librarysection NAME EVENT LOG MS
//                                 passes through a section, loads NAME and has it pass through
//                                 a section of its own, then as "section EVENT LOG MS"
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "platform/dynamic_library.h"
#include "platform/event_semaphore.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/message_port.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

void Append(const std::string& tarvoPath, const std::string& text) {
  platform::ResolvedPath resolved;
  if (platform::ResolvePath(tarvoPath, resolved) != platform::Error::None)
    std::abort();
  std::ofstream(resolved.hostPath, std::ios::app) << text << std::flush;
}

void PostReady(const std::string& eventName) {
  platform::EventSemaphore ready;
  if (platform::Failed(ready.open(eventName)) || platform::Failed(ready.post()))
    std::abort();
}

[[noreturn]] void WaitForEver() {
  for (;;)
    ::pause();
}

const char* ReasonName(platform::ExitReason reason) {
  switch (reason) {
    case platform::ExitReason::NormalEnd:
      return "normal";
    case platform::ExitReason::Killed:
      return "killed";
    case platform::ExitReason::PartnerGone:
      return "partner";
  }
  return "?";
}

void LogExitList(const std::string& log) {
  platform::AddExitListProcedure([log](platform::ExitReason reason) {
    platform::MustCompleteSection section;  // allowed inside the exit list
    Append(log, std::string("exit-list ") + ReasonName(reason) + "\n");
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return 99;
  std::string_view mode = argv[1];
  if (mode == "exit" && argc == 3) {
    platform::ExitProgram(static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 16)));
  }
  if (mode == "exitlist" && argc == 4) {
    LogExitList(argv[2]);
    platform::ExitProgram(static_cast<std::uint16_t>(std::strtoul(argv[3], nullptr, 16)));
  }
  if (mode == "return" && argc == 3)
    return std::atoi(argv[2]);
  if (mode == "crash")
    std::abort();
  if (mode == "echo" && argc >= 3) {
    std::string text;
    for (int i = 3; i < argc; ++i)
      text += std::string("[") + argv[i] + "]";
    std::string directory;
    // A name that cannot be had stays empty, and the test that compares the output sees it.
    std::ignore = platform::CurrentDirectory(platform::CurrentDrive(), directory);
    std::string own;
    std::ignore = platform::ProgramPath(own);
    Append(argv[2], text + "\n" + platform::CurrentDrive() + ":" + directory + "\n" + own + "\n");
    return 0;
  }
  if (mode == "librarysection" && argc == 6) {
    platform::DynamicLibrary library;
    void (*passSection)() = nullptr;
    if (library.load(argv[2]) != platform::Error::None ||
        library.entry("TestPassSection", passSection) != platform::Error::None)
      return 94;
    { platform::MustCompleteSection before; }  // the program handles requests itself from here
    passSection();
    argv += 1;
    argc -= 1;
    mode = "section";
  }
  if (mode == "section" && argc == 5) {
    LogExitList(argv[3]);
    {
      platform::MustCompleteSection section;
      PostReady(argv[2]);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[4])));
      Append(argv[3], "section-end\n");
    }
    WaitForEver();
  }
  if (mode == "ignore" && argc == 3) {
    ::signal(SIGTERM, SIG_IGN);
    PostReady(argv[2]);
    WaitForEver();
  }
  if (mode == "tree" && (argc == 4 || (argc == 5 && std::string_view(argv[4]) == "stubborn"))) {
    std::string self;
    if (platform::ProgramPath(self) != platform::Error::None)
      return 98;
    const bool stubborn = argc == 5;
    const std::string arguments =
        stubborn ? std::string("stubborn ") + argv[2] + " " + argv[3] : std::string("wait");
    platform::ChildProgram grandchild;
    if (platform::StartProgram(self, arguments, grandchild) != platform::Error::None)
      return 97;
    if (!stubborn) {
      Append(argv[3], std::to_string(grandchild.pid()));
      PostReady(argv[2]);
    }
    WaitForEver();
  }
  if (mode == "stubborn" && argc == 4) {
    ::signal(SIGTERM, SIG_IGN);
    Append(argv[3], std::to_string(::getpid()));
    PostReady(argv[2]);
    WaitForEver();
  }
  if (mode == "wait")
    WaitForEver();
  if (mode == "deleteown" && argc == 4) {
    static platform::File held;  // still open when the exit list runs
    if (held.open(argv[2], platform::Access::Write, platform::Share::DenyWrite,
                  platform::Disposition::CreateOrTruncate) != platform::Error::None)
      return 92;
    const std::string file = argv[2];
    const std::string log = argv[3];
    auto deleteCode = [file] { return std::to_string(platform::Code(platform::DeleteFile(file))); };
    Append(log, deleteCode() + " ");
    platform::AddExitListProcedure(
        [deleteCode, log](platform::ExitReason) { Append(log, deleteCode()); });
    platform::ExitProgram(0);
  }
  if (mode == "partner" && argc == 5) {
    LogExitList(argv[4]);
    if (platform::WatchPartner(std::atoi(argv[2])) != platform::Error::None)
      return 96;
    PostReady(argv[3]);
    WaitForEver();
  }
  if (mode == "post" && argc == 4) {
    auto window = static_cast<platform::WindowHandle>(std::strtoul(argv[2], nullptr, 10));
    int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
      std::string text = "text " + std::to_string(i);
      if (platform::PostToWindow(window, 1000u + i, i, i * 2u, text) != platform::Error::None)
        return 95;
    }
    return 0;
  }
  if (mode == "library" && argc == 3) {
    platform::DynamicLibrary library;
    if (library.load(argv[2]) != platform::Error::None)
      return 94;
    int (*twice)(int) = nullptr;
    if (library.entry("TestDouble", twice) != platform::Error::None)
      return 93;
    return twice(21);
  }
  return 99;
}
