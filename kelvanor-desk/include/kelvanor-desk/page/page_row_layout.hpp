#pragma once
// The row layout of a page as its row layout command compares it with a requested layout: the
// rows' identities and heights in row order. The command changes nothing when the two are the
// same: equal length and, position by position, the same identity and exactly the same height
// (a NaN height never matches).

#include <algorithm>
#include <span>
#include <vector>

#include "kelvanor-desk/page/page_row.hpp"

namespace kelvanor::desk {

struct RowLayoutEntry {
    Uuid id{};
    float height = 0.0F;
    friend bool operator==(const RowLayoutEntry&, const RowLayoutEntry&) = default;
};

std::vector<RowLayoutEntry> page_row_layout(std::span<const PageRow> rows);

inline bool same_row_layout(std::span<const RowLayoutEntry> a, std::span<const RowLayoutEntry> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace kelvanor::desk
