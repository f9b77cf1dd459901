// The USEREXIT statement of a response file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "window_program/response_file.h"

namespace installer::window_program {

// Finds the program the value names, runs it with the rest of the value as its arguments, writes
// the statement's line with the result to the history log and judges the result. 0 when reading
// goes on; 114 (program not found), 177, 178 or 187 (the result's class) with `programName` set
// for 114 and 187.
std::uint16_t RunUserExitStatement(std::string_view line, std::string_view value,
                                   const SearchPlaces& places, std::string_view historyLog,
                                   std::string& programName);

}  // namespace installer::window_program
