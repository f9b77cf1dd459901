#include "editor/windows/access_manager_link.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace editor::app::windows {
namespace {

// The system INI path the access manager is to use: the environment's "SYSTEM_INI", or none.
// A path that would reach the manager's words is not written at all: a cut path names another
// file.
std::string SystemIniForBlock() {
  std::string path = platform::EnvironmentValue("SYSTEM_INI").value_or("");
  return path.size() <= AccessManagerBlock::kMaxSystemIniLength ? path : std::string{};
}

}  // namespace

AccessManagerLink::~AccessManagerLink() {
  detach();
}

std::uint32_t& AccessManagerLink::word(std::size_t offset) const {
  return *reinterpret_cast<std::uint32_t*>(block_.data() + offset);
}

void AccessManagerLink::attach() {
  detach();
  created_ = false;
  if (platform::Failed(block_.open(AccessManagerBlock::kName))) {
    if (platform::Failed(block_.create(AccessManagerBlock::kName, AccessManagerBlock::kSize))) {
      platform::BestEffort(block_.release());
      return;
    }
    created_ = true;
    // A new block is all zero; the path and its NUL go at the start.
    const std::string path = SystemIniForBlock();
    if (!path.empty())
      std::memcpy(block_.data() + AccessManagerBlock::kSystemIniOffset, path.data(), path.size());
  }
  if (block_.size() < AccessManagerBlock::kHolderWordOffset + 4) {
    platform::BestEffort(block_.release());  // too small to be the manager's block
    created_ = false;
    return;
  }
  std::atomic_ref<std::uint32_t>(word(AccessManagerBlock::kHolderWordOffset))
      .fetch_or(AccessManagerBlock::kEditorHoldsBit);
}

void AccessManagerLink::detach() {
  if (!block_.isOpen())
    return;
  std::atomic_ref<std::uint32_t>(word(AccessManagerBlock::kHolderWordOffset))
      .fetch_and(~AccessManagerBlock::kEditorHoldsBit);
  platform::BestEffort(block_.release());
  created_ = false;
}

bool AccessManagerLink::managerGrantsAccess() const {
  if (!block_.isOpen() || created_)
    return false;
  return (std::atomic_ref<std::uint32_t>(word(AccessManagerBlock::kGrantWordOffset)).load() &
          AccessManagerBlock::kGrantBit) != 0;
}

}  // namespace editor::app::windows
