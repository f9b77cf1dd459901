// The arithmetic of the progress dialogs: the bar kept in thousandths of a pixel, and the elapsed
// time counted from a start time of day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace installer::window_program {

inline constexpr std::int64_t kBarScale = 1000;  // thousandths of a pixel
inline constexpr std::int32_t kSecondsPerDay = 86400;

struct ProgressBar {
  std::int64_t length = 0;    // the inner width of the frame
  std::int64_t step = 0;      // one step
  std::int64_t position = 0;  // 0 to length
};

// A bar for a frame of `frameWidth` pixels (its border of one pixel on each side left out) that
// `steps` steps fill; with 0 steps one step fills it.
ProgressBar ResetProgressBar(int frameWidth, std::uint32_t steps);

// Moves the bar `steps` steps forwards (add) or back. The position stays within 0 and the
// length; true when the move would have gone past the end.
bool StepProgressBar(ProgressBar& bar, std::uint32_t steps, bool add);

// The pixels the bar fills, rounded to the nearest.
int FilledPixels(std::int64_t position);

// Seconds since midnight.
std::int32_t SecondsOfDay(int hours, int minutes, int seconds);

// Seconds from `start` to `now` (both seconds since midnight): a run that passes midnight counts
// on.
std::int32_t ElapsedSeconds(std::int32_t start, std::int32_t now);

// "HH:MM:SS" with the separator; the hours wrap at 99.
std::string FormatElapsed(std::int32_t elapsed, std::string_view separator);

}  // namespace installer::window_program
