/*
 * Draws the brand mark and the title bar rows that begin with it. The row box puts the mark's
 * column first, and the public row either appends the caller's content or, in a secondary window,
 * stands alone above a divider. Sizes go through rems, so the bars follow the window's rem size.
 */
#include "kelvanor-desk/components/window_chrome/window_brand.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/separator/separator.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/svg.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

constexpr const char* brand_mark = "images/kelvanor-mark.svg";
constexpr float mark_width_px = 24.75F;
constexpr float mark_height_px = 22.0F;
constexpr float row_padding_left_px = 8;

kui::AbsoluteLength design_px(float px) {
    return kui::rems(px / design::design_px_per_rem);
}

// The zero minimum width lets the row become narrower than its content. Growing and shrinking are
// left to the callers, which both turn them on.
kui::Div brand_row_box() {
    auto row = kui::div();
    row.flex()
        .flex_row()
        .h_full()
        .min_w(kui::px(0))
        .items_center()
        .pl(design_px(row_padding_left_px))
        .pr(design_px(brand_row_padding_right_px));
    return std::move(row).child(brand_column());
}

}  // namespace

// The column neither grows nor shrinks, so the mark keeps its place however much content follows
// it. The mark itself is centred in the column and takes its colour from the foreground token.
kui::AnyElement brand_column() {
    auto mark = kui::svg();
    mark.path(kui::SharedString(brand_mark))
        .w(design_px(mark_width_px))
        .h(design_px(mark_height_px))
        .text_color(design::design_color("foreground"));
    auto column = kui::div();
    column.id(kui::ElementId("kelvanor-brand"))
        .w(kui::rems(design::design_geometry("brand_column")))
        .h_full()
        .flex_grow(0)
        .flex_shrink(0)
        .flex()
        .flex_row()
        .items_center()
        .justify_center();
    return kui::into_any(std::move(column).child(std::move(mark)));
}

kui::AnyElement brand_row(std::vector<kui::AnyElement> content) {
    // The whole width it is given: content that grows takes the room up to the row's end.
    return kui::into_any(brand_row_box().flex_grow(1).flex_shrink(1).children(std::move(content)));
}

kui::AnyElement secondary_title_bar(kui::Window& window, kui::App& app) {
    // The divider takes its own height out of the title bar's, so the two are the title bar
    // token high.
    const float divider = design::design_geometry("border");
    // The divider spans the full width, and its height is the same border value that is taken off
    // the bar below, so the two must be changed together.
    kui::StyleRefinement divider_box;
    divider_box.size_value.width = kui::Length(kui::relative(1));
    divider_box.size_value.height = kui::Length(kui::rems(divider));
    auto bar = kui::div();
    bar.w_full()
        .h(kui::rems(design::design_geometry("titlebar") - divider))
        .bg(design::design_color("app"))
        .flex()
        .child(brand_row_box().flex_grow(1).flex_shrink(1));
    // Stacks the bar and the divider and keeps its height when the window's column runs short of
    // room.
    auto holder = kui::div();
    holder.flex().flex_col().w_full().flex_grow(0).flex_shrink(0);
    return kui::into_any(std::move(holder)
                             .child(std::move(bar))
                             .child(orsolt::ui::Separator::horizontal()
                                        .style(std::move(divider_box))
                                        .render(window, app)));
}

}  // namespace kelvanor::desk
