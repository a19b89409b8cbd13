#pragma once
// What the cloud browser's tables share: a striped row, a cell box of its column's width, and
// one line of text cut with an ellipsis whose whole text is its tooltip.

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanor::desk {

// The row at `index` (0 first) of a table's body: its id scope and its stripe.
kui::Div cloud_table_row(std::size_t index);

// A cell of `width_px`, its content centred across.
kui::Div cloud_table_cell(float width_px);

// The text of a cell with the id `id_prefix` + `label`: names and words in the table's text type,
// dates and numbers (`number`) in its number type; a cell that holds nothing ("", "—" or "-")
// is drawn in the support colour.
kui::AnyElement cloud_cell_text(std::string text, std::string_view id_prefix, const char* label,
                                bool number);

}  // namespace kelvanor::desk
