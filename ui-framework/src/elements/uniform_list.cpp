/*
 * A scrolling list of equally high rows that builds only the rows in view. Layout measures the
 * first row and multiplies its height by the count; prepaint turns the scroll offset into a range
 * of rows, renders them and places them. Paint draws those rows and registers the wheel listener
 * that changes the offset for the next frame. The passes share the measured row size, and the
 * scroll handle carries offset, limits and any pending scroll request.
 */
#include "ui-framework/uniform_list.hpp"

#include <algorithm>
#include <cmath>

#include "ui-framework/window.hpp"

namespace kui {

// A handle given to the list wins; otherwise the window supplies one from its element state.
UniformListScrollHandle UniformList::state_handle(Window& window) {
    if (handle_)
        return *handle_;
    return window.element_state<UniformListScrollHandle>(ElementId("scroll"),
                                                         [] { return UniformListScrollHandle(); });
}

LayoutId UniformList::request_layout(Window& window, App& app) {
    // The first row, laid out alone, gives every row's size.
    item_height_ = 0;
    // Both sizes are reset first, so an empty list or a renderer that returns nothing leaves them
    // at zero.
    item_width_ = 0;
    if (count_ > 0) {
        std::vector<AnyElement> first = render_(0, 1, window, app);
        if (!first.empty()) {
            Size size = window.measure_element(
                first.front(), {AvailableSpace::max_content(), AvailableSpace::max_content()}, app);
            item_height_ = size.height;
            item_width_ = size.width;
        }
    }
    Style style = refined(Style{}, style_);
    double content_height = static_cast<double>(item_height_) * static_cast<double>(count_);
    Pixels width = item_width_;
    return window.request_measured_layout(
        style, [width, content_height](SizeOf<std::optional<Pixels>> known,
                                       SizeOf<AvailableSpace> available) {
            // A definite available width is filled, and the row's own width counts only without
            // one. The height is that of the content, capped by the space: 100 rows of 20 in a
            // space of 600 give 600.
            Pixels w =
                known.width.value_or(available.width.is_definite() ? available.width.value : width);
            Pixels h = known.height.value_or(static_cast<Pixels>(content_height));
            if (!known.height && available.height.is_definite())
                h = std::min(h, available.height.value);
            return Size{w, h};
        });
}

void UniformList::apply_pending_scroll(UniformListScrollHandle& handle, Bounds bounds) {
    auto& pending = handle.state_->pending;
    if (!pending)
        return;
    // An index past the end counts as the end of the content. For row 50 with height 20 in a view
    // of 300, the row top is 1000, the centre strategy gives 1000 - 140 = 860 and the bottom one
    // 1000 - 280 = 720.
    double row_top = static_cast<double>(std::min(pending->index, count_)) * item_height_;
    double view = bounds.size.height;
    double top = row_top;
    if (pending->strategy == ScrollStrategy::center)
        top = row_top - (view - item_height_) / 2;
    else if (pending->strategy == ScrollStrategy::bottom)
        top = row_top - (view - item_height_);
    Point offset = handle.base().offset();
    // Offsets are negative when scrolled down, so a top of 860 is stored as -860. The value may be
    // out of range here; prepaint clamps it next.
    offset.y = static_cast<Pixels>(-top);
    handle.base().set_offset(offset);
    // Cleared so that the request is applied once and later scrolling by the user is not
    // overridden.
    pending.reset();
}

void UniformList::prepaint(Bounds bounds, Window& window, App& app) {
    hitbox_ = window.insert_hitbox(bounds);
    UniformListScrollHandle handle = state_handle(window);
    used_ = handle;
    detail::ScrollState& scroll = handle.base().state();
    double content = static_cast<double>(item_height_) * static_cast<double>(count_);
    scroll.bounds = bounds;
    scroll.max_offset = {0, static_cast<Pixels>(std::max(0.0, content - bounds.size.height))};
    // Has to run before the clamp: centring row 0 in the example above asks for an offset of +140,
    // which the clamp brings back to 0.
    apply_pending_scroll(handle, bounds);
    scroll.offset = clamp_scroll_offset(scroll.offset, scroll.max_offset);
    handle.state_->item_height = item_height_;
    handle.state_->item_count = count_;
    rows_.clear();
    first_ = 0;
    scroll.child_bounds.clear();
    // Leaves before the divisions by the row height. The rows and child bounds of an earlier pass
    // are already cleared.
    if (item_height_ <= 0 || count_ == 0)
        return;
    // Row positions in double precision: a million rows reach far past float's exact integers.
    double top = -static_cast<double>(scroll.offset.y);
    // With an offset of -50, rows of 20 and a view of 100, first is 2 and last is ceil(150 / 20) =
    // 8, so rows 2 to 7 are built. Row 2 is then placed at 40 - 50 = -10, partly above the view.
    std::size_t first = std::min(count_ - 1, static_cast<std::size_t>(top / item_height_));
    std::size_t last = std::min(
        count_, static_cast<std::size_t>(std::ceil((top + bounds.size.height) / item_height_)));
    // Keeps the range from being empty, for example when the view has no height.
    last = std::max(last, first + 1);
    first_ = first;
    handle.state_->first_visible = first;
    rows_ = render_(first, last, window, app);
    window.push_content_mask(bounds);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        double y = static_cast<double>(first + i) * item_height_ - top;
        rows_[i].layout_as_root(
            {AvailableSpace::definite(bounds.size.width), AvailableSpace::definite(item_height_)},
            window, app);
        rows_[i].prepaint_at({bounds.origin.x, bounds.origin.y + static_cast<Pixels>(y)}, window,
                             app);
        // Entry i belongs to row first + i, not to row i of the whole list.
        scroll.child_bounds.push_back(rows_[i].bounds());
    }
    window.pop_content_mask();
}

void UniformList::paint(Bounds bounds, Window& window, App& app) {
    window.push_content_mask(bounds);
    for (AnyElement& row : rows_)
        row.paint(window, app);
    window.pop_content_mask();
    if (!hitbox_ || !used_)
        return;
    // The listener captures copies rather than the element, so it does not depend on the element's
    // lifetime.
    Hitbox hitbox = *hitbox_;
    ScrollHandle scroll = used_->base();
    window.on_scroll_wheel(
        [hitbox, scroll](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App&) {
            // Waiting for the bubble phase lets elements inside the rows handle the wheel first.
            if (phase != DispatchPhase::bubble || !w.is_hovered(hitbox))
                return;
            Point delta = e.delta.pixel_delta(w.line_height());
            Point before = scroll.offset();
            Point after = clamp_scroll_offset({before.x, before.y + delta.y}, scroll.max_offset());
            // At either end of the list the event is not stopped, so an enclosing scroll area can
            // still use it.
            if (after == before)
                return;
            scroll.set_offset(after);
            w.refresh();
            w.stop_propagation();
        });
}

}  // namespace kui
