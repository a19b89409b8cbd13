/*
 * Lays a vertical scrollbar over the right edge of a body element, inside a column that grows to
 * fill its parent. The scroll handle goes to the bar alone; the body is placed as it was given.
 */
#include "kelvanor-desk/components/body_with_scrollbar.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

constexpr float scrollbar_width_px = 16;

}  // namespace

kui::AnyElement body_with_scrollbar(kui::AnyElement body,
                                    std::shared_ptr<orsolt::ui::ScrollbarHandle> scroll,
                                    std::string scrollbar_id) {
    orsolt::ui::Scrollbar bar(std::move(scroll), kui::ElementId(kui::SharedString(scrollbar_id)));
    bar.axis(orsolt::ui::ScrollbarAxis::Vertical);
    auto frame = kui::div();
    // The relative position anchors the absolute strip below, which covers the rightmost 16 px
    // without narrowing the body. The zero minimum height lets the frame shrink below its
    // content's height.
    frame.relative_position()
        .flex()
        .flex_col()
        .w_full()
        .flex_grow()
        .min_h(kui::px(0))
        .child(std::move(body))
        .child(kui::div()
                   .absolute()
                   .top(kui::px(0))
                   .bottom(kui::px(0))
                   .right(kui::px(0))
                   .w(kui::px(scrollbar_width_px))
                   .child(std::move(bar)));
    return kui::into_any(std::move(frame));
}

}  // namespace kelvanor::desk
