// The host transfer is not part of the engine yet: every host receive reports that the file
// could not be transferred. The host-emulator transfer replaces this file.
#include "engine/host_receive.h"

namespace installer::engine {
namespace {

std::uint16_t HostTransferNotPossible() {
  return kFetchOtherFailure;
}

}  // namespace

std::uint16_t ReceiveFromHost(std::string_view /*localPath*/, std::string_view /*hostFile*/,
                              std::string_view /*session*/, std::uint16_t /*sourceType*/,
                              FetchKind /*kind*/) {
  return HostTransferNotPossible();
}

std::uint16_t ReceiveFromZroHost(std::string_view /*localPath*/, std::string_view /*hostFile*/,
                                 std::string_view /*session*/, FetchKind /*kind*/) {
  return HostTransferNotPossible();
}

}  // namespace installer::engine
