// Helpers of the dialogs that show an installed product: its fields from the INI file, the
// read-only directory fields and the list of its components from the service history.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/types.h"

namespace installer::window_program {

// Actions of FillServiceComponentList.
inline constexpr std::uint16_t kListForUpdate = 2;
inline constexpr std::uint16_t kListForDelete = 4;
inline constexpr std::uint16_t kListForRestore = 8;
inline constexpr std::uint16_t kListForStatus = 128;

// Sets control `id` of the dialog to the key's text in the product's application of the
// installer INI file ("Version" as VV.RR.MM). 0, or 5 when the key cannot be read (the control is
// then left as it was).
std::uint16_t SetFieldFromIni(platform::win::WindowHandle dialog, std::string_view app,
                              std::string_view key, std::uint16_t id);

// Subclass procedure of a read-only entry field: keeps the arrow pointer over the field. The
// field's previous procedure is kept in its user word (0).
platform::win::MessageResult ReadOnlyFieldProc(platform::win::WindowHandle field,
                                               platform::win::MessageId message,
                                               platform::win::Param p1, platform::win::Param p2);
// Subclasses the field with ReadOnlyFieldProc.
void MakeFieldReadOnly(platform::win::WindowHandle field);

// Appends the displayed components of the selected product's service history to the list: for a
// restore only those whose backup was saved. A history that cannot be read, or an empty one, is
// told to the list's dialog and leaves the list as it was. 0.
int FillServiceComponentList(platform::win::WindowHandle list, std::uint16_t action);

}  // namespace installer::window_program
