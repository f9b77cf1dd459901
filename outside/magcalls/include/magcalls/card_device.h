// The simulated card reader's device as the machine holds it: a folder on the boot drive in which
// every file "*.CRD" is one card waiting to be swiped through the reader (the oldest name first),
// and a settings file that scripts the device's answers. The stand-in library MAGCALLS.DLL reads
// both; the machine tool writes the cards.
//
// DEVICE.CFG holds lines "name=value" (decimal or 0x hexadecimal) and is read afresh at every
// call, so a test can change the device while a program uses it:
//   status=0x0030   the status word MAGREADCONFIGSTATUS reports (bits 12 to 15: device faults)
//   open=N          the result of MAGOPEN (0: opened)
//   close=N         the result of MAGCLOSE
//   abort=N         the result of MAGABORT
//   readfail=N      every MAGREADDATA fails at once with N, taking no card
//   readresult=N    the result of a MAGREADDATA that delivered a card
//   length=N        the length word a delivered card reports, whatever it holds
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace outside::magcalls {

// On the machine's boot drive.
inline constexpr std::string_view kDeviceFolder = "\\TRV\\MAGCARD";
inline constexpr std::string_view kSettingsFile = "DEVICE.CFG";
inline constexpr std::string_view kCardPattern = "*.CRD";

// Results of the library's entries.
enum class MagResult : std::uint16_t {
  Done = 0,
  InvalidHandle = 6,
  ReadAborted = 95,     // MAGABORT ended the pending read
  CardUnreadable = 30,  // the card's file could not be read
  // The card held more than the buffer took: the buffer holds what fit.
  DataTruncated = 1548,
};

inline constexpr std::uint16_t kDefaultStatus = 0x0030;
inline constexpr std::size_t kMaxCardBytes = 500;

// "C:\TRV\MAGCARD" on the current machine's boot drive.
std::string DeviceFolder();

}  // namespace outside::magcalls
