#pragma once
// Tinting a row's coverage masks into its premultiplied RGBA image: each mask, in order, gives
// its colour at its coverage over what lies beneath (source over). The image is written column
// by column, and in each column only the rows that held pixels before (cleared) and the rows a
// mask covers now (blended): a trace's row costs what its lines cover, not its few megabytes.
// Where the processor has SSE2 four pixels are blended at once with exactly the integer
// arithmetic of the portable form; the tests compare them.

#include <array>
#include <cstdint>
#include <span>

#include "traces/alpha_mask.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::traces {

// A colour as premultiplied RGBA at full coverage, and what it gives at each coverage over a
// clear pixel (RGBA bytes in memory order), where most of a trace's pixels are blended.
struct Tint {
    std::array<std::uint8_t, 4> full{};
    std::array<std::uint32_t, 256> over_clear{};
};

Tint tint_of(kui::Hsla colour);

// One mask to composite: where its first column lies on the row, and its colour.
struct PlacedMask {
    const AlphaMask* mask = nullptr;
    int offset_x = 0;
    Tint tint;
};

// Composites the masks in order into the image columns [x_from, x_to). `painted` holds, per
// image column, the rows that may hold pixels: those are cleared first, and afterwards it holds
// the rows the masks covered. Columns outside the range are left as they are.
void composite_columns(kui::ImageData& row, std::span<const PlacedMask> masks, int x_from, int x_to,
                       std::span<RowSpan> painted);
void composite_columns_portable(kui::ImageData& row, std::span<const PlacedMask> masks, int x_from,
                                int x_to, std::span<RowSpan> painted);

}  // namespace kelvanor::desk::traces
