/*
 * Turns one panel's settings and its record in the shared ResizableState into a laid-out element.
 * The group calls place first, which supplies the index, axis, state and default range, then reads
 * setup to sync the state, and renders the panel last. The panel takes its length from the record
 * at its index and carries a probe that writes the measured bounds back to it, so layout and state
 * feed each other.
 */
#include "orsolt-ui/resizable/panel.hpp"

#include "orsolt-ui/resizable/resize_handle.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/fatal.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>

namespace orsolt::ui {

// A panel counts as fixed only if its style holds exactly 0 for both grow and shrink; one of them
// alone leaves it flexible.
PanelSetup ResizablePanel::setup() const {
    bool fixed = style_.flex_grow_value == 0.f && style_.flex_shrink_value == 0.f;
    return {initial_size_, range_, fixed};
}

void ResizablePanel::place(std::size_t index, kui::Axis axis, bool show_divider,
                           kui::Entity<ResizableState> state, PanelSizeRange default_range) {
    index_ = index;
    axis_ = axis;
    show_divider_ = show_divider;
    state_ = std::move(state);
    if (default_range_)
        range_ = default_range;
}

namespace {

// Reports the panel's bounds to the state after every layout; draws nothing.
kui::Canvas panel_probe(kui::Entity<ResizableState> state, std::size_t index,
                        PanelSizeRange range) {
    auto probe = kui::canvas(
        [state, index, range](kui::Bounds bounds, kui::Window&, kui::App& app) {
            app.update(state, [&](ResizableState& s, kui::Context<ResizableState>& cx) {
                if (s.update_panel_size(index, bounds, range))
                    cx.notify();
            });
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    probe.absolute().size_full();
    return probe;
}

}  // namespace

kui::AnyElement ResizablePanel::render(kui::Window& window, kui::App& app) && {
    kui::ElementId id(kui::SharedString("resizable-panel"), index_);
    // A hidden panel keeps its id but gets no probe, so its record keeps the bounds reported last.
    if (!visible_)
        return kui::into_any(kui::div().id(id));
    if (!state_)
        kui::fatal("BUG: The `state` in ResizablePanel should be present.");
    const ResizableState& state = app.read(*state_);
    if (index_ >= state.panels.size())
        kui::fatal("BUG: The `index` of ResizablePanel should be one of in `state`.");
    const PanelSizing& record = state.panels[index_];

    auto panel = kui::div();
    panel.id(id).flex().flex_grow(1).size_full().relative_position().refine_style(style_);
    if (axis_ == kui::Axis::vertical)
        panel.min_h(kui::px(range_.min)).max_h(kui::px(range_.max));
    else
        panel.min_w(kui::px(range_.min)).max_w(kui::px(range_.max));
    if (!initial_size_) {
        panel.flex_shrink(1);
    } else {
        // A panel starts at its initial length and keeps it until its record has a length.
        if (*initial_size_ != 0 && !record.size)
            panel.flex_grow(0).flex_shrink(0);
        panel.flex_basis(kui::px(*initial_size_));
    }
    // Comes after the initial length so that the recorded one wins; a record of 500 in a range of
    // 100 to 300 gives a basis of 300.
    if (record.size)
        panel.flex_basis(kui::px(std::max(std::min(*record.size, range_.max), range_.min)));

    panel.child(panel_probe(*state_, index_, range_));
    for (kui::AnyElement& child : children_)
        panel.child(std::move(child));
    // The divider is drawn by the panel behind it and resizes the one before it, so panel 0 has
    // none and panel 2 draws handle 1.
    if (index_ >= 1)
        panel.child(resize_handle(index_ - 1, axis_, show_divider_, *state_, window, app));
    return kui::into_any(std::move(panel));
}

}  // namespace orsolt::ui
