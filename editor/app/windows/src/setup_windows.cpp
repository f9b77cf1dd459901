/*
 * Maps frame ids to factories, so that a setup dialog can be opened by id without its class being
 * known here.
 */
#include "editor/windows/setup_windows.h"

#include <map>

#include "editor/windows/canvas.h"
#include "editor/windows/modal_frame.h"

namespace editor::app::windows {
namespace {

// Created on first use, so registration works even during static initialization.
std::map<ResourceId, SetupWindowFactory>& Registry() {
  static std::map<ResourceId, SetupWindowFactory> registry;
  return registry;
}

}  // namespace

void RegisterSetupWindow(ResourceId frameId, SetupWindowFactory factory) {
  Registry()[frameId] = std::move(factory);
}

void UnregisterSetupWindow(ResourceId frameId) {
  Registry().erase(frameId);
}

bool SetupWindowAvailable(ResourceId frameId) {
  return Registry().contains(frameId);
}

std::optional<int> RunSetupWindow(ResourceId frameId, QWidget* owner,
                                  const std::function<void(ModalFrame&)>& prepare) {
  const auto found = Registry().find(frameId);
  if (found == Registry().end())
    return std::nullopt;
  // A copy, so the callable survives if its entry is replaced or erased while the window runs.
  const SetupWindowFactory factory = found->second;
  ModalFrame frame(frameId, owner);
  frame.setClient(factory(frame));
  // Runs once the client is in place, before the modal loop.
  if (prepare)
    prepare(frame);
  return frame.run();
}

}  // namespace editor::app::windows
