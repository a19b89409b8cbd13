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

// A run [first, last] of rows or of columns; empty when first > last.
struct Run {
    int first = 0;
    int last = -1;
};

// A run holding every row (or column) whose centre lies in [lo, hi], within [0, count - 1]: one
// more does no harm, as the coverage of every pixel is worked out.
inline Run run_around(float lo, float hi, int count) {
    // Clamped first, so the conversions stay in range: the band of a near-vertical segment
    // reaches far beyond the mask. Truncation of a value at least 0 rounds down.
    lo = std::clamp(lo, -1.0f, static_cast<float>(count));
    hi = std::clamp(hi, -1.0f, static_cast<float>(count));
    return {std::max(static_cast<int>(lo + 1.0f) - 1, 0),
            std::min(static_cast<int>(hi + 1.0f) - 1, count - 1)};
}

// The segment a..b, its pixel centres at whole coordinates, and the columns and rows within
// reach of it.
struct Capsule {
    CoveringSegment segment;
    float reach = 0.0f;  // where coverage falls to 0
    Run columns;
    Run rows;  // within the mask
};

Capsule capsule_of(const SegmentEnds& ends, float width, const AlphaMask& mask) {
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
    // Coverage rises over one pixel down a column (along a row for a steep segment): over this
    // much distance across the segment.
    const float rise = std::max(std::abs(c.segment.ux), std::abs(c.segment.uy));
    c.segment.levels_per_px = 255.0f / rise;
    c.reach = (width + rise) / 2.0f;
    c.columns = run_around(std::min(x0, x1) - c.reach, std::max(x0, x1) + c.reach, mask.width);
    c.rows = run_around(std::min(y0, y1) - c.reach, std::max(y0, y1) + c.reach, mask.height);
    return c;
}

// How the rows within reach of a segment move from column to column: they lie where the strip
// across the segment meets the strip along it, from reach before its start to reach past its
// end. A vertical segment's strip across it holds whole columns, a horizontal one's strip along
// it too: the other strip bounds the rows.
struct RowBounds {
    bool crosses_columns = false;
    bool crosses_rows = false;
    float slope = 0.0f;  // of the line through the segment, down per column across
    float half_height = 0.0f;
    float start_slope = 0.0f;  // of the strip along it
    float start_offset = 0.0f;
    float end_offset = 0.0f;
};

RowBounds bounds_of(const Capsule& c) {
    const float ux = c.segment.ux;
    const float uy = c.segment.uy;
    RowBounds b;
    b.crosses_columns = std::abs(ux) > kMinPart;
    b.crosses_rows = std::abs(uy) > kMinPart;
    if (b.crosses_columns) {
        b.slope = uy / ux;
        b.half_height = c.reach / std::abs(ux);
    }
    if (b.crosses_rows) {
        b.start_slope = -ux / uy;
        b.start_offset = -c.reach / uy;
        b.end_offset = (c.segment.length + c.reach) / uy;
    }
    return b;
}

// The rows of column x within reach of the segment, and a few beside them.
inline Run rows_near(const Capsule& c, const RowBounds& b, int x, int height) {
    const float from_x = static_cast<float>(x) - c.segment.x0;
    float lo = -1.0f;
    float hi = static_cast<float>(height);
    if (b.crosses_columns) {
        const float centre = c.segment.y0 + from_x * b.slope;
        lo = std::max(lo, centre - b.half_height);
        hi = std::min(hi, centre + b.half_height);
    }
    if (b.crosses_rows) {
        const float start = c.segment.y0 + from_x * b.start_slope;
        const float before = start + b.start_offset;
        const float after = start + b.end_offset;
        lo = std::max(lo, std::min(before, after));
        hi = std::min(hi, std::max(before, after));
    }
    return run_around(lo, hi, height);
}

// Notes the rows of a block at `start` that `covered` holds (bit k for row start + k). Chosen,
// not branched on: whether a column at the end of a segment's reach is covered at all is hard to
// guess.
inline void note_rows(RowSpan& span, int start, unsigned covered) {
    const bool any = covered != 0;
    const int first = any ? start + std::countr_zero(covered) : span.first;
    const int end = any ? start + std::bit_width(covered) : span.end;
    span.first = std::min(span.first, first);
    span.end = std::max(span.end, end);
}

std::uint8_t* column_of(AlphaMask& mask, int x) {
    return mask.alpha.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(mask.height);
}

// A segment whose rows fit in one block: that block in every column it reaches, moved up to end
// inside the mask, since raising a pixel out of reach changes nothing.
template <int Rows>
void cover_short(AlphaMask& mask, const Capsule& c, const ColumnCoverage& coverage) {
    const int start = std::min(c.rows.first, mask.height - Rows);
    for (int x = c.columns.first; x <= c.columns.last; ++x)
        note_rows(mask.columns[static_cast<std::size_t>(x)], start,
                  coverage.raise<Rows>(column_of(mask, x), x, start));
}

// A taller one: blocks over each column's rows within reach, the last moved up to end with
// them.
void cover_tall(AlphaMask& mask, const Capsule& c, const ColumnCoverage& coverage) {
    const RowBounds bounds = bounds_of(c);
    for (int x = c.columns.first; x <= c.columns.last; ++x) {
        const Run rows = rows_near(c, bounds, x, mask.height);
        const int last_start = std::max(rows.last - (kBlockRows - 1), 0);
        RowSpan& span = mask.columns[static_cast<std::size_t>(x)];
        for (int y = rows.first; y <= rows.last; y += kBlockRows) {
            y = std::min(y, last_start);
            note_rows(span, y, coverage.raise<kBlockRows>(column_of(mask, x), x, y));
        }
    }
}

// A mask lower than a block: each column raised in a copy as high as one.
void cover_low(AlphaMask& mask, const Capsule& c, const ColumnCoverage& coverage) {
    const auto height = static_cast<std::size_t>(mask.height);
    for (int x = c.columns.first; x <= c.columns.last; ++x) {
        std::uint8_t block[kBlockRows] = {};
        std::copy_n(column_of(mask, x), height, block);
        const unsigned covered = coverage.raise<kBlockRows>(block, x, 0);
        std::copy_n(block, height, column_of(mask, x));
        note_rows(mask.columns[static_cast<std::size_t>(x)], 0,
                  covered & ((1u << mask.height) - 1u));
    }
}

void cover_capsule(AlphaMask& mask, const Capsule& c) {
    if (c.rows.first > c.rows.last)
        return;
    const ColumnCoverage coverage(c.segment);
    const int rows = c.rows.last - c.rows.first + 1;
    if (mask.height < kBlockRows)
        cover_low(mask, c, coverage);
    else if (rows <= kShortBlockRows)
        cover_short<kShortBlockRows>(mask, c, coverage);
    else if (rows <= kBlockRows)
        cover_short<kBlockRows>(mask, c, coverage);
    else
        cover_tall(mask, c, coverage);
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
            cover_capsule(mask, capsule_of(*visible, width, mask));
    }
    if (points.size() != 1)
        return;
    const auto dot = visible_segment(points[0], points[0], mask.width, mask.height, margin);
    if (dot)
        cover_capsule(mask, capsule_of(*dot, width, mask));
}

}  // namespace kelvanor::desk::traces
