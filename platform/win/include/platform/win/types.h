// Basic vocabulary of the window layer: handles, message parameters, window procedures and
// geometry. Every coordinate of the layer is in pixels with the origin at the bottom left of the
// parent (the screen for top-level windows) and y growing upwards; a rectangle's right and top
// edges are exclusive.
#pragma once

#include <cstdint>

#include "platform/window_handle.h"

namespace platform::win {

using platform::kNoWindow;
using platform::WindowHandle;

// Stand-ins for the two windows that exist without being created: the screen, parent of every
// top-level window, and the parent of object windows (windows that only receive messages).
constexpr WindowHandle kDesktopWindow = 0xFFFFFFFFu;
constexpr WindowHandle kObjectWindowParent = 0xFFFFFFFEu;

using MessageId = std::uint32_t;
// A message parameter or result is wide enough for a pointer: within one process a parameter may
// carry the address of a record or a text. Between processes only 32 bits travel.
using Param = std::uintptr_t;
using MessageResult = std::uintptr_t;

// A window procedure: every message of a window goes through it. Procedures are plain functions so
// that programs can export them by name.
using WindowProc = MessageResult (*)(WindowHandle window, MessageId message, Param p1, Param p2);

// Packs two 16-bit halves into a parameter and takes them apart again.
constexpr Param MakeParam(std::uint16_t low, std::uint16_t high) {
  return static_cast<Param>(low) | (static_cast<Param>(high) << 16);
}
constexpr std::uint16_t LowHalf(Param p) {
  return static_cast<std::uint16_t>(p & 0xFFFFu);
}
constexpr std::uint16_t HighHalf(Param p) {
  return static_cast<std::uint16_t>((p >> 16) & 0xFFFFu);
}
// A signed 16-bit half (mouse positions may be negative).
constexpr std::int16_t SignedLowHalf(Param p) {
  return static_cast<std::int16_t>(LowHalf(p));
}
constexpr std::int16_t SignedHighHalf(Param p) {
  return static_cast<std::int16_t>(HighHalf(p));
}

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// left/bottom inclusive, right/top exclusive.
struct Rect {
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;

  int width() const { return right - left; }
  int height() const { return top - bottom; }
  bool empty() const { return right <= left || top <= bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// 0xRRGGBB.
using Color = std::uint32_t;
constexpr Color kBlack = 0x000000;
constexpr Color kWhite = 0xFFFFFF;
constexpr Color kPaleGray = 0xCCCCCC;

}  // namespace platform::win
