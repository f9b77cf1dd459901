// A user exit runs as a child session whose end arrives on the termination queue. The window
// thread waits by polling, so that it can keep receiving its messages while the exit runs.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "platform/named_queue.h"
#include "platform/process.h"
#include "platform/win/window_system.h"
#include "window_program/response_file.h"

namespace installer::window_program {

namespace {

constexpr char kTerminationQueue[] = "\\QUEUES\\VKOITERM.QUE";
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// Reads of an empty queue after the session is gone before its end counts as one without notice.
constexpr int kReadsAfterEnd = 3;

// The window system the response file's run announced, 0 when none.
std::uint32_t AnnouncedWindowSystem() {
  std::string text;
  std::ignore = foundation::GetVariable("VKOIHAB", text);  // unset reads as empty
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      break;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

bool IsCommandFile(std::string_view program) {
  const std::string_view name = foundation::FileNamePart(program);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return false;
  std::string extension(name.substr(dot + 1));
  foundation::UpperCaseNls(extension);
  return extension == "CMD";
}

// Waits for the session's notice. Notices of other sessions go back onto the queue: they are
// not this wait's to take.
std::uint16_t AwaitSession(platform::NamedQueue& queue, platform::SessionId session,
                           bool answerMessages) {
  std::vector<platform::TerminationNotice> others;
  std::uint16_t result = 0;
  int readsAfterEnd = 0;
  for (;;) {
    if (answerMessages) {
      platform::win::QueuedMessage ignored;
      std::ignore = platform::win::PeekQueue(ignored);  // looking is what lets messages arrive
    }
    platform::TerminationNotice notice;
    const platform::Error e = queue.read(notice);
    if (!platform::Failed(e)) {
      if (notice.sessionId == session) {
        result = notice.result;
        break;
      }
      others.push_back(notice);
      continue;
    }
    if (e != platform::Error::QueueEmpty) {
      result = platform::Code(e);
      break;
    }
    if (platform::SessionExists(session)) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    if (++readsAfterEnd == kReadsAfterEnd)
      break;
  }
  for (const platform::TerminationNotice& other : others)
    std::ignore = queue.write(other);  // the queue is this process's own while it is open
  return result;
}

}  // namespace

std::uint16_t RunInSession(std::string_view program, std::span<const std::string> arguments) {
  if (program.empty())
    return 1;
  const bool answerMessages = AnnouncedWindowSystem() != 0;
  platform::NamedQueue queue;
  if (const platform::Error e = queue.create(kTerminationQueue); platform::Failed(e))
    return platform::Code(e);
  const platform::SessionProgram kind = IsCommandFile(program)
                                            ? platform::SessionProgram::CommandFile
                                            : platform::SessionProgram::Program;
  platform::ChildSession child;
  if (const platform::Error e = platform::StartChildSession({.program = program,
                                                             .arguments = arguments,
                                                             .kind = kind,
                                                             .terminationQueue = kTerminationQueue},
                                                            child);
      platform::Failed(e)) {
    return platform::Code(e);
  }
  const platform::SessionId session = child.id();
  child.detach();  // a wait that fails leaves the program running; its end is on the queue
  return AwaitSession(queue, session, answerMessages);
}

}  // namespace installer::window_program
