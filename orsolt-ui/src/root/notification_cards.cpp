// The notification cards inside the window's notification layer.

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/notification_layer.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

// Sizes are fractions of a rem of 14 pixels, so a card is 320 pixels wide there and grows with the
// rem size.
constexpr float card_width_rems = 320.f / 14;
constexpr float kind_mark_rems = 12.f / 14;

kui::Hsla kind_color(NotificationKind kind) {
    switch (kind) {
        case NotificationKind::Info:
            return design::design_color("information");
        case NotificationKind::Success:
            return design::design_color("success");
        case NotificationKind::Warning:
            return design::design_color("warning");
        case NotificationKind::Error:
            return design::design_color("danger");
    }
    // Reached only by a value outside the four enumerators; the switch has no default.
    return design::design_color("foreground");
}

// Kind, title and message are each optional, and an absent one adds no element. The text column
// itself is added even when it is empty.
kui::AnyElement render_card(const Notification& n) {
    auto card = kui::div();
    card.flex()
        .flex_row()
        .gap(kui::rems(design::design_geometry("field_gap")))
        .p(kui::rems(design::design_geometry("widget_padding")))
        .w(kui::rems(card_width_rems))
        .bg(design::design_color("floating"))
        .border_1()
        .border_color(design::design_color("border"))
        .rounded(kui::rems(design::design_geometry("radius")))
        .text_color(design::design_color("foreground"));
    // Half the side as the corner radius turns the square into a circle: 12 pixels wide with a
    // radius of 6 at a rem of 14.
    if (n.kind) {
        // The kind's mark, tinted with its colour.
        card.child(kui::div()
                       .w(kui::rems(kind_mark_rems))
                       .h(kui::rems(kind_mark_rems))
                       .rounded(kui::rems(kind_mark_rems / 2))
                       .bg(kind_color(*n.kind)));
    }
    auto text = kui::div();
    text.flex().flex_col();
    if (n.title)
        design::apply_type_spec(text.child(kui::text(*n.title)), design::TypeRole::L1);
    if (n.message)
        text.child(kui::text(*n.message));
    card.child(std::move(text));
    return kui::into_any(std::move(card));
}

}  // namespace

kui::AnyElement notification_list_element(const kui::Entity<NotificationList>& list, kui::Window&,
                                          kui::App& app) {
    // Without a global theme the pointer is null, and the layout falls back to margins of 66 and
    // 16 pixels at a rem of 14.
    const Theme* theme = app.try_global<Theme>();
    NotificationLayout layout = theme ? theme->notification : NotificationLayout{};
    // The comma keeps both assignments under the one condition, so a theme's margins are left
    // alone.
    if (!theme)
        layout.margin_top = 66.f / 14, layout.margin_right = 16.f / 14;
    auto stack = kui::div();
    stack.id("notification-list")
        .flex()
        .flex_col()
        .pt(kui::rems(layout.margin_top))
        .pr(kui::rems(layout.margin_right))
        .gap(kui::rems(design::design_geometry("field_gap")));
    // Cards follow the order of the list from top to bottom, and each entity is read anew on every
    // render.
    for (const auto& entity : app.read(list).notifications())
        stack.child(render_card(app.read(entity)));
    return kui::into_any(std::move(stack));
}

}  // namespace orsolt::ui
