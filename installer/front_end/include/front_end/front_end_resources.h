// The front end's own resources, compiled into the program: its settings and texts.
#pragma once

#include "front_end/front_end_settings.h"
#include "platform/res/resource_library.h"

namespace installer::front_end {

// The resources built into the program; loaded once, kept for the process.
const platform::res::ResourceLibrary& BuiltInResources();

// String entries of a resource library, as the settings loader reads them.
SettingStrings StringsOf(const platform::res::ResourceLibrary& resources);

}  // namespace installer::front_end
