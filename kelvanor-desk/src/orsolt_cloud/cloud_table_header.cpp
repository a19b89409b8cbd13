/*
 * Builds the header row of a cloud table and its two kinds of column title, one that can be sorted
 * by and one that is only text. Both put the same truncating label into the same fixed-width cell,
 * so they line up in one row. The caller adds the cells to the row and passes in the sort state
 * and the click handler; nothing about the sorting is kept here.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_table_header.hpp"

#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;

// Has the same shape as cloud_table_cell, so that given equal widths a title stands over its
// column; flex_none keeps it from being squeezed.
kui::Div cloud_header_cell(float width_px) {
    auto cell = orsolt::ui::table_cell_px(width_px);
    cell.flex_none().items_center();
    return cell;
}

kui::Div cloud_header_label(std::string label) {
    auto text = kui::div();
    text.role(kui::AccessRole::label)
        .aria_label(kui::SharedString(label))
        .min_w(kui::px(0))
        .whitespace_nowrap()
        .text_ellipsis()
        .overflow_hidden()
        .child(kui::text(kui::SharedString(std::move(label))));
    return design::apply_type_spec(std::move(text), design::TypeRole::L1);
}

}  // namespace

// The click handler sits on the outer cell, so the whole column width reacts, while the button
// role and its label sit on the inner group.
kui::AnyElement render_sort_header_cell(SortHeaderLook look, kui::ClickHandler click,
                                        const orsolt::ui::Theme& theme) {
    const auto glyph = kui::rems(design::design_geometry("sort_glyph"));
    auto group = kui::div();
    group.id(kui::SharedString(look.id))
        .flex()
        .flex_row()
        .items_center()
        .min_w(kui::px(0))
        .gap(kui::rems(design::design_geometry("sort_gap")))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(look.label))
        .cursor_pointer()
        .child(cloud_header_label(look.label));
    if (look.active) {
        // Only the sorted column has an arrow, down for descending; `descending` has no effect
        // while `active` is false. flex_none keeps the arrow whole when the label is cut.
        group.child(kui::svg()
                        .path(look.descending ? IconName::path(IconName::arrow_down)
                                              : IconName::path(IconName::arrow_up))
                        .size(glyph)
                        .flex_none());
    }
    auto cell = cloud_header_cell(look.width_px);
    // The label follows the cell's text colour: the normal one for the sorted column and under
    // the pointer, muted otherwise.
    cell.text_color(design::design_color(look.active ? "foreground" : "muted"))
        .on_click(std::move(click))
        .child(std::move(group));
    return kui::into_any(orsolt::ui::hover_text_theme_foreground(std::move(cell), theme));
}

kui::AnyElement render_plain_header_cell(std::string label, float width_px) {
    auto cell = cloud_header_cell(width_px);
    cell.text_color(design::design_color("muted")).child(cloud_header_label(std::move(label)));
    return kui::into_any(std::move(cell));
}

// Comes back without cells. flex_none holds the header at its height when the layout around it
// runs short of room.
kui::Div table_header_row() {
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .flex_none()
        .h(kui::rems(design::design_geometry("domain_table_header")))
        .bg(design::design_color("panel"));
    return row;
}

}  // namespace kelvanor::desk
