// The main window: the product views (current catalog, installed, updated products) in catalog
// order or sorted, the menu bar with its commands, and the first catalog read. Its status line,
// the current catalog's date and the description window's subclass have files of their own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"
#include "shared/inst_block.h"
#include "window/vkoipii_ids.h"

namespace installer::window_program {

// Messages to the client.
inline constexpr platform::win::MessageId INSTM_START = 5117;
inline constexpr platform::win::MessageId INSTM_MENU_STATE = 5119;

// Views and orders (menu item ids, kept in the installer block).
using window::ORDER_ASCENDING;
using window::ORDER_CATALOG;
using window::ORDER_DESCENDING;
using window::VIEW_CURRENT_CATALOG;
using window::VIEW_INSTALLED;
using window::VIEW_UPDATED;

platform::win::MessageResult InstWndProc(platform::win::WindowHandle window,
                                         platform::win::MessageId message, platform::win::Param p1,
                                         platform::win::Param p2);

// The main window's frame, with its menu, keys and icon; the install front end finds the window
// by it too.
using window::ID_MAIN_FRAME;

// The main window's class, and the class of the object window that keeps the menu bar out of
// sight while the first catalog read runs.
inline constexpr char kMainWindowClass[] = "VKOINSTS";
inline constexpr char kMenuParkingClass[] = "VKOMBRMV";
platform::win::MessageResult MenuParkingWindowProc(platform::win::WindowHandle window,
                                                   platform::win::MessageId message,
                                                   platform::win::Param p1,
                                                   platform::win::Param p2);

// Sets the disabled and checked marks of a pulldown's items for the selected product (answers 1).
int UpdateMenuItems(std::uint16_t pulldown);

// Refills the list for the block's view and order; the selection keeps its index.
void FillProductList();
// "01.01.00   Name": the entry's version and name as the list shows them.
std::string FormatProductListText(const shared::CatalogEntry& entry);
// Non-zero when the selected product's INI application still has components left.
int HasComponentsLeft();

}  // namespace installer::window_program
