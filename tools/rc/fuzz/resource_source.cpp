// Feeds arbitrary text to the resource source compiler; what compiles must encode and load back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/res/resource_library.h"
#include "rc/resource_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  std::vector<platform::res::CompiledResource> resources;
  tools::rc::SourceError error;
  // No folder: "file" images are not read from the fuzzing machine.
  if (!tools::rc::CompileResourceSource(source, "/nonexistent", resources, error))
    return 0;
  std::string blob;
  if (!platform::res::EncodeResourceBlob(resources, blob))
    std::abort();
  platform::res::ResourceLibrary library;
  if (library.loadBlob(blob) != platform::Error::None)
    std::abort();
  return 0;
}
