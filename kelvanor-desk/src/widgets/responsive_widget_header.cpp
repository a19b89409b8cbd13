#include "kelvanor-desk/widgets/responsive_widget_header.hpp"

#include "kelvanor-desk/components/settings_form/floating_panel.hpp"
#include "kelvanor-desk/components/widget_header_bar.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace ui = orsolt::ui;
namespace design = orsolt::ui::design;

constexpr float design_root_px = 14.0F;
constexpr float action_width_px = 36.0F;
constexpr float title_room_px = 96.0F;
constexpr float tiny_below_px = 72.0F;
constexpr float item_tile_px = 32.0F;
constexpr float item_tile_radius_px = 8.0F;
constexpr const char* widget_group = "telemetry-widget";

// The header's lengths follow the root size, as its width classes do.
kui::AbsoluteLength geometry(std::string_view token) {
    return kui::rems(design::design_geometry(token));
}

// What survives between frames. The first frame is laid out full width.
struct HeaderState {
    float width = std::numeric_limits<float>::max();
    bool press = false;
    bool hovered = false;
    // The actions menu hangs from a button among the actions: they stay shown while it is open,
    // or the pointer over the menu, outside the widget's hover, would take the menu with them.
    // Shared with the menu's handler, which may be told of the closing after the header is gone.
    std::shared_ptr<bool> menu_open = std::make_shared<bool>(false);
};

// Hidden unless the actions show: laid out invisible, so the hidden buttons are neither clicked
// nor reached with Tab, and shown by the widget's hover group (and the header's own extra
// group). The id, kept whether shown or not so the buttons' states stay under one path, lets
// the group hover decide before the frame's hitboxes exist.
kui::Div reveal(kui::Div element, const char* id, bool visible,
                const std::optional<kui::SharedString>& group) {
    element.id(kui::ElementId(id));
    if (visible)
        return element;
    element.invisible().group_hover(kui::SharedString(widget_group),
                                    [](kui::StyleRefinement s) { return s.visible(); });
    if (group)
        element.group_hover(*group, [](kui::StyleRefinement s) { return s.visible(); });
    return element;
}

kui::Div action_group(const std::vector<HeaderAction>& actions, bool first, kui::Window& window,
                      kui::App& app) {
    auto group = ui::action_row();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (actions[i].first_group == first)
            group.child(render_header_item_button(actions[i], i, window, app));
    }
    return group;
}

ui::PopupMenu actions_menu(const std::vector<HeaderAction>& actions, ui::PopupMenu menu) {
    for (const HeaderAction& action : actions) {
        menu = std::move(menu).item(kui::SharedString(action.label), action.toggled, false,
                                    action.on_click);
        auto& entry = menu.items().back();
        entry = ui::PopupMenuItem::icon_of(std::move(entry), ui::Icon(action.icon));
    }
    return menu;
}

kui::AnyElement actions_menu_button(const std::vector<HeaderAction>& actions,
                                    std::shared_ptr<bool> menu_open) {
    auto button =
        ui::Button("widget-actions")
            .icon(IconName::path(IconName::figma_ellipsis))
            .tooltip("Widget actions")
            .variant({design::ButtonKind::transparent_icon, {}})
            .style(kui::StyleRefinement{}.w(geometry("compact_tile")).h(geometry("compact_tile")));
    return kui::into_any(
        std::move(button)
            .dropdown_menu(kui::Corner::top_left,
                           [actions](ui::PopupMenu menu, kui::Window&, kui::App&) {
                               return actions_menu(actions, std::move(menu));
                           })
            .on_open_change([menu_open = std::move(menu_open)](bool open) { *menu_open = open; }));
}

// Reads the width the header was painted at; a change renders the header again.
// The state belongs to the window's store and outlives the frame's elements.
kui::AnyElement width_probe(HeaderState* state) {
    auto probe = kui::canvas([state](kui::Bounds bounds, kui::Window& window, kui::App&) {
        if (state->width != bounds.size.width) {
            state->width = bounds.size.width;
            window.refresh();
        }
    });
    probe.absolute().inset(kui::px(0));
    return kui::into_any(std::move(probe));
}

kui::AnyElement hover_tracker(HeaderState& state) {
    auto tracker = kui::div();
    HeaderState* held = &state;
    tracker.id(kui::ElementId("pointer"))
        .absolute()
        .inset(kui::px(0))
        .on_hover([held](bool hovered, kui::Window& window, kui::App&) {
            if (held->hovered != hovered) {
                held->hovered = hovered;
                window.refresh();
            }
        });
    return kui::into_any(std::move(tracker));
}

}  // namespace

kui::AnyElement render_header_item_button(const HeaderAction& action, std::size_t index,
                                          kui::Window& window, kui::App& app) {
    auto button = ui::Button("widget-action", static_cast<std::uint64_t>(index))
                      .icon(action.icon)
                      .tooltip(action.label)
                      .accessible_label(action.plain_label.value_or(action.label))
                      .selected(action.toggled)
                      .variant({design::ButtonKind::transparent_icon, {}})
                      .style(kui::StyleRefinement{}.w_full().h_full());
    if (action.on_click)
        button = std::move(button).on_click(action.on_click);
    kui::Div drawn = std::move(button).render(window, app);
    if (action.toggled)
        drawn.aria_toggled(kui::Toggled::on);  // a switch that is on says so, as it looks
    auto tile = kui::div();
    tile.id(kui::ElementId("widget-action-hover", static_cast<std::uint64_t>(index)))
        .flex()
        .w(kui::rems(item_tile_px / design_root_px))
        .h(kui::rems(item_tile_px / design_root_px))
        .flex_none()
        .rounded(kui::rems(item_tile_radius_px / design_root_px))
        .hover([](kui::StyleRefinement style) {
            return std::move(style).bg(design::design_color("hover"));
        })
        .child(kui::into_any(std::move(drawn)));
    return kui::into_any(std::move(tile));
}

HeaderWidthClass header_width_class(float width_px, float root_size_px, std::size_t actions) {
    const float width = width_px / root_size_px * design_root_px;
    if (std::isnan(width) || width < tiny_below_px)
        return HeaderWidthClass::tiny;
    if (width < action_width_px * static_cast<float>(actions) + title_room_px)
        return HeaderWidthClass::compact;
    return HeaderWidthClass::full;
}

ResponsiveWidgetHeader ResponsiveWidgetHeader::track_focus(const kui::FocusHandle& handle) && {
    focus = handle;
    return std::move(*this);
}

kui::AnyElement ResponsiveWidgetHeader::render(kui::Window& window, kui::App& app) && {
    HeaderState& state = window.element_state<HeaderState>(id, [] { return HeaderState{}; });
    const bool pressed = state.press;
    if (pressed) {
        state.press = false;
        window.refresh();
    }
    const bool visible = pressed || always_show_actions || state.hovered || *state.menu_open;
    const HeaderWidthClass width =
        header_width_class(state.width, window.rem_size(), actions.size());

    auto row = widget_header_bar();
    row.id(id).relative_position();
    // A floating header fills the box its wrapper lays over the content, without padding.
    if (floating)
        row.h_full().p(kui::px(0));
    if (active)
        row.bg(design::design_color("selected"))
            .rounded(kui::rems(item_tile_radius_px / design_root_px))
            .aria_selected(true);
    HeaderState* held = &state;
    if (focus)
        row.track_focus(*focus);
    row.capture_any_mouse_down(
        [held, focus = focus](const kui::MouseDownEvent&, kui::Window& window, kui::App&) {
            held->press = true;
            if (focus)
                focus->focus(window);
            window.refresh();
        });
    if (floating) {
        auto background = kui::div();
        background.absolute().inset(kui::px(0));
        row.child(reveal(settings_form::floating_panel_background(std::move(background)),
                         "header-background", visible, hover_group));
    }
    auto left = kui::div();
    left.flex()
        .flex_row()
        .items_center()
        .flex_grow(1.0F)
        .min_w(kui::px(0))
        .gap(geometry("action_gap"));
    if (leading)
        left.child(std::move(*leading));
    if (width != HeaderWidthClass::tiny) {
        auto label = kui::div();
        label.id(kui::ElementId("widget-title"))
            .min_w(kui::px(0))
            .flex_shrink(1.0F)
            .overflow_hidden()
            .tooltip(ui::text_tooltip(title))
            .child(ui::title_label(title, app));
        left.child(std::move(label));
    }
    const bool has_first =
        std::any_of(actions.begin(), actions.end(),
                    [](const HeaderAction& action) { return action.first_group; });
    if (width == HeaderWidthClass::full && has_first)
        left.child(reveal(action_group(actions, true, window, app), "first-actions", visible,
                          hover_group));
    row.child(floating ? reveal(std::move(left), "header-left", visible, hover_group)
                       : std::move(left));
    if (width == HeaderWidthClass::full) {
        row.child(
            reveal(action_group(actions, false, window, app), "actions", visible, hover_group));
    } else if (width == HeaderWidthClass::compact && !actions.empty()) {
        auto box = kui::div();
        box.flex_none().child(actions_menu_button(actions, state.menu_open));
        row.child(reveal(std::move(box), "actions-menu", visible, hover_group));
    }
    row.child(width_probe(held));
    row.child(hover_tracker(state));
    const std::vector<HeaderAction> listed = actions;
    // The context menu's wrapper takes the header's place in the widget, the row filling it.
    kui::Div wrapper =
        ui::context_menu(kui::into_any(std::move(row)), [listed](ui::PopupMenu menu, kui::Window&,
                                                                 kui::App&) {
            return actions_menu(listed, std::move(menu));
        }).render(window, app);
    wrapper.flex().flex_col().min_w(kui::px(0)).flex_none();
    if (floating)
        wrapper.absolute()
            .top(geometry("widget_padding"))
            .left(geometry("widget_padding"))
            .right(geometry("widget_padding"))
            .h(geometry("widget_header"));
    return kui::into_any(std::move(wrapper));
}

}  // namespace kelvanor::desk
