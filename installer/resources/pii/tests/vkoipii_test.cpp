// VKOIPII.DLL as the window program loads it: every dialog with its controls in template order,
// the string table, the menu bar, the keys and the images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/res/resource_library.h"
#include "platform/testing/built_files.h"
#include "platform/win/messages.h"
#include "testing/temp_machine.h"

namespace {

using platform::res::Image;
using platform::res::ResourceError;
using platform::res::ResourceLibrary;
using platform::win::ControlClass;
using platform::win::ControlTemplate;
using platform::win::DialogTemplate;
namespace style = platform::win::style;

// Stands in for the id of controls that nobody looks up. It is compared like a real id, so the
// template itself must hold 0xFFFF, and it may repeat within a dialog: 412 has four such controls.
constexpr std::uint16_t kNoId = 0xFFFF;

// One row of the expected template, compared field by field with the ControlTemplate at the same
// index. Position and size are not kept here; ControlsLieInsideTheirDialogs and the field frame
// test check those by rule instead of by table.
struct ExpectedControl {
  // Not unique within a dialog: in 403 the id 912 belongs to two group boxes and a static text.
  // The row's position, not its id, decides which control it is compared with.
  std::uint16_t id;
  ControlClass kind;
  // A nullptr is compared as an empty string, so it demands that the template text be empty; it
  // does not mean that the text goes unchecked.
  const char* text;   // nullptr: no text of its own
  // Words are separated by one space and may stand in any order. It must be "" and not nullptr
  // when there are none, because HasFlag builds a string_view from it. Apart from hidden, a word
  // counts only on the kind it belongs to: readonly on entry fields, default and help on push
  // buttons, multiple on list boxes.
  const char* flags;  // words among: hidden readonly default help multiple
};

// The progress dialogs keep their state in the hidden texts 610 to 613.

struct ExpectedDialog {
  std::uint16_t id;
  const char* title;
  // The order is part of the expectation. Swapping two rows fails the test even if the set of
  // controls stays the same.
  std::vector<ExpectedControl> controls;
};

// The reference table for three tests: one compares the rows, the other two use just the ids to
// know which dialogs to load. Adding a dialog here therefore also puts it under the geometry and
// field frame checks, and if it contains field frames, the total expected there must be raised
// too.
const std::vector<ExpectedDialog>& ExpectedDialogs() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and repeated calls cost nothing. The rows point at string literals, which live as long.
  static const std::vector<ExpectedDialog> dialogs = {
      {400,
       "Install",
       {{700, ControlClass::Static, nullptr, ""},
        {262, ControlClass::Static, "Product number:", ""},
        {701, ControlClass::Static, nullptr, ""},
        {258, ControlClass::Static, "Version:", ""},
        {702, ControlClass::Static, nullptr, ""},
        {259, ControlClass::Static, "Feature:", ""},
        {703, ControlClass::Static, nullptr, ""},
        {257, ControlClass::GroupBox, "Options", ""},
        {390, ControlClass::CheckBox, "Update CONFIG.SYS", ""},
        {708, ControlClass::Static, "Install this product?", ""},
        {1, ControlClass::PushButton, "~OK", "default"},
        {2, ControlClass::PushButton, "Cancel", ""},
        {456, ControlClass::PushButton, "Help", "help"}}},
      {401,
       "Install - directories",
       {{509, ControlClass::Static, nullptr, ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {511, ControlClass::ScrollBar, nullptr, ""},
        {512, ControlClass::Static, nullptr, ""},
        {515, ControlClass::EntryField, nullptr, ""},
        {518, ControlClass::User, nullptr, ""},
        {513, ControlClass::Static, nullptr, ""},
        {516, ControlClass::EntryField, nullptr, ""},
        {519, ControlClass::User, nullptr, ""},
        {514, ControlClass::Static, nullptr, ""},
        {517, ControlClass::EntryField, nullptr, ""},
        {520, ControlClass::User, nullptr, ""},
        {kNoId, ControlClass::Static, "Bytes needed:", ""},
        {800, ControlClass::Static, "0", ""},
        {1, ControlClass::PushButton, "~Install...", "default"},
        {504, ControlClass::PushButton, "Dis~k space...", ""},
        {2, ControlClass::PushButton, "Cancel", ""},
        {503, ControlClass::PushButton, "Help", "help"}}},
      {402,
       "File Errors",
       {{256, ControlClass::Static, "The following errors were found:", ""},
        {550, ControlClass::ListBox, nullptr, ""},
        {1, ControlClass::PushButton, "~Retry", ""},
        {551, ControlClass::PushButton, "~Print", ""},
        {2, ControlClass::PushButton, "Cancel", "default"},
        {552, ControlClass::PushButton, "Help", "help"}}},
      {403,
       "Install",
       {{610, ControlClass::Static, nullptr, "hidden"},
        {611, ControlClass::Static, nullptr, "hidden"},
        {612, ControlClass::Static, "1", "hidden"},
        {613, ControlClass::Static, "0", "hidden"},
        {912, ControlClass::GroupBox, "Files", ""},
        {914, ControlClass::Static, "Source:", ""},
        {915, ControlClass::Static, "Target:", ""},
        {903, ControlClass::Static, nullptr, ""},
        {904, ControlClass::Static, nullptr, ""},
        {912, ControlClass::GroupBox, "Progress", ""},
        {607, ControlClass::Frame, nullptr, ""},
        {905, ControlClass::Static, "0", ""},
        {906, ControlClass::Static, nullptr, ""},
        {912, ControlClass::Static, "Percent", ""},
        {608, ControlClass::Static, "Elapsed Time:", ""},
        {913, ControlClass::Static, "Status:", ""},
        {609, ControlClass::Static, "00:00:00", ""},
        {907, ControlClass::Static, "Ready", ""},
        {910, ControlClass::Static, "Component:", ""},
        {911, ControlClass::Static, "UNKNOWN", ""},
        {909, ControlClass::Static, "Generic Package", ""},
        {16, ControlClass::PushButton, "Help", "default help"},
        {602, ControlClass::PushButton, "~Stop", ""}}},
      {405,
       "Restore",
       {{700, ControlClass::Static, nullptr, ""},
        {257, ControlClass::Static, "Product number:", ""},
        {701, ControlClass::Static, nullptr, ""},
        {258, ControlClass::Static, "Version:", ""},
        {702, ControlClass::Static, nullptr, ""},
        {259, ControlClass::Static, "Feature:", ""},
        {703, ControlClass::Static, nullptr, ""},
        {708, ControlClass::Static, "Restore all backup files over the current product level?", ""},
        {2, ControlClass::PushButton, "Cancel", "default"},
        {707, ControlClass::PushButton, "Help", "help"},
        {1, ControlClass::PushButton, "~Restore", ""}}},
      {407,
       "Disk space",
       {{264, ControlClass::Static, "Bytes needed:", ""},
        {800, ControlClass::Static, nullptr, ""},
        {256, ControlClass::Static, "Bytes available on drive:", ""},
        {753, ControlClass::ListBox, nullptr, ""},
        {1, ControlClass::PushButton, "~OK", "default"},
        {2, ControlClass::PushButton, "Cancel", ""},
        {802, ControlClass::PushButton, "Help", "help"}}},
      {408,
       "Product status",
       {{850, ControlClass::Static, nullptr, ""},
        {257, ControlClass::Static, "Product number:", ""},
        {851, ControlClass::Static, nullptr, ""},
        {258, ControlClass::Static, "Version:", ""},
        {852, ControlClass::Static, nullptr, ""},
        {259, ControlClass::Static, "Feature:", ""},
        {853, ControlClass::Static, nullptr, ""},
        {kNoId, ControlClass::GroupBox, "Directories installed in", ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {863, ControlClass::Static, nullptr, ""},
        {866, ControlClass::EntryField, nullptr, "readonly"},
        {864, ControlClass::Static, nullptr, ""},
        {867, ControlClass::EntryField, nullptr, "readonly"},
        {865, ControlClass::Static, nullptr, ""},
        {868, ControlClass::EntryField, nullptr, "readonly"},
        {862, ControlClass::ScrollBar, nullptr, ""},
        {1, ControlClass::PushButton, "Cancel", "default"},
        {854, ControlClass::PushButton, "Help", "help"},
        {855, ControlClass::PushButton, "~Service level...", ""}}},
      {409,
       "Open host catalog",
       {{1100, ControlClass::Static, "Host session:", ""},
        {1101, ControlClass::ListBox, nullptr, ""},
        {952, ControlClass::GroupBox, "Host operating system", ""},
        {953, ControlClass::RadioButton, "~KRO", ""},
        {954, ControlClass::RadioButton, "Z~RO", ""},
        {955, ControlClass::RadioButton, "~JQ", ""},
        {1102, ControlClass::GroupBox, "Catalog", ""},
        {1108, ControlClass::Static, nullptr, ""},
        {1103, ControlClass::Static, "Filename:", ""},
        {1104, ControlClass::ComboBox, nullptr, ""},
        {1105, ControlClass::PushButton, "~Description...", ""},
        {1106, ControlClass::Static, nullptr, ""},
        {956, ControlClass::PushButton, "~Open", "default"},
        {957, ControlClass::PushButton, "Cancel", ""},
        {958, ControlClass::PushButton, "Help", "help"}}},
      {410,
       "Delete",
       {{1000, ControlClass::Static, nullptr, ""},
        {257, ControlClass::Static, "Product number:", ""},
        {1001, ControlClass::Static, nullptr, ""},
        {258, ControlClass::Static, "Version:", ""},
        {1002, ControlClass::Static, nullptr, ""},
        {259, ControlClass::Static, "Feature:", ""},
        {1003, ControlClass::Static, nullptr, ""},
        {2, ControlClass::PushButton, "Cancel", "default"},
        {1007, ControlClass::PushButton, "Help", "help"},
        {1, ControlClass::PushButton, "~Delete", ""},
        {1009, ControlClass::CheckBox, "Delete only the ~backup versions", ""}}},
      {411,
       "Update",
       {{700, ControlClass::Static, nullptr, ""},
        {257, ControlClass::Static, "Product number:", ""},
        {701, ControlClass::Static, nullptr, ""},
        {258, ControlClass::Static, "Version:", ""},
        {702, ControlClass::Static, nullptr, ""},
        {259, ControlClass::Static, "Feature:", ""},
        {703, ControlClass::Static, nullptr, ""},
        {257, ControlClass::GroupBox, "Options", ""},
        {390, ControlClass::CheckBox, "Update CONFIG.SYS", ""},
        {709, ControlClass::CheckBox, "Save a backup version of the installed product?", ""},
        {708, ControlClass::Static, "Update all installed components of the product?", ""},
        {2, ControlClass::PushButton, "Cancel", "default"},
        {456, ControlClass::PushButton, "Help", "help"},
        {1, ControlClass::PushButton, "~Update", ""}}},
      {412,
       "Install - directories",
       {{257, ControlClass::Static, "Select the components that you want to install:", ""},
        {521, ControlClass::ListBox, nullptr, "multiple"},
        {kNoId, ControlClass::Static, "Bytes needed:", ""},
        {800, ControlClass::Static, "0", ""},
        {507, ControlClass::PushButton, "~Descriptions...", ""},
        {508, ControlClass::PushButton, "~Select all", ""},
        {510, ControlClass::PushButton, "Dese~lect all", ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {509, ControlClass::Static, nullptr, ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {511, ControlClass::ScrollBar, nullptr, ""},
        {512, ControlClass::Static, nullptr, ""},
        {515, ControlClass::EntryField, nullptr, ""},
        {518, ControlClass::User, nullptr, ""},
        {513, ControlClass::Static, nullptr, ""},
        {516, ControlClass::EntryField, nullptr, ""},
        {519, ControlClass::User, nullptr, ""},
        {514, ControlClass::Static, nullptr, ""},
        {517, ControlClass::EntryField, nullptr, ""},
        {520, ControlClass::User, nullptr, ""},
        {1, ControlClass::PushButton, "~Install...", "default"},
        {504, ControlClass::PushButton, "Dis~k space...", ""},
        {2, ControlClass::PushButton, "Cancel", ""},
        {503, ControlClass::PushButton, "Help", "help"}}},
      {413,
       "Install - directories",
       {{509, ControlClass::Static, nullptr, ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {511, ControlClass::ScrollBar, nullptr, ""},
        {512, ControlClass::Static, nullptr, ""},
        {515, ControlClass::EntryField, nullptr, "readonly"},
        {518, ControlClass::User, nullptr, ""},
        {513, ControlClass::Static, nullptr, ""},
        {516, ControlClass::EntryField, nullptr, "readonly"},
        {519, ControlClass::User, nullptr, ""},
        {514, ControlClass::Static, nullptr, ""},
        {517, ControlClass::EntryField, nullptr, "readonly"},
        {520, ControlClass::User, nullptr, ""},
        {257, ControlClass::Static, "Select the components that you want to install:", ""},
        {521, ControlClass::ListBox, nullptr, "multiple"},
        {507, ControlClass::PushButton, "~Descriptions...", ""},
        {508, ControlClass::PushButton, "~Select all", ""},
        {510, ControlClass::PushButton, "Dese~lect all", ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {kNoId, ControlClass::Static, "Bytes needed:", ""},
        {800, ControlClass::Static, "0", ""},
        {1, ControlClass::PushButton, "~Install...", "default"},
        {504, ControlClass::PushButton, "Dis~k space...", ""},
        {2, ControlClass::PushButton, "Cancel", ""},
        {503, ControlClass::PushButton, "Help", "help"}}},
      {415,
       "Open drive catalog",
       {{1100, ControlClass::Static, "Drive:", ""},
        {1101, ControlClass::DropDownList, nullptr, ""},
        {1102, ControlClass::GroupBox, "Catalog", ""},
        {1108, ControlClass::Static, nullptr, ""},
        {1103, ControlClass::Static, "Filename:", ""},
        {1104, ControlClass::ComboBox, nullptr, ""},
        {1105, ControlClass::PushButton, "~Description...", ""},
        {1107, ControlClass::PushButton, "~Search...", ""},
        {1106, ControlClass::Static, nullptr, ""},
        {956, ControlClass::PushButton, "~Open", "default"},
        {957, ControlClass::PushButton, "Cancel", ""},
        {958, ControlClass::PushButton, "Help", "help"}}},
      {416,
       "Product status",
       {{850, ControlClass::Static, nullptr, ""},
        {257, ControlClass::Static, "Product number:", ""},
        {851, ControlClass::Static, nullptr, ""},
        {258, ControlClass::Static, "Version:", ""},
        {852, ControlClass::Static, nullptr, ""},
        {259, ControlClass::Static, "Feature:", ""},
        {853, ControlClass::Static, nullptr, ""},
        {kNoId, ControlClass::GroupBox, "Components currently installed", ""},
        {861, ControlClass::ListBox, nullptr, ""},
        {855, ControlClass::PushButton, "~Service level...", ""},
        {kNoId, ControlClass::GroupBox, "Directories installed in", ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {863, ControlClass::Static, nullptr, ""},
        {866, ControlClass::EntryField, nullptr, "readonly"},
        {864, ControlClass::Static, nullptr, ""},
        {867, ControlClass::EntryField, nullptr, "readonly"},
        {865, ControlClass::Static, nullptr, ""},
        {868, ControlClass::EntryField, nullptr, "readonly"},
        {862, ControlClass::ScrollBar, nullptr, ""},
        {1, ControlClass::PushButton, "Cancel", "default"},
        {854, ControlClass::PushButton, "Help", "help"}}},
      {417,
       "Insert disk",
       {{5700, ControlClass::Static, "Please insert the following disk:", ""},
        {5710, ControlClass::Bitmap, nullptr, ""},
        {5701, ControlClass::Static, nullptr, ""},
        {5702, ControlClass::Static, "Drive:", ""},
        {5703, ControlClass::DropDownList, nullptr, ""},
        {5704, ControlClass::PushButton, "~Continue", "default"},
        {5705, ControlClass::PushButton, "Cancel", ""},
        {5706, ControlClass::PushButton, "Help", "help"}}},
      {418,
       "Install",
       {{610, ControlClass::Static, nullptr, "hidden"},
        {611, ControlClass::Static, nullptr, "hidden"},
        {612, ControlClass::Static, "1", "hidden"},
        {613, ControlClass::Static, "0", "hidden"},
        {912, ControlClass::GroupBox, "Progress", ""},
        {607, ControlClass::Frame, nullptr, ""},
        {905, ControlClass::Static, "0", ""},
        {906, ControlClass::Static, nullptr, ""},
        {912, ControlClass::Static, "Percent", ""},
        {608, ControlClass::Static, "Elapsed Time:", ""},
        {913, ControlClass::Static, "Status:", ""},
        {609, ControlClass::Static, "00:00:00", ""},
        {907, ControlClass::Static, "Ready", ""},
        {910, ControlClass::Static, "Component:", ""},
        {911, ControlClass::Static, "UNKNOWN", ""},
        {909, ControlClass::Static, "Generic Package", ""},
        {16, ControlClass::PushButton, "Help", "default help"},
        {602, ControlClass::PushButton, "~Stop", ""}}},
      {419,
       "Delete",
       {{1000, ControlClass::Static, nullptr, ""},
        {257, ControlClass::Static, "Product number:", ""},
        {1001, ControlClass::Static, nullptr, ""},
        {258, ControlClass::Static, "Version:", ""},
        {1002, ControlClass::Static, nullptr, ""},
        {259, ControlClass::Static, "Feature:", ""},
        {1003, ControlClass::Static, nullptr, ""},
        {1014, ControlClass::Static, "Select the components that you want to delete:", ""},
        {1015, ControlClass::ListBox, nullptr, "multiple"},
        {1016, ControlClass::PushButton, "~Select all", ""},
        {1017, ControlClass::PushButton, "Dese~lect all", ""},
        {kNoId, ControlClass::GroupBox, nullptr, ""},
        {1009, ControlClass::CheckBox, "Delete only the ~backup versions", ""},
        {2, ControlClass::PushButton, "Cancel", "default"},
        {1007, ControlClass::PushButton, "Help", "help"},
        {1, ControlClass::PushButton, "~Delete", ""}}},
      {420,
       "Install - Progress",
       {{983, ControlClass::Icon, nullptr, ""},
        {980, ControlClass::Static, "Please wait", ""},
        {981, ControlClass::Static, nullptr, ""},
        {982, ControlClass::PushButton, "Help", "default help"},
        {2, ControlClass::PushButton, "Cancel", ""}}},
      {423,
       "Installation and Maintenance",
       {{5720, ControlClass::Static, nullptr, ""},
        {5721, ControlClass::PushButton, "~Yes", "default"},
        {5723, ControlClass::PushButton, "~No", ""},
        {5722, ControlClass::PushButton, "Yes to ~all", ""},
        {5724, ControlClass::PushButton, "Help", "help"}}},
      {5500,
       "Search",
       {{257, ControlClass::Static, "Catalog filename:", ""},
        {258, ControlClass::EntryField, nullptr, ""},
        {258, ControlClass::User, nullptr, ""},
        {259, ControlClass::Static, "Drive:", ""},
        {260, ControlClass::DropDownList, nullptr, ""},
        {265, ControlClass::Static, "File:", ""},
        {266, ControlClass::ListBox, nullptr, ""},
        {263, ControlClass::Static, "Directory:", ""},
        {264, ControlClass::ListBox, nullptr, ""},
        {261, ControlClass::Static, nullptr, "hidden"},
        {262, ControlClass::DropDownList, nullptr, "hidden"},
        {1, ControlClass::PushButton, "~OK", ""},
        {2, ControlClass::PushButton, "Cancel", ""},
        {5502, ControlClass::PushButton, "Help", "help"}}},
      {5600,
       "Service level",
       {{5601, ControlClass::Static, nullptr, ""},
        {5608, ControlClass::Static, "Component:", ""},
        {5602, ControlClass::Static, nullptr, ""},
        {5606, ControlClass::GroupBox, nullptr, ""},
        {5607, ControlClass::ListBox, nullptr, "hidden"},
        {1, ControlClass::PushButton, "Cancel", "default"},
        {5604, ControlClass::PushButton, "Help", "help"},
        {5605, ControlClass::PushButton, "~Print", ""}}},
  };
  return dialogs;
}

// One string table entry. The text is compared exactly, including leading blanks, trailing blanks
// and a closing carriage return.
struct ExpectedString {
  // Must be unique in the table, since the number of rows is compared with the number of strings
  // in the library. A repeated row would load correctly and still make the count fail.
  std::uint16_t id;
  const char* text;
};

// The complete string table, checked in both directions: each row must load with its text, and the
// library must hold no more strings than there are rows. Ids may have gaps, such as 343, and texts
// may repeat, as "Unknown" does for 826 and 827. Adjacent literals in a row join into one text, so
// the blank at the end of the first piece is needed.
const std::vector<ExpectedString>& ExpectedStrings() {
  static const std::vector<ExpectedString> strings = {
      {310, "Installation and Maintenance"},
      {311, "Overflow"},
      {312, "possible"},
      {313, "not possible"},
      {314, "File errors"},
      {315, "Update"},
      {316, "Transferring"},
      {317, "Complete"},
      {318, "Processing"},
      {319, "Paused"},
      {320, "Cancel pending"},
      {321, "Error occurred"},
      {322, "Restoring previous service level . . ."},
      {323, "VKOINSTCAT"},
      {324, "Current catalog"},
      {325, "VKOIHCNF.CNF"},
      {326, "Querying product information"},
      {327, "Update this product?"},
      {328, "Deleting files..."},
      {329, "VKO.V1R1M0.SVKOBASE(VKOICAT)"},
      {330, "PRD2.PWS.VKOICAT.W"},
      {331, "VKOICAT ENUVKO11 *"},
      {332, "Product description - "},
      {333, "Available"},
      {334, "Installed"},
      {335, "Updated"},
      {336, " - "},
      {337, "Install this product?"},
      {338, "Delete this product?"},
      {339, "Restoring Files..."},
      {340, "Description not available."},
      {341, "Cancel"},
      {342, "Help"},
      {344, "Description - "},
      {780, "Install date"},
      {781, "Origin"},
      {782, "Level"},
      {783, "JQ"},
      {784, "KRO"},
      {785, "ZRO"},
      {786, "Drive"},
      {787, "125"},
      {788, "80"},
      {789, "180"},
      {790, "Product:"},
      {791, "Component:"},
      {792, "DATE"},
      {793, "ORIGIN"},
      {794, "LEVEL"},
      {795, "Install - progress"},
      {796, "Update - progress"},
      {797, "Restore - progress"},
      {798, "Delete - progress"},
      {799, "Component: "},
      {800, "Unpacking"},
      {801, "."},
      {802, "   Response==> YES"},
      {803, "   Response==> NO"},
      {804, "   Response==> CANCEL"},
      {805, "Component descriptions - "},
      {806, "-"},
      {807, "Descriptions are not available for the components of this product."},
      {808, "Deleting backups"},
      {809, "Open catalog - progress"},
      {810, "No products are currently available for installation.  Do one of the following:\r"},
      {811, "- Select 'Open catalog' from the File pulldown menu to open a product catalog.\r"},
      {812,
       "- Select 'Installed products' from the View pulldown menu to see the products that are "
       "already installed."},
      {813, "No products are currently installed.  Do one of the following:\r"},
      {814,
       "- Select 'Current catalog' from the View pulldown menu to see products that are available "
       "to be installed.\r"},
      {815, "- Select 'Open catalog' from the File pulldown menu to open a product catalog."},
      {816, "No products are currently updated.  Do one of the following:\r"},
      {817,
       "- Select 'Installed products' from the View pulldown menu to see the products that are "
       "already installed.\r"},
      {818,
       "- Select 'Current catalog' from the View pulldown menu to see products that are available "
       "to be installed."},
      {819, "[KRO]"},
      {820, "[JQ]"},
      {821, "[ZRO]"},
      {822, "[DRIVE]"},
      {823, "Installed products"},
      {824, "Updated products"},
      {825, "Current catalog"},
      {826, "Unknown"},
      {827, "Unknown"},
      {828, "Error occurred - out of memory"},
      {829, "Base"},
      {830, "File directory:"},
      {831, "Data directory:"},
      {832, "Auxiliary directory 1:"},
      {833, "Auxiliary directory 2:"},
      {834, "Auxiliary directory 3:"},
      {835, "Auxiliary directory 4:"},
      {836, "Auxiliary directory 5:"},
      {837, "Auxiliary directory 6:"},
      {838, "Auxiliary directory 7:"},
      {839, "Auxiliary directory 8:"},
      {840, "Auxiliary directory 9:"},
      {841, "Auxiliary directory 10:"},
      {842, "Auxiliary directory 11:"},
      {843, "Auxiliary directory 12:"},
      {844, "Auxiliary directory 13:"},
      {845, "Auxiliary directory 14:"},
      {846, "Auxiliary directory 15:"},
      {847, "Auxiliary directory 16:"},
      {848, "Auxiliary directory 17:"},
      {849, "Auxiliary directory 18:"},
      {850,
       "Enter the directories where you want to install the components.  These directories will be "
       "created if they do not already exist."},
      {851,
       "Components of this product have already been installed.  Additional components will be "
       "installed in the following directories:"},
      {852,
       "Enter the directories where you want to install the product.  These directories will be "
       "created if they do not already exist."},
      {853, "Loading files"},
      {854, "Deferred installation started for the following component:"},
      {855, "Deferred update started for the following component:"},
      {856, "Deferred restore started for the following component:"},
      {857, "Deferred delete started for the following component:"},
      {858, "Source:"},
      {859, "Target:"},
      {860,
       "Your CONFIG.SYS file has been modified.  You must reboot your system to activate the "
       "changes."},
      {861,
       "A CONFIG.ADD file was created in the same directory as your CONFIG.SYS.  You must manually "
       "update your CONFIG.SYS file with the changes in CONFIG.ADD and then reboot your system."},
      {900, ":"},
      {901, "1"},
      {902, "Help for Installation and Maintenance"},
  };
  return strings;
}

// Tells whether flag occurs as a whole word in the blank-separated list. For "default help" and
// "help", the first round cuts 0 to 7, "default", and moves on to 8; the second finds no blank,
// cuts 8 to 12 and matches. A plain substring search would also accept parts of words.
bool HasFlag(const char* flags, std::string_view flag) {
  std::string_view all(flags);
  std::size_t pos = 0;
  // An empty list never enters the loop and so has no flags. After the last word pos is one past
  // the size, which ends the loop as well.
  while (pos < all.size()) {
    // The last word has no blank after it, so find gives npos and min turns that into the end of
    // the text. Without it, npos + 1 would wrap pos round to 0 and the loop would start over
    // forever.
    const std::size_t end = std::min(all.find(' ', pos), all.size());
    if (all.substr(pos, end - pos) == flag)
      return true;
    // Steps over the blank itself, so that the next word starts on its first letter.
    pos = end + 1;
  }
  return false;
}

// The first control with the id, as a lookup by id answers.
const ControlTemplate* FirstControl(const DialogTemplate& dialog, std::uint16_t id) {
  // Walks in template order, which is what makes the first of several equal ids win. The pointer
  // returned leads into dialog.controls, so it is good only while that dialog lives and its list
  // is unchanged.
  for (const ControlTemplate& c : dialog.controls) {
    if (c.id == id)
      return &c;
  }
  // Callers assert on this before they use the pointer, so a missing control ends the test instead
  // of crashing it.
  return nullptr;
}

// Gives each test its own machine with the built DLL installed and already loaded. GoogleTest
// makes a new fixture object for each test, so nothing one test loads can reach another.
class PiiLibraryTest : public ::testing::Test {
 protected:
  // The order matters: directory, then copy, then load. A failed assertion here keeps the test
  // body from running, so the tests can rely on a loaded library without checking it again.
  void SetUp() override {
    // The same file has two names: the host path is needed for the copy with std::filesystem, and
    // the drive-letter path is what the library is given below. Both must name the same place.
    const auto target = machine.hostPath("C:\\TRV\\INSTALL\\VKOIPII.DLL");
    // copy_file does not create missing directories, so the parent has to exist first.
    std::filesystem::create_directories(target.parent_path());
    // This form of copy_file reports errors by throwing, including when the target already exists.
    // GoogleTest by default turns such an exception into a failure of the test.
    std::filesystem::copy_file(platform::testing::BuiltFile("VKOIPII.DLL"), target);
    ASSERT_EQ(library.load("C:\\TRV\\INSTALL\\VKOIPII.DLL"), platform::Error::None);
  }

  // Declared before the library, so it is built first and destroyed last; the library never
  // outlives the machine it was loaded from.
  platform::testing::TempMachine machine;
  ResourceLibrary library;
};

// Compares the loaded templates with ExpectedDialogs row by row. Failed loads and wrong control
// counts use ASSERT and end the whole test at that dialog; differences in single controls use
// EXPECT, so one run lists them all for the dialogs it reaches.
TEST_F(PiiLibraryTest, EveryDialogHoldsItsControlsInTemplateOrder) {
  for (const ExpectedDialog& expected : ExpectedDialogs()) {
    // Adds the dialog id to failure messages from this round of the loop. Without it a mismatch
    // would show the values but not where they came from.
    SCOPED_TRACE("dialog " + std::to_string(expected.id));
    // A new object for each dialog, so no controls from the previous one can be left in the
    // comparison.
    DialogTemplate dialog;
    ASSERT_EQ(library.loadDialog(expected.id, dialog), ResourceError::None);
    EXPECT_EQ(dialog.id, expected.id);
    EXPECT_EQ(dialog.title, expected.title);
    // Has to be an ASSERT: the loop below uses one index for both lists and would read past the
    // end of the expected rows if the template held more controls.
    ASSERT_EQ(dialog.controls.size(), expected.controls.size());
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
      const ControlTemplate& c = dialog.controls[i];
      const ExpectedControl& e = expected.controls[i];
      // The index is given along with the id because ids repeat: in 412 "id 65535" alone could
      // mean any of four controls.
      SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(e.id));
      EXPECT_EQ(c.id, e.id);
      EXPECT_EQ(c.kind, e.kind);
      EXPECT_EQ(c.text, e.text == nullptr ? "" : e.text);
      // Visibility is the one style checked on all kinds. The table names the exception, so the
      // test is turned round: the word hidden is expected exactly where the visible bit is
      // missing.
      EXPECT_EQ((c.style & style::kVisible) == 0, HasFlag(e.flags, "hidden"));
      // Style bits that belong to one control class are looked at only for that class. The
      // comparison works both ways, so an entry field without the word readonly must not have the
      // bit.
      if (c.kind == ControlClass::EntryField) {
        EXPECT_EQ((c.style & style::kEntryReadOnly) != 0, HasFlag(e.flags, "readonly"));
      }
      if (c.kind == ControlClass::PushButton) {
        // Checked separately from help because a button may have both, as button 16 in 403 with
        // "default help" does.
        EXPECT_EQ((c.style & style::kButtonDefault) != 0, HasFlag(e.flags, "default"));
        EXPECT_EQ((c.style & style::kButtonHelp) != 0, HasFlag(e.flags, "help"));
      }
      // Covers plain list boxes only. Drop-down lists and combo boxes are kinds of their own and
      // are not asked about multiple selection.
      if (c.kind == ControlClass::ListBox) {
        EXPECT_EQ((c.style & style::kListMultipleSelection) != 0, HasFlag(e.flags, "multiple"));
      }
      // There is no word for this in the table: scroll bars in these dialogs are expected to be
      // vertical without exception.
      if (c.kind == ControlClass::ScrollBar) {
        EXPECT_NE(c.style & style::kScrollVertical, 0u);
      }
    }
  }
}

// Checks by rule what the table leaves out. Control positions count from the dialog's own corner,
// so they are compared with 0 and with the dialog's width and height, not with its position.
TEST_F(PiiLibraryTest, ControlsLieInsideTheirDialogs) {
  for (const ExpectedDialog& expected : ExpectedDialogs()) {
    DialogTemplate dialog;
    ASSERT_EQ(library.loadDialog(expected.id, dialog), ResourceError::None);
    for (const ControlTemplate& c : dialog.controls) {
      // Uses the id found in the template, since this test reads no expected rows. For controls
      // without an id of their own the message shows 65535.
      SCOPED_TRACE("dialog " + std::to_string(expected.id) + " control " + std::to_string(c.id));
      EXPECT_GE(c.rect.x, 0);
      EXPECT_GE(c.rect.y, 0);
      // Touching the edge is allowed. In a dialog 200 units wide, a control at x 150 may be 50
      // wide, ending at 200, but not 51.
      EXPECT_LE(c.rect.x + c.rect.cx, dialog.rect.cx);
      EXPECT_LE(c.rect.y + c.rect.cy, dialog.rect.cy);
    }
  }
}

// A field frame names the entry field it underlines; the field comes before it in the template
// (the frame looks for it when it is created) and the frame sits 2 units left of and 1 below it.
TEST_F(PiiLibraryTest, FieldFramesUnderlineAnEarlierEntryField) {
  // Counts the frames met over all dialogs. Without the final comparison the test would also pass
  // if no control were recognised as a frame, because the checks in the loop would then never run.
  int frames = 0;
  for (const ExpectedDialog& expected : ExpectedDialogs()) {
    DialogTemplate dialog;
    ASSERT_EQ(library.loadDialog(expected.id, dialog), ResourceError::None);
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
      const ControlTemplate& frame = dialog.controls[i];
      if (frame.kind != ControlClass::User)
        continue;
      ++frames;
      SCOPED_TRACE("dialog " + std::to_string(expected.id) + " frame " + std::to_string(frame.id));
      // Kind User only says that the class is not one of the predefined ones; the class name is
      // what ties the control to its window procedure, so it must match exactly.
      EXPECT_EQ(frame.className, "VKO_WC_REF");
      // Only the low 16 bits are compared, so style bits in the upper half, whatever they are, do
      // not disturb the result.
      EXPECT_EQ(frame.style & 0xFFFF, 2u);
      // Must hold before the two elements are read in the next step, hence ASSERT.
      ASSERT_EQ(frame.controlData.size(), 2u);
      // The field id is stored low byte first. For frame 518 in 401 it has to be 515, which is
      // 0x0203: the data is 03 02, and 0x03 | (0x02 << 8) gives 515 again.
      const std::uint16_t fieldId =
          static_cast<std::uint16_t>(frame.controlData[0] | (frame.controlData[1] << 8));
      // The range stops just before the frame, so a field that comes later counts as not found.
      // That is how the required order is tested.
      const auto field = std::find_if(
          dialog.controls.begin(), dialog.controls.begin() + i, [&](const ControlTemplate& c) {
            // The id alone would not be enough, since ids may be shared: in 5500 the entry field
            // and its frame are both 258. Asking for the kind makes sure that the geometry below
            // is measured against an entry field.
            return c.id == fieldId && c.kind == ControlClass::EntryField;
          });
      // A failed search gives the end of the searched range, which is the frame itself and not
      // controls.end(). Going on would compare the frame with its own rectangle, so the test stops
      // here.
      ASSERT_NE(field, dialog.controls.begin() + i);
      // A worked case for these five checks: a field at x 20, y 50, 100 wide and 8 high needs a
      // frame at x 18, y 49, 103 or 104 wide and 9 high. The frame then reaches 1 or 2 units past
      // the right end of the field.
      EXPECT_EQ(frame.rect.x, field->rect.x - 2);
      // Below means a smaller y, as y grows upwards in these templates.
      EXPECT_EQ(frame.rect.y, field->rect.y - 1);
      // Two widths are accepted, 3 or 4 units more than the field. Two of those units are taken up
      // by the shift to the left.
      EXPECT_GE(frame.rect.cx - field->rect.cx, 3);
      EXPECT_LE(frame.rect.cx - field->rect.cx, 4);
      // One unit lower and one unit higher in size: the top edges of frame and field coincide, 49
      // + 9 and 50 + 8 both being 58 in the case above.
      EXPECT_EQ(frame.rect.cy, field->rect.cy + 1);
    }
  }
  // Has to follow the User rows in ExpectedDialogs; adding or removing a field frame there changes
  // this number.
  EXPECT_EQ(frames, 10);  // three each in 401, 412 and 413, one in 5500
}

// Shows on real data what a lookup by id gives when the id is not unique. Dialog 411 uses 257 for
// the text "Product number:" and again, further down, for the group box "Options".
TEST_F(PiiLibraryTest, DuplicateIdsAnswerTheFirstControl) {
  DialogTemplate dialog;
  ASSERT_EQ(library.loadDialog(411, dialog), ResourceError::None);
  const ControlTemplate* first = FirstControl(dialog, 257);
  ASSERT_NE(first, nullptr);
  // Kind and text together tell the two controls apart. If the group box moved ahead of the text
  // in the template, both checks would fail.
  EXPECT_EQ(first->kind, ControlClass::Static);
  EXPECT_EQ(first->text, "Product number:");
}

// First proves that each expected string is present, then that there are no others. Since the
// expected ids are distinct, equal totals leave no room for an extra string.
TEST_F(PiiLibraryTest, StringTableHoldsEveryTextAndNoOther) {
  for (const ExpectedString& s : ExpectedStrings()) {
    std::string text;
    // ASSERT here ends the test at the first id that cannot be loaded; a wrong text is only an
    // EXPECT, so several can be reported in one run.
    ASSERT_EQ(library.loadString(s.id, text), ResourceError::None) << s.id;
    EXPECT_EQ(text, s.text) << s.id;
  }
  std::size_t count = 0;
  // Counts in the resource list itself, because loading by id can only confirm ids that are
  // already known. Dialogs, menus and the other types in the same list are skipped.
  for (const auto& entry : library.blob().entries()) {
    if (entry.type == platform::res::ResourceType::String)
      ++count;
  }
  EXPECT_EQ(count, ExpectedStrings().size());
  // Starts with some text so that the check after the failed load means something: it shows that
  // the call empties the string and does not merely leave it alone.
  std::string text = "x";
  // 862 is the first id after the long run that ends at 861, so it also shows that a lookup just
  // past the end of a run finds nothing.
  EXPECT_EQ(library.loadString(862, text), ResourceError::NotFound);
  EXPECT_EQ(text, "");
}

// Follows the menu from the bar down into the nested submenus. Each list has its size asserted
// before fixed positions in it are read.
TEST_F(PiiLibraryTest, MenuBarHasItsPulldownsItemsAndStartingAttributes) {
  namespace ms = platform::win::menu_style;
  namespace ma = platform::win::menu_attribute;
  platform::win::MenuTemplate menu;
  // The number 567 is used for the menu, the key table and an icon alike. They do not clash,
  // because each load call looks among resources of its own type.
  ASSERT_EQ(library.loadMenu(567, menu), ResourceError::None);
  ASSERT_EQ(menu.items.size(), 5u);
  // Listed as they stand in the bar from left to right. The ids do not rise in that order, so
  // sorting this list by id would break the test.
  const std::pair<std::uint16_t, const char*> pulldowns[] = {
      {300, "~File"}, {304, "~View"}, {302, "~Details"}, {301, "~Action"}, {305, "~Help"}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(menu.items[i].id, pulldowns[i].first);
    EXPECT_EQ(menu.items[i].text, pulldowns[i].second);
    // The bit marks an entry that opens a further list, which the checks below read from its
    // submenu member.
    EXPECT_NE(menu.items[i].style & ms::kSubmenu, 0);
  }
  // A reference into menu, not a copy, so it depends on menu staying unchanged for the rest of the
  // test.
  const auto& file = menu.items[0].submenu;
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0].id, 350);
  // The first File entry is itself a pulldown, so the menu is nested three levels deep here.
  ASSERT_EQ(file[0].submenu.size(), 2u);
  // The part after the tab is only the key name shown to the user. What the key does comes from
  // the accelerator table, where Ctrl+H gives 351.
  EXPECT_EQ(file[0].submenu[0].text, "~Host...\tCtrl+H");
  EXPECT_EQ(file[0].submenu[1].id, 352);
  // A separator is an item of its own and takes a position, which is why the list has 3 entries
  // and the exit item is at index 2.
  EXPECT_NE(file[1].style & ms::kSeparator, 0);
  EXPECT_EQ(file[2].text, "E~xit\tF3");

  const auto& view = menu.items[1].submenu;
  ASSERT_EQ(view.size(), 7u);
  // Compared for equality and not as a single bit: the item starts checked and with no other
  // attribute, so it is not disabled as well. The same holds for the other attribute checks here.
  EXPECT_EQ(view[0].attributes, ma::kChecked);  // 394
  EXPECT_EQ(view[4].attributes, ma::kChecked);  // 397
  EXPECT_EQ(view[5].attributes, 0);             // 398

  // All actions start out disabled in the resource, so the program has to enable them before they
  // can be chosen.
  for (const auto& action : menu.items[3].submenu)
    EXPECT_EQ(action.attributes, ma::kDisabled) << action.id;
  const auto& help = menu.items[4].submenu;
  ASSERT_EQ(help.size(), 4u);
  // The first Help entry lacks the help style, while the three after it must have it; that is why
  // the loop below starts at 1.
  EXPECT_EQ(help[0].style & ms::kHelp, 0);
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_NE(help[i].style & ms::kHelp, 0) << help[i].id;
  // These ids lie above 32767 and fit only an unsigned 16-bit value: 32788 is 0x8014 and would
  // turn negative if kept as a signed one. They also stand out of numeric order, which is the
  // order in the menu.
  EXPECT_EQ(help[1].id, 32788);
  EXPECT_EQ(help[2].id, 32786);
  EXPECT_EQ(help[3].id, 32787);
}

// Checks the key table through a small lookup that uses flags and key together, so the order of
// the entries does not matter.
TEST_F(PiiLibraryTest, KeysGiveTheirCommands) {
  namespace accel = platform::win::accel;
  platform::win::AcceleratorTable keys;
  ASSERT_EQ(library.loadAccelerators(567, keys), ResourceError::None);
  // The total is made up of 8 letters, each in upper and lower case and each with and without
  // Shift, which is 32, plus F3 and Delete. As those 34 are looked up below, the count also rules
  // out further keys.
  EXPECT_EQ(keys.entries.size(), 34u);
  // Flags must match exactly: an entry with Shift does not answer a question without it. The first
  // match wins.
  auto commandOf = [&](std::uint16_t flags, std::uint16_t key) -> int {
    for (const auto& e : keys.entries) {
      if (e.flags == flags && e.key == key)
        return e.command;
    }
    // Returned as an int so that it cannot equal a 16-bit command, which makes a missing key show
    // up as -1 in the failure message.
    return -1;
  };
  // Only capitals are listed; the loop derives the small letters from them.
  const std::pair<char, int> letters[] = {{'H', 351}, {'O', 352}, {'I', 360}, {'U', 361},
                                          {'R', 362}, {'D', 370}, {'S', 371}, {'K', 372}};
  for (const auto& [letter, command] : letters) {
    // Both cases are needed because character keys are compared by their code. 'H' is 72 and 'a' -
    // 'A' is 32, which gives 104, 'h'. The sum is an int, so it is cast back to char to fit the
    // list.
    for (char c : {letter, static_cast<char>(letter + ('a' - 'A'))}) {
      const auto key = static_cast<std::uint16_t>(c);
      EXPECT_EQ(commandOf(accel::kChar | accel::kCtrl, key), command) << c;
      // The same command is expected with Shift held, as a separate entry in the table and not
      // through looser matching.
      EXPECT_EQ(commandOf(accel::kChar | accel::kCtrl | accel::kShift, key), command) << c;
    }
  }
  // Virtual keys are looked up with kVirtual alone, so F3 and Delete must be entered without Ctrl
  // or Shift and not as characters.
  EXPECT_EQ(commandOf(accel::kVirtual, static_cast<std::uint16_t>(platform::win::VirtualKey::F3)),
            353);
  EXPECT_EQ(
      commandOf(accel::kVirtual, static_cast<std::uint16_t>(platform::win::VirtualKey::Delete)),
      363);
}

// Loads the images by id, then checks how two dialogs refer to theirs: one control carries the
// image data with it, the other only the image's number.
TEST_F(PiiLibraryTest, ImagesAreThereAndFieldsShowThem) {
  Image image;
  ASSERT_EQ(library.loadIcon(567, image), ResourceError::None);
  EXPECT_EQ(image.width, 32u);
  // Only its presence matters here, and the next load overwrites the result. The content of icon
  // 984 is compared further down with what dialog 420 shows.
  ASSERT_EQ(library.loadIcon(984, image), ResourceError::None);
  ASSERT_EQ(library.loadBitmap(5725, image), ResourceError::None);
  EXPECT_EQ(image.height, 32u);

  DialogTemplate wait;
  ASSERT_EQ(library.loadDialog(420, wait), ResourceError::None);
  // The control and its picture have different numbers: control 983 shows icon 984.
  const ControlTemplate* icon = FirstControl(wait, 983);
  ASSERT_NE(icon, nullptr);
  Image shown;
  ASSERT_EQ(library.loadIcon(984, shown), ResourceError::None);
  // The bytes are turned into a string because the loaded image keeps its data as one. Building it
  // from a pair of iterators keeps zero bytes, at which a C string would end. Equality means that
  // the dialog loader has already filled in the picture.
  EXPECT_EQ(std::string(icon->imageData.begin(), icon->imageData.end()), shown.png);

  // The insert-disk animation's frames belong to the window program, not to this library.
  DialogTemplate disk;
  // Loading must succeed even though the picture for one of the controls is not found in this
  // library.
  ASSERT_EQ(library.loadDialog(417, disk), ResourceError::None);
  const ControlTemplate* animation = FirstControl(disk, 5710);
  ASSERT_NE(animation, nullptr);
  // The number is kept although there is no data for it, so whoever shows the dialog can still
  // find out which image is wanted. Here control and image share the number 5710.
  EXPECT_EQ(animation->imageId, 5710);
  EXPECT_TRUE(animation->imageData.empty());
}

}  // namespace
