// The descriptor owner moved beside the public headers; includers inside the library may still
// name it here.
#pragma once

#include "platform/detail/unique_fd.h"
