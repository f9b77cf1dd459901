// The engine's side of the question protocol: a question is written into the request block of
// the installer block, message 5111 is posted to the receiving window, and the engine waits on
// the answer event for the 16-bit answer that the window stores before posting the event.
//
// The engine never waits for ever: while it waits it watches the window it asked and the window
// program's main frame; when both are gone the question counts as cancelled and the asker's
// QuestionState says the partner is gone, so that the engine can end.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/window_handle.h"
#include "shared/inst_block.h"
#include "shared/window_posts.h"

namespace installer::shared {

// What the protocol remembers from one question to the next. Each program that asks owns one:
// the engine in its EngineState, a backup library for the run of its export.
struct QuestionState {
  // The return code of the last failed file transfer (0 until one failed); every question
  // carries it as its fourth insert.
  std::int32_t lastTransferRc = 0;
  // True once a wait found the window program gone.
  bool partnerGone = false;
  // What the asker's posts hold back: a question sends it before it is posted.
  HeldPosts held;
};

// Fills the request block, posts INSTM_REQUEST and waits for the answer.
std::uint16_t AskUser(QuestionState& questions, const InstBlock& block,
                      platform::WindowHandle window, std::int32_t message, std::string_view insert1,
                      std::string_view insert2, std::string_view insert3, std::uint16_t style);
// AskUser with Retry and Cancel buttons, error icon and Help (style 8258).
std::uint16_t AskRetryCancel(QuestionState& questions, const InstBlock& block,
                             platform::WindowHandle window, std::int32_t message,
                             std::string_view insert1, std::string_view insert2,
                             std::string_view insert3);
// Resets the answer event, posts the message (after what `questions` holds) and waits for the
// answer word (offset 40024).
std::uint16_t PostAndWait(QuestionState& questions, const InstBlock& block,
                          platform::WindowHandle window, std::uint32_t message,
                          std::uint32_t param1, std::uint32_t param2);

// Waits on the answer event while the window program lives. False (and partnerGone set) when
// the asked window and the main frame are both gone.
bool WaitForAnswer(QuestionState& questions, const InstBlock& block, platform::WindowHandle window);
// True while the window program can still receive: the window or the main frame exists (also
// when neither handle is known).
bool PartnerAlive(const InstBlock& block, platform::WindowHandle window);

}  // namespace installer::shared
