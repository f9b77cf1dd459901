// The desktop objects of a machine: the sample exit library records each object an install
// creates as "<title>.OBJ" in "\TRV\DESKTOP" on the boot drive, one "NAME=value" line each.
#pragma once

#include <ostream>

namespace tools::machine {

// Writes each object's title and then its lines, indented, in the order of the titles; "no
// desktop objects" when there are none. 0, or 1 when an object file cannot be read.
int ListDesktopObjects(std::ostream& out);

}  // namespace tools::machine
