// The catalog dialogs: open a catalog of a host (409) or of a drive or LAN directory (415), read
// its description, browse for a catalog file (5500); the handling of the processing program's
// replies to a catalog or package read, which the install and update dialogs share; and the
// dialogs' host-session and drive lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "shared/inst_block.h"
#include "window/vkoipii_ids.h"
#include "window_program/catalog_history.h"

namespace installer::window_program {

using window::DLG_CATALOG_SEARCH;
using window::DLG_DRIVE_CATALOG;
using window::DLG_HOST_CATALOG;

// Sent by the catalog dialogs to themselves: refill the name list for the source type.
inline constexpr platform::win::MessageId INSTM_CATALOG_REFRESH = 5120;

// Procedure of dialogs 409 and 415; creation data the installer block (0: the program's own).
// Ends with 1 when a catalog was read, 2 on Cancel.
platform::win::MessageResult OpenCatalogDlgProc(platform::win::WindowHandle dialog,
                                                platform::win::MessageId message,
                                                platform::win::Param p1, platform::win::Param p2);

// The processing program's replies 5107, 5108, 5109, 5111 and 5121 for a dialog that asked for a
// read; answers -1.
platform::win::MessageResult OpenCatalog(platform::win::WindowHandle dialog,
                                         platform::win::MessageId message, platform::win::Param p1,
                                         platform::win::Param p2, const shared::InstBlock& block);

// Procedure of the file dialog that searches for a catalog file (template 5500).
platform::win::MessageResult CatalogSearchDlgProc(platform::win::WindowHandle dialog,
                                                  platform::win::MessageId message,
                                                  platform::win::Param p1, platform::win::Param p2);

// The host sessions of type "H" that are connected ("D"), by letter; the emulator's return code
// of the session query.
std::uint16_t FillHostSessionList(platform::win::WindowHandle list);

// Drive kinds of FillDriveList's mask.
inline constexpr std::uint16_t kDriveListRemovable = 1;
inline constexpr std::uint16_t kDriveListRemote = 2;
inline constexpr std::uint16_t kDriveListFixed = 4;
// "X:" for each present drive of a kind in the mask; `refresh` queries the kinds again instead of
// taking those of an earlier call. Answers 0.
std::uint16_t FillDriveList(platform::win::WindowHandle list, std::uint16_t mask, bool refresh);

// The history's names of the type; a drive catalog only when its file is on the drive.
void FillCatalogNameList(const CatalogHistory& history, platform::win::WindowHandle list,
                         std::uint16_t type, char driveLetter);

// The directory of a drive catalog with its trailing "\"; empty for a host catalog.
std::string CatalogDirectoryOf(std::uint16_t type, std::string_view name);

}  // namespace installer::window_program
