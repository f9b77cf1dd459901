// The installed products of the installer INI file as the product table's first entries, and the
// clean-up of records whose product is gone.
#pragma once

namespace installer::window_program {

// Loads the installed products of the INI file into the product table, at most as many as the
// table holds. A product whose package file is gone under every source's name loses its INI
// record, unless the drive of its directory cannot be read (no disk in it, or no such drive): then
// the record stays and the product is not listed.
void ReadInstalledProducts();

}  // namespace installer::window_program
