// The current catalog's file in the INI directory, and its date and name as the main window's
// status line shows them.
#pragma once

#include <string>

#include "platform/filesystem.h"
#include "shared/country_formats.h"

namespace installer::window_program {

// INI directory + "\VKOICAT.PKG".
std::string CurrentCatalogPath();
// The status line's date of the current catalog, from its file in the INI directory, and the
// catalog's name from the installer block.
void FormatCatalogDate();
// " ( date hours:minutes )" in the country's formats; the year is counted from 1900 (101 for
// 2001) and an unknown date order leaves the date out.
std::string CatalogDateText(const platform::FileDate& date, const platform::FileTime& time,
                            const shared::CountryFormats& formats);

}  // namespace installer::window_program
