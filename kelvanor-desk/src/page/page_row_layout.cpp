/*
 * Lists the id and height of each row in page order, so entry i describes row i.
 */
#include "kelvanor-desk/page/page_row_layout.hpp"

namespace kelvanor::desk {

std::vector<RowLayoutEntry> page_row_layout(std::span<const PageRow> rows) {
    std::vector<RowLayoutEntry> layout;
    layout.reserve(rows.size());
    for (const PageRow& row : rows)
        layout.push_back({row.id, row.height});
    return layout;
}

}  // namespace kelvanor::desk
