/*
 * Fetches the installer's files one by one from a host into the target directory and keeps a
 * progress dialog informed. TransferInstallerFiles runs on the worker thread: for each table entry
 * it builds the local and the host name, posts both to the dialog and receives the file. After an
 * error or a wish to stop it asks the dialog and sleeps until AnswerTransfer wakes it. The flags
 * in the shared control object then decide whether it goes on.
 */
#include "front_end/host_transfer.h"

#include <array>
#include <string>

#include "engine/file_fetch.h"
#include "engine/host_receive.h"
#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "platform/dynamic_library.h"
#include "platform/nls.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/engine_protocol.h"
#include "shared/request_block.h"
#include "window_program/progress_dialogs.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;

// The status line while a file is received ("Übertragen", code page bytes).
constexpr char kTransferring[] =
    "\x9A"
    "bertragen";

// The member settings name entries 1, 3 and 5 of the table; the settings keep them in the order
// resource library, message file, help file.
constexpr std::array<std::ptrdiff_t, 5> kMemberSetting{1, -1, 0, -1, 2};

const std::array<std::string, 3>& MembersOf(std::uint32_t source, const FrontEndSettings& s) {
  if (source == kSourceKro)
    return s.kroMembers;
  if (source == kSourceZro)
    return s.zroMembers;
  return s.jqMembers;
}

// Entry 0 takes setting 1 and entry 2 takes setting 0. Entries 1 and 3, those past the table and
// those with an empty setting use the file name up to its last dot, so "A.DLL" gives "A".
std::string MemberOf(std::uint32_t source, const FrontEndSettings& settings, std::size_t index,
                     const InstallerFile& file) {
  if (index < kMemberSetting.size() && kMemberSetting[index] >= 0) {
    const std::string& member = MembersOf(source, settings)[kMemberSetting[index]];
    if (!member.empty())
      return member;
  }
  return file.name.substr(0, file.name.rfind('.'));
}

// Kind 'B' selects the base location; every other kind gets the language one.
std::string LocationOf(std::uint32_t source, const FrontEndSettings& s, char kind) {
  const bool base = kind == 'B';
  if (source == kSourceKro)
    return base ? s.kroBaseQualifiers : s.kroNlsQualifiers;
  if (source == kSourceZro)
    return base ? s.zroBaseLocation : s.zroNlsLocation;
  return base ? s.jqBaseType : s.jqNlsType;
}

// The system's country decides the receive options; it is asked once.
std::uint16_t KeptCountry() {
  static const std::uint16_t country = platform::nls::CurrentCountry();
  return country;
}

// Loaded anew for each post, because the handle can change while the worker runs.
win::WindowHandle Dialog() {
  return Transfer().dialog.load();
}

bool PostToDialog(win::MessageId message, win::Param p1 = 0, win::Param p2 = 0) {
  return !platform::Failed(win::PostToWindow(Dialog(), message, p1, p2));
}

// The names travel as owned copies: the dialog may handle them after the worker moved on.
void PostNames(std::string_view local, std::string_view host) {
  // Both names travel in one string with a zero byte between them; the view carries the full
  // length, so the zero does not cut it short.
  std::string names(local);
  names += '\0';
  names += host;
  win::WindowMayBeGone(win::PostToWindow(Dialog(), shared::INSTM_STATUS_TEXT, 1, 0,
                                         std::string_view(kTransferring)));
  win::WindowMayBeGone(
      win::PostToWindow(Dialog(), window_program::PRG_FILE_NAMES, 1, 1, std::string_view(names)));
}

// Asks the dialog and waits for its answer. A dialog that is gone gives the transfer up.
void AskDialog(win::MessageId question, std::stop_token stop) {
  TransferControl& transfer = Transfer();
  std::unique_lock lock(transfer.mutex);
  // Cleared under the lock before the question goes out. AnswerTransfer needs the same mutex, so
  // even an immediate answer comes after this line and is not lost.
  transfer.answered = false;
  if (!PostToDialog(question)) {
    // With both flags cleared the loop ends and the transfer is reported as not done, instead of
    // waiting for an answer that cannot come.
    transfer.continueTransfer = false;
    transfer.stopRequested = false;
    return;
  }
  transfer.changed.wait(lock, stop, [&] { return transfer.answered; });
}

}  // namespace

// Data set USER.LIB, location BASE and member M give "USER.LIB.BASE(M)" for Kro and
// "USER.LIB.BASE.M" for Zro. The remaining source gives "M BASE MD" with minidisk MD, its member
// cut at the first dot. The session is not part of the name; it is passed separately.
std::string HostFileName(const HostChoice& host, const FrontEndSettings& settings,
                         std::size_t index, const InstallerFile& file) {
  const std::string member = MemberOf(host.source, settings, index, file);
  const std::string location = LocationOf(host.source, settings, file.kind);
  if (host.source == kSourceKro) {
    std::string name = host.dataSet;
    if (!location.empty())
      name += "." + location;
    return name + "(" + member + ")";
  }
  if (host.source == kSourceZro)
    return host.dataSet + "." + location + "." + member;
  return member.substr(0, member.find('.')) + " " + location + " " + host.minidisk;
}

std::string LocalFileName(std::string_view targetDirectory, std::string_view fileName) {
  std::string local(targetDirectory);
  // "C:\" gets no second backslash, while "C:\TMP" and "A.DLL" give "C:\TMP\A.DLL".
  if (local.size() > 3)
    local += '\\';
  return local.append(fileName);
}

std::uint16_t ReceiveInstallerFile(const HostChoice& host, std::string_view localFile,
                                   std::string_view hostFile, std::uint16_t country,
                                   std::stop_token stop) {
  // New for each file, so nothing kept in it carries over to the next one.
  shared::QuestionState questions;
  if (host.source == kSourceZro) {
    return engine::ReceiveFromZroHost(questions, localFile, hostFile, host.session,
                                      engine::FetchKind::Binary, country, stop);
  }
  const std::uint16_t type =
      host.source == kSourceKro ? engine::kSourceKroHost : engine::kSourceJqHost;
  return engine::ReceiveFromHost(questions, localFile, hostFile, host.session, type,
                                 engine::FetchKind::Binary, country, stop);
}

TransferControl& Transfer() {
  static TransferControl transfer;
  return transfer;
}

// The flags have to be set before this call, because the worker acts on them as soon as it wakes.
void AnswerTransfer() {
  TransferControl& transfer = Transfer();
  std::lock_guard lock(transfer.mutex);
  transfer.answered = true;
  transfer.changed.notify_all();
}

bool TransferInstallerFiles(const HostChoice& host, std::stop_token stop) {
  TransferControl& transfer = Transfer();
  const FrontEndState& state = FrontEnd();
  // Left over from an earlier transfer, these values would end or disturb this one.
  transfer.stopRequested = false;
  transfer.continueTransfer = true;
  transfer.transferError = 0;
  const std::vector<InstallerFile> files = InstallerFileTable(state.prefix);
  std::size_t index = 0;
  while (index < files.size() && transfer.continueTransfer && !stop.stop_requested()) {
    const InstallerFile& file = files[index];
    const std::string local = LocalFileName(host.targetDirectory, file.name);
    const std::string remote = HostFileName(host, state.settings, index, file);
    PostNames(local, remote);
    if (const std::uint16_t result = ReceiveInstallerFile(host, local, remote, KeptCountry(), stop);
        result != 0) {
      // The index stays where it is, so the same file is received again if the answer lets the
      // transfer continue.
      transfer.transferError = result;
      AskDialog(FEM_TRANSFER_ERROR, stop);
    } else {
      win::WindowMayBeGone(win::PostToWindow(Dialog(), window_program::PRG_STEP, 1, 1));
      ++index;
    }
    if (transfer.stopRequested)
      AskDialog(FEM_TRANSFER_HALTED, stop);
  }
  if (transfer.stopRequested || stop.stop_requested())
    return false;
  // Reached with the flag still set only when the loop ran to the end of the table, so every file
  // has arrived.
  if (transfer.continueTransfer) {
    // Without it the received programs do not start; that start reports the failure.
    platform::BestEffort(platform::LayPlatformLibraryInto(host.targetDirectory));
    // Posted before the setup is marked as done. A start requested in reply still waits in the
    // worker's queue until this setup has finished.
    win::WindowMayBeGone(win::PostToWindow(state.client, FEM_TRANSFER_DONE, 0, 0));
    return true;
  }
  // The transfer was given up. The dialog is told without waiting for an answer, and the false
  // result leaves the setup undone.
  win::WindowMayBeGone(win::PostToWindow(Dialog(), FEM_TRANSFER_HALTED, 0, 0));
  return false;
}

}  // namespace installer::front_end
