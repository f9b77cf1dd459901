// VKOIRSBK.DLL: the backup library, built from the same subsystems as the processing program.
// Its exports arrive with the backup and restore code.
#include "foundation/product_prefix.h"

namespace {

// Keeps the patchable product prefix field in the library.
[[gnu::used]] void (*const kPrefixReader)(std::span<char>) =
    &installer::foundation::GetProductPrefix;

}  // namespace
