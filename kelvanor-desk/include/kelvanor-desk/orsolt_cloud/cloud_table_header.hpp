#pragma once
// The header cells of the cloud tables: a kit table cell of the column's width holding the
// label, muted unless the column is the one sorted by or under the pointer; the sorted column
// shows an arrow for its direction. A column without a sort key neither reacts nor shows one.

#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/interactivity.hpp"

#include <string>

namespace kelvanor::desk {

struct SortHeaderLook {
    std::string id;  // "{prefix}-sort-{label}"
    std::string label;
    float width_px = 0;
    bool active = false;
    bool descending = false;
};

kui::AnyElement render_sort_header_cell(SortHeaderLook look, kui::ClickHandler click,
                                        const orsolt::ui::Theme& theme);
kui::AnyElement render_plain_header_cell(std::string label, float width_px);
// The header row: its height and background; the caller adds the cells.
kui::Div table_header_row();

}  // namespace kelvanor::desk
