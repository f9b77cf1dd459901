// The numbers by which the editor's windows, commands and texts are known. They are named in
// resources/editor_ids.res, the source that every resource source of the editor is compiled after
// (a language library carries the same ids); the build writes the names as the header included
// here, in namespaces window_id, command_id, control_id, text_id and help_panel.
#pragma once

#include <cstdint>

#include "editor/windows/editor_resource_ids.h"

namespace editor::app::windows {

using ResourceId = std::uint16_t;

}  // namespace editor::app::windows
