// A stand-in backup library for tests of the engine: its restore export drives the protocol the
// way the real restore does (hand-over in mode 0, progress, a question, the end message), so a
// test can watch a whole action of the real processing program.
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "platform/message_port.h"
#include "shared/engine_protocol.h"
#include "shared/inst_block.h"
#include "shared/request_block.h"

using namespace installer::shared;

namespace {

constexpr std::int32_t kTestQuestion = 4711;

}  // namespace

extern "C" int VKORESTORE(std::uint32_t window, std::byte* blockBytes, std::int32_t mode) {
  using namespace installer;
  const InstBlock block({blockBytes, InstBlockLayout::kSize});
  QuestionState questions;  // the library's own, for this run of the export
  const bool ask = block.transferRequest().text() == "ASK";
  if (mode == 0) {
    if (PostAndWait(questions, block, window, INSTM_CATALOG_LOADED, 0, 0) == ANSWER_NONE)
      return 0;
    window = block.transferRequest().window();  // the progress dialog took over
    // The stand-in reports to a window that may be gone.
    std::ignore = platform::PostToWindow(window, INSTM_PROGRESS_RESET, 3, 0);
  }
  if (mode == 0 || ask) {
    const std::uint16_t answer =
        AskRetryCancel(questions, block, window, kTestQuestion, "one", "two", "three");
    // The stand-in reports to a window that may be gone.
    std::ignore = platform::PostToWindow(window, INSTM_PROGRESS_STEP, answer, 1);
  }
  // The stand-in reports to a window that may be gone.
  std::ignore = platform::PostToWindow(window, INSTM_RESTORE_ENDED, 0, 0);
  return 1;
}
