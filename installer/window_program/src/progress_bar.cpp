/*
 * Does the arithmetic for the progress bar and the elapsed time without touching a window.
 * Positions are kept in units finer than a pixel, so that small steps add up, and are rounded to
 * pixels for painting.
 */
#include "window_program/progress_bar.h"

#include <algorithm>

namespace installer::window_program {

ProgressBar ResetProgressBar(int frameWidth, std::uint32_t steps) {
  ProgressBar bar;
  // The frame's border takes one pixel on each side; a frame narrower than that gives length 0.
  bar.length = std::max<std::int64_t>(frameWidth - 2, 0) * kBarScale;
  // The division drops the remainder: length 1000 in 3 steps gives 333, so the bar ends at 999.
  // With no steps, one step fills it.
  bar.step = steps == 0 ? bar.length : bar.length / steps;
  return bar;
}

bool StepProgressBar(ProgressBar& bar, std::uint32_t steps, bool add) {
  // 64 bits hold any step count times any bar length, so the clamps below see the true target.
  const std::int64_t delta = static_cast<std::int64_t>(steps) * bar.step;
  const std::int64_t target = add ? bar.position + delta : bar.position - delta;
  bar.position = std::clamp<std::int64_t>(target, 0, bar.length);
  // Reaching the end exactly is not an overflow; going past it is.
  return target > bar.length;
}

int FilledPixels(std::int64_t position) {
  return static_cast<int>((position + kBarScale / 2) / kBarScale);
}

std::int32_t SecondsOfDay(int hours, int minutes, int seconds) {
  return hours * 3600 + minutes * 60 + seconds;
}

std::int32_t ElapsedSeconds(std::int32_t start, std::int32_t now) {
  // Covers a run past midnight: from 23:59:50 (86390) to 00:00:10 (10) gives 20.
  return ((now + kSecondsPerDay - start) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
}

std::string FormatElapsed(std::int32_t elapsed, std::string_view separator) {
  const int parts[] = {(elapsed / 3600) % 99, (elapsed / 60) % 60, elapsed % 60};
  std::string out;
  for (int i = 0; i < 3; ++i) {
    if (i > 0)
      out += separator;
    if (parts[i] < 10)
      out += '0';
    out += std::to_string(parts[i]);
  }
  return out;
}

}  // namespace installer::window_program
