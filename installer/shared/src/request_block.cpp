#include "shared/request_block.h"

#include <chrono>
#include <string>
#include <tuple>

#include "platform/event_semaphore.h"
#include "platform/message_port.h"
#include "platform/path.h"
#include "shared/engine_protocol.h"

namespace installer::shared {
namespace {

using platform::Error;

// How often a waiting engine looks whether the window program is still there.
constexpr std::chrono::milliseconds kPartnerCheckInterval{200};

}  // namespace

bool PartnerAlive(const InstBlock& block, platform::WindowHandle window) {
  if (window == platform::kNoWindow && block.mainFrame() == platform::kNoWindow) {
    return true;  // nothing to watch: no sign that the window program is gone
  }
  return (window != platform::kNoWindow && platform::WindowExists(window)) ||
         (block.mainFrame() != platform::kNoWindow && platform::WindowExists(block.mainFrame()));
}

bool WaitForAnswer(QuestionState& questions, const InstBlock& block,
                   platform::WindowHandle window) {
  platform::EventSemaphore answer;
  if (Failed(answer.open(block.answerEvent()))) {
    questions.partnerGone = true;  // the window program's event is gone with it
    return false;
  }
  for (;;) {
    const Error e = answer.wait(kPartnerCheckInterval);
    if (!Failed(e))
      return true;
    if (e != Error::Timeout || !PartnerAlive(block, window)) {
      questions.partnerGone = true;
      return false;
    }
  }
}

std::uint16_t PostAndWait(QuestionState& questions, const InstBlock& block,
                          platform::WindowHandle window, std::uint32_t message,
                          std::uint32_t param1, std::uint32_t param2) {
  {
    platform::EventSemaphore answer;
    if (Failed(answer.open(block.answerEvent()))) {
      questions.partnerGone = true;
      return ANSWER_NONE;
    }
    std::ignore = answer.reset();  // resetting an event that just opened cannot fail
  }
  // A window program that is gone shows in the wait that follows.
  PostToWindowProgram(questions.held, window, message, param1, param2);
  const bool answered = WaitForAnswer(questions, block, window);
  // The user may have changed files while the question stood.
  platform::OthersMayHaveChangedNames();
  if (!answered)
    return ANSWER_NONE;
  return block.requestBlock().answer();
}

std::uint16_t AskUser(QuestionState& questions, const InstBlock& block,
                      platform::WindowHandle window, std::int32_t message, std::string_view insert1,
                      std::string_view insert2, std::string_view insert3, std::uint16_t style) {
  const RequestBlock request = block.requestBlock();
  request.setMessage(message);
  request.setInsert(0, insert1);
  request.setInsert(1, insert2);
  request.setInsert(2, insert3);
  request.setInsert(3, std::to_string(questions.lastTransferRc));
  request.setStyle(style);
  const std::uint16_t answer = PostAndWait(questions, block, window, INSTM_REQUEST,
                                           static_cast<std::uint32_t>(message) & 0xFFFF, 0);
  // A question nobody can answer any more counts as cancelled.
  return answer == ANSWER_NONE && questions.partnerGone ? ANSWER_CANCEL : answer;
}

std::uint16_t AskRetryCancel(QuestionState& questions, const InstBlock& block,
                             platform::WindowHandle window, std::int32_t message,
                             std::string_view insert1, std::string_view insert2,
                             std::string_view insert3) {
  return AskUser(questions, block, window, message, insert1, insert2, insert3,
                 STYLE_RETRY_CANCEL_ERROR_HELP);
}

}  // namespace installer::shared
