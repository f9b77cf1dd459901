#include "engine/file_placement.h"

using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {

std::uint16_t ResolveTargetPath(const InstBlock& /*block*/, FileStatement& /*statement*/,
                                TargetPath& target) {
  target = {};
  return 0;
}

std::uint16_t CopyPackageFile(const ActionRun& /*run*/, std::string& /*target*/,
                              std::string_view /*source*/, std::string_view /*volume*/,
                              std::string_view /*unpack*/, std::string_view /*workDirectory*/,
                              std::string_view /*replaceInUse*/, bool /*deferAll*/) {
  return 142;
}

std::uint16_t UnpackPackFile(const ActionRun& /*run*/, std::string& /*target*/,
                             std::string_view /*packDirectory*/, const FileStatement& /*file*/,
                             std::string_view /*exitLibrary*/, bool /*deferAll*/) {
  return 142;
}

void PostFileProgress(const ActionRun& /*run*/, std::uint32_t /*statusText*/,
                      std::string_view /*source*/, std::string_view /*target*/) {}

void SetUnpackVariables(std::optional<std::string_view> /*packedFile*/,
                        std::string_view /*target*/) {}

std::uint16_t ApplyFileAttributes(const ActionRun* /*run*/, std::string_view /*path*/,
                                  bool /*readOnly*/, bool /*hidden*/) {
  return 0;
}

PackageStatement* FindPackFile(PackageStatementList& /*statements*/, std::string_view /*id*/) {
  return nullptr;
}

}  // namespace installer::engine
