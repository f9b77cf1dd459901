// The editor's hold on the resident access manager's named block around the administrator logon.
//
// Layout of the block (all other bytes belong to the manager):
//   0     the system INI path, NUL-terminated; written only by an editor that creates the block
//   1308  32-bit word; bit 0: the manager grants administrator access
//   1312  32-bit word; bit 4: an editor holds the block (other bits are the manager's)
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/shared_memory.h"

namespace editor::app::windows {

static_assert(std::endian::native == std::endian::little,
              "the block's words are little-endian and changed in place");

struct AccessManagerBlock {
  static constexpr std::string_view kName = "\\SHAREMEM\\Halvem.InitTRV";
  static constexpr std::size_t kSize = 65536;
  static constexpr std::size_t kSystemIniOffset = 0;
  static constexpr std::size_t kGrantWordOffset = 1308;
  static constexpr std::size_t kHolderWordOffset = 1312;
  static constexpr std::uint32_t kGrantBit = 0x1;
  static constexpr std::uint32_t kEditorHoldsBit = 0x10;
  // The path and its NUL stay below the grant word.
  static constexpr std::size_t kMaxSystemIniLength = kGrantWordOffset - kSystemIniOffset - 1;
  static_assert(kGrantWordOffset % 4 == 0 && kHolderWordOffset % 4 == 0);
  static_assert(kHolderWordOffset + 4 <= kSize);
};

class AccessManagerLink {
 public:
  AccessManagerLink() = default;
  ~AccessManagerLink();
  AccessManagerLink(const AccessManagerLink&) = delete;
  AccessManagerLink& operator=(const AccessManagerLink&) = delete;

  // Opens the block, or creates it when no one holds it; then marks that the editor holds it.
  void attach();
  // Clears the mark and releases the block.
  void detach();
  // Only a block that the manager made can grant access: a block this editor created was made
  // before any manager could speak in it.
  bool managerGrantsAccess() const;
  bool holdsBlock() const { return block_.isOpen(); }
  bool createdBlock() const { return created_; }

 private:
  std::uint32_t& word(std::size_t offset) const;

  platform::SharedMemory block_;
  bool created_ = false;
};

}  // namespace editor::app::windows
