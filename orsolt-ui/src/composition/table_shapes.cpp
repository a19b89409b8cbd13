#include "orsolt-ui/composition/table_shapes.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <cmath>

namespace orsolt::ui {

namespace {

kui::AbsoluteLength geometry(const char* name) {
    return kui::rems(design::design_geometry(name));
}

kui::Div row() {
    return std::move(kui::div().flex().flex_row().items_center());
}

kui::Div cell_of_width(kui::Length width) {
    auto cell = row();
    cell.w(width)
        .h_full()
        .min_w(kui::px(0))
        .flex_grow(0)
        .flex_shrink(0)
        .flex_basis(kui::auto_length())
        .px(geometry("table_padding_x"))
        .border_r(geometry("table_divider_width"))
        .border_color(design::design_color("table_divider"))
        .overflow_hidden();
    return cell;
}

// The box's edges moved to the nearest device pixel edges.
kui::Bounds snapped_to_device_pixels(kui::Bounds b, float scale) {
    auto snap = [scale](float v) { return std::round(v * scale) / scale; };
    return kui::bounds_from_corners({snap(b.left()), snap(b.top())},
                                    {snap(b.right()), snap(b.bottom())});
}

// Lines end on the box's edges, not half a stroke short of them: the borders of neighbouring
// tabs and of the bar's rest then join without a gap.
kui::Path border_centre_lines(kui::Bounds bounds, float stroke, bool bottom_only) {
    float half = stroke * 0.5f;
    float left = bounds.left() + half;
    float right = bounds.right() - half;
    float top = bounds.top() + half;
    float bottom = bounds.bottom() - half;
    kui::Path path;
    if (bottom_only) {
        path.move_to({bounds.left(), bottom}).line_to({bounds.right(), bottom});
    } else {
        // Open towards the page below: left, top and right edges only.
        path.move_to({left, bounds.bottom()})
            .line_to({left, top})
            .line_to({right, top})
            .line_to({right, bounds.bottom()});
    }
    return path;
}

void paint_navigation_border(bool bottom_only, kui::Bounds bounds, kui::Window& window) {
    // The box's edges sit on whole device pixels, so a border thinner than a pixel covers part
    // of one pixel row or column instead of smearing over two.
    const kui::Bounds snapped = snapped_to_device_pixels(bounds, window.scale_factor());
    const float stroke = design::design_geometry("navigation_border") * window.rem_size();
    std::optional<kui::Path> path = navigation_border_path(snapped, stroke, bottom_only);
    if (!path)
        return;
    kui::StrokeStyle style;
    style.width = stroke;
    window.paint_stroke(std::move(*path), design::design_color("navigation_border"), style);
}

kui::Canvas navigation_canvas(bool bottom_only) {
    return kui::canvas([bottom_only](kui::Bounds bounds, kui::Window& window, kui::App&) {
        paint_navigation_border(bottom_only, bounds, window);
    });
}

}  // namespace

std::optional<kui::Path> navigation_border_path(kui::Bounds bounds, float stroke,
                                                bool bottom_only) {
    if (!(stroke > 0) || !(bounds.size.width > stroke) || !(bounds.size.height > stroke))
        return std::nullopt;
    return border_centre_lines(bounds, stroke, bottom_only);
}

kui::Div domain_table_frame() {
    auto frame = kui::div();
    frame.flex()
        .flex_col()
        .min_w(kui::px(0))
        .min_h(kui::px(0))
        .bg(design::design_color("panel"))
        .rounded(geometry("radius"))
        .px(geometry("domain_table_inset_x"))
        .py(geometry("domain_table_inset_y"));
    return frame;
}

kui::Div table_cell(float width_rems) {
    return cell_of_width(kui::rems(width_rems));
}

kui::Div table_cell_px(float width_px) {
    return cell_of_width(kui::px(width_px));
}

kui::Div table_tag(kui::SharedString text) {
    auto tag = design::apply_type_spec(row(), design::TypeRole::TableTag);
    tag.flex_grow(0)
        .flex_shrink(0)
        .flex_basis(kui::auto_length())
        .px(geometry("table_tag_padding_x"))
        .py(geometry("table_tag_padding_y"))
        .rounded(geometry("table_tag_radius"))
        .bg(design::design_color("selected"))
        .text_color(design::design_color("foreground"))
        .child(kui::text(std::move(text)));
    return tag;
}

kui::Div page_tab_strip(std::uint64_t tab_count) {
    auto strip = row();
    strip.h_full()
        .w(kui::rems(design::design_geometry("page_tab_width") * static_cast<float>(tab_count)))
        .min_w(kui::px(0))
        .flex_shrink(1);
    return strip;
}

kui::Div page_tab(bool active) {
    auto tab = design::apply_type_spec(row(), design::TypeRole::L1);
    tab.relative_position()
        .h_full()
        .w(geometry("page_tab_width"))
        .flex_grow(0)
        .flex_shrink(0)
        .flex_basis(kui::auto_length())
        .gap(geometry("action_gap"))
        .px(geometry("page_tab_padding"))
        .bg(design::design_color("app"))
        .text_color(design::design_color("foreground"));
    // The border lies over the whole tab without taking room from its content.
    auto border = navigation_canvas(!active);
    border.absolute().top(kui::px(0)).left(kui::px(0)).size_full();
    tab.child(std::move(border));
    return tab;
}

kui::Canvas navigation_fill() {
    auto fill = navigation_canvas(true);
    // It takes the room the tabs leave: as wide as the bar it would squeeze the tab strip, and
    // its line would run under the open bottom of the active tab.
    fill.flex_1().min_w(kui::px(0)).h_full();
    return fill;
}

kui::Canvas navigation_rule() {
    auto rule = navigation_canvas(true);
    rule.w_full().h(kui::rems(1.f / 14)).flex_grow(0).flex_shrink(0).flex_basis(kui::auto_length());
    return rule;
}

}  // namespace orsolt::ui
