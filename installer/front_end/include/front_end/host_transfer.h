// The transfer of the installer's files from a host into the target directory: the worker
// receives them one after the other through the terminal emulator and asks the transfer dialog
// what to do after a failure or a stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "front_end/front_end_settings.h"
#include "front_end/installer_files.h"
#include "platform/win/types.h"

namespace installer::front_end {

// What a host dialog chose; it travels with the setup request to the worker.
struct HostChoice {
  std::uint32_t source = 0;  // kSourceKro, kSourceJq or kSourceZro
  std::string session;       // the one-letter short name of the host session
  std::string dataSet;       // KRO data set or ZRO library
  std::string minidisk;      // JQ: one letter
  std::string targetDirectory;
  std::string sourceOption;  // "/S:..." for the installer, or empty
  std::string targetOption;  // "/T:..." for the installer, or empty
};

// The name of the installer file `index` of the table on the host.
std::string HostFileName(const HostChoice& host, const FrontEndSettings& settings,
                         std::size_t index, const InstallerFile& file);
// Where the installer file is received to.
std::string LocalFileName(std::string_view targetDirectory, std::string_view fileName);

// Receives one file as a binary file; 0 or a front-end message number. `country` decides the
// receive options; a stop ends the emulator's waits and tries.
std::uint16_t ReceiveInstallerFile(const HostChoice& host, std::string_view localFile,
                                   std::string_view hostFile, std::uint16_t country,
                                   std::stop_token stop = {});

// The front end's own messages of the transfer.
inline constexpr platform::win::MessageId FEM_TRANSFER_HALTED = 4097;
inline constexpr platform::win::MessageId FEM_TRANSFER_ERROR = 4098;
inline constexpr platform::win::MessageId FEM_PLACE_TRANSFER_DIALOG = 4108;

// What the transfer dialog and the worker share while the files are received. The dialog answers
// a question of the worker (FEM_TRANSFER_ERROR, FEM_TRANSFER_HALTED) with AnswerTransfer.
struct TransferControl {
  std::atomic<platform::win::WindowHandle> dialog{platform::win::kNoWindow};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> continueTransfer{false};
  std::atomic<std::uint16_t> transferError{0};

  std::mutex mutex;
  std::condition_variable_any changed;
  bool answered = false;  // guarded by the mutex
};

TransferControl& Transfer();
void AnswerTransfer();

// Receives every installer file (worker thread) and reports to the transfer dialog and, when all
// arrived, FEM_TRANSFER_DONE to the main window; true then.
bool TransferInstallerFiles(const HostChoice& host, std::stop_token stop);

}  // namespace installer::front_end
