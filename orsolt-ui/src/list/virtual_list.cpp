#include "orsolt-ui/list/virtual_list.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>

namespace orsolt::ui {

VirtualListScrollHandle virtual_list_scroll_handle_new() {
    return VirtualListScrollHandle{};
}

void virtual_list_scroll_to_item(const VirtualListScrollHandle& handle, std::size_t row,
                                 std::uint8_t strategy) {
    handle.state->pending = VirtualListScrollRequest{row, 0, strategy, false};
}

namespace {

bool same_items(const std::vector<kui::Size>& a, const std::vector<kui::Size>& b) {
    // Exact comparison: a NaN size never equals itself, so it forces a new layout.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The gap between rows: a fraction is a share of the font size, as for text.
kui::Pixels row_gap(const kui::Style& style, const kui::TextStyle& text, kui::Pixels rem) {
    return style.gap.height.resolve(rem, text.font_size_px(rem));
}

kui::Edges<kui::Pixels> box_padding(const kui::Style& style, kui::Pixels rem) {
    auto edge = [rem](const kui::DefiniteLength& l) { return l.resolve(rem, 0); };
    return {edge(style.padding.top), edge(style.padding.right), edge(style.padding.bottom),
            edge(style.padding.left)};
}

// How far the rows sit inside the box on each side: its border and its padding.
kui::Edges<kui::Pixels> box_insets(const kui::Style& style, kui::Edges<kui::Pixels> padding,
                                   kui::Pixels rem) {
    const auto& border = style.border_widths;
    return {padding.top + border.top.to_pixels(rem), padding.right + border.right.to_pixels(rem),
            padding.bottom + border.bottom.to_pixels(rem),
            padding.left + border.left.to_pixels(rem)};
}

// A list sized from its content, along either axis: the size the layout fixes, else all the room
// it offers, else (asked for its least or its most) the content's own extent.
kui::Pixels sized_from_content(std::optional<kui::Pixels> known, kui::AvailableSpace available,
                               kui::Pixels content) {
    if (known)
        return *known;
    return available.is_definite() ? available.value : content;
}

}  // namespace

ItemSizeLayout ItemSizeLayout::measure(const ItemSizeLayout& previous,
                                       const std::shared_ptr<const std::vector<kui::Size>>& sizes,
                                       kui::Pixels gap,
                                       const std::function<kui::Pixels()>& first_row_width) {
    if (previous.sizes && (previous.sizes == sizes || same_items(*previous.sizes, *sizes)))
        return previous;
    ItemSizeLayout layout;
    layout.sizes = sizes;
    std::size_t n = sizes->size();
    layout.extents.resize(n);
    layout.origins.resize(n);
    // Double precision: a hundred thousand rows reach past float's exact integers.
    double top = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double extent = (*sizes)[i].height + (i + 1 < n ? gap : 0.f);
        layout.origins[i] = top;
        layout.extents[i] = extent;
        top += extent;
    }
    layout.content_height = top;
    layout.content_width = n > 0 && first_row_width ? first_row_width() : 0.f;
    return layout;
}

VisibleRows visible_rows(const ItemSizeLayout& layout, double viewport, double offset,
                         double start_padding) {
    std::size_t n = layout.origins.size();
    if (n == 0)
        return {};
    // The first row whose end lies below the top edge; the range holds the row that crosses the
    // bottom edge and one more beyond it, so a row scrolling in is already laid out.
    auto end_after = [&](double y) {
        std::size_t lo = 0, hi = n;
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (layout.origins[mid] + layout.extents[mid] > y)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    std::size_t first = end_after(-(offset + start_padding));
    if (first == n)
        first = 0;
    std::size_t last_visible = end_after(viewport - offset);
    std::size_t last = last_visible == n ? n : std::min(n, last_visible + 2);
    return {first, std::max(last, first)};
}

double scroll_offset_for_row(const ItemSizeLayout& layout, std::size_t row, std::uint8_t strategy,
                             double viewport, double offset) {
    double top = layout.origins[row];
    double height = layout.extents[row];
    if (strategy == scroll_strategy_center)
        return -(top + height / 2 - viewport / 2);
    if (top < -offset)
        return -top;
    if (top + height > viewport - offset)
        return -(top + height - viewport);
    return offset;
}

VirtualList::VirtualList(kui::ElementId id, std::shared_ptr<const std::vector<kui::Size>> sizes,
                         RowBuilder build)
    : id_(std::move(id)), sizes_(std::move(sizes)), build_(std::move(build)) {}

kui::LayoutId VirtualList::request_layout(kui::Window& window, kui::App& app) {
    const kui::Style style = kui::refined(kui::Style{}, style_);
    const kui::Pixels rem = window.rem_size();
    // Shared, not copied: a long list's extents are megabytes, and most frames reuse them.
    auto& kept = window.element_state<std::shared_ptr<const ItemSizeLayout>>(
        kui::ElementId("item-sizes"), [] { return std::make_shared<const ItemSizeLayout>(); });
    if (kept->sizes != sizes_) {
        ItemSizeLayout next =
            ItemSizeLayout::measure(*kept, sizes_, row_gap(style, window.text_style(), rem),
                                    [&] { return first_row_min_width(window, app); });
        next.sizes = sizes_;  // equal sizes under a new list are not compared again
        kept = std::make_shared<const ItemSizeLayout>(std::move(next));
    }
    layout_ = kept;
    padding_ = box_padding(style, rem);
    const kui::Edges<kui::Pixels> insets = box_insets(style, padding_, rem);
    const kui::Size content{
        layout_->content_width + insets.left + insets.right,
        static_cast<kui::Pixels>(layout_->content_height + insets.top + insets.bottom)};
    if (sizing_ == VirtualListSizing::infer)
        return window.request_measured_layout(style, [content](auto known, auto available) {
            return kui::Size{sized_from_content(known.width, available.width, content.width),
                             sized_from_content(known.height, available.height, content.height)};
        });
    return window.request_measured_layout(
        style, [content](kui::SizeOf<std::optional<kui::Pixels>> known,
                         kui::SizeOf<kui::AvailableSpace> available) {
            kui::Pixels w =
                known.width.value_or(available.width.is_definite() ? available.width.value : 0.f);
            kui::Pixels h = known.height.value_or(
                available.height.is_definite() ? available.height.value : content.height);
            return kui::Size{w, h};
        });
}

void VirtualList::prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    hitbox_ = window.insert_hitbox(bounds);
    const kui::Edges<kui::Pixels> insets =
        box_insets(kui::refined(kui::Style{}, style_), padding_, window.rem_size());
    kui::detail::ScrollState& scroll = handle_.base.state();
    double viewport = bounds.size.height;
    // The rows show within the box less its border and padding.
    const double inner = std::max(0.0, viewport - insets.top - insets.bottom);
    double content = layout_->content_height + insets.top + insets.bottom;
    scroll.bounds = bounds;
    // Across the axis the content is as wide as the first row at its narrowest: a row that
    // cannot be narrower than the view lets the list scroll sideways by the difference.
    const kui::Pixels content_width = layout_->content_width + insets.left + insets.right;
    const kui::Pixels sideways = std::max(0.f, content_width - bounds.size.width);
    scroll.max_offset = {sideways, static_cast<kui::Pixels>(std::max(0.0, content - viewport))};
    double offset = scroll.offset.y;
    // A list that shrank below the offset is pulled back so its end meets the bottom edge.
    if (offset != 0 && offset < viewport - content)
        offset = viewport - content;
    if (auto request = std::exchange(handle_.state->pending, std::nullopt)) {
        std::size_t row = request->row + request->offset;
        if (row < layout_->origins.size())
            offset = scroll_offset_for_row(*layout_, row, request->strategy, inner, offset);
    }
    offset = std::clamp(offset, std::min(0.0, viewport - content), 0.0);
    scroll.offset.y = static_cast<kui::Pixels>(offset);
    scroll.offset.x = std::clamp(scroll.offset.x, -sideways, 0.f);
    VisibleRows range = visible_rows(*layout_, inner, offset, insets.top);
    built_ = range;
    rows_ = build_ ? build_(range.first, range.last, window, app) : ElementRows{};
    window.push_content_mask(bounds);
    kui::Pixels width = std::max(0.f, bounds.size.width - insets.left - insets.right);
    for (std::size_t i = 0; i < rows_.size() && range.first + i < range.last; ++i) {
        std::size_t row = range.first + i;
        double y = bounds.origin.y + insets.top + layout_->origins[row] + offset;
        kui::Pixels height = (*layout_->sizes)[row].height;
        rows_[i].layout_as_root(
            {kui::AvailableSpace::definite(width), kui::AvailableSpace::definite(height)}, window,
            app);
        rows_[i].prepaint_at(
            {bounds.origin.x + insets.left + scroll.offset.x, static_cast<kui::Pixels>(y)}, window,
            app);
    }
    window.pop_content_mask();
}

kui::Pixels VirtualList::first_row_min_width(kui::Window& window, kui::App& app) const {
    if (!build_)
        return 0;
    ElementRows first = build_(0, 1, window, app);
    if (first.empty())
        return 0;
    return window
        .measure_element(first.back(),
                         {kui::AvailableSpace::min_content(), kui::AvailableSpace::min_content()},
                         app)
        .width;
}

void VirtualList::paint(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    window.push_content_mask(bounds);
    for (kui::AnyElement& row : rows_)
        row.paint(window, app);
    window.pop_content_mask();
    if (!hitbox_)
        return;
    kui::Hitbox hitbox = *hitbox_;
    kui::ScrollHandle scroll = handle_.base;
    window.on_scroll_wheel([hitbox, scroll](const kui::ScrollWheelEvent& e,
                                            kui::DispatchPhase phase, kui::Window& w, kui::App&) {
        if (phase != kui::DispatchPhase::bubble || !w.is_hovered(hitbox))
            return;
        kui::Point delta = e.delta.pixel_delta(w.line_height());
        kui::Point before = scroll.offset();
        kui::Point after =
            kui::clamp_scroll_offset({before.x + delta.x, before.y + delta.y}, scroll.max_offset());
        if (after == before)
            return;
        scroll.set_offset(after);
        w.refresh();
        w.stop_propagation();
    });
}

VirtualList vertical_virtual_list(kui::ElementId id,
                                  std::shared_ptr<const std::vector<kui::Size>> sizes,
                                  RowBuilder build) {
    VirtualList list(std::move(id), std::move(sizes), std::move(build));
    list.track_scroll(virtual_list_scroll_handle_new());
    return std::move(list.w_full().h_full().overflow_scroll());
}

}  // namespace orsolt::ui
