// The bytes of each kind of resource (layouts in resource_blob.h). Encoders answer false when a
// record does not fit its format (a text longer than 65,535 bytes, too many items, too deep a
// menu, an unknown flag or kind); decoders answer false for bytes that do not hold together and
// never read past them. A decoded record is empty after a failure.
#pragma once

#include <string>
#include <string_view>

#include "platform/res/resource_types.h"
#include "platform/win/dialog_template.h"
#include "platform/win/menu_template.h"

namespace platform::res {

// Menus nest at most this deep (the menu bar is level 1), so a reader never recurses without end.
inline constexpr int kMaxMenuDepth = 8;

bool EncodeMenu(const win::MenuTemplate& menu, std::string& out);
bool DecodeMenu(std::string_view bytes, win::MenuTemplate& out);  // leaves `out.id` 0

bool EncodeAcceleratorTable(const win::AcceleratorTable& table, std::string& out);
bool DecodeAcceleratorTable(std::string_view bytes, win::AcceleratorTable& out);  // `out.id` 0

bool EncodeHelpTable(const HelpTable& table, std::string& out);
bool DecodeHelpTable(std::string_view bytes, HelpTable& out);

// A dialog template. The dialog's id and the controls' image bytes are not stored: the library
// that holds the template supplies them (ResourceLibrary::loadDialog).
bool EncodeDialog(const win::DialogTemplate& dialog, std::string& out);
bool DecodeDialog(std::string_view bytes, win::DialogTemplate& out);

// A PNG file: the signature and the image header give the size; the rest is left to the image
// reader of whoever draws it.
bool DecodeImage(std::string_view png, Image& out);

}  // namespace platform::res
