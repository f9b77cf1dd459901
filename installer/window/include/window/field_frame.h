// The entry-field frame, window class "VKO_WC_REF": a control declared in a dialog template around
// an entry field (its sibling, named by the 16-bit id at the start of the control data) that draws
// a line under the field (style bit 2) or a box around it (style bit 1), and follows the field's
// enabled state.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

namespace installer::window {

inline constexpr char kFieldFrameClass[] = "VKO_WC_REF";

// Style bits of the frame (low half of its style word).
inline constexpr std::uint32_t FIELD_FRAME_BOX = 0x0001;
inline constexpr std::uint32_t FIELD_FRAME_UNDERLINE = 0x0002;

// Kept per frame window, in its data word; all values in the frame's own pixels (inclusive).
struct FieldFrameData {
  std::int16_t fieldLeft = 0;
  std::int16_t fieldRight = 0;  // the field's right edge, minus 1
  std::int16_t bottom = 0;
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t right = 0;
  platform::win::WindowHandle field = platform::win::kNoWindow;
  std::uint32_t style =
      0;  // the frame's own style bits, as its template or SetFieldFrameState left them
};

void RegisterFieldFrameClass(std::uint32_t anchorBlock);

platform::win::MessageResult FieldFrameWndProc(platform::win::WindowHandle window,
                                               platform::win::MessageId message,
                                               platform::win::Param p1, platform::win::Param p2);

// Sets (set non-zero) or clears `bits` of the style of frame `frameId` of the dialog and repaints
// it; setting the box bit gives the focus to the framed field. The focus result in that case,
// else whether the frame was found.
bool SetFieldFrameState(platform::win::WindowHandle dialog, std::uint16_t frameId,
                        std::uint32_t bits, int set);

// Enabling or disabling the frame: the framed field follows and the frame repaints.
void EnableFieldFrame(platform::win::WindowHandle frame, bool enabled);

}  // namespace installer::window
