// Fields and lists that the dialogs of an installed product fill from its INI record: the product
// keys, the components its service history names, and entry fields the user reads but does not
// point into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace installer::window_program {

// Actions of FillServiceComponentList.
inline constexpr std::int32_t kListForUpdate = 2;
inline constexpr std::int32_t kListForDelete = 4;
inline constexpr std::int32_t kListForRestore = 8;
inline constexpr std::int32_t kListForStatus = 128;

// VVRRMM as VV.RR.MM, whatever follows the sixth character left out; a shorter text is shown as
// it stands.
std::string FormatVersion(std::string_view version);

// Sets the control to the key's value under `app` of the installer INI file ("Version" shown with
// FormatVersion). 0, or 5 when the key cannot be read: the control then stays as it was.
std::uint16_t SetFieldFromIni(platform::win::WindowHandle dialog, std::string_view app,
                              std::string_view key, std::uint16_t control);

// Fills four controls from `first` on with the selected product's "ApplicationName",
// "ProgramNumber", "Version" and "Feature"; a key that cannot be read leaves its control empty.
void ShowProductHeader(platform::win::WindowHandle dialog, std::uint16_t first);

// Appends the names of the selected product's installed components as its service history keeps
// them: for an update (2), a delete (4) or the status (128) every displayed one, for a restore (8)
// the displayed ones with a backup. A history that cannot be read, or is empty (134), is told the
// list's owner and leaves the list as it was. 0.
std::uint16_t FillServiceComponentList(platform::win::WindowHandle list, std::int32_t action);

// Subclass procedure of an entry field that is only read: the pointer stays an arrow over it. The
// field's previous procedure is kept in its window word 0.
platform::win::MessageResult ReadOnlyFieldProc(platform::win::WindowHandle field,
                                               platform::win::MessageId message,
                                               platform::win::Param p1, platform::win::Param p2);
// Subclasses the field with ReadOnlyFieldProc.
void MakeFieldReadOnly(platform::win::WindowHandle field);

}  // namespace installer::window_program
