#pragma once
// Tinting a row's coverage masks into its premultiplied RGBA image: each mask, in order, gives
// its colour at its coverage over what lies beneath (source over). The row's rows are written
// one at a time, cleared and then covered by every mask that reaches them, so a row image of a
// few megabytes is passed over once. Where the processor has SSE2 the pixels are blended four
// at a time with exactly the integer arithmetic of the portable form; the tests compare them.

#include <array>
#include <cstdint>
#include <span>

#include "traces/alpha_mask.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::traces {

// A colour as premultiplied RGBA at full coverage.
struct Tint {
    std::array<std::uint8_t, 4> full{};
};

Tint tint_of(kui::Hsla colour);

// One mask to composite: where its first column lies on the row, and its colour.
struct PlacedMask {
    const AlphaMask* mask = nullptr;
    int offset_x = 0;
    Tint tint;
};

// Clears the image rows [y_from, y_to) and composites the masks into them in order.
void composite_rows(kui::ImageData& row, std::span<const PlacedMask> masks, int y_from, int y_to);
void composite_rows_portable(kui::ImageData& row, std::span<const PlacedMask> masks, int y_from,
                             int y_to);

}  // namespace kelvanor::desk::traces
