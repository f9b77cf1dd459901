// Dialog 417: the user inserts the disk the engine or the catalog code asks for and may choose
// another drive; and the check of a drive that the machine's one diskette drive may serve under
// its other letter.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/win/types.h"
#include "window/vkoipii_ids.h"

namespace installer::window_program {

using window::DLG_INSERT_DISK;

// Creation record of dialog 417 (handed within the program, so a plain record).
struct InsertDiskParams {
  std::uint32_t anchor = 0;
  std::array<char, 3> drive{};  // a letter and its terminator; the chosen drive when it ends
  std::string_view prompt;      // the disk's name (field 5701)
};

// Ends with insert_disk_dialog::ID_CONTINUE once the chosen drive can be used, or ID_CANCEL.
platform::win::MessageResult InsertDiskDlgProc(platform::win::WindowHandle dialog,
                                               platform::win::MessageId message,
                                               platform::win::Param p1, platform::win::Param p2);

enum class DiskCheck : std::uint16_t {
  Usable = 0,        // also when the drive failed for another reason than a disk change
  Switched = 1,      // the user confirmed the disk change and the drive answers to the letter now
  Cancelled = 2,     // the user did not confirm the disk change
  SwitchFailed = 3,  // the drive could not be made to answer to the letter
};

// Opens the drive as a device; when the one diskette drive answers to the other letter asks the
// user (message 192) to insert the disk for this one and switches the drive over.
DiskCheck CheckDiskChange(platform::win::WindowHandle owner, char letter);

// Makes the one diskette drive answer to A: (1) or B: (2). 0, or 15 when it cannot.
std::uint16_t CheckDisketteDrive(int driveNumber);

}  // namespace installer::window_program
