// How one notification draws itself: a card with the kind's icon, its texts, custom content,
// an action button and a close button shown while the pointer is over the card.
#include "orsolt-ui/animation/notification_slide.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/animation.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

#include <memory>
#include <utility>

namespace orsolt::ui {

namespace {

// Fixed lengths of the card, pixels at the 14 px root size.
constexpr float card_width_rems = 32;
constexpr float card_padding_y_rems = 1;
constexpr float card_padding_left_rems = 16.f / 14;
constexpr float card_padding_right_extra_rems = 8.f / 14;
constexpr float card_gap_rems = 12.f / 14;
constexpr float icon_top_rems = 18.f / 14;
constexpr float icon_left_rems = 16.f / 14;
// Added to the card's left padding, so beside an icon the texts begin 16 + 24 = 40 px in at a 14
// px root.
constexpr float text_indent_rems = 24.f / 14;
constexpr float close_inset_rems = 4.f / 14;
constexpr float slide_distance_rems = 45.f / 14;

// The entry and exit ease out: fast at first, settling gently.
float slide_easing(float t) {
    // Keeps both ends fixed, 0 at 0 and 1 at 1; in between, 0.25 gives 0.15625, 0.5 gives 0.5 and
    // 0.75 gives 0.84375.
    return 3 * t * t - 2 * t * t * t;
}

// The card enters once when first drawn and leaves when it starts closing: the animation's
// identity changes with `closing`, so each starts afresh.
kui::AnyElement sliding(kui::Div card, bool closing, kui::Window& window, const kui::App& app) {
    // Reduced motion still goes through the animation wrapper, with animate off and a duration of
    // one microsecond, so the card is built the same way in both cases.
    const bool animate = !design::design_reduced_motion(app);
    NotificationSlide slide{slide_distance_rems * window.rem_size(),
                            static_cast<std::uint8_t>(Theme::global(app).notification.placement),
                            animate, closing};
    kui::Duration duration = animate ? kui::Duration(notification_slide_out)
                                     : kui::Duration(std::chrono::microseconds(1));
    return kui::into_any(
        kui::with_animation(std::move(card), kui::ElementId("slide-down", closing ? 1 : 0),
                            kui::Animation(duration).with_easing(slide_easing), slide));
}

// The kind's icon and color win over a custom icon, which shows only when no kind is set. The
// custom one is cloned because the notification keeps it for later frames. With neither, render
// also leaves out the text indent.
std::optional<Icon> card_icon(const Notification& n) {
    if (n.kind)
        return Icon(notification_kind_icon(*n.kind)).with_color(notification_kind_color(*n.kind));
    if (n.icon)
        return n.icon->clone();
    return std::nullopt;
}

kui::Div text_block(const kui::SharedString& text, design::TypeRole role) {
    kui::Div block = design::apply_type_spec(kui::div(), role);
    block.child(kui::text(text));
    return block;
}

// The button sits in a holder pinned to the card's top right corner. Hovering the card changes
// only the holder's opacity, so the layout stays put as the control appears.
kui::Div close_control(const kui::Entity<Notification>& self) {
    design::ButtonVariant variant{design::ButtonKind::transparent_icon};
    auto colors = design::button_colors(variant, design::ButtonState::normal, false);
    float tile = design::design_geometry("icon_tile");
    auto button = kui::div();
    button.id("close")
        .role(kui::AccessRole::button)
        .aria_label("Dismiss notification")
        .flex()
        .items_center()
        .justify_center()
        .size(kui::rems(tile))
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(colors.background)
        .text_color(colors.foreground)
        .cursor_pointer()
        .child(Icon(IconName::path(IconName::figma_close)))
        .on_click([self](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
            window.stop_propagation();  // the card's own click must not run
            Notification::dismiss(self, window, app);
        });
    button = button_pressed(button_hover(std::move(button), variant, false), variant, false);
    auto holder = kui::div();
    // Absolute, so it takes no room in the row; card_frame's right padding keeps the space free.
    // The group named here has to match the one card_frame gives the card, or hovering would not
    // reveal the button.
    holder.absolute()
        .top(kui::rems(close_inset_rems))
        .right(kui::rems(close_inset_rems))
        .opacity(0)
        .group_hover("", [](kui::StyleRefinement s) { return std::move(s.opacity(1)); })
        .child(std::move(button));
    return holder;
}

// Whether the middle button went down on the card, kept by the window from frame to frame: the
// press draws a new frame before its release comes.
struct MiddlePress {
    // Shared, because render sets up new handlers each time: those made after the press must see
    // the value written by those made before it.
    std::shared_ptr<bool> on_card = std::make_shared<bool>(false);
};

// A middle click dismisses the card: the press and the release both on it. A middle press
// elsewhere let go over the card does nothing.
void dismiss_on_middle_click(kui::Div& card, const kui::Entity<Notification>& self,
                             kui::Window& window) {
    // The state is looked up by the entity's id, so each card has its own flag and a press on one
    // does not count for another.
    std::shared_ptr<bool> pressed =
        window
            .element_state<MiddlePress>(
                kui::ElementId(kui::SharedString("middle-press"), self.id()),
                [] { return MiddlePress{}; })
            .on_card;
    // A press on the card sets the flag, a release on it reads and clears it, a release elsewhere
    // only clears it. Without that last handler, a press dragged off the card would stay recorded,
    // and a later press begun outside but let go over the card would dismiss it.
    card.on_mouse_down(kui::MouseButton::middle, [pressed](const kui::MouseDownEvent&, kui::Window&,
                                                           kui::App&) { *pressed = true; })
        .on_mouse_up(kui::MouseButton::middle,
                     [pressed, self](const kui::MouseUpEvent&, kui::Window& w, kui::App& app) {
                         if (std::exchange(*pressed, false))
                             Notification::dismiss(self, w, app);
                     })
        .on_mouse_up_out(kui::MouseButton::middle, [pressed](const kui::MouseUpEvent&, kui::Window&,
                                                             kui::App&) { *pressed = false; });
}

kui::Div card_frame(const kui::App& app) {
    const Theme& theme = Theme::global(app);
    // Room for the close control: its tile plus 8 px at a 14 px root. The tile is inset by 4 px,
    // which leaves 4 px between it and the content.
    float padding_right = design::design_geometry("icon_tile") + card_padding_right_extra_rems;
    auto card = kui::div();
    // Relative position makes the card the anchor for the icon and the close holder, which are
    // both absolute.
    card.id("notification")
        .group("")
        .block_mouse()
        .flex()
        .flex_row()
        .items_center()
        .relative_position()
        // Whole or not at all: a card never squeezes to fit a full list.
        .flex_shrink_0()
        .w(kui::rems(card_width_rems))
        .border(kui::rems(1.f / 14))
        .border_color(design::design_color("border"))
        .bg(design::design_color("app"))
        .rounded(kui::px(theme.radius))
        .shadow(design::design_floating_shadow(theme.font_size))
        .pt(kui::rems(card_padding_y_rems))
        .pb(kui::rems(card_padding_y_rems))
        .pl(kui::rems(card_padding_left_rems))
        .pr(kui::rems(padding_right))
        .gap(kui::rems(card_gap_rems))
        .text_color(design::design_color("foreground"));
    return card;
}

}  // namespace

kui::SharedString notification_kind_icon(NotificationKind kind) {
    switch (kind) {
        case NotificationKind::Info:
            return IconName::path(IconName::info);
        case NotificationKind::Success:
            return IconName::path(IconName::circle_check);
        case NotificationKind::Warning:
            return IconName::path(IconName::triangle_alert);
        case NotificationKind::Error:
            return IconName::path(IconName::circle_x);
    }
    // Reached only by a value without a case above, which then looks like Info;
    // notification_kind_color ends the same way.
    return IconName::path(IconName::info);
}

kui::Hsla notification_kind_color(NotificationKind kind) {
    switch (kind) {
        case NotificationKind::Info:
            return design::design_color("primary");
        case NotificationKind::Success:
            return design::design_color("success");
        case NotificationKind::Warning:
            return design::design_color("warning");
        case NotificationKind::Error:
            return design::design_color("danger");
    }
    return design::design_color("primary");
}

// Runs the builders first, then fills the frame with icon, text column, action and close control,
// and wraps the slide around the finished card. A builder may return an empty element, which adds
// no child.
kui::AnyElement Notification::render(kui::Window& window, kui::Context<Notification>& cx) {
    kui::AnyElement content =
        content_builder ? (*content_builder)(*this, window, cx.app()) : kui::AnyElement();
    kui::AnyElement action =
        action_builder ? (*action_builder)(*this, window, cx.app()) : kui::AnyElement();
    std::optional<Icon> shown_icon = card_icon(*this);

    kui::Div card = card_frame(cx.app());
    // Applied after the frame's own values, so what with_style sets overrides them, width and
    // padding included.
    card.style().refine(style);
    if (shown_icon) {
        card.child(kui::div()
                       .absolute()
                       .top(kui::rems(icon_top_rems))
                       .left(kui::rems(icon_left_rems))
                       .child(std::move(*shown_icon)));
    }
    auto column = kui::div();
    column.flex().flex_col().flex_1().overflow_hidden();
    // The icon is absolute and takes no room itself, so the indent keeps the texts clear of it.
    if (shown_icon)
        column.pl(kui::rems(text_indent_rems));
    if (title)
        column.child(text_block(*title, design::TypeRole::L1));
    if (message)
        column.child(text_block(*message, design::TypeRole::T2));
    if (!content.empty())
        column.child(std::move(content));
    card.child(std::move(column));
    if (!action.empty())
        card.child(std::move(action));
    kui::Entity<Notification> self = cx.entity();
    card.child(close_control(self));
    if (click_callback) {
        auto callback = click_callback;
        // The card is marked as closing before the callback runs; the separate dismiss callback
        // comes only after the removal delay. The close button stops propagation, so its click
        // does not end up here.
        card.on_click(
            [self, callback](const kui::ClickEvent& event, kui::Window& w, kui::App& app) {
                Notification::dismiss(self, w, app);
                (*callback)(event, w, app);
            });
    }
    dismiss_on_middle_click(card, self, window);
    return sliding(std::move(card), closing, window, cx.app());
}

}  // namespace orsolt::ui
