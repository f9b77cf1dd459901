// Making the layer's controls and reaching their text, for window.cpp and dialog.cpp.
#pragma once

#include <QKeyEvent>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/dialog_template.h"
#include "registry.h"

namespace platform::win::detail {

// Makes the widget of a control of the layer's own kinds, wired to send its notices to the
// record's owner. Not for ControlClass::User.
QWidget* MakeControlWidget(WindowRecord& record, QWidget* parent,
                           const std::vector<std::uint8_t>& imageData);

void SetControlText(WindowRecord& record, std::string_view text);
std::string ControlText(const WindowRecord& record);

// The default processing of a control for a message that its procedure leaves alone.
MessageResult DefaultControlProc(WindowRecord& record, MessageId message, Param p1, Param p2);

// The procedure that every control starts with: its own default processing.
MessageResult ControlBaseProc(WindowHandle window, MessageId message, Param p1, Param p2);

// The procedure of a dialog before any is given, and of frames.
MessageResult FrameBaseProc(WindowHandle window, MessageId message, Param p1, Param p2);

// Radio buttons from `first` on (in creation order) up to the next group start form one group.
void GroupRadioButtons(const std::vector<WindowHandle>& controls);

// Builds the menu bar of a frame from the template; wires commands and kInitMenu to the frame.
void BuildMenu(WindowRecord& frame, const MenuTemplate& menu);
// Handles the key for the accelerators of the window's frame; true when it became a command.
bool TranslateAccelerator(WindowRecord& topLevel, const QKeyEvent& event);
// Lets the accelerators of frames see every key first.
void InstallAcceleratorFilter();

}  // namespace platform::win::detail
