/*
 * Builds the striped rows, fixed-width cells and one-line texts of the cloud tables, which the
 * caller nests, with row height and text colours taken from the design tokens.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_table_cells.hpp"

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

// Matches the whole text only: "-" counts as nothing, while "-5" is a value.
bool holds_nothing(const std::string& text) {
    return text.empty() || text == "\u2014" || text == "-";
}

}  // namespace

// The index gives the row its id and, by parity, its background: rows 0 and 2 pass true, row 1
// false. It must therefore be the row's place in the drawn order, or the stripes break.
kui::Div cloud_table_row(std::size_t index) {
    auto line = kui::div();
    line.id(kui::ElementId(kui::SharedString("cloud-collection-row"), index))
        .flex()
        .flex_row()
        .items_center()
        .w_full()
        .h(kui::rems(design::design_geometry("domain_table_action_row")))
        .bg(kit::table_row_background(index % 2 == 0, false, false));
    return line;
}

kui::Div cloud_table_cell(float width_px) {
    auto cell = kit::table_cell_px(width_px);
    cell.flex_none().items_center();
    return cell;
}

// `label` completes the id and must not be null. The zero minimum width lets the line shrink below
// its text and end in an ellipsis; the tooltip and the accessibility label still carry the full
// text.
kui::AnyElement cloud_cell_text(std::string text, std::string_view id_prefix, const char* label,
                                bool number) {
    auto line = kui::div();
    line.id(kui::SharedString(std::string(id_prefix) + label))
        .role(kui::AccessRole::label)
        .aria_label(kui::SharedString(text))
        .min_w(kui::Length(kui::px(0)))
        .whitespace_nowrap()
        .text_ellipsis()
        .overflow_hidden()
        .text_color(design::design_color(holds_nothing(text) ? "support" : "foreground"))
        .tooltip(kit::text_tooltip(kui::SharedString(text)))
        .child(kui::text(kui::SharedString(text)));
    return kui::into_any(design::apply_type_spec(
        std::move(line), number ? design::TypeRole::TableNumber : design::TypeRole::TableText));
}

}  // namespace kelvanor::desk
