// Dialogs built from templates, modal (nesting to any depth) or modeless.
//
// A modal dialog disables its owner's top-level window while it runs and handles messages in a
// loop of its own, which keeps delivering every queued message of the program (so the engine's
// posts reach whichever dialog they are for). A dialog that is hidden or collapsed to zero size
// still handles its messages.
#pragma once

#include <cstdint>

#include "platform/error.h"
#include "platform/win/dialog_template.h"
#include "platform/win/types.h"

namespace platform::win {

// Result of RunModalDialog when the dialog cannot be created.
constexpr MessageResult kDialogFailed = static_cast<MessageResult>(-1);

// Creates the dialog from the template (owned by `owner`, a top-level window when owner is
// kNoWindow or kDesktopWindow), sends kInitDialog with `creationData`, shows it unless it was
// hidden or collapsed during kInitDialog, and handles messages until FinishDialog; then destroys
// it and returns the result. kDialogFailed when it cannot be created.
MessageResult RunModalDialog(WindowHandle owner, const DialogTemplate& dialog, WindowProc procedure,
                             Param creationData = 0);

// Creates the dialog and sends kInitDialog, without running it; it shows when its template has
// style::kVisible. kNoWindow when it cannot be created.
WindowHandle CreateDialogWindow(WindowHandle owner, const DialogTemplate& dialog,
                                WindowProc procedure, Param creationData = 0);

// Runs an existing window (a dialog from CreateDialogWindow or a frame) modally: disables its
// owner's top-level window and handles messages until FinishDialog is called for it. The window is
// not destroyed. kDialogFailed for an unknown window.
MessageResult RunModalLoop(WindowHandle window);

// Ends the modal run of the window (RunModalDialog or RunModalLoop) with `result` and hides it; for
// a modeless dialog it only hides it. InvalidHandle for an unknown window.
Error FinishDialog(WindowHandle window, MessageResult result);

// The default processing of dialogs, for messages their procedure leaves alone: kCommand
// finishes the dialog with the command id; kClose posts command 2 (Cancel) to it; Enter presses
// the default button, Esc closes.
MessageResult DefaultDialogProc(WindowHandle dialog, MessageId message, Param p1, Param p2);

// The control of the dialog with the id (the first in template order); kNoWindow when none.
WindowHandle ControlOf(WindowHandle dialog, std::uint16_t id);

// Pixels of the dialog units of a template (the layer's dialog font; origin unchanged).
Rect DialogUnitsToPixels(const DialogRect& rect);

}  // namespace platform::win
