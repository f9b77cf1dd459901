// Feeds arbitrary text to the resource source compiler; what compiles must encode and load back,
// and the names it defines must make a header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/res/resource_library.h"
#include "rc/resource_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  tools::rc::IdNames names;
  std::vector<platform::res::CompiledResource> resources;
  tools::rc::SourceError error;
  // No folder: "file" images are not read from the fuzzing machine.
  if (!tools::rc::CompileResourceSource(source, "/nonexistent", names, resources, error))
    return 0;
  const std::string header = tools::rc::IdsHeader(names, "fuzz::ids");
  for (const tools::rc::NamedId& named : names.all()) {
    const std::string leaf = named.name.substr(named.name.rfind(':') + 1);
    if (!tools::rc::IsCppName(named.name) ||
        header.find(" " + leaf + " = " + std::to_string(named.id) + ";\n") == std::string::npos)
      std::abort();
  }
  std::string blob;
  if (!platform::res::EncodeResourceBlob(resources, blob))
    std::abort();
  platform::res::ResourceLibrary library;
  if (platform::Failed(library.loadBlob(blob)))
    std::abort();
  return 0;
}
