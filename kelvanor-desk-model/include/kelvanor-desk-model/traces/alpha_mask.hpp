#pragma once
// One layer's coverage, one byte per device pixel, before it is given a colour. A trace covers
// a short vertical span of each column, so the mask is stored column by column and remembers
// each column's span: drawing a steep line walks along memory, and clearing or tinting the
// mask touches only the bytes a drawing reached, not the whole width x height.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace kelvanor::desk::traces {

// The rows [first, end) of one column; empty when first >= end. The empty span made by default
// lies beyond every row, so adding a row is a minimum and a maximum.
struct RowSpan {
    int first = std::numeric_limits<int>::max();
    int end = std::numeric_limits<int>::min();

    bool empty() const { return first >= end; }
    void add(int row) {
        first = std::min(first, row);
        end = std::max(end, row + 1);
    }
    void add(RowSpan other) {
        if (other.empty())
            return;
        if (empty()) {
            *this = other;
            return;
        }
        first = std::min(first, other.first);
        end = std::max(end, other.end);
    }
};

struct AlphaMask {
    int width = 0;
    int height = 0;
    // Column by column: the pixel (x, y) is at x * height + y.
    std::vector<std::uint8_t> alpha;
    // Per column, the rows that may hold coverage; every other byte of the column is zero.
    std::vector<RowSpan> columns;

    std::uint8_t at(int x, int y) const {
        return alpha[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
                     static_cast<std::size_t>(y)];
    }
};

// Makes the mask width x height and clear, in place: of a mask of the same size only the spans
// the last drawing reached are cleared, since fresh memory costs far more than that.
void clear_mask(AlphaMask& mask, int width, int height);

// Copies coverage drawn row by row (width x height bytes, the pixel (x, y) at y * width + x)
// into the cleared mask, with each column's span.
void copy_rows_into(AlphaMask& mask, std::span<const std::uint8_t> rows);

// The rows any column of the mask covers.
RowSpan covered_rows(const AlphaMask& mask);

}  // namespace kelvanor::desk::traces
