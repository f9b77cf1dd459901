// Entry-field filters that a field installs by subclassing; each finds the field's previous
// procedure in the field's window word 0 and hands every message on to it.
#pragma once

#include "platform/win/types.h"

namespace installer::window_program {

// Lets only letters through (small ones as capitals by the country's case map), and backspace,
// tab and Enter; any other typed character sounds the warning alarm and is dropped.
platform::win::MessageResult VerifyFieldProc(platform::win::WindowHandle field,
                                             platform::win::MessageId message,
                                             platform::win::Param p1, platform::win::Param p2);

// Types small letters a to z as capitals by the country's case map; everything else passes.
platform::win::MessageResult AllCaps(platform::win::WindowHandle field,
                                     platform::win::MessageId message, platform::win::Param p1,
                                     platform::win::Param p2);

}  // namespace installer::window_program
