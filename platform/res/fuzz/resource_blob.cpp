// Feeds arbitrary bytes to the resource blob reader and to every resource decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/res/resource_blob.h"
#include "platform/res/resource_codec.h"
#include "platform/res/resource_library.h"

namespace {

// Hands the same bytes to the menu, accelerator, help table, dialog and image decoders in turn.
// The results are ignored, since false is a normal answer to arbitrary bytes.
void DecodeAsEveryKind(std::string_view bytes) {
  platform::win::MenuTemplate menu;
  platform::res::DecodeMenu(bytes, menu);
  platform::win::AcceleratorTable keys;
  platform::res::DecodeAcceleratorTable(bytes, keys);
  platform::res::HelpTable help;
  platform::res::DecodeHelpTable(bytes, help);
  platform::win::DialogTemplate dialog;
  platform::res::DecodeDialog(bytes, dialog);
  platform::res::Image image;
  platform::res::DecodeImage(bytes, image);
}

}  // namespace

// The input is decoded first as it stands, so the decoders are reached even when loadBlob refuses
// it; when it does hold as a blob, each entry's bytes are decoded as well.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  DecodeAsEveryKind(bytes);

  platform::res::ResourceLibrary library;
  if (platform::Failed(library.loadBlob(bytes)))
    return 0;
  for (const auto& entry : library.blob().entries()) {
    DecodeAsEveryKind(entry.bytes);
    // Every entry's id is tried as a dialog, whatever the entry's type, so ids without a dialog go
    // through the lookup too.
    platform::win::DialogTemplate dialog;
    library.loadDialog(entry.id, dialog);
  }
  return 0;
}
