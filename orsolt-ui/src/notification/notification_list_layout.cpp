// How a window's notification list draws itself: a column of the newest notifications, padded
// from the window's edges and stacked from the top or from the bottom by the theme's placement.
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

constexpr float list_gap_rems = 12.f / 14;

bool stacks_from_bottom(NotificationPlacement placement) {
    return placement == NotificationPlacement::bottom_left ||
           placement == NotificationPlacement::bottom_right ||
           placement == NotificationPlacement::bottom_center;
}

}  // namespace

kui::AnyElement NotificationList::render(kui::Window& window, kui::Context<NotificationList>& cx) {
    const NotificationLayout& layout = Theme::global(cx.app()).notification;
    auto column = kui::div();
    column.id("notification-list")
        .flex()
        .flex_col()
        .max_h(kui::px(window.viewport_size().height))
        .pt(kui::rems(layout.margin_top))
        .pb(kui::rems(layout.margin_bottom))
        .gap(kui::rems(list_gap_rems));
    // In reverse order the first child sits at the bottom, so with either stacking the oldest card
    // shown is nearest the edge and newer ones are added away from it.
    if (stacks_from_bottom(layout.placement))
        column.flex_col_reverse();
    // Side padding goes only to the edge the list is placed at; the centred placements take the
    // default and get none.
    switch (layout.placement) {
        case NotificationPlacement::top_left:
        case NotificationPlacement::bottom_left:
            column.pl(kui::rems(layout.margin_left));
            break;
        case NotificationPlacement::top_right:
        case NotificationPlacement::bottom_right:
            column.pr(kui::rems(layout.margin_right));
            break;
        default:
            break;
    }
    // The newest are at the back, so the surplus is cut from the front: with 7 listed and a
    // max_shown of 5, indexes 2 to 6 are drawn. The comparison comes first because the size is
    // unsigned and 3 - 5 would wrap. Skipped cards stay in the list and show up once enough others
    // have left.
    const std::size_t skipped =
        notifications_.size() > layout.max_shown ? notifications_.size() - layout.max_shown : 0;
    for (std::size_t i = skipped; i < notifications_.size(); ++i)
        column.child(notifications_[i]);
    // A weak handle, so the hover handler does not keep the list alive.
    auto weak = cx.weak_entity();
    column.on_hover([weak](bool over, kui::Window&, kui::App& app) {
        (void)app.update(weak, [&](NotificationList& list, kui::Context<NotificationList>& c) {
            list.hovered = over;
            c.notify();
        });
    });
    return kui::into_any(std::move(column));
}

}  // namespace orsolt::ui
