// Installer variables: named text values shared by every installer program and the exit
// programs it starts, kept in the named block "\SHAREMEM\VARS" + prefix (the VariableStore).
// A read falls back to the process environment for a name the block does not hold.
//
// The block's layout is read by separately built exit programs and is fixed: from offset 0 a
// sequence of entries "NAME=value" each ended by a 0 byte, newest first, then one more 0 byte
// (the empty store is two 0 bytes); names are upper case and never contain "="; at most
// 1,000,000 bytes are used. Writers of all processes take a cross-process lock around every
// read and change; the lock lives in a block of its own, so the layout above is untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace installer::foundation {

inline constexpr std::size_t kVariableStoreSize = 1000000;
inline constexpr std::size_t kSubstituteLimit = 1024;  // characters of an input or a result

// "\SHAREMEM\VARS" + prefix.
std::string VariableStoreName();

// Looks the name up (case ignored), in the block and then in the environment. The value is
// delivered into `buffer` with its terminator; `length` receives the value's length plus one, or
// the buffer's size when the value had to be cut to fit. 1 found in the store, 2 found in the
// environment, 0 not found (empty text, length 0) or a refused name.
int GetVariable(std::string_view name, std::span<char> buffer, std::size_t& length);
// The same, delivering the whole value.
int GetVariable(std::string_view name, std::string& value);

// Sets the variable (without a value: removes it), creating the block when it does not exist.
// 1 done; 0 failed: empty name, name containing "=", block not available or the store full.
// A failed set leaves the old value in place.
int SetVariable(std::string_view name, std::optional<std::string_view> value);
// Variables set (or removed) in turn, each as SetVariable does, with the store's lock taken once:
// another program sees none of them changed or all. The number of those done.
struct VariableSetting {
  std::string_view name;
  std::optional<std::string_view> value;
};
int SetVariables(std::span<const VariableSetting> settings);
// Removes the variable; 1.
int ClearVariable(std::string_view name);

// Replaces every name written between two percent signs by the variable's value (nothing for a
// name that is not found). 0 done; -1 when the input or the result is longer than 1,024
// characters (the output then holds what was built before the piece that did not fit; for a too
// long input it is empty).
int SubstituteVariables(std::string_view input, std::string& output);

// The operations behind the three above, over the bytes of a mapped store (exposed for tests of
// the byte layout).
std::size_t VariableStoreUsedSize(std::span<const std::byte> store);
// The offset of the entry of the upper-case name, or npos.
std::size_t FindVariable(std::string_view upperName, std::span<const std::byte> store);
// 1 removed, 0 not present.
int RemoveVariable(std::string_view upperName, std::span<std::byte> store);

}  // namespace installer::foundation
