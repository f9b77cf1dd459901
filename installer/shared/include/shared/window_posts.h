// The engine's posts to the window program. Every post goes through here, so that a message held
// back is never overtaken: a message that only tells of progress (a file done, the file at hand)
// may wait for the next post and go out with it in one system call. Every post sends what is held
// first, and so does every question (request_block.h). Whoever is about to wait for anything else
// or to start what may take long (an exit, another program, a library's export), and the end of
// every walk of a package's statements, sends it first with SendHeldPosts.
//
// Nothing waits long all the same: what is held goes out at the latest kLongestHold after the first
// of it was held, sent by a thread of the process's own when no post or SendHeldPosts came first
// (a long copy of one file must not leave the window showing the file before it). A process made
// by fork() starts with nothing held: what its parent held is the parent's to send.
//
// A window program that is gone shows in the next wait for an answer, so the posts' own results
// do not matter and are not returned.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_port.h"
#include "platform/window_handle.h"

namespace installer::shared {

constexpr std::chrono::milliseconds kLongestHold{20};

// A message held with a copy of its text.
struct HeldMessage {
  std::uint32_t message = 0;
  std::uint32_t param1 = 0;
  std::uint32_t param2 = 0;
  std::optional<std::string> text;
};

// What waits for the next post, all to one window. Only the functions below touch it (the thread
// that sends what waited too long among them); it stays where it was made, as that thread finds
// it there.
struct HeldPosts {
  // `longest`: how long the first message held may wait for a post.
  explicit HeldPosts(std::chrono::milliseconds longest = kLongestHold) : longestHold(longest) {}
  ~HeldPosts();  // what is still held is dropped
  HeldPosts(const HeldPosts&) = delete;
  HeldPosts& operator=(const HeldPosts&) = delete;

  std::chrono::milliseconds longestHold;
  platform::WindowHandle window = platform::kNoWindow;
  std::vector<HeldMessage> messages;
  std::chrono::steady_clock::time_point due;  // when what is held goes out at the latest
};

// Posts the messages to `window` after the held ones, with one system call where the port has
// room for them all.
void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window,
                         std::span<const platform::PortPost> messages);
void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
                         std::uint32_t param1, std::uint32_t param2);
void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
                         std::uint32_t param1, std::uint32_t param2, std::string_view text);

// Holds messages for the next post, with copies of their texts. Held messages to another window
// are sent first; a few held at once go out together.
void HoldPost(HeldPosts& held, platform::WindowHandle window,
              std::span<const platform::PortPost> messages);
void HoldPost(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
              std::uint32_t param1, std::uint32_t param2);

// Posts what is held, if anything.
void SendHeldPosts(HeldPosts& held);

}  // namespace installer::shared
