// The welcome window's slide-in animation: the bitmaps of the settings slide one after the other
// from their start to their target, whole or in horizontal slices laid down from the top, with
// pauses between them. Every step is composed in an off-screen canvas; the window is painted from
// it, and only the strip that changed is to be repainted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "front_end/front_end_settings.h"
#include "platform/win/paint.h"
#include "platform/win/types.h"

namespace installer::front_end {

struct AnimationState {
  int index = -1;  // the bitmap in hand; -1 before the first step
  bool loadNext = true;
  int pause = 0;  // ticks left to wait
  int x = 0;
  int y = 0;
  int dx = 0;
  int target = 0;
  int start = 0;  // where the bitmap (or each slice) starts
  bool sliceMode = false;
  int sliceHeight = 0;
  int sliceCount = 0;
  bool newSlice = false;
  platform::win::Size client;  // taken at the last restart
  std::optional<platform::win::Bitmap> bitmap;
  platform::win::Rect slice;  // the rows of the bitmap the current slice is made of
};

// What one step did: the window areas to repaint, and whether the animation has ended.
struct AnimationStep {
  std::vector<platform::win::Rect> changed;
  bool ended = false;
};

using BitmapSource = std::function<std::optional<platform::win::Bitmap>(std::uint16_t id)>;

// The rows of a bitmap `height` rows high (bitmap coordinates, origin bottom left) that slice
// `number` is made of when it is laid down in `slices` slices (at most `height`): slices 0 to
// slices - 1 of height / slices rows each from the top downwards, then slice `slices` with the rows
// that remain at the bottom (none when the division leaves none).
struct SliceRows {
  int first = 0;
  int count = 0;
};
SliceRows SliceOf(int height, int slices, int number);

// One step of the animation over the window's client of size `client`; `restart` starts again
// from the first bitmap on a cleared canvas. A slice count above the bitmap's height is lowered in
// its entry to the height.
AnimationStep AnimateBitmaps(AnimationState& state, platform::win::MemorySurface& canvas,
                             platform::win::Size client, std::vector<BitmapPlacement>& entries,
                             platform::win::Color background, const BitmapSource& bitmaps,
                             bool restart);

}  // namespace installer::front_end
