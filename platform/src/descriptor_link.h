// Private to the platform: giving a file that was made without a name (O_TMPFILE) a name.
#pragma once

namespace platform::detail {

// Gives the open file `fd` the host name `name`; 0, or the errno (EEXIST when the name is taken).
int LinkDescriptor(int fd, const char* name);

}  // namespace platform::detail
