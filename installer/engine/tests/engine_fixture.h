// The scene the engine's action tests play in: a throw-away machine with the window program's
// stand-in, the installer's INI file named in the block, the component block open and the
// product "Product" (number 77, feature 0000, level 020) chosen as the window program's product
// list and dialogs leave it, its package on drive D. The plain functions serve programs that are
// no GoogleTest fixture (the kill test); EngineTest puts them together for the test programs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/product_prefix.h"
#include "language/package_context.h"
#include "platform/ini_profile.h"
#include "platform/shared_memory.h"
#include "platform/testing/built_files.h"
#include "shared/component_block.h"
#include "shared/engine_protocol.h"
#include "shared/inst_block.h"
#include "window_stand_in.h"

namespace installer::engine {

inline constexpr const char* kWorkDirectory = "C:\\TRV\\SYSTEM\\$VKOINST";
inline constexpr const char* kIniPath = "C:\\TRV\\SYSTEM\\VKOIS.INI";
inline constexpr const char* kProductApp = "VKOINST_Product_77_0000";

// One answer of the stand-in: to a question (5111) of this number, or to 356 when 0.
struct Reply {
  std::int32_t question;
  std::uint16_t answer;
};

// A text value of the profile store keeps its terminator.
inline std::string IniText(std::string_view value) {
  return std::string(value) + '\0';
}

// A number of the profile store: four bytes, low byte first.
inline std::string IniNumber(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The unpacker and the packer beside the processing program.
inline void CopyUnpackerPrograms(testing::WindowStandIn& w) {
  for (const char* name : {"VKOIUPK2.EXE", "VKOIPACK.EXE"}) {
    std::filesystem::copy_file(platform::testing::BuiltFile(name),
                               w.machine().hostPath(std::string("C:\\VKOI\\") + name));
  }
}

inline platform::Error OpenComponentBlock(platform::SharedMemory& memory,
                                          shared::ComponentBlock& components) {
  const platform::Error e = memory.open(shared::ComponentBlockName(foundation::GetProductPrefix()));
  if (!platform::Failed(e))
    components = shared::ComponentBlock({memory.data(), memory.size()});
  return e;
}

// What the window program's start, product list and install dialog leave in the block.
inline void SelectProduct(const shared::InstBlock& b) {
  b.setIniDirectory("C:\\TRV\\SYSTEM");
  b.setIniPath(kIniPath);
  testing::SelectSampleProduct(b);
  b.catalogEntry(0).record().setText(shared::CatalogEntryLayout::kPackageFile, "PRODUCT.PKG");
}

// Action 0: the package is written to D:\PKG, fetched into the work directory and read. The first
// message back (INSTM_CATALOG_LOADED when the package was read); message 0 when the engine did
// not start or nothing came.
inline platform::PortMessage ReadPackage(testing::WindowStandIn& w, const std::string& package) {
  w.machine().writeFile("D:\\PKG\\PRODUCT.PKG", package);
  const shared::TransferRequest r = w.block().transferRequest();
  r.setLocalPath(std::string(kWorkDirectory) + "\\PRODUCT.PKG");
  r.setLocalName("PRODUCT.PKG");
  r.setSession("D");
  r.setSourceType(4);
  r.setSourceName("\\PKG\\PRODUCT.PKG");
  platform::PortMessage got;
  if (w.Start(shared::ACTION_LOAD_PACKAGE, w.dialog()) == 0)
    (void)w.Receive(got);
  return got;
}

inline std::optional<std::string> ReadIni(std::string_view app, std::string_view key) {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(kIniPath)))
    return std::nullopt;
  return ini.read(app, key);
}

// Every message the window program was told, one per line: its number, its parameters and its
// text ('|' for a NUL).
inline std::vector<std::string> Told(const std::vector<platform::PortMessage>& seen) {
  std::vector<std::string> lines;
  for (const platform::PortMessage& m : seen) {
    std::string line =
        std::to_string(m.message) + " " + std::to_string(m.param1) + " " + std::to_string(m.param2);
    if (m.hasText) {
      std::string text = m.text;
      std::replace(text.begin(), text.end(), '\0', '|');
      line += " " + text;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() = default;
  explicit EngineTest(testing::StandInOptions options) : w(options) {}

  void SetUp() override {
    CopyUnpackerPrograms(w);
    ASSERT_EQ(OpenComponentBlock(componentMemory, components), platform::Error::None);
    SelectProduct(w.block());
  }

  void ReadPackage(const std::string& package) {
    const platform::PortMessage got = engine::ReadPackage(w, package);
    ASSERT_EQ(got.message, shared::INSTM_CATALOG_LOADED) << "package not read: " << got.param1;
  }

  static std::optional<std::string> Ini(std::string_view app, std::string_view key) {
    return ReadIni(app, key);
  }

  bool Exists(std::string_view path) { return std::filesystem::exists(w.machine().hostPath(path)); }

  testing::WindowStandIn w;
  platform::SharedMemory componentMemory;
  shared::ComponentBlock components;
};

}  // namespace installer::engine
