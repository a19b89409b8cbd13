/*
 * Paints one plot in layers and then registers its pointer listeners. The canvas is given a
 * prepare step, which readies the traces for the inner bounds, and a paint step, which draws
 * traces and charts, then the cursor overlay, and adds the listeners last. Both steps share one
 * paint target and derive the inner bounds with the same function and padding, so the traces are
 * prepared for the area they are drawn in.
 */
#include "kelvanor-desk/plot/plot_paint_pass.hpp"

#include "orsolt-ui/design/token_sets.hpp"

#include <algorithm>
#include <type_traits>

namespace kelvanor::desk {

namespace {

PlotRangeLook range_look(kui::Hsla color) {
    const auto& tokens = orsolt::ui::design::visualization_tokens();
    return {.color = color,
            .fill_opacity = tokens.range_fill_opacity,
            .hover_opacity = tokens.range_hover_opacity,
            .outline_opacity = tokens.range_outline_opacity};
}

void paint_traces_and_charts(kui::Bounds inner, PlotPaintTarget& plot, kui::Window& window,
                             kui::App& app) {
    // Read once before the loop, so that all axes are painted against the same hovered axis.
    const std::uint16_t hovered = plot.hovered_axis();
    window.push_content_mask(inner);
    for (std::size_t axis = 0; axis < plot.axis_count(); ++axis)
        plot.paint_axis_traces(axis, inner, hovered, window, app);
    plot.paint_axis_chart(inner, inner, {}, window, app);
    window.pop_content_mask();
}

// Sector lines and the ranges that are set (only the second in the accent colour) span the
// drawing area, not the padding above and below it; the cursor line goes on top.
void paint_cursor_overlay(kui::Bounds bounds, kui::Bounds inner, PlotPaintTarget& plot,
                          kui::Window& window, kui::App& app) {
    // One snapshot serves the whole overlay, so sectors, ranges and cursor line agree with each
    // other. When the cursor isn't shown, the sectors and ranges are left out as well.
    const PlotCursorSnapshot cursor = plot.cursor_snapshot(app);
    if (!cursor.shown)
        return;
    const auto& tokens = orsolt::ui::design::visualization_tokens();
    plot.paint_sectors(cursor.x_range, inner.left(), inner.right(), tokens.sector_opacity, window,
                       app);
    const PlotRangeLook muted = range_look(tokens.muted);
    const PlotRangeLook accent = range_look(tokens.accent);
    if (cursor.first_range)
        plot.paint_range(*cursor.first_range, inner, muted, window, app);
    if (cursor.second_range)
        plot.paint_range(*cursor.second_range, inner, accent, window, app);
    if (cursor.third_range)
        plot.paint_range(*cursor.third_range, inner, muted, window, app);
    // Unlike the sectors and ranges, the cursor line is given the outer bounds, padding included.
    plot.paint_cursor_line(cursor.position, bounds, window, app);
}

// A plot whose surface handles the pointer itself leaves these listeners empty.
template <class Event>
void add_listener(kui::MouseListener<Event> listener, kui::Window& window) {
    if (!listener)
        return;
    // The event type picks the window call at compile time. The last branch takes whatever type
    // isn't named above it, so a new kind of event needs its own branch before it.
    if constexpr (std::is_same_v<Event, kui::MouseDownEvent>)
        window.on_mouse_down(std::move(listener));
    else if constexpr (std::is_same_v<Event, kui::MouseMoveEvent>)
        window.on_mouse_move(std::move(listener));
    else if constexpr (std::is_same_v<Event, kui::MouseUpEvent>)
        window.on_mouse_up(std::move(listener));
    else if constexpr (std::is_same_v<Event, kui::ScrollWheelEvent>)
        window.on_scroll_wheel(std::move(listener));
    else
        window.on_pinch(std::move(listener));
}

void register_pointer_listeners(PlotPaintTarget& plot, kui::Window& window) {
    PlotPointerListeners listeners = plot.pointer_listeners(window.rem_size());
    add_listener(std::move(listeners.mouse_down), window);
    add_listener(std::move(listeners.mouse_move), window);
    add_listener(std::move(listeners.mouse_up), window);
    add_listener(std::move(listeners.scroll_wheel), window);
    add_listener(std::move(listeners.pinch), window);
    add_listener(std::move(listeners.hover_move), window);
}

}  // namespace

kui::Bounds plot_inner_bounds(kui::Bounds bounds, float vertical_padding) {
    // The inset is held between zero and half the height. With height 100, a padding of 8 leaves
    // 84 in the middle, a padding of 80 is cut to 50 and leaves 0, and a negative padding counts
    // as 0.
    const float inset = std::min(std::max(vertical_padding, 0.f), bounds.size.height / 2);
    return {{bounds.origin.x, bounds.origin.y + inset},
            {bounds.size.width, std::max(bounds.size.height - 2 * inset, 0.f)}};
}

void paint_plot_element(kui::Bounds bounds, float vertical_padding, PlotPaintTarget& plot,
                        kui::Window& window, kui::App& app) {
    window.push_content_mask(bounds);
    const kui::Bounds inner = plot_inner_bounds(bounds, vertical_padding);
    // Stored before any painting, so that what the target derives from these bounds in this pass
    // matches the current layout.
    plot.set_inner_bounds(inner);
    paint_traces_and_charts(inner, plot, window, app);
    paint_cursor_overlay(bounds, inner, plot, window, app);
    register_pointer_listeners(plot, window);
    window.pop_content_mask();
}

kui::Canvas plot_element(std::shared_ptr<PlotPaintTarget> plot, float vertical_padding) {
    // This lambda copies the pointer and the next one moves it, so the two can't change places:
    // after the move, plot is null.
    auto prepare = [plot, vertical_padding](kui::Bounds bounds, kui::Window& window, kui::App&) {
        plot->prepare_traces(plot_inner_bounds(bounds, vertical_padding), window);
    };
    auto paint = [plot = std::move(plot), vertical_padding](kui::Bounds bounds, kui::Window& window,
                                                            kui::App& app) {
        paint_plot_element(bounds, vertical_padding, *plot, window, app);
    };
    return kui::canvas(std::move(prepare), std::move(paint));
}

}  // namespace kelvanor::desk
