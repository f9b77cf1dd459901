// The in-memory form of a profile and its on-disk codec (the layout is described in
// ini_format.cpp). Private to the platform library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ini_ordered_map.h"

namespace platform::ini {

using KeyMap = OrderedMap<std::string>;  // key -> value
// An application exists only while it holds a key.
using ProfileData = OrderedMap<KeyMap>;  // application -> keys

// Names are compared byte for byte. They may not be empty or hold a NUL: lists of names are
// handed out NUL-separated by the callers of the store.
bool IsValidName(std::string_view name);

std::uint32_t Crc32(std::string_view bytes);

// False when the profile is too large for the format (a body over 4 GiB).
bool EncodeProfile(const ProfileData& data, std::string& out);
// False (and `out` unspecified) when the bytes are not a complete, undamaged profile.
bool DecodeProfile(std::string_view bytes, ProfileData& out);

}  // namespace platform::ini
