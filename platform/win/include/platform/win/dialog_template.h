// In-memory dialog templates: what a resource library holds for a dialog and what the window
// layer builds a dialog from. Geometry is in dialog units with the origin at the bottom left of
// the dialog (for the dialog itself: of its owner); the layer converts to pixels once, when the
// dialog is created: one horizontal unit is a quarter of the dialog font's average character
// width, one vertical unit an eighth of its height.
//
// Control ids need not be unique: where two controls share an id, the first in template order
// answers a lookup by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/styles.h"

namespace platform::win {

// Left, bottom, width and height in dialog units.
struct DialogRect {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t cx = 0;
  std::int16_t cy = 0;
  friend bool operator==(const DialogRect&, const DialogRect&) = default;
};

enum class ControlClass : std::uint8_t {
  Static,         // a text (styles kText*)
  GroupBox,       // a framed group with its title in the frame
  Frame,          // an empty rectangle with a border (something is drawn inside it)
  Icon,           // an icon (image) field
  Bitmap,         // a bitmap (image) field
  EntryField,     // one-line entry field (styles kEntry*)
  MultiLineEdit,  // styles kEdit*
  PushButton,     // styles kButton*
  CheckBox,
  ThreeState,  // a check box with a third, undetermined state
  RadioButton,
  ListBox,       // styles kList*
  DropDownList,  // a closed list that opens downwards; no typing
  ComboBox,      // an entry field with a drop-down list
  ScrollBar,     // styles kScroll*
  SpinButton,    // styles kSpin*
  Container,     // a details-view container (columns and rows)
  User,          // a window of a class registered by name (ControlTemplate::className)
};

struct ControlTemplate {
  ControlClass kind = ControlClass::Static;
  std::string className;    // for ControlClass::User: the registered class name, e.g. "VKO_WC_REF"
  std::uint16_t id = 0;     // 0xFFFF or 0 for controls without an id of their own
  std::string text;         // bytes in the code page; a tilde marks a mnemonic letter
  std::uint32_t style = 0;  // style::k* bits (style::kVisible for a visible control)
  DialogRect rect;
  // Free-form bytes handed to the control's kCreate as p1 (e.g. the field frame's 16-bit id of
  // the field it frames, little-endian). Empty: p1 is 0.
  std::vector<std::uint8_t> controlData;
  // For Icon and Bitmap: the encoded image (PNG, BMP or XPM bytes) that the resource library
  // resolved from the control's resource id, and that id.
  std::uint16_t imageId = 0;
  std::vector<std::uint8_t> imageData;
};

struct DialogTemplate {
  std::uint16_t id = 0;     // the dialog's window id (its resource id)
  std::string className;    // empty: an ordinary dialog; else a registered class
  std::uint32_t style = 0;  // style::kVisible etc. of the dialog window
  std::uint32_t frameFlags = frame::kTitleBar | frame::kSystemMenu | frame::kDialogBorder;
  std::string title;                      // bytes in the code page
  DialogRect rect;                        // position relative to the owner, and size
  std::string fontName;                   // empty: the layer's dialog font
  std::uint16_t fontPointSize = 0;        // 0: the layer's dialog font size
  std::vector<ControlTemplate> controls;  // in template order (also the tab order)
};

// The first control of the template with the id, or nullptr.
inline const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, std::uint16_t id) {
  for (const ControlTemplate& control : dialog.controls) {
    if (control.id == id)
      return &control;
  }
  return nullptr;
}

}  // namespace platform::win
