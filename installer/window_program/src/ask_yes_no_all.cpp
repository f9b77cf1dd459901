// Dialog 423: may the engine replace a file? Yes, No or Yes to all.
#include <optional>
#include <tuple>

#include "platform/res/resource_library.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "progress_common.h"
#include "shared/engine_protocol.h"
#include "shared/message_ids.h"
#include "window/inst_message.h"
#include "window_program/program_state.h"
#include "window_program/progress_dialogs.h"

namespace installer::window_program {

namespace win = platform::win;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

namespace {

using window::ID_ASK_YES_NO_ALL_BITMAP;
using window::ask_yes_no_all_dialog::ID_QUESTION_TEXT;
// The pale frame reaches this far past the picture on each side, which makes the filled box 10
// wider and 10 higher than the image.
constexpr int kBitmapBorder = 5;

// Loads and decodes the picture anew for each paint. A picture that cannot be loaded or decoded is
// left out quietly, because the question can be answered without it.
void PaintBitmap(WindowHandle dialog) {
  platform::res::Image image;
  if (Program().resources.loadBitmap(ID_ASK_YES_NO_ALL_BITMAP, image) !=
      platform::res::ResourceError::None)
    return;
  const std::optional<win::Bitmap> bitmap = win::Bitmap::Decode(
      {reinterpret_cast<const std::uint8_t*>(image.png.data()), image.png.size()});
  win::Painter painter(dialog);
  if (!bitmap || !painter.active())
    return;
  // The left edge is fixed, while the other coordinate follows the client height: a height of 200
  // gives 200 * 59 / 100 = 118. Multiplying first keeps the integer division from yielding 0.
  const win::Point at{20, win::ClientSizeOf(dialog).cy * 59 / 100};
  // The frame is filled before the picture is drawn, or it would cover it. A 32 by 32 image at
  // (20, 118) gets a box from (15, 113) to (57, 155).
  painter.fill({at.x - kBitmapBorder, at.y - kBitmapBorder, at.x + bitmap->width() + kBitmapBorder,
                at.y + bitmap->height() + kBitmapBorder},
               win::kPaleGray);
  painter.drawBitmap(*bitmap, at);
}

}  // namespace

MessageResult AskYesNoAllDlgProc(WindowHandle dialog, MessageId message, Param p1, Param p2) {
  switch (message) {
    case win::msg::kInitDialog: {
      win::SetPointerShape(win::PointerShape::Wait);
      progress::TrimSystemMenu(dialog);
      // The creation parameter is the address of a zero-terminated file name. Zero stands for no
      // name and puts an empty text into the question.
      const std::string_view file =
          p2 == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(p2));
      progress::SetField(dialog, ID_QUESTION_TEXT,
                         window::LoadMessageText(shared::kMessageReplace, {file}, 1024));
      progress::CentreOnOwner(dialog);
      win::WindowMayBeGone(win::FocusWindow(win::ControlOf(dialog, shared::ANSWER_REPLACE_YES)));
      win::SetPointerShape(win::PointerShape::Arrow);
      return 1;
    }
    case win::msg::kPaint:
      // The default procedure paints first; called afterwards, it could paint over the picture.
      win::DefaultDialogProc(dialog, message, p1, p2);
      PaintBitmap(dialog);
      return 0;
    case win::msg::kCommand:
      switch (win::LowHalf(p1)) {
        case shared::ANSWER_REPLACE_YES:
        case shared::ANSWER_REPLACE_NO:
        case shared::ANSWER_REPLACE_YES_TO_ALL:
          // The button's id is itself the dialog's result, so these ids must stay equal to the
          // answer codes the caller compares with.
          win::WindowMayBeGone(win::FinishDialog(dialog, win::LowHalf(p1)));
          return 0;
        default:  // closing the dialog keeps the file: No
          win::WindowMayBeGone(win::FinishDialog(dialog, shared::ANSWER_REPLACE_NO));
          return 0;
      }
    default: {
      MessageResult result = 0;
      if (progress::HandleHelp(dialog, message, p1, result))
        return result;
      return win::DefaultDialogProc(dialog, message, p1, p2);
    }
  }
}

}  // namespace installer::window_program
