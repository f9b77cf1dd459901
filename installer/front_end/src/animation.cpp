/*
 * Moves bitmaps one after another across an off-screen canvas, one small step per call of
 * AnimateBitmaps. AnimationState carries what must last between calls: the bitmap in hand, where
 * it stands, how far it moves and how long to wait. A call first deals with a pause, a restart or
 * the end, then loads the next bitmap if one is due, draws it and advances it. The caller gets
 * back the rectangles that changed and whether the animation has ended. A bitmap cut into slices
 * is built up from its top, slice by slice.
 */
#include "front_end/animation.h"

#include <algorithm>
#include <cstdlib>

#include "front_end/iirc_ids.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;

// The placement of bitmap `index`; a bitmap beyond the table (the first one of an empty table) is
// placed by an entry of zeros.
BitmapPlacement& EntryOf(std::vector<BitmapPlacement>& entries, int index) {
  static BitmapPlacement zeros;
  if (static_cast<std::size_t>(index) < entries.size())
    return entries[static_cast<std::size_t>(index)];
  zeros = {};
  return zeros;
}

// Draws the bitmap (or slice) at the current x and moves x one step towards the target; true when
// it has arrived.
bool BlitAnimationStep(AnimationState& s, win::MemorySurface& canvas, win::Color background,
                       win::Size size, AnimationStep& out) {
  // The picture is drawn before x moves, so the strip cleared here is the one the previous step
  // uncovered. With a start of 100, a width of 20 and dx of -5, the first strip runs from 120 to
  // 120 and is empty; at x 95 it runs from 115 to 120.
  win::Rect strip;
  win::Rect changed;
  if (s.dx <= 0) {
    strip = {s.x + size.cx, s.y, std::min(s.start + size.cx, s.x + size.cx - s.dx), s.y + size.cy};
    changed = {s.x, s.y, s.x + size.cx - s.dx, s.y + size.cy};
  } else {
    strip = {std::max(s.x - s.dx, s.start), s.y, s.x, s.y + size.cy};
    changed = {s.x - s.dx, s.y, s.x + size.cx, s.y + size.cy};
  }
  {
    win::Painter painter(canvas);
    if (!strip.empty())
      painter.fill(strip, background);
    if (s.bitmap && size.cx > 0 && size.cy > 0)
      painter.drawBitmap(*s.bitmap, {s.x, s.y}, s.slice);
  }
  out.changed.push_back(changed);
  // Arrival is reported by the call that draws at the target, not by the one that moves x there,
  // so the final position is on the canvas before the next bitmap is loaded.
  if (s.dx <= 0) {
    if (s.target < s.x) {
      s.x = std::max(s.x + s.dx, s.target);
      return false;
    }
    return true;
  }
  if (s.x < s.target) {
    s.x = std::min(s.x + s.dx, s.target);
    return false;
  }
  return true;
}

void Restart(AnimationState& s, win::MemorySurface& canvas, win::Size client,
             win::Color background) {
  s.client = client;
  win::Painter painter(canvas);
  painter.fill({0, 0, canvas.width(), canvas.height()}, background);
  s.index = 0;
  s.pause = 0;
  s.loadNext = true;
}

void StartMoving(AnimationState& s, const BitmapPlacement& entry) {
  s.target = entry.targetX;
  const int distance = std::abs(s.target - s.x);
  s.dx = std::min(std::abs(entry.step), distance);
  if (s.target < s.x)
    s.dx = -s.dx;
}

// Takes the next bitmap in hand; false when there is none (the next step ends the animation).
bool LoadNext(AnimationState& s, std::vector<BitmapPlacement>& entries,
              const BitmapSource& bitmaps) {
  s.bitmap = bitmaps(static_cast<std::uint16_t>(BMP_WELCOME + s.index));
  if (!s.bitmap) {
    s.index = static_cast<int>(entries.size());
    return false;
  }
  BitmapPlacement& entry = EntryOf(entries, s.index);
  const int w = s.bitmap->width();
  const int h = s.bitmap->height();
  s.x = entry.startX;
  if (s.x < 0)
    s.x = -w;
  else if (s.x > s.client.cx)
    s.x = s.client.cx + 1;
  s.start = s.x;
  s.sliceMode = entry.slices > 1;
  // y counts upwards from the bottom: in a client 400 high, a bitmap 100 high with a top offset of
  // 50 gets y 250. A sliced one keeps 350 here, and StepSlices takes off the height of each slice
  // as it starts.
  s.y = s.client.cy - entry.topOffset;
  if (!s.sliceMode)
    s.y -= h;
  StartMoving(s, entry);
  s.slice = {0, 0, w, h};
  if (s.sliceMode) {
    s.sliceHeight = h / entry.slices;
    if (s.sliceHeight == 0) {
      s.sliceHeight = 1;
      entry.slices = h;
    }
    s.newSlice = true;
    s.sliceCount = 0;
  }
  s.loadNext = false;
  return true;
}

void Arrived(AnimationState& s, const BitmapPlacement& entry) {
  s.pause = entry.pause > 0 ? 2 * entry.pause : 0;
  ++s.index;
  s.loadNext = true;
}

void StepSlices(AnimationState& s, const BitmapPlacement& entry, win::MemorySurface& canvas,
                win::Color background, AnimationStep& out) {
  const int w = s.bitmap->width();
  const int h = s.bitmap->height();
  if (s.newSlice) {
    const SliceRows rows = SliceOf(h, entry.slices, s.sliceCount);
    s.sliceHeight = rows.count;
    s.x = s.start;
    s.y -= s.sliceHeight;
    StartMoving(s, entry);
    s.slice = {0, rows.first, w, rows.first + rows.count};
    ++s.sliceCount;
    s.newSlice = false;
  }
  if (!BlitAnimationStep(s, canvas, background, {w, s.sliceHeight}, out))
    return;
  s.newSlice = true;
  // There is one pass more than entry.slices, for the remainder rows; when nothing is left over,
  // that pass moves an empty slice.
  if (s.sliceCount == entry.slices + 1)
    Arrived(s, entry);
}

}  // namespace

SliceRows SliceOf(int height, int slices, int number) {
  // Slices are taken from the top of the picture downwards; the remainder lies at its bottom.
  if (number == slices)
    return {0, height % slices};
  // For height 10 and 3 slices, numbers 0 to 2 give rows 7-9, 4-6 and 1-3, and number 3 gives row
  // 0.
  const int rows = height / slices;
  return {height - (number + 1) * rows, rows};
}

AnimationStep AnimateBitmaps(AnimationState& s, win::MemorySurface& canvas, win::Size client,
                             std::vector<BitmapPlacement>& entries, win::Color background,
                             const BitmapSource& bitmaps, bool restart) {
  AnimationStep out;
  if (!restart && s.pause > 0) {
    --s.pause;
    return out;
  }
  if (s.index == -1 || restart) {
    Restart(s, canvas, client, background);
    out.changed.push_back({0, 0, client.cx, client.cy});
  } else if (static_cast<std::size_t>(s.index) >= entries.size()) {
    s.bitmap.reset();
    out.ended = true;
    return out;
  }
  if (s.loadNext && !LoadNext(s, entries, bitmaps))
    return out;
  const BitmapPlacement& entry = EntryOf(entries, s.index);
  if (s.sliceMode) {
    StepSlices(s, entry, canvas, background, out);
    return out;
  }
  if (BlitAnimationStep(s, canvas, background, {s.bitmap->width(), s.bitmap->height()}, out))
    Arrived(s, entry);
  return out;
}

}  // namespace installer::front_end
