/*
 * Window procedures that stand in front of an entry field's own procedure and filter what is
 * typed. Typed characters are refused or turned into capitals, and the remaining messages go on
 * unchanged to the earlier procedure, whose address is read from the field's window word at offset
 * 0.
 */
#include "window_program/field_filters.h"

#include "platform/nls.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace installer::window_program {

namespace win = platform::win;
using win::MessageId;
using win::MessageResult;
using win::Param;
using win::WindowHandle;

namespace {

// The earlier procedure's address has to be in the window word for the field to keep its
// behaviour; when it is null, the default window procedure answers.
MessageResult PassOn(WindowHandle field, MessageId message, Param p1, Param p2) {
  const auto previous = reinterpret_cast<win::WindowProc>(win::ReadWindowWord(field, 0));
  return previous != nullptr ? previous(field, message, p1, p2)
                             : win::DefaultWindowProc(field, message, p1, p2);
}

// A character that is typed (pressed, not let go); the keys that only move or edit carry none.
bool TypedCharacter(MessageId message, Param p1) {
  const std::uint16_t flags = win::LowHalf(p1);
  return message == win::msg::kChar && (flags & win::key::kChar) != 0 &&
         (flags & win::key::kKeyUp) == 0;
}

bool SmallLetter(std::uint16_t c) {
  return c >= 'a' && c <= 'z';
}

Param AsCapital(Param p2) {
  const char capital = platform::nls::UpperCaseChar(static_cast<char>(win::LowHalf(p2)));
  // The cast to unsigned char stops a negative char from filling the upper bits. The high half of
  // the parameter is kept as it came.
  return win::MakeParam(static_cast<unsigned char>(capital), win::HighHalf(p2));
}

}  // namespace

MessageResult VerifyFieldProc(WindowHandle field, MessageId message, Param p1, Param p2) {
  if (TypedCharacter(message, p1)) {
    const std::uint16_t c = win::LowHalf(p2);
    const bool letter = SmallLetter(c) || (c >= 'A' && c <= 'Z');
    const bool editing = c == '\b' || c == '\t' || c == '\r';
    // A refused character, such as '5', is answered here and does not reach the field. Backspace,
    // Tab and Enter arrive as characters too and have to pass.
    if (!letter && !editing) {
      win::SoundAlarm(win::AlarmKind::Warning);
      return 1;
    }
    if (SmallLetter(c))
      p2 = AsCapital(p2);
  }
  return PassOn(field, message, p1, p2);
}

// Refuses nothing: 'a' to 'z' become capitals, while digits, signs and other characters pass as
// typed.
MessageResult AllCaps(WindowHandle field, MessageId message, Param p1, Param p2) {
  if (TypedCharacter(message, p1) && SmallLetter(win::LowHalf(p2)))
    p2 = AsCapital(p2);
  return PassOn(field, message, p1, p2);
}

}  // namespace installer::window_program
