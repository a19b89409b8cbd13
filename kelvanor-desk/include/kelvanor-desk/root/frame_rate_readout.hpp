#pragma once
// The frame-rate readout of the title bar: the frames drawn in the last second, painted in a box
// of its own that the refresh loop repaints alone while the rest of the window stays as it is.

#include <cstdint>
#include <deque>
#include <string>

#include "ui-framework/app.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {

inline constexpr std::size_t frame_history_length = 120;
// Names the readout's box among the boxes a window repaints alone.
inline constexpr std::uint64_t readout_box_key = 0x6672616d65726174ULL;

// Keeps the instant of one more drawn frame, the newest `frame_history_length` in all.
void record_frame_instant(std::deque<kui::Instant>& instants, kui::Instant now);
std::string readout_text(float frames_per_second);
// The text right-aligned in its box and centred on its height, in the inherited text style.
void paint_readout(const std::string& text, kui::Bounds bounds, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk::root
