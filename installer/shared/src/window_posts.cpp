#include "shared/window_posts.h"

#include <tuple>

namespace installer::shared {
namespace {

// Held messages go out once this many wait, so that a run of steps without a post between them
// is never shown long after it was made.
constexpr std::size_t kMostHeld = 8;

}  // namespace

void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window,
                         std::span<const platform::PortPost> messages) {
  if (held.messages.empty() || held.window != window) {
    SendHeldPosts(held);
    std::ignore = platform::PostToWindow(window, messages);  // see the header
    return;
  }
  held.messages.insert(held.messages.end(), messages.begin(), messages.end());
  std::ignore = platform::PostToWindow(window, held.messages);  // see the header
  held.messages.clear();  // texts of the caller's are not kept beyond the call
}

void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
                         std::uint32_t param1, std::uint32_t param2) {
  const platform::PortPost post{message, param1, param2, std::nullopt};
  PostToWindowProgram(held, window, std::span(&post, 1));
}

void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
                         std::uint32_t param1, std::uint32_t param2, std::string_view text) {
  const platform::PortPost post{message, param1, param2, text};
  PostToWindowProgram(held, window, std::span(&post, 1));
}

void HoldPost(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
              std::uint32_t param1, std::uint32_t param2) {
  if (held.window != window)
    SendHeldPosts(held);
  held.window = window;
  held.messages.push_back({message, param1, param2, std::nullopt});
  if (held.messages.size() >= kMostHeld)
    SendHeldPosts(held);
}

void SendHeldPosts(HeldPosts& held) {
  if (held.messages.empty())
    return;
  std::ignore = platform::PostToWindow(held.window, held.messages);  // see the header
  held.messages.clear();
}

}  // namespace installer::shared
