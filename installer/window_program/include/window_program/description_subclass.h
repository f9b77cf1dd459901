// The window program's subclass of the description window: for a product's description it fetches
// the description file through the processing program before the window shows it, answers the
// engine's questions and the window's messages, and ends the fetch when the window closes.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

namespace installer::window_program {

// DescriptionWindowParams::kind of a description the subclass fetches from the product's source
// (host session, source type and location of the record) into the work directory.
inline constexpr std::int16_t DESCR_KIND_FETCHED = 3;

// The subclass procedure of every description window the program opens; the previous procedure
// is in the window's first window word. The record of the open window is kept in Program().
platform::win::MessageResult DescrSubclassProc(platform::win::WindowHandle window,
                                               platform::win::MessageId message,
                                               platform::win::Param p1, platform::win::Param p2);

}  // namespace installer::window_program
