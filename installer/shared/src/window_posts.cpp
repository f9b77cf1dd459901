#include "shared/window_posts.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

namespace installer::shared {
namespace {

// Held messages go out once this many wait, so that a run of steps without a post between them
// goes out a few files at a time and one packet holds them.
constexpr std::size_t kMostHeld = 64;

// What every HeldPosts of the process is guarded by, and the thread that sends what waited too
// long. One per process, never destroyed: a HeldPosts with static lifetime may still be used
// while the statics are torn down.
struct Sender {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<HeldPosts*> holding;  // those that hold something
  bool started = false;             // the thread runs
  bool heldLately = false;          // something was held since the thread last looked
  // When the thread wakes next, unless woken: never while nothing is held.
  std::chrono::steady_clock::time_point wakes = std::chrono::steady_clock::time_point::max();
};

Sender& TheSender();

// The parent's held messages are not the child's to send, and the child has none of its threads.
void ForkPrepare() {
  TheSender().mutex.lock();
}
void ForkParent() {
  TheSender().mutex.unlock();
}
void ForkChild() {
  Sender& sender = TheSender();
  for (HeldPosts* held : sender.holding)
    held->messages.clear();
  sender.holding.clear();
  sender.started = false;
  sender.heldLately = false;
  sender.wakes = std::chrono::steady_clock::time_point::max();
  // The parent's thread may have waited on it: the child's copy is made anew.
  std::construct_at(&sender.wake);
  sender.mutex.unlock();
}

Sender& TheSender() {
  static Sender* const sender = [] {
    auto* made = new Sender;
    // The thread posts under the sender's lock: a fork takes that lock before the ports' own.
    platform::AtForkAroundPosting(ForkPrepare, ForkParent, ForkChild);
    return made;
  }();
  return *sender;
}

// Sends what `held` holds, then `after` to the same window, and forgets what was held; the
// sender's mutex is held.
void SendLocked(Sender& sender, HeldPosts& held, std::span<const platform::PortPost> after = {}) {
  if (held.messages.empty())
    return;
  std::vector<platform::PortPost> posts;
  posts.reserve(held.messages.size() + after.size());
  for (const HeldMessage& m : held.messages)
    posts.push_back({m.message, m.param1, m.param2,
                     m.text ? std::optional<std::string_view>(*m.text) : std::nullopt});
  posts.insert(posts.end(), after.begin(), after.end());
  std::ignore = platform::PostToWindow(held.window, posts);  // see the header
  held.messages.clear();
  std::erase(sender.holding, &held);
}

void SendWhatWaitedTooLong() {
  Sender& sender = TheSender();
  std::unique_lock lock(sender.mutex);
  for (;;) {
    if (sender.holding.empty() && sender.heldLately) {
      // In a busy walk holds come and go with every file's posts: looking again a little later
      // costs less than being woken for each of them.
      sender.heldLately = false;
      sender.wakes = std::chrono::steady_clock::now() + kLongestHold;
      sender.wake.wait_until(lock, sender.wakes);
      continue;
    }
    if (sender.holding.empty()) {
      sender.wakes = std::chrono::steady_clock::time_point::max();
      sender.wake.wait(lock, [&] { return !sender.holding.empty(); });
    }
    sender.wakes = std::ranges::min(sender.holding, {}, &HeldPosts::due)->due;
    sender.wake.wait_until(lock, sender.wakes);
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t n = sender.holding.size(); n-- > 0;) {
      if (n < sender.holding.size() && sender.holding[n]->due <= now)
        SendLocked(sender, *sender.holding[n]);
    }
  }
}

// Keeps the messages, which go to `window`, for the next post; the sender's mutex is held.
void HoldLocked(Sender& sender, HeldPosts& held, platform::WindowHandle window,
                std::span<const platform::PortPost> messages) {
  if (held.window != window)
    SendLocked(sender, held);
  held.window = window;
  if (held.messages.empty()) {
    held.due = std::chrono::steady_clock::now() + held.longestHold;
    sender.holding.push_back(&held);
    sender.heldLately = true;
    if (!sender.started) {
      try {
        std::thread(SendWhatWaitedTooLong).detach();
        sender.started = true;
      } catch (const std::system_error&) {
        // Without the thread nothing may be held.
        std::erase(sender.holding, &held);
        std::ignore = platform::PostToWindow(window, messages);  // see the header
        return;
      }
    } else if (held.due < sender.wakes) {
      // Otherwise the thread wakes in time by itself, and is left alone: waking it costs a
      // system call and a switch to it.
      sender.wake.notify_one();
    }
  }
  for (const platform::PortPost& post : messages)
    held.messages.push_back({post.message, post.param1, post.param2,
                             post.text ? std::optional<std::string>(*post.text) : std::nullopt});
  if (held.messages.size() >= kMostHeld)
    SendLocked(sender, held);
}

}  // namespace

HeldPosts::~HeldPosts() {
  Sender& sender = TheSender();
  std::lock_guard lock(sender.mutex);
  std::erase(sender.holding, this);
}

void PostToWindowProgram(HeldPosts& held, platform::WindowHandle window,
                         std::span<const platform::PortPost> messages) {
  Sender& sender = TheSender();
  std::lock_guard lock(sender.mutex);
  if (held.messages.empty() || held.window != window) {
    SendLocked(sender, held);
    std::ignore = platform::PostToWindow(window, messages);  // see the header
    return;
  }
  SendLocked(sender, held, messages);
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

void HoldPost(HeldPosts& held, platform::WindowHandle window,
              std::span<const platform::PortPost> messages) {
  Sender& sender = TheSender();
  std::lock_guard lock(sender.mutex);
  HoldLocked(sender, held, window, messages);
}

void HoldPost(HeldPosts& held, platform::WindowHandle window, std::uint32_t message,
              std::uint32_t param1, std::uint32_t param2) {
  const platform::PortPost post{message, param1, param2, std::nullopt};
  HoldPost(held, window, std::span(&post, 1));
}

void SendHeldPosts(HeldPosts& held) {
  Sender& sender = TheSender();
  std::lock_guard lock(sender.mutex);
  SendLocked(sender, held);
}

}  // namespace installer::shared
