/*
 * Runs the installer on one background thread that takes requests in the order they were posted. A
 * setup request fixes the options and the directory for the chosen source, and for a host source
 * also fetches the files. A start request composes the command line, starts the installer as a
 * child session and polls a named queue for its end notice. Results return to the windows as
 * posted messages and through the shared state. StartWorkerThread has to come first, since
 * requests without a worker are dropped; StopWorkerThread joins the thread but leaves a running
 * installer alone.
 */
#include "front_end/front_end_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <tuple>

#include "foundation/variables.h"
#include "front_end/front_end_messages.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "front_end/iirc_ids.h"
#include "front_end/installer_files.h"
#include "platform/named_queue.h"
#include "platform/process.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/installer_paths.h"
#include "shared/logs.h"
#include "shared/result_classes.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;
using Kind = WorkerRequest::Kind;

constexpr std::uint16_t kVanishedResult = shared::kResultSevereError;
// The pause between two reads while the installer's session exists, so its end, or a stop request,
// is noticed about a tenth of a second late at worst.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// Empty reads after the session is gone before it counts as ended without a notice: its notice
// may still be on the way.
constexpr int kReadsAfterEnd = 3;
constexpr char kFrontEndMark[] = "DLDSFIXSWLIST";

// Shared by the window thread and the worker. The mutex covers the request queue and the two setup
// fields; the fields marked as the worker's own are used without it and must not be touched from
// another thread.
struct Worker {
  std::mutex mutex;
  // The _any form is needed because its wait accepts a stop token, which lets a stop request wake
  // an idle worker.
  std::condition_variable_any changed;
  std::deque<WorkerRequest> requests;
  bool setupDone = false;          // guarded by the mutex: the window thread waits for it
  std::uint32_t setupSource = 0;   // guarded by the mutex: the source the setup was made for
  std::string installerDirectory;  // the worker's own
  // Atomic because InstallerStarting() reads it without the mutex.
  std::atomic<bool> installerStarting{false};
  InstallerOptions options;       // the worker's own
  // Kept after a run so that a Withdraw request can report it again; 0 until a first run.
  std::uint16_t lastOutcome = 0;  // the worker's own
  // Declared last and so destroyed first: a thread still running is joined while the mutex and the
  // queue it uses exist.
  std::jthread thread;
};

// An empty optional means that no worker exists. Code on the worker thread may dereference it
// unchecked, because it is emptied only after the join or when the thread could not be created.
std::optional<Worker>& TheWorker() {
  static std::optional<Worker> worker;
  return worker;
}

void PostToMain(win::MessageId message, win::Param p1 = 0, win::Param p2 = 0) {
  win::WindowMayBeGone(win::PostToWindow(FrontEnd().client, message, p1, p2));
}

// Folds only the letters A to Z and needs no locale; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// Looks at the first two characters only: "/1" to "/4" match, and so does "/1abc", while "/5" and
// "1" do not.
bool PreselectsSource(std::string_view argument) {
  return argument.size() >= 2 && argument[0] == '/' && argument[1] >= '1' && argument[1] <= '4';
}

// Builds the option name from the level, "l1" for the error log or "l2" for the history log, and
// lets MatchOption test the argument at that index.
bool IsLogOption(std::span<const std::string> arguments, std::size_t index, char level) {
  const char option[] = {'l', level, '\0'};
  return shared::MatchOption(option, arguments, index) != 0;
}

// Turns /p="ABC" into /p=ABC for the argument list, where each entry is separate and needs no
// quotes to hold it together.
std::string WithoutQuotes(std::string_view text) {
  std::string plain;
  for (const char c : text)
    if (c != '"')
      plain += c;
  return plain;
}

bool IsHostSource(std::uint32_t source) {
  return source == kSourceKro || source == kSourceJq || source == kSourceZro;
}

// The installer's directory: the target directory of a host source, else where the front end
// itself lies.
std::string InstallerDirectory() {
  const std::string& directory = TheWorker()->installerDirectory;
  return directory.empty() ? FrontEnd().ownDirectory : directory;
}

// The options every source has from the settings.
InstallerOptions SettingsOptions() {
  // An empty setting leaves its option empty, and the command line then gets no argument for it.
  const FrontEndSettings& settings = FrontEnd().settings;
  InstallerOptions options;
  if (!settings.product.empty())
    options.productOption = "/p=\"" + settings.product + "\"";
  if (!settings.responseFile.empty())
    options.responseOption = "/r=\"" + settings.responseFile + "\"";
  if (!settings.action.empty())
    options.actionOption = "/a=" + settings.action;
  return options;
}

// A directory of three characters or fewer stays as it is: "C:\" already ends in a backslash,
// while "C:\TEMP" becomes "C:\TEMP\".
std::string WithBackslash(std::string directory) {
  if (directory.size() > 3)
    directory += '\\';
  return directory;
}

// Waits for the session's end notice. A session that is gone without one failed: no result ever
// counts as success.
std::uint16_t PollForEnd(platform::NamedQueue& queue, std::stop_token stop) {
  FrontEndState& state = FrontEnd();
  int readsAfterEnd = 0;
  while (!stop.stop_requested()) {
    platform::TerminationNotice notice;
    const platform::Error e = queue.read(notice);
    if (!platform::Failed(e)) {
      // A notice from another session is dropped and the next one is read at once.
      if (notice.sessionId != state.installerSession.load())
        continue;
      state.resultCode = notice.result;
      // Cleared as soon as the notice is taken, so that the state no longer names a session that
      // has ended.
      state.installerSession = 0;
      return notice.result;
    }
    // An empty queue is the normal case while waiting. Another read error ends the wait, and its
    // code becomes the outcome.
    if (e != platform::Error::QueueEmpty)
      return platform::Code(e);
    // The queue is read before the session is checked, so a notice that arrives between the two
    // steps is still found by the next read.
    if (platform::SessionExists(static_cast<platform::SessionId>(state.installerSession.load()))) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    // With the limit of 3, the first two empty reads after the end go round again and the third
    // gives up.
    if (++readsAfterEnd == kReadsAfterEnd)
      break;
  }
  // The front end ends and leaves the installer running: nothing vanished, and the result of the
  // last run stays the program's.
  if (stop.stop_requested())
    return kVanishedResult;
  state.resultCode = kVanishedResult;
  if (!ErrorLog().empty()) {
    // A log that cannot be written loses the line.
    std::ignore = shared::WriteHistoryLine(
        ErrorLog(), "VKOIDLDS: Das Installationsdienstprogramm endete ohne Ergebnis.");
  }
  return kVanishedResult;
}

// One run of the installer; the outcome.
std::uint16_t RunInstaller(platform::NamedQueue& queue, const InstallerOptions& options,
                           const WorkerRequest& request, std::stop_token stop) {
  FrontEndState& state = FrontEnd();
  Worker& worker = *TheWorker();
  const std::string directory = InstallerDirectory();
  // The form with the backslash is for joining the program name and for the variable; the working
  // directory is passed without it.
  const std::string withSlash = WithBackslash(directory);
  // The installer also finds itself without it.
  std::ignore = foundation::SetVariable("VKOITMPDIR", withSlash);
  // Only the installer that came with this front end: never one found along a search path.
  const std::string program = withSlash + InstallerFileTable(state.prefix).at(1).name;
  const InstallerCommandLine line = ComposeInstallerCommandLine(options, request.installerPosition);
  platform::ChildSession installer;
  const platform::Error e = platform::StartChildSession({.program = program,
                                                         .arguments = line.arguments,
                                                         .workingDirectory = directory,
                                                         .terminationQueue = queue.name()},
                                                        installer);
  if (platform::Failed(e)) {
    // Lowered on this path too, or InstallerStarting() would go on reporting a start that has
    // failed.
    worker.installerStarting = false;
    PostToMain(FEM_SHOW_MESSAGE, MSG_INSTALLER_NOT_STARTED, kStyleCancelError);
    return platform::Code(e);
  }
  // The session id is stored before the starting flag is lowered. A reader that checks the flag
  // first and then the id therefore never finds both clear while this installer runs.
  state.installerSession = installer.id();
  installer.detach();  // a front end that ends leaves the installer running
  worker.installerStarting = false;
  return PollForEnd(queue, stop);
}

std::uint16_t RunStartPhase(const WorkerRequest& request, std::stop_token stop) {
  FrontEndState& state = FrontEnd();
  Worker& worker = *TheWorker();
  // Raised before the queue is created, so the whole preparation counts as starting.
  worker.installerStarting = true;
  platform::NamedQueue queue;
  // One queue serves both runs of a delete with reinstall and lives until this phase returns. Its
  // name goes to the installer, which sends the end notice there.
  if (const platform::Error e = queue.create("\\QUEUES\\" + state.prefix + "IDLDS.QUE");
      platform::Failed(e)) {
    worker.installerStarting = false;
    PostToMain(FEM_SHOW_MESSAGE, MSG_INSTALLER_NOT_STARTED, kStyleCancelError);
    return platform::Code(e);
  }
  // Works on a copy: an action given with this request must not stay in the worker's options for a
  // later start.
  InstallerOptions options = worker.options;
  if (!request.actionOption.empty())
    options.actionOption = request.actionOption;
  std::uint16_t outcome = RunInstaller(queue, options, request, stop);
  // The second run depends on the first. An outcome of 4, for example, sets reinstallNotice and is
  // returned as it is; an outcome of 0 leads to a run with "/a=i", whose outcome is returned
  // instead.
  if (request.deleteThenReinstall) {
    if (outcome != 0) {
      state.reinstallNotice = true;
    } else if (!stop.stop_requested()) {
      options.actionOption = "/a=i";
      // The first run lowered the flag, so it has to be raised again for the second start.
      worker.installerStarting = true;
      outcome = RunInstaller(queue, options, request, stop);
    }
  }
  return outcome;
}

// Writes both fields under one lock, because RequestSetupAndWait tests them together, and wakes it
// even when the setup failed.
void FinishSetup(std::uint32_t source, bool done) {
  Worker& worker = *TheWorker();
  std::lock_guard lock(worker.mutex);
  worker.setupDone = done;
  worker.setupSource = source;
  worker.changed.notify_all();
}

// A setup is made again when the source changed since the last one, so that a drive source never
// starts the installer with a host's options or from a host's target directory.
void RunSetup(const WorkerRequest& request, std::stop_token stop) {
  Worker& worker = *TheWorker();
  const bool host = IsHostSource(request.chosenSource);
  {
    std::lock_guard lock(worker.mutex);
    // Only a drive setup can be reused. A host request may name another session, data set or
    // directory under the same source, so it is always carried out.
    if (!host && worker.setupDone && worker.setupSource == request.chosenSource)
      return;
    // Withdrawn before the work starts, so that nobody takes the previous setup for the new one.
    worker.setupDone = false;
  }
  if (!host) {
    worker.options = DriveSourceOptions();
    worker.installerDirectory = FrontEnd().ownDirectory;
    FinishSetup(request.chosenSource, true);
    return;
  }
  worker.options = HostSourceOptions(request.host);
  worker.installerDirectory = request.host.targetDirectory;
  // Only a transfer that brought every file leaves the setup done.
  FinishSetup(request.chosenSource, TransferInstallerFiles(request.host, stop));
}

// The session is cleared before the message goes out, so the handler of the result finds no
// installer running. Without a user the frame is also told to close, after the result was posted.
void HandOverResult(std::uint16_t outcome) {
  FrontEnd().installerSession = 0;
  PostToMain(FEM_INSTALLER_RESULT, outcome, 0);
  if (Unattended())
    win::WindowMayBeGone(win::PostToWindow(FrontEnd().frame, win::msg::kClose, 0, 0));
}

void WorkerMain(std::stop_token stop) {
  Worker& worker = *TheWorker();
  for (;;) {
    WorkerRequest request;
    {
      std::unique_lock lock(worker.mutex);
      // The wait gives false only when a stop was requested and the queue is empty; a request
      // still queued at that moment is taken first.
      if (!worker.changed.wait(lock, stop, [&] { return !worker.requests.empty(); }))
        return;
      // Moved out so that the lock is free during the work and the window thread can post while an
      // installer runs.
      request = std::move(worker.requests.front());
      worker.requests.pop_front();
    }
    switch (request.kind) {
      case Kind::Stop:
        return;
      case Kind::Setup:
        RunSetup(request, stop);
        break;
      // Sends the same pair of messages as a real run without starting anything, and repeats the
      // last outcome.
      case Kind::Withdraw:
        PostToMain(FEM_INSTALLER_STARTED);
        HandOverResult(worker.lastOutcome);
        break;
      case Kind::Start:
        // A host's setup comes only with its transfer dialog.
        if (!IsHostSource(request.chosenSource))
          RunSetup(request, stop);
        PostToMain(FEM_INSTALLER_STARTED);
        worker.lastOutcome = RunStartPhase(request, stop);
        // After a stop request the thread ends without posting a result.
        if (stop.stop_requested())
          return;
        HandOverResult(worker.lastOutcome);
        break;
    }
  }
}

}  // namespace

// With the own directory "C:\INST" and the catalog "A.CAT" the option becomes "/c=C:\INST\A.CAT".
// A drive source directory, when set, replaces the own directory.
InstallerOptions DriveSourceOptions() {
  const FrontEndState& state = FrontEnd();
  const FrontEndSettings& settings = state.settings;
  InstallerOptions options = SettingsOptions();
  options.sourceOption = "/o=DRIVE";
  if (!settings.catalogDrive.empty()) {
    std::string directory =
        state.driveSourceDirectory.empty() ? state.ownDirectory : state.driveSourceDirectory;
    if (directory.empty() || directory.back() != '\\')
      directory += '\\';
    options.catalogOption = "/c=" + directory + settings.catalogDrive;
  }
  return options;
}

// Each source writes its catalog name in its own form, with the session and a colon in front.
// Without a catalog setting the catalog option stays empty.
InstallerOptions HostSourceOptions(const HostChoice& host) {
  const FrontEndSettings& settings = FrontEnd().settings;
  InstallerOptions options = SettingsOptions();
  const std::string session = host.session + ":";
  // Session H, data set USER.PKG, qualifier NLS and catalog CAT give "/c=H:USER.PKG.NLS(CAT)";
  // without the qualifier it is "/c=H:USER.PKG(CAT)".
  if (host.source == kSourceKro) {
    options.sourceOption = "/o=KRO";
    if (!settings.catalogKro.empty()) {
      options.catalogOption = "/c=" + session + host.dataSet;
      if (!settings.kroNlsQualifiers.empty())
        options.catalogOption += "." + settings.kroNlsQualifiers;
      options.catalogOption += "(" + settings.catalogKro + ")";
    }
  } else if (host.source == kSourceZro) {
    options.sourceOption = "/o=ZRO";
    if (!settings.catalogZro.empty()) {
      options.catalogOption = "/c=" + session + host.dataSet + "." + settings.zroNlsLocation + "." +
                              settings.catalogZro;
    }
  } else {
    options.sourceOption = "/o=JQ";
    // Catalog CAT, type TYP and minidisk MD on session H give /c="H:CAT TYP MD". The quotes hold
    // the three words together in the text form and are removed for the argument list.
    if (!settings.catalogJq.empty()) {
      options.catalogOption = "/c=\"" + session + settings.catalogJq + " " + settings.jqNlsType +
                              " " + host.minidisk + "\"";
    }
  }
  options.hostSourceOption = host.sourceOption;
  options.hostTargetOption = host.targetOption;
  return options;
}

// Builds the same command line twice: as one text with quotes, and as a list of separate
// arguments, which is what RunInstaller hands to the child session. The options come first, then
// the front end's own arguments, then what has to be added.
InstallerCommandLine ComposeInstallerCommandLine(const InstallerOptions& options,
                                                 std::string_view installerPosition) {
  const FrontEndState& state = FrontEnd();
  InstallerCommandLine line;
  bool first = true;
  for (const std::string_view part :
       {std::string_view(options.sourceOption), std::string_view(options.catalogOption),
        std::string_view(options.productOption), std::string_view(options.actionOption),
        installerPosition, std::string_view(options.responseOption)}) {
    // An empty part still gets its separating blank in the text, so a missing catalog leaves two
    // blanks between source and product, but it adds no entry to the list.
    if (!first)
      line.text += ' ';
    first = false;
    line.text += part;
    if (!part.empty())
      line.arguments.push_back(WithoutQuotes(part));
  }
  const std::span<const std::string> arguments = state.arguments;
  bool usableErrorLogPassed = false;
  bool unattendedPassed = false;
  // Starts at 1 because entry 0 is the program itself.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only the first argument can preselect a source. It is meant for the front end and is not
    // passed on; the same text further back is.
    if (i == 1 && PreselectsSource(argument))
      continue;
    // A log option whose file proved unusable is left out. A usable error log option is
    // remembered, so that no second one is added below.
    if (IsLogOption(arguments, i, '1')) {
      if (state.logProblems.errorLogUnusable)
        continue;
      usableErrorLogPassed = true;
    } else if (IsLogOption(arguments, i, '2') && state.logProblems.historyLogUnusable) {
      continue;
    }
    // Remembers "/x" in either case, so that the switch is not added twice.
    unattendedPassed = unattendedPassed || EqualsIgnoringCase(argument, "/x");
    // In the text a final backslash would escape the closing quote.
    const bool endsWithBackslash = !argument.empty() && argument.back() == '\\';
    line.text += " \"" + argument + (endsWithBackslash ? "\\" : "") + "\"";
    line.arguments.push_back(argument);
  }
  auto add = [&line](std::string argument) {
    line.text += " " + argument;
    line.arguments.push_back(std::move(argument));
  };
  if (Unattended() && !unattendedPassed)
    add("/x");
  // Covers an error log that stands in the option record but did not arrive as an argument.
  if (!ErrorLog().empty() && !usableErrorLogPassed)
    add("/L1:" + std::string(ErrorLog()));
  for (const std::string& hostOption : {options.hostSourceOption, options.hostTargetOption}) {
    if (!hostOption.empty())
      add(hostOption);
  }
  // Added last to every command line composed here.
  add(kFrontEndMark);
  return line;
}

// A second call changes nothing and returns false. If the thread cannot be created the worker is
// removed again, so that later requests are dropped instead of waiting for a thread that is not
// there.
bool StartWorkerThread() {
  std::optional<Worker>& worker = TheWorker();
  if (worker)
    return false;
  worker.emplace();
  try {
    worker->thread = std::jthread(WorkerMain);
  } catch (const std::system_error&) {
    worker.reset();
    return false;
  }
  return true;
}

void StopWorkerThread() {
  std::optional<Worker>& worker = TheWorker();
  if (!worker)
    return;
  // The stop request wakes an idle worker and ends the polling at its next pass. The join must
  // come before the reset, because the thread uses the worker until it returns.
  worker->thread.request_stop();
  if (worker->thread.joinable())
    worker->thread.join();
  worker.reset();
}

void PostWorkerRequest(WorkerRequest request) {
  std::optional<Worker>& worker = TheWorker();
  if (!worker)
    return;
  std::lock_guard lock(worker->mutex);
  worker->requests.push_back(std::move(request));
  worker->changed.notify_all();
}

// Blocks the caller, without a time limit, until a setup for this source is done, so it must not
// be called on the worker thread. The request carries no host choice; host sources go through
// RequestHostSetup.
void RequestSetupAndWait(std::uint32_t chosenSource) {
  std::optional<Worker>& worker = TheWorker();
  if (!worker)
    return;
  std::unique_lock lock(worker->mutex);
  // The source is compared too, or a setup made for the previous source would end the wait.
  const auto done = [&] { return worker->setupDone && worker->setupSource == chosenSource; };
  if (done())
    return;
  worker->requests.push_back(WorkerRequest{.kind = Kind::Setup, .chosenSource = chosenSource});
  worker->changed.notify_all();
  worker->changed.wait(lock, done);
}

void RequestHostSetup(HostChoice host) {
  // Read first, because the host choice is then moved into the request.
  const std::uint32_t source = host.source;
  PostWorkerRequest(
      WorkerRequest{.kind = Kind::Setup, .chosenSource = source, .host = std::move(host)});
}

// True from the beginning of a start phase until the session id is known or the start has failed;
// false without a worker.
bool InstallerStarting() {
  const std::optional<Worker>& worker = TheWorker();
  return worker && worker->installerStarting.load();
}

}  // namespace installer::front_end
