// The front end's program-wide state: one instance, read by the window thread and (for the words
// marked shared) by the worker.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "front_end/front_end_options.h"
#include "front_end/front_end_settings.h"
#include "platform/win/types.h"
#include "shared/command_line_options.h"

namespace installer::front_end {

inline constexpr std::size_t kPageStackSize = 10;

struct FrontEndState {
  // Back to the state before start-up (a second run in one process: tests).
  void reset();

  std::vector<std::string> arguments;  // the program's own, kept for the installer
  std::string ownDirectory;            // no trailing "\" unless a root ("C:\")
  std::string prefix;                  // the product prefix
  std::vector<std::byte> options = std::vector<std::byte>(shared::CommandLineOptionsLayout::kSize);
  LogProblems logProblems;
  FrontEndSettings settings;
  std::string driveSourceDirectory;  // from a first argument "/4=path"

  platform::win::WindowHandle frame = platform::win::kNoWindow;
  platform::win::WindowHandle client = platform::win::kNoWindow;
  platform::win::WindowHandle exitButton = platform::win::kNoWindow;

  std::array<platform::win::WindowHandle, kPageStackSize> pages{};
  std::size_t pageCount = 0;
  bool firstPagePosted = false;

  // What the pages hand to the installer's start.
  std::uint32_t chosenSource = 0;  // a source bit of the settings
  std::string actionOption;        // "/a=i", "/a=u" or "/a=d"; empty: the settings' action
  bool deleteThenReinstall = false;
  bool startRequested = false;

  // What a host dialog chose; the worker's setup and the transfer read it.
  std::string hostSession;       // the one-letter short name of the host session
  std::string hostDataSet;       // KRO data set or ZRO location
  std::string jqMinidisk;        // one letter
  std::string targetDirectory;   // where the installer's files are received
  std::string hostSourceOption;  // "/S:" + data set or location; empty for JQ
  std::string hostTargetOption;  // "/T:" + target directory

  // Written by the worker, read by the window thread.
  std::atomic<std::int32_t> resultCode{0};  // the process exit code
  std::atomic<std::uint32_t> installerSession{0};
  std::atomic<bool> reinstallNotice{false};  // the delete of a delete-and-reinstall failed
};

FrontEndState& FrontEnd();

// Whether the run is unattended (option /x or REMOTE_INSTALL_STATE).
bool Unattended();
// The error log the options name; empty when none.
std::string_view ErrorLog();

}  // namespace installer::front_end
