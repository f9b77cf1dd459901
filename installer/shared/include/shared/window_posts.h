// The engine's posts to the window program. Every post goes through here, so that a message held
// back is never overtaken: a message that only closes a step of the progress (a file done) may
// wait for the next post and go out with it in one system call. Every post sends what is held
// first, and so does every question (request_block.h). Whoever is about to wait for anything else
// or to start what may take long (an exit, another program, a library's export), and the end of
// every walk of a package's statements, sends it first with SendHeldPosts.
//
// A window program that is gone shows in the next wait for an answer, so the posts' own results
// do not matter and are not returned.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/message_port.h"
#include "platform/window_handle.h"

namespace installer::shared {

// What waits for the next post: messages without texts, all to one window.
struct HeldPosts {
  platform::WindowHandle window = platform::kNoWindow;
  std::vector<platform::PortPost> messages;
};

// Posts the messages to `window` after the held ones, with one system call where the port has
// room for them all.
void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window,
                         std::span<const platform::PortPost> messages);
void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
                         std::uint32_t param1, std::uint32_t param2);
void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
                         std::uint32_t param1, std::uint32_t param2, std::string_view text);

// Holds a message for the next post. Held messages to another window are sent first; a few held
// at once go out together.
void HoldPost(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
              std::uint32_t param1, std::uint32_t param2);

// Posts what is held, if anything.
void SendHeldPosts(HeldPosts& held);

}  // namespace installer::shared
