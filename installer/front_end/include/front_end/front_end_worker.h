// The front end's worker thread: it builds the installer's options from the settings, starts the
// installer window program as a child session, waits for its end and hands the result to the main
// window. The window thread never waits for it, except for the short setup of the drive source.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front_end/host_transfer.h"

namespace installer::front_end {

// What the window thread asks of the worker. The texts travel with the request: the worker never
// reads a field that the window thread may be changing.
struct WorkerRequest {
  enum class Kind : std::uint8_t {
    Setup,     // build the options for the chosen source
    Start,     // start the installer (after the setup, when none ran yet)
    Withdraw,  // no installer after all: report the last outcome
    Stop,      // the front end ends
  };
  Kind kind = Kind::Setup;
  std::uint32_t chosenSource = 0;
  std::string actionOption;       // empty: the settings' action
  std::string installerPosition;  // "/l=x,y"
  bool deleteThenReinstall = false;
  HostChoice host;  // a host source's setup: where the installer's files come from and go to
};

// The option texts that the setup builds from the settings, kept from one start to the next.
struct InstallerOptions {
  std::string sourceOption;
  std::string catalogOption;
  std::string productOption;
  std::string actionOption;
  std::string responseOption;
  std::string hostSourceOption;  // a host source's "/S:..."
  std::string hostTargetOption;  // a host source's "/T:..."
};

// The installer's command line: the text as the installer's own start would read it, and the same
// arguments one by one, as they are handed to the child session.
struct InstallerCommandLine {
  std::string text;
  std::vector<std::string> arguments;
};

// The options of the setup for a drive source, from the front end's settings and directories.
InstallerOptions DriveSourceOptions();
// The options of the setup for a host source.
InstallerOptions HostSourceOptions(const HostChoice& host);

// The command line for the installer: the options, the position of its window, the front end's
// own arguments (without a source preselection) and what unattended mode and the logs add.
InstallerCommandLine ComposeInstallerCommandLine(const InstallerOptions& options,
                                                 std::string_view installerPosition);

// Starts the worker thread; false when it cannot run. Once per start of the front end.
bool StartWorkerThread();
// Ends the worker (an installer it waits for is left running) and joins it.
void StopWorkerThread();

// Hands a request to the worker.
void PostWorkerRequest(WorkerRequest request);
// Hands the setup to the worker and returns once it has run (at once when it ran already).
void RequestSetupAndWait(std::uint32_t chosenSource);
// Hands a host source's setup to the worker, which receives the installer's files again.
void RequestHostSetup(HostChoice host);
// While the worker creates the installer's session: the main window shows the wait pointer.
bool InstallerStarting();

}  // namespace installer::front_end
