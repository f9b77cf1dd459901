/*
 * Extends a description window so that its text can come from a file fetched by the engine.
 * Creation starts the fetch, the engine's reply is turned into a posted read or close command, and
 * closing the window ends an engine still at work. The window's parameters arrive only with the
 * create message and are kept in the program state until the window is destroyed. Most messages
 * also go on to the window's previous procedure, which is read from window word 0.
 */
#include "window_program/description_subclass.h"

#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

#include "dialog_kit.h"
#include "help_notice.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "shared/engine_protocol.h"
#include "window/description_window.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"

namespace installer::window_program {

namespace {

namespace win = platform::win;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

constexpr char kDescriptionFile[] = "VKOIDESC.TMP";

// Starts the fetch of the description file; false when the processing program could not start.
bool StartDescriptionFetch(WindowHandle window, const window::DescriptionWindowParams& params) {
  // The request in the shared block must be complete before StartProcessor, which is given only
  // the action and the window, not the file to fetch.
  ProgramState& p = Program();
  const shared::TransferRequest request = p.block.transferRequest();
  request.setWindow(window);
  request.setLocalPath(dialog_kit::WorkDirectory(p.block) + "\\" + kDescriptionFile);
  request.setLocalName(kDescriptionFile);
  // Takes at most three characters and needs no terminating null after the third: "A" gives one
  // character, a full field gives three.
  request.setSession(std::string_view(params.hostSession, strnlen(params.hostSession, 3)));
  request.setSourceType(params.hostType);
  request.setSourceName(params.sourceLocation);
  return shared::StartProcessor(p.processors, window, shared::ACTION_FETCH_FILE) == 0;
}

// Both outcomes are posted, so they are handled after the current message. The address sent for
// reading points into the program's block, not to a local variable, and so outlives this call.
void FileFetched(WindowHandle window, Param failed) {
  if (failed != 0) {
    win::WindowMayBeGone(
        win::PostToWindow(window, win::msg::kCommand, window::ID_DESCRIPTION_CLOSE, 0));
    return;
  }
  const auto* name = Program().block.transferRequest().record().bytes().data();
  win::WindowMayBeGone(
      win::PostToWindow(window, window::INSTM_DESCR_READ_FILE, reinterpret_cast<Param>(name), 0));
}

// Any answer but Retry also closes the window. The answer is returned to the sender of the
// message, which can act on a Retry.
MessageResult ShowWindowMessage(WindowHandle window, Param number, Param style,
                                const window::DescriptionWindowParams* params) {
  const std::uint16_t answer = window::ShowInstMessage(
      window, static_cast<int>(number), "", params != nullptr ? params->sourceLocation : "", "", "",
      static_cast<std::uint16_t>(style));
  if (answer != window::MBID_RETRY) {
    win::WindowMayBeGone(
        win::PostToWindow(window, win::msg::kCommand, window::ID_DESCRIPTION_CLOSE, 0));
  }
  return answer;
}

// A fetch still running ends with the window.
void EndFetch(const window::DescriptionWindowParams* params) {
  ProgramState& p = Program();
  // Only a window that fetches its file may end the engine. The ready flag is cleared only if the
  // kill succeeds, so it stays set while the engine may still be running.
  if (params != nullptr && params->kind == DESCR_KIND_FETCHED && p.block.engineReady() != 0 &&
      shared::KillChildProcess(p.processors, shared::KillKind::ProcessTree,
                               p.processors.currentEngine) == 0) {
    p.block.setEngineReady(0);
  }
}

}  // namespace

MessageResult DescrSubclassProc(WindowHandle window, win::MessageId message, Param p1, Param p2) {
  ProgramState& p = Program();
  // Word 0 must hold the previous procedure before this one receives its first message, as every
  // call reads it.
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(window, 0));
  const window::DescriptionWindowParams* params = p.description;
  switch (message) {
    case win::msg::kCreate:
      params = reinterpret_cast<const window::DescriptionWindowParams*>(p1);
      p.description = params;
      // The fetch is started before the previous procedure sees the message; a result of 1 gives
      // up the creation when the engine does not start.
      if (params != nullptr && params->kind == DESCR_KIND_FETCHED &&
          !StartDescriptionFetch(window, *params))
        return 1;
      std::ignore = previous(window, message, p1, p2);  // the window's own creation is done
      return 0;
    case shared::INSTM_FILE_FETCHED:
      FileFetched(window, p1);
      break;
    case window::INSTM_DESCR_MESSAGE:
      return ShowWindowMessage(window, p1, p2, params);
    case shared::INSTM_REQUEST:
      dialog_kit::AnswerEngineQuestion(window, p.block);
      return static_cast<MessageResult>(-1);
    case win::msg::kClose:
      EndFetch(params);
      break;
    // Messages arriving after this find no parameters, which is why the helpers test the pointer
    // for null.
    case win::msg::kDestroy:
      p.description = nullptr;
      break;
    default:
      if (const auto answer = AnswerHelpNotice(message, p1))
        return *answer;
      break;
  }
  return previous(window, message, p1, p2);
}

}  // namespace installer::window_program
