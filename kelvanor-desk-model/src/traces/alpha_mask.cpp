/*
 * Clears and fills an alpha mask stored column by column, at x * height + y, with a span of
 * touched rows for each column. clear_mask zeroes only those spans when the size is unchanged, so
 * code that writes alpha has to add its rows to the column's span as well.
 */
#include "kelvanor-desk-model/traces/alpha_mask.hpp"

#include <cstring>

namespace kelvanor::desk::traces {

void clear_mask(AlphaMask& mask, int width, int height) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool same_size = mask.alpha.size() == size && mask.width == width &&
                           mask.height == height &&
                           mask.columns.size() == static_cast<std::size_t>(width);
    if (same_size) {
        for (int x = 0; x < width; ++x) {
            RowSpan& span = mask.columns[static_cast<std::size_t>(x)];
            // Clamping keeps memset inside the column and its length from going negative. A span
            // from 20 to 30 clears ten bytes.
            const int first = std::clamp(span.first, 0, height);
            const int end = std::clamp(span.end, first, height);
            std::uint8_t* column = mask.alpha.data() + static_cast<std::size_t>(x) * height;
            std::memset(column + first, 0, static_cast<std::size_t>(end - first));
            span = {};
        }
    } else {
        mask.alpha.assign(size, 0);
        mask.columns.assign(static_cast<std::size_t>(width), RowSpan{});
    }
    mask.width = width;
    mask.height = height;
}

// Turns row-by-row input into columns. Zero bytes are skipped and erase nothing, and input of the
// wrong size leaves the mask unchanged.
void copy_rows_into(AlphaMask& mask, std::span<const std::uint8_t> rows) {
    const auto width = static_cast<std::size_t>(mask.width);
    const auto height = static_cast<std::size_t>(mask.height);
    if (rows.size() != width * height)
        return;
    mask.columns.resize(width);
    constexpr std::size_t kBlock = 8;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows.data() + y * width;
        for (std::size_t x = 0; x < width;) {
            // Most of a drawing is empty: eight bytes at a time are passed over.
            std::uint64_t word = 0;
            // Near the row's end fewer than eight bytes remain, so they are tested singly and
            // nothing past the row is read.
            if (x + kBlock <= width)
                std::memcpy(&word, row + x, sizeof word);
            if (x + kBlock <= width && word == 0) {
                x += kBlock;
                continue;
            }
            if (row[x] != 0) {
                mask.alpha[x * height + y] = row[x];
                mask.columns[x].add(static_cast<int>(y));
            }
            ++x;
        }
    }
}

RowSpan covered_rows(const AlphaMask& mask) {
    RowSpan rows;
    for (const RowSpan& span : mask.columns)
        rows.add(span);
    return rows;
}

}  // namespace kelvanor::desk::traces
