// The standard file dialog: the caller's dialog template with the standard controls (a file-name
// entry field, a drive list, a directory list and a file list, OK and Cancel), run modally over
// the machine's drives. The caller's procedure sees every message first and leaves what it does
// not handle to DefaultFileDialogProc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/types.h"

namespace platform::win {

namespace file_dialog {
constexpr std::uint16_t kFileName = 258;
constexpr std::uint16_t kDrives = 260;
constexpr std::uint16_t kDirectories = 264;
constexpr std::uint16_t kFiles = 266;
constexpr std::uint16_t kOk = 1;
constexpr std::uint16_t kCancel = 2;
// Error codes of FileDialogOutcome.
constexpr std::uint16_t kNoTemplate = 1;
constexpr std::uint16_t kDriveError = 13;
}  // namespace file_dialog

namespace msg {
// Sent to the file dialog's procedure when OK chose an existing file. p1: the address of its full
// name (terminated). A non-zero answer accepts it and ends the dialog; 0 keeps it open. The
// default accepts.
constexpr MessageId kFileDialogValidate = 0x001B;
}  // namespace msg

struct FileDialogSpec {
  const DialogTemplate* dialogTemplate = nullptr;  // must hold the standard controls
  WindowProc procedure = nullptr;                  // nullptr: DefaultFileDialogProc alone
  Param userData = 0;                              // FileDialogUserData; kInitDialog's p2
  std::string drive;                               // "X:" to start on; empty: the first of `drives`
  std::vector<std::string> drives;  // "X:" texts of the drive list; empty: every drive
  std::string fileName = "*.*";     // the name or pattern the entry field starts with
  bool centred = false;             // centred on the screen, else where the template says
};

struct FileDialogOutcome {
  MessageResult result = 0;     // file_dialog::kOk or kCancel
  std::string fullName;         // after OK: drive, directory and name of the chosen file
  std::uint16_t errorCode = 0;  // why the dialog could not run
};

// kOk or kCancel; kDialogFailed with the outcome's error code when the dialog cannot run (no
// template, or a start drive that cannot be read: kDriveError).
MessageResult RunFileDialog(WindowHandle owner, const FileDialogSpec& spec,
                            FileDialogOutcome& outcome);

// What the file dialog does with a message its procedure leaves alone: choosing drives,
// directories and files, a pattern typed into the entry field, OK, Cancel and closing.
MessageResult DefaultFileDialogProc(WindowHandle dialog, MessageId message, Param p1, Param p2);

Param FileDialogUserData(WindowHandle dialog);
// The directory the dialog shows, "X:\DIR" ("X:\" at a drive's root); empty for another window.
std::string FileDialogDirectory(WindowHandle dialog);

}  // namespace platform::win
