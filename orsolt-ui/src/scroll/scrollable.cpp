/*
 * Wraps an element so that it scrolls, with a scroll bar laid over it. Rendering nests three
 * boxes: an outer one that takes over the element's sizing, an area that scrolls, and the element
 * itself as content free to outgrow that area. Bar and area work on one scroll handle, so both act
 * on the same offset. A second entry point adds just the bar to an element scrolled by a handle of
 * the caller's.
 */
#include "orsolt-ui/scroll/scrollable.hpp"

#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// Both passes this test and the next, since each rules out just the opposite axis.
bool scrolls_vertically(ScrollbarAxis axis) {
    return axis != ScrollbarAxis::Horizontal;
}
bool scrolls_horizontally(ScrollbarAxis axis) {
    return axis != ScrollbarAxis::Vertical;
}

// The wrapped element's own sizing, which the outer box takes over.
kui::StyleRefinement sizing_of(const kui::StyleRefinement& s) {
    kui::StyleRefinement out;
    out.size_value = s.size_value;
    out.min_size = s.min_size;
    out.max_size = s.max_size;
    out.flex_grow_value = s.flex_grow_value;
    out.flex_shrink_value = s.flex_shrink_value;
    out.flex_basis_value = s.flex_basis_value;
    return out;
}

kui::Div overlay(std::shared_ptr<ScrollbarHandle> handle, kui::ElementId id, ScrollbarAxis axis,
                 std::optional<ScrollbarShow> show) {
    Scrollbar bar(std::move(handle), std::move(id));
    bar.axis(axis);
    if (show)
        bar.show(*show);
    return std::move(kui::div().absolute().inset(kui::px(0)).child(std::move(bar)));
}

}  // namespace

Scrollable::Scrollable(kui::Div element, ScrollbarAxis axis, std::source_location where)
    : element_(std::move(element)), id_(kui::ElementId::at(where)), axis_(axis) {}

kui::AnyElement Scrollable::render(kui::Window& window, kui::App&) && {
    // The handle is window state stored under id_, so the offset is not lost with this object,
    // which rendering consumes.
    kui::ScrollHandle handle =
        window.element_state<kui::ScrollHandle>(id_, [] { return kui::ScrollHandle(); });
    // Must be read before the element is moved from and its lengths are overwritten below.
    kui::StyleRefinement sizing = sizing_of(element_.style());

    // The element becomes the content: never smaller than the area along a scroll axis, growing
    // with what it holds.
    kui::Div content = std::move(element_);
    // Without shrinking, content longer than the area overflows it and can scroll instead of being
    // squeezed to fit.
    content.id("content").flex_grow(0).flex_shrink(0).flex_basis(kui::auto_length());
    if (scrolls_vertically(axis_))
        content.h(kui::auto_length()).min_h(kui::Length(kui::relative(1)));
    if (scrolls_horizontally(axis_))
        content.w(kui::auto_length()).min_w(kui::Length(kui::relative(1)));

    auto area = kui::div();
    // The zero minimums and the shrink factor let the area become smaller than its content, which
    // is what leaves something to scroll.
    area.id("area")
        .w(kui::auto_length())
        .h(kui::auto_length())
        .min_w(kui::px(0))
        .min_h(kui::px(0))
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(kui::auto_length())
        .flex()
        .track_scroll(handle);
    if (axis_ == ScrollbarAxis::Vertical)
        area.flex_col().overflow_y_scroll().restrict_scroll_to_axis();
    else if (axis_ == ScrollbarAxis::Horizontal)
        area.flex_row().overflow_x_scroll().restrict_scroll_to_axis();
    else
        area.overflow_scroll().items_start();
    area.child(std::move(content));

    auto outer = kui::div();
    // The element's sizing is applied after the full width and height, so a size it set itself
    // wins over these defaults.
    outer.id(id_)
        .w_full()
        .h_full()
        .refine_style(sizing)
        .flex()
        .relative_position()
        .overflow_hidden();
    if (axis_ == ScrollbarAxis::Horizontal)
        outer.flex_row();
    else
        outer.flex_col();
    outer.child(std::move(area));
    // A sibling of the area, not a child of it, so the bar stays in place while the content moves.
    outer.child(overlay(scrollbar_handle(handle), "scrollbar", axis_, show_));
    return kui::into_any(std::move(outer));
}

kui::Div scrollbar_layer(kui::Div element, const kui::ScrollHandle& handle, ScrollbarAxis axis,
                         std::source_location where) {
    element.child(overlay(scrollbar_handle(handle), kui::ElementId::at(where), axis, std::nullopt));
    return element;
}

}  // namespace orsolt::ui
