#pragma once
// Tinting a row's coverage masks into its premultiplied RGBA image: each mask, in order, gives
// its colour at its coverage over what lies beneath (source over). The rows that may hold
// pixels of an earlier frame are cleared, and then each column gets only the rows its masks
// cover: most of those no earlier mask reached, and take the tint's value from a table.

#include <array>
#include <cstdint>
#include <span>

#include "kelvanor-desk-model/traces/alpha_mask.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::traces {

// A colour as premultiplied RGBA at full coverage.
using Premultiplied = std::array<std::uint8_t, 4>;
Premultiplied premultiplied(kui::Hsla colour);

// A colour to composite: at full coverage, and what it gives at each coverage over a clear
// pixel (RGBA bytes in memory order), where most of a trace's pixels are blended.
struct Tint {
    Premultiplied full{};
    std::array<std::uint32_t, 256> over_clear{};
};

Tint tint_of(Premultiplied full);

// One mask to composite: where its first column lies on the row, and its colour.
struct PlacedMask {
    const AlphaMask* mask = nullptr;
    int offset_x = 0;
    Tint tint;
};

// The rows some mask covers, within the image's height.
RowSpan covered_rows(std::span<const PlacedMask> masks, int height);

// Clears the rows `dirty` (those that may hold pixels) of the image columns [x_from, x_to) and
// composites the masks into those columns in order. Columns outside the range are left alone.
void composite_columns(kui::ImageData& row, std::span<const PlacedMask> masks, int x_from, int x_to,
                       RowSpan dirty);

}  // namespace kelvanor::desk::traces
