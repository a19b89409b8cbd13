/*
 * Draws a horizontal, scrollable row of tabs with an optional remove tile on each and an optional
 * add button after the last. The list is set up through chained calls and then used up by a single
 * render, while the scroll position, the last tab scrolled to and the focus handles live in the
 * window under names made from the list's id. That id must therefore stay the same from one render
 * to the next. Clicks, the kit's confirm action and keys all end in the same select handler; the
 * list only reports a choice, and the caller passes the new selection to the next list.
 */
#include "kelvanor-desk/components/tab_list/tab_list.hpp"

#include "kelvanor-desk/components/window_chrome/compact_close_tile.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/scroll/scrollable.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/keystroke.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace design = orsolt::ui::design;

namespace {

constexpr float tab_gap_px = 4;
constexpr float tab_max_width_px = 240;
constexpr const char* tab_group = "settings-tab";
constexpr IconName::Value add_icon = IconName::figma_plus;

kui::AbsoluteLength design_px(float px) {
    return kui::rems(px / design::design_px_per_rem);
}

// The selection that the last render saw, kept by the window so that the next render can tell
// whether it has changed.
struct ShownTab {
    std::optional<std::size_t> index;
};

using FocusHandles = std::shared_ptr<const std::vector<kui::FocusHandle>>;

// Left and Right move between tabs, Space chooses the focused one; at either end the key is
// taken and nothing else happens.
void navigate(const kui::KeyDownEvent& event, std::size_t index, const FocusHandles& handles,
              const std::shared_ptr<const TabSelectHandler>& on_select, kui::Window& window,
              kui::App& app) {
    const std::string& key = event.keystroke.key;
    std::optional<std::size_t> next;
    if (key == "left") {
        if (index == 0) {
            window.stop_propagation();
            return;
        }
        next = index - 1;
    } else if (key == "right") {
        // Adding to the index rather than subtracting from the size avoids wrapping below zero in
        // unsigned arithmetic.
        if (index + 1 >= handles->size()) {
            window.stop_propagation();
            return;
        }
        next = index + 1;
    } else if (key == "space") {
        // The focused tab is its own target, so Space runs through the same select and focus steps
        // as the arrows.
        next = index;
    } else {
        return;
    }
    window.stop_propagation();
    // Moving also selects: with three tabs, Right on tab 1 reports tab 2 and then focuses it.
    // Focus moves even when there is no select handler.
    if (on_select && *on_select)
        (*on_select)(*next, window, app);
    (*handles)[*next].focus(window);
}

}  // namespace

// Records the selection and tells whether the strip should scroll to it. With nothing shown,
// selecting 2 returns true; a second call with 2 returns false. Clearing the selection returns
// false but is recorded too, so choosing 2 after that scrolls again.
bool take_tab_scroll(std::optional<std::size_t>& shown, std::optional<std::size_t> selected) {
    if (shown == selected)
        return false;
    shown = selected;
    return selected.has_value();
}

TabList::TabList(std::string id, std::vector<kui::SharedString> labels,
                 std::optional<std::size_t> selected)
    : selected_(selected), labels_(std::move(labels)), id_(std::move(id)) {}

TabList&& TabList::on_add(std::string label, kui::ClickHandler handler) && {
    add_action_ = AddAction{std::move(label), std::move(handler)};
    return std::move(*this);
}

TabList&& TabList::on_remove(std::string label, TabRemoveHandler handler) && {
    // The handler is shared because the remove tile of every tab holds on to it beyond this list's
    // life.
    remove_action_ = RemoveAction{std::move(label),
                                  std::make_shared<const TabRemoveHandler>(std::move(handler))};
    return std::move(*this);
}

TabList&& TabList::on_select(TabSelectHandler handler) && {
    on_select_ = std::make_shared<const TabSelectHandler>(std::move(handler));
    return std::move(*this);
}

TabList&& TabList::add_disabled(bool disabled) && {
    add_disabled_ = disabled;
    return std::move(*this);
}

// Callable only on an expiring list, since the add handler is moved out along the way.
kui::AnyElement TabList::render(kui::Window& window, kui::App& app) && {
    const kui::ScrollHandle scroll = window.element_state<kui::ScrollHandle>(
        kui::ElementId(kui::SharedString(id_ + "-scroll")), [] { return kui::ScrollHandle(); });
    auto& shown = window.element_state<ShownTab>(kui::ElementId(kui::SharedString(id_ + "-shown")),
                                                 [] { return ShownTab{}; });
    // Scrolls only when the selection has changed, so later renders leave the user's own scrolling
    // alone. A true result also means that the selection has a value, which makes the dereference
    // valid.
    if (take_tab_scroll(shown.index, selected_))
        scroll.scroll_to_item(*selected_);

    const kui::SharedString tab_name(id_ + "-tab");
    // All handles are gathered before any tab is built, because each tab's key handler needs those
    // of its neighbours. They are keyed by position: when tab 1 is removed, the tab that moves
    // into its place takes over its handle.
    auto handles = std::make_shared<std::vector<kui::FocusHandle>>();
    for (std::size_t n = 0; n < labels_.size(); ++n)
        handles->push_back(window.element_state<kui::FocusHandle>(
            kui::ElementId(tab_name, n), [] { return kui::FocusHandle().tab_stop(true); }));
    const FocusHandles shared_handles = handles;

    auto strip = kui::div();
    strip.id(kui::ElementId(kui::SharedString(id_ + "-tabs")))
        .h_full()
        .min_w(kui::px(0))
        .flex_grow(1)
        .flex_shrink(1)
        .flex()
        .flex_row()
        .overflow_x_scroll()
        .restrict_scroll_to_axis()
        .track_scroll(scroll);
    const kui::SharedString remove_name(id_ + "-remove");
    for (std::size_t n = 0; n < labels_.size(); ++n) {
        // An empty selection equals no index, so then no tab is drawn as current.
        const bool current = selected_ == n;
        const kui::FocusHandle& handle = (*handles)[n];
        const bool focused = handle.is_focused(window);
        auto tab = orsolt::ui::underline_tab(current, orsolt::ui::tertiary_color(), app);
        // The border is present on every tab and only its colour follows the focus, so gaining
        // focus does not shift the label.
        tab.id(kui::ElementId(tab_name, n))
            .group(kui::SharedString(tab_group))
            .role(kui::AccessRole::tab)
            .aria_selected(current)
            .aria_label(labels_[n])
            .gap(design_px(tab_gap_px))
            .max_w(design_px(tab_max_width_px))
            .cursor_pointer()
            .border(kui::rems(design::design_geometry("border")))
            .border_color(focused ? design::design_color("focus") : kui::Hsla{})
            .track_focus(handle)
            .tooltip(orsolt::ui::text_tooltip(labels_[n]));
        auto label = kui::div();
        label.min_w(kui::px(0))
            .flex_shrink(1)
            .overflow_hidden()
            .whitespace_nowrap()
            .text_ellipsis();
        tab.child(std::move(label).child(kui::text(labels_[n])));
        if (remove_action_) {
            auto box = kui::div();
            box.flex_none();
            // Hiding by opacity keeps the tile's room in the layout, so tabs do not change width
            // under the pointer. The current and the focused tab show it without hovering.
            if (!current && !focused)
                box.opacity(0.0F).group_hover(
                    kui::SharedString(tab_group),
                    [](kui::StyleRefinement s) { return std::move(s.opacity(1.0F)); });
            // The index is captured by value and refers to the labels of this render.
            auto remove = [handler = remove_action_->handler, n](const kui::ClickEvent&,
                                                                 kui::Window& w, kui::App& a) {
                // The tile sits on the tab: its click must not also choose the tab.
                w.stop_propagation();
                (*handler)(n, w, a);
            };
            box.child(compact_close_tile(kui::ElementId(remove_name, n), remove_action_->label,
                                         std::move(remove), window, app));
            tab.child(std::move(box));
        }
        tab.on_click(
               [on_select = on_select_, n](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                   if (on_select && *on_select)
                       (*on_select)(n, w, a);
               })
            .on_action<orsolt::ui::dialog::ConfirmDialog>(
                [on_select = on_select_, n](const orsolt::ui::dialog::ConfirmDialog&,
                                            kui::Window& w, kui::App& a) {
                    if (on_select && *on_select)
                        (*on_select)(n, w, a);
                })
            .on_key_down([shared_handles, on_select = on_select_, n](const kui::KeyDownEvent& event,
                                                                     kui::Window& w, kui::App& a) {
                navigate(event, n, shared_handles, on_select, w, a);
            });
        strip.child(std::move(tab));
    }

    auto viewport = kui::div();
    // Does not grow, so the add button follows directly after the last tab when there is room.
    // When there is not, the viewport shrinks and the strip inside it scrolls.
    viewport.relative_position()
        .h_full()
        .min_w(kui::px(0))
        .flex_grow(0)
        .flex_shrink(1)
        .flex()
        .overflow_hidden();
    viewport.child(std::move(strip));
    auto bar = orsolt::ui::header_bar(app);
    // The scrollbar is laid around the viewport rather than inside the strip, and shares the
    // strip's scroll handle so that both show the same position.
    bar.gap(design_px(tab_gap_px))
        .role(kui::AccessRole::tab_list)
        .child(orsolt::ui::scrollbar_layer(std::move(viewport), scroll,
                                           orsolt::ui::ScrollbarAxis::Horizontal));
    if (add_action_) {
        const auto tile = kui::rems(design::design_geometry("icon_tile"));
        kui::StyleRefinement size;
        size.size_value.width = kui::Length(tile);
        size.size_value.height = kui::Length(tile);
        // The label serves both as the tooltip and as the accessible name, since the button shows
        // only an icon.
        bar.child(orsolt::ui::Button(kui::SharedString(id_ + "-add"))
                      .icon(IconName::path(add_icon))
                      .variant({design::ButtonKind::transparent_icon, {}})
                      .style(std::move(size))
                      .tooltip(add_action_->label)
                      .accessible_label(add_action_->label)
                      .disabled(add_disabled_)
                      .on_click(std::move(add_action_->handler))
                      .render(window, app));
    }
    return kui::into_any(std::move(bar));
}

}  // namespace kelvanor::desk
