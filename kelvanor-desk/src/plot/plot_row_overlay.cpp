// The plot row overlay as an element: built by the hover layer for every plot row, and by the
// plot itself while a drag is in progress. Its children, back to front: the hover line's place
// (the plot's canvas draws the line), the range readout, the range length label, the controls
// row and the hover tracker; beside it a box as wide as the values column.

#include "kelvanor-desk/plot/plot_row_overlay.hpp"

#include "plot/plot_canvas.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk/plot/range_change_texts.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <cmath>

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;
using traces::ChannelTrace;
using traces::TraceLap;

// These sizes are pixels at the root size 14. They are scaled by the window's rem before use, so
// nothing here is a fixed number of window pixels.
constexpr float icon_tile_px = 32.0F;
constexpr float controls_gap_px = 4.0F;
// The readout and the length label both test the range against this width, so a range too narrow
// for one is too narrow for the other.
constexpr float least_range_px = 4.0F;
constexpr float readout_gap_px = 4.0F;
constexpr float readout_column_gap_px = 12.0F;
constexpr float card_radius_px = 8.0F;
constexpr float panel_share = 0.95F;  // of the card's background over the accent colour

// A design length of `px` pixels at the root size 14, in the window's pixels.
kui::AbsoluteLength design_px(float px, float rem) {
    // At rem 14 a length stays as it is; at rem 21, 32 becomes 32 / 14 * 21 = 48 pixels.
    return kui::px(px / 14.0F * rem);
}

// The frame shared by the range readout and the length label. panel_share is used twice: first the
// panel colour is laid over the accent, which leaves a slight tint, then the blended colour gets
// the same alpha, so the curves under the card still show through a little.
kui::Div card(float rem) {
    const kui::Hsla accent = design::design_color("accent");
    const kui::Hsla panel = design::visualization_tokens().panel;
    return kui::div()
        .border(design_px(1, rem))
        .border_color(accent)
        .rounded(design_px(card_radius_px, rem))
        .bg(kui::blend(accent, panel.with_alpha(panel_share)).with_alpha(panel_share))
        .pt(design_px(2, rem))
        .pb(design_px(2, rem))
        .px(design_px(6, rem));
}

// The change of the lap's value across the range, as its text in the unit of the lap's own
// recording: "+1.25 km/h", or "-" while the lap has no values at both ends or its data has been
// released (its series may outlive it).
std::string range_change(const ChannelTrace& trace, const TraceLap& lap, const AxisRange& range,
                         telemetry::LapAxis axis) {
    // The ends are looked up on the axis the plot is drawn over, since the same number means
    // another place in the lap by time than by distance.
    RangeChangeInput input{.at_first = trace.lap_value_at(lap, range.first, axis),
                           .at_second = trace.lap_value_at(lap, range.second, axis),
                           .channel_known = trace.channel().has_value(),
                           .unit_text = {}};
    // The lap is read for every text instead of relying on the series: values may still be found
    // at both ends after the lap's own data, and with it the unit, is gone.
    const auto source = trace.environment().read_lap(lap);
    input.source_available = source && source->view;
    // This return must come before the unit and the decimals are worked out, because the code
    // below dereferences both values.
    if (!input.at_first || !input.at_second || !input.source_available)
        return range_change_text(input);
    input.unit_text = trace.lap_unit_label(lap);
    // The decimals follow the size of the change, not of the values: ends of 200.0 and 201.25 ask
    // for the precision of 1.25. The absolute value gives a drop as many decimals as an equal
    // rise. The channel is dereferenced here, hence the test.
    if (input.channel_known)
        input.decimals = traces::display_precision(*trace.channel(),
                                                   std::abs(*input.at_second - *input.at_first));
    return range_change_text(input);
}

// One column of the readout: the change of the trace's value across the range for every shown
// lap.
std::optional<std::vector<ValueLabel>> readout_column(const ChannelTrace& trace,
                                                      const std::vector<TraceLap>& laps,
                                                      const std::vector<kui::Hsla>& colours,
                                                      const AxisRange& range,
                                                      telemetry::LapAxis axis) {
    // No column at all, rather than an empty one, so that range_readout can tell from its list of
    // columns that there is nothing to show.
    if (laps.empty())
        return std::nullopt;
    std::vector<ValueLabel> cells;
    // `colours` is indexed along with `laps`, so it must hold a colour for each lap in the same
    // order; range_readout builds it that way.
    for (std::size_t i = 0; i < laps.size(); ++i)
        cells.push_back({range_change(trace, laps[i], range, axis), colours[i]});
    return cells;
}

// Stands in for a part that is not shown, so the overlay has the same five children in the same
// order whatever is visible.
kui::AnyElement empty() {
    return kui::into_any(kui::div());
}

}  // namespace

bool TelemetryPlot::is_drag_source(const kui::Window& window) const {
    // A drag in the window may belong to another row, so this plot's own drag view must exist too,
    // and must not have been released. While this holds, render_overlay keeps the controls shown
    // even when the pointer has left the row.
    return window.has_active_drag() && drag_view_ && !drag_view_->is_released();
}

// Builds a grid with a column for each trace that shows its value and a row for each selected lap:
// two such traces and three laps give two columns of three cells. The range comes from the
// app-wide cursor state, so every plot reads the same one.
kui::AnyElement TelemetryPlot::range_readout(const OverlayGeometry& geometry, float rem,
                                             const kui::App& app) const {
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    // The test for a range comes first because the next one dereferences it. The least width
    // scales with the text: 4 pixels at rem 14, 6 at rem 21.
    if (!cursor.comparison ||
        !visible_range_span(geometry, cursor.comparison->first, cursor.comparison->second,
                            least_range_px / 14.0F * rem))
        return empty();
    // The rows come from the environment's selected laps, not from the laps each trace draws.
    const std::vector<TraceLap> laps = environment_->selected_laps();
    std::vector<kui::Hsla> colours;
    // Looked up once for all columns, in the order of the laps, so that a lap has one colour
    // across its whole row.
    for (const TraceLap& lap : laps)
        colours.push_back(lap_colour_of(lap, app));
    std::vector<std::vector<ValueLabel>> columns;
    for (const PlotAxisTraces& axis : axes_)
        for (const ChannelTrace& trace : axis.traces)
            if (trace.show_value())
                if (auto column = readout_column(trace, laps, colours, *cursor.comparison,
                                                 environment_->x_axis()))
                    columns.push_back(std::move(*column));
    // Reached when no trace shows its value or no lap is selected. It also guards columns.front()
    // below.
    if (columns.empty())
        return empty();
    // A row for every cell of the first column; later columns show no more rows than it.
    const std::size_t rows = columns.front().size();
    auto grid = kui::div().flex().flex_row().gap(design_px(readout_column_gap_px, rem));
    for (const auto& column : columns) {
        // Cells are aligned to the right, so the ends of the numbers line up within a column.
        auto cells = kui::div().flex().flex_col().items_end();
        // readout_column makes one cell per lap, so row r is the same lap in each column.
        for (std::size_t r = 0; r < std::min(rows, column.size()); ++r)
            cells.child(design::apply_type_spec(kui::div(), design::TypeRole::Number)
                            .text_color(column[r].colour)
                            .whitespace_nowrap()
                            .child(kui::text(kui::SharedString(column[r].text))));
        grid.child(std::move(cells));
    }
    // Stretched from top to bottom and centred, so the card sits at half the height however many
    // rows it has.
    auto place = kui::div().absolute().top(kui::px(0)).bottom(kui::px(0)).flex().items_center();
    const ReadoutAnchor anchor =
        readout_anchor(geometry, cursor.comparison->second, readout_gap_px / 14.0F * rem);
    // readout_anchor sets exactly one side. Leaving the other unset lets the card grow away from
    // the range's end as its texts get longer.
    if (anchor.right)
        place.right(kui::px(*anchor.right));
    else
        place.left(kui::px(anchor.left.value_or(0.0F)));
    return kui::into_any(place.child(card(rem).child(std::move(grid))));
}

// Centres the length of the range at the bottom of the part of it that is in view.
kui::AnyElement TelemetryPlot::range_length_label(const OverlayGeometry& geometry, float rem,
                                                  float vpad, const kui::App& app) const {
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    if (!cursor.comparison)
        return empty();
    const auto span = visible_range_span(geometry, cursor.comparison->first,
                                         cursor.comparison->second, least_range_px / 14.0F * rem);
    if (!span)
        return empty();
    // Any axis other than time is measured as a distance.
    const bool distance = environment_->x_axis() != telemetry::LapAxis::Time;
    // The text uses the unclipped ends. With 0 to 100 in view, a range from 50 to 150 is labelled
    // with its full length of 100, though the label is centred on the visible half.
    const std::string text = range_length_text(cursor.comparison->second - cursor.comparison->first,
                                               distance, read_app_settings(app).unit_set);
    // The box is as wide as the visible span and only centres its card; whitespace_nowrap keeps a
    // text wider than the span on one line.
    return kui::into_any(kui::div()
                             .absolute()
                             .bottom(kui::px(vpad))
                             .left(kui::px(span->a - geometry.plot_left))
                             .w(kui::px(span->b - span->a))
                             .flex()
                             .justify_center()
                             .child(design::apply_type_spec(card(rem), design::TypeRole::Number)
                                        .whitespace_nowrap()
                                        .child(kui::text(kui::SharedString(text)))));
}

// Lays out the drag handle at the left and the group of buttons at the right. `shown` forces both
// visible; otherwise hovering the overlay's group reveals them.
kui::Div TelemetryPlot::controls_row(float rem, float vpad, bool shown,
                                     kui::Context<TelemetryPlot>& cx) const {
    const kui::Hsla foreground = design::design_color("foreground");
    // Hidden controls are only transparent and stay in the layout, so nothing shifts when they
    // appear. The group name must match the one render_overlay gives the overlay, or hovering has
    // no effect.
    auto reveal = [shown](kui::Div d) {
        return std::move(d)
            .opacity(shown ? 1.0F : 0.0F)
            .group_hover(kui::SharedString("telemetry-plot"), [](kui::StyleRefinement s) {
                s.opacity_value = 1.0F;
                return s;
            });
    };
    auto tile = [&](kui::Div d) {
        return std::move(d)
            .flex()
            .items_center()
            .justify_center()
            .rounded(design_px(card_radius_px, rem))
            .bg(design::visualization_tokens().panel);
    };
    // The entity id is part of the element id, which keeps the handles of several plots in one
    // window apart.
    auto handle = tile(kui::div()
                           .id(kui::ElementId(kui::SharedString("plot-row-drag"), cx.entity_id()))
                           .size(design_px(icon_tile_px, rem))
                           .flex_none()  // a narrow row squeezes its buttons, never the handle
                           .cursor(kui::CursorStyle::closed_hand)
                           .child(orsolt::ui::Icon(IconName::path(IconName::figma_ellipsis))
                                      .with_size(orsolt::ui::SizeStep::px(
                                          design::design_geometry("icon_glyph") * rem))
                                      .with_color(foreground)));
    // The owner of the row attaches its drag to the handle and returns it. Without a drag source
    // the handle is still drawn and still stops presses from reaching the plot.
    if (row_actions_.drag_source)
        handle = row_actions_.drag_source(std::move(handle));
    // A press on the handle starts the row's drag, never a range selection on the plot below,
    // and a click on it does not move the cursor.
    handle
        .on_mouse_down(kui::MouseButton::left, [](const kui::MouseDownEvent&, kui::Window& w,
                                                  kui::App&) { w.stop_propagation(); })
        .on_click([](const kui::ClickEvent&, kui::Window& w, kui::App&) { w.stop_propagation(); });
    // The label is the visible text, the accessible name and part of the element id, so two
    // buttons of one row must not share a label.
    auto button = [&](const char* label, kui::SharedString icon, kui::ClickHandler click) {
        auto b = kui::div()
                     .id(kui::ElementId(kui::SharedString(label), cx.entity_id()))
                     .role(kui::AccessRole::button)
                     .aria_label(kui::SharedString(label))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(design_px(controls_gap_px, rem))
                     .px(design_px(6, rem))
                     .h(design_px(icon_tile_px, rem))
                     .cursor_pointer()
                     .text_color(foreground)
                     .on_click([click = std::move(click)](const kui::ClickEvent& event,
                                                          kui::Window& w, kui::App& app) {
                         w.stop_propagation();  // the plot under the button takes no click
                         click(event, w, app);
                     });
        // An empty icon name gives a button with text only, as for Minimize, Remove and Expand.
        if (!icon.empty())
            b.child(orsolt::ui::Icon(icon).with_color(foreground));
        return b.child(kui::text(kui::SharedString(label)));
    };
    auto group = tile(kui::div().flex_row().gap(design_px(controls_gap_px, rem)))
                     .on_mouse_down(kui::MouseButton::left,
                                    [](const kui::MouseDownEvent&, kui::Window& w, kui::App&) {
                                        w.stop_propagation();  // not a click on the plot
                                    });
    const PlotRowActions& actions = row_actions_;
    // A button appears only when the row's owner has set its action.
    if (actions.open_settings)
        group.child(button(
            "Settings", IconName::path(IconName::figma_settings),
            [open = actions.open_settings](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
                // Opening is put off until the app runs its deferred work, while the other buttons
                // run their action within the click.
                app.defer([open, &w](kui::App& a) { open(w, a); });
            }));
    // Turns an action that needs only the app into a click handler. The handler keeps its own
    // copy, so it does not depend on row_actions_ staying the same.
    auto act = [](std::function<void(kui::App&)> f) {
        return [f](const kui::ClickEvent&, kui::Window&, kui::App& app) { f(app); };
    };
    // An expanded row that can be toggled offers Minimize and no Remove. If it is expanded but has
    // no toggle, the other branch runs and can only add Remove.
    if (actions.expanded && actions.toggle_expanded) {
        group.child(button("Minimize", {}, act(actions.toggle_expanded)));
    } else {
        if (actions.remove)
            group.child(button("Remove", {}, act(actions.remove)));
        if (actions.toggle_expanded)
            group.child(button("Expand", {}, act(actions.toggle_expanded)));
    }
    // The empty flex_1 box between the two takes up the free width and pushes the buttons to the
    // right edge.
    return kui::div()
        .absolute()
        .top(kui::px(vpad))
        .left(kui::px(0))
        .right(kui::px(0))
        .flex()
        .flex_row()
        .items_start()
        .gap(design_px(controls_gap_px, rem))
        .flex_none()
        .child(reveal(std::move(handle)))
        .child(kui::div().flex_1())
        .child(reveal(std::move(group)));
}

// Measures where the plotting area lies inside the overlay, builds the children from that geometry
// and leaves room for the values column. Positions come from bounds measured earlier, so they
// follow a resize only once the plot has been measured again.
kui::AnyElement TelemetryPlot::render_overlay(bool show_range_length, kui::Window& window,
                                              kui::Context<TelemetryPlot>& cx) {
    const kui::App& app = cx.app();
    const float rem = window.rem_size();
    const float padding = design::design_geometry("plot_padding") * rem;
    const float vpad = vertical_padding(height_, rem);
    // Empty bounds stand in until the plot has been measured.
    const kui::Bounds box = measured_bounds_->value_or(kui::Bounds{});
    const kui::Bounds inner = canvas_->inner_bounds();
    // plot_left counts from the overlay's left edge, which lies one padding inside the box: with
    // the box at 100, a padding of 8 and the plotting area at 108, it is 0.
    OverlayGeometry geometry{.plot_left = inner.left() - (box.left() + padding),
                             .plot_width = inner.size.width};
    if (const auto range = visible_range_of(app)) {
        geometry.x_min = range->first;
        geometry.x_max = range->second;
    }
    const bool shown = *overlay_hovered_ || is_drag_source(window);
    // Covers the whole overlay to learn whether the pointer is over it. The hover flag is shared
    // with the plot, and the plot is held weakly, so the handler does not keep a closed plot
    // alive.
    auto tracker = kui::div()
                       .id(kui::ElementId(kui::SharedString("plot-controls-hover"), cx.entity_id()))
                       .absolute()
                       .inset(kui::px(0))
                       .on_hover([hovered = overlay_hovered_, weak = cx.weak_entity()](
                                     bool over, kui::Window& w, kui::App& a) {
                           // Only a change of state asks for a redraw; a repeated report is
                           // dropped.
                           if (*hovered == over)
                               return;
                           *hovered = over;
                           (void)a.update(weak, [](TelemetryPlot&, kui::Context<TelemetryPlot>& c) {
                               c.notify();
                           });
                           w.refresh();
                       });
    // min_w(0) lets the overlay become narrower than its content, so a wide controls row cannot
    // push the values column out of the row.
    auto overlay =
        kui::div()
            .id(kui::ElementId(kui::SharedString("telemetry-plot-overlay")))
            .group(kui::SharedString("telemetry-plot"))
            .relative_position()
            .h_full()
            .min_w(kui::px(0))
            .flex_1()
            .child(kui::div())  // the hover line: drawn by the plot's canvas
            .child(range_readout(geometry, rem, app))
            .child(show_range_length ? range_length_label(geometry, rem, vpad, app) : empty())
            .child(controls_row(rem, vpad, shown, cx))
            .child(std::move(tracker));
    // The values pane itself is drawn by the plot row; the overlay keeps its place.
    const float values_width = std::max(0.0F, box.right() - inner.right() - padding);
    // With the box ending at 800, the plotting area at 700 and a padding of 8, the side box is 92
    // wide. flex_none holds it at that width, and the overlay takes the rest.
    return kui::into_any(kui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .size_full()
                             .px(kui::px(padding))
                             .child(std::move(overlay))
                             .child(kui::div().h_full().flex_none().w(kui::px(values_width))));
}

}  // namespace kelvanor::desk
