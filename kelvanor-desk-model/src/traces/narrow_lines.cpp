#include "traces/narrow_lines.hpp"

#include "traces/column_coverage.hpp"
#include "traces/segment_clipping.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kelvanor::desk::traces {
namespace {

// A segment shorter than this is a dot.
constexpr float kMinLength = 1e-6f;
// A direction with less than this part along an axis runs along the other one.
constexpr float kMinPart = 1e-6f;

struct Rows {
    int first = 0;
    int last = -1;
};

// Rows [first, last] holding every row whose centre lies in [lo, hi], within [0, count - 1]: a
// row or so more does no harm, as the coverage of every pixel is worked out.
inline Rows rows_around(float lo, float hi, int count) {
    // Clamped first, so the conversions stay in range: the band of a near-vertical segment
    // reaches far beyond the mask. Truncation of a value at least 0 rounds down.
    lo = std::clamp(lo, -1.0f, static_cast<float>(count));
    hi = std::clamp(hi, -1.0f, static_cast<float>(count));
    return {std::max(static_cast<int>(lo + 1.0f) - 1, 0),
            std::min(static_cast<int>(hi + 1.0f) - 1, count - 1)};
}

// The segment a..b, its pixel centres at whole coordinates, and how the rows within reach of it
// move from column to column: they lie where the strip across the segment meets the strip
// along it (from reach before its start to reach past its end).
struct Capsule {
    CoveringSegment segment;
    Rows columns;
    float y_lo = 0.0f;
    float y_hi = 0.0f;
    // A vertical segment's strip across it holds whole columns, a horizontal one's strip along
    // it too: the other strip bounds the rows.
    bool crosses_columns = false;
    bool crosses_rows = false;
    float slope = 0.0f;  // of the line through the segment, down per column across
    float half_height = 0.0f;
    float start_slope = 0.0f;  // of the strip along it
    float start_offset = 0.0f;
    float end_offset = 0.0f;
};

Capsule capsule_of(const SegmentEnds& ends, float width, int mask_width) {
    // The pixel (x, y) covers [x, x + 1) x [y, y + 1) of the mask: its centre lies half a pixel on.
    const float x0 = ends.x0 - 0.5f;
    const float y0 = ends.y0 - 0.5f;
    const float x1 = ends.x1 - 0.5f;
    const float y1 = ends.y1 - 0.5f;
    Capsule c;
    c.segment = {.x0 = x0, .y0 = y0, .half_width = width / 2.0f};
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > kMinLength) {
        c.segment.ux = dx / length;
        c.segment.uy = dy / length;
        c.segment.length = length;
    }
    const float ux = c.segment.ux;
    const float uy = c.segment.uy;
    // Coverage rises over one pixel down a column (along a row for a steep segment): over this
    // much distance across the segment.
    const float rise = std::max(std::abs(ux), std::abs(uy));
    c.segment.levels_per_px = 255.0f / rise;
    // Where coverage falls to 0.
    const float reach = (width + rise) / 2.0f;
    c.columns = rows_around(std::min(x0, x1) - reach, std::max(x0, x1) + reach, mask_width);
    c.y_lo = std::min(y0, y1) - reach;
    c.y_hi = std::max(y0, y1) + reach;
    c.crosses_columns = std::abs(ux) > kMinPart;
    c.crosses_rows = std::abs(uy) > kMinPart;
    if (c.crosses_columns) {
        c.slope = uy / ux;
        c.half_height = reach / std::abs(ux);
    }
    if (c.crosses_rows) {
        c.start_slope = -ux / uy;
        c.start_offset = -reach / uy;
        c.end_offset = (c.segment.length + reach) / uy;
    }
    return c;
}

// The rows of column x within reach of the segment, and a few beside them.
inline Rows rows_near(const Capsule& c, int x, int height) {
    const float from_x = static_cast<float>(x) - c.segment.x0;
    float lo = c.y_lo;
    float hi = c.y_hi;
    if (c.crosses_columns) {
        const float centre = c.segment.y0 + from_x * c.slope;
        lo = std::max(lo, centre - c.half_height);
        hi = std::min(hi, centre + c.half_height);
    }
    if (c.crosses_rows) {
        const float start = c.segment.y0 + from_x * c.start_slope;
        const float before = start + c.start_offset;
        const float after = start + c.end_offset;
        lo = std::max(lo, std::min(before, after));
        hi = std::min(hi, std::max(before, after));
    }
    return rows_around(lo, hi, height);
}

// Notes the rows of a block at `start` that `covered` holds (bit k for row start + k).
inline void note_rows(RowSpan& span, int start, unsigned covered) {
    if (covered == 0)
        return;
    span.add(start + std::countr_zero(covered));
    span.add(start + std::bit_width(covered) - 1);
}

// Raises the rows [first, last] of column x, eight at a time; the last eight are moved back to
// end inside the column, since raising a row out of reach changes nothing.
void cover_rows(AlphaMask& mask, int x, Rows rows, const CoveringSegment& segment) {
    std::uint8_t* column = mask.alpha.data() + static_cast<std::size_t>(x) * mask.height;
    RowSpan& span = mask.columns[static_cast<std::size_t>(x)];
    if (mask.height < kBlockRows) {
        // A column shorter than a block is raised in a copy as long as one.
        std::uint8_t block[kBlockRows] = {};
        std::copy_n(column, mask.height, block);
        const unsigned covered = raise_block(block, x, 0, segment);
        std::copy_n(block, mask.height, column);
        note_rows(span, 0, covered & ((1u << mask.height) - 1u));
        return;
    }
    const int last_start = std::max(std::min(rows.last, mask.height - 1) - (kBlockRows - 1), 0);
    for (int y = rows.first; y <= rows.last; y += kBlockRows) {
        y = std::min(y, last_start);
        note_rows(span, y, raise_block(column, x, y, segment));
    }
}

void cover(AlphaMask& mask, const Capsule& c) {
    // A copy the pixels' stores cannot reach, so it stays in registers.
    const CoveringSegment segment = c.segment;
    const Rows all_rows = rows_around(c.y_lo, c.y_hi, mask.height);
    // A segment within one block's rows takes that block in every column it reaches.
    const bool one_block = all_rows.last - all_rows.first < kBlockRows;
    for (int x = c.columns.first; x <= c.columns.last; ++x) {
        const Rows rows = one_block ? all_rows : rows_near(c, x, mask.height);
        if (rows.first <= rows.last)
            cover_rows(mask, x, rows, segment);
    }
}

}  // namespace

void draw_narrow_polyline(AlphaMask& mask, std::span<const ScreenPoint> points, float width) {
    if (!(width > 0.0f) || !std::isfinite(width))
        return;
    // A segment cut off this far out covers nothing inside the mask beyond its cut: its
    // coverage reaches half the width and at most half a diagonal beyond.
    const float margin = width / 2.0f + 2.0f;
    mask.columns.resize(static_cast<std::size_t>(mask.width));
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto visible =
            visible_segment(points[i - 1], points[i], mask.width, mask.height, margin);
        if (visible)
            cover(mask, capsule_of(*visible, width, mask.width));
    }
    if (points.size() != 1)
        return;
    const auto dot = visible_segment(points[0], points[0], mask.width, mask.height, margin);
    if (dot)
        cover(mask, capsule_of(*dot, width, mask.width));
}

}  // namespace kelvanor::desk::traces
