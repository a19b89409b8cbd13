/*
 * Lays out a finished preview: the main view for its kind, then the summary figures, then the
 * messages. For an aggregation, aggregation_row_context first derives one scale from all lap rows,
 * and each row is then drawn against it, so bar lengths can be compared between laps. Events and
 * curves are passed on to the chart renderers.
 */
#include "kelvanor-desk/scripts_window/preview_result_views.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-desk/scripts_window/label_value_rows.hpp"
#include "kelvanor-desk/scripts_window/preview_charts.hpp"
#include "kelvanor-desk/scripts_window/script_preview_pane.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

constexpr float px_per_rem = 14.0F;
constexpr float lap_label_px = 88.0F;
constexpr float lap_time_px = 60.0F;
constexpr float lap_value_px = 72.0F;
constexpr float bar_track_px = 8.0F;
constexpr float lap_list_max_rems = 18.5714F;
// Ranges are never narrower than this, so that a single lap of 0 still divides.
constexpr double smallest_span = std::numeric_limits<double>::min();

kui::Div line(std::string text, design::TypeRole role, kui::Hsla color) {
    auto out = kui::div();
    design::apply_type_spec(std::move(out), role);
    out.text_color(color).child(kui::text(kui::SharedString(std::move(text))));
    return out;
}

kui::Div line(std::string text, const char* color = "foreground") {
    return line(std::move(text), design::TypeRole::T2, design::design_color(color));
}

kui::AnyElement lap_rows_view(const PreviewResult& result) {
    // Computed once, before the loop, because the scale depends on all rows and not on the one
    // being drawn.
    const AggregationRowContext context = aggregation_row_context(result);
    auto list = kui::div();
    list.id("preview-laps").flex().flex_col().w_full().max_h(kui::rems(lap_list_max_rems));
    list.overflow_y_scroll();
    for (const PreviewLapRow& row : result.lap_rows)
        list.child(render_aggregation_data_row(row, context));
    return kui::into_any(std::move(list));
}

// One row per summary figure: its label at the start and its value at the end.
kui::AnyElement summary_rows(const PreviewResult& result) {
    std::vector<LabelValuePair> pairs;
    pairs.reserve(result.summary.size());
    for (const PreviewSummaryItem& item : result.summary)
        pairs.emplace_back(item.label, item.value);
    auto column = kui::div();
    column.id("preview-summary")
        .flex()
        .flex_col()
        .w_full()
        .text_color(design::design_color("foreground"));
    for (kui::AnyElement& row : render_label_value_rows(pairs, design::design_color("support")))
        column.child(std::move(row));
    return kui::into_any(std::move(column));
}

}  // namespace

AggregationRowContext aggregation_row_context(const PreviewResult& result) {
    // Both ends start at 0, so the range always includes zero: values 5 and 8 give 0 to 8, and -2
    // and 6 give -2 to 6. With no usable values both stay 0, and smallest_span keeps the division
    // defined.
    double lo = 0.0;
    double hi = 0.0;
    for (const PreviewLapRow& row : result.lap_rows) {
        if (!row.value || std::isnan(*row.value))
            continue;
        lo = std::min(lo, *row.value);
        hi = std::max(hi, *row.value);
    }
    const double span = std::max(hi - lo, smallest_span);
    return {.value_min = lo,
            .value_span = span,
            .zero_fraction = static_cast<float>(std::clamp((0.0 - lo) / span, 0.0, 1.0)),
            .muted_color = design::design_color("support"),
            .unit = result.unit};
}

// A bar runs between zero and the value, whichever side the value is on. In the range -2 to 6, the
// value 2 sits at 0.5 and gives left 0.25 and width 0.25; the value -2 sits at 0 and gives left 0
// with the same width.
BarExtent aggregation_bar_extent(double value, const AggregationRowContext& context) {
    const auto position =
        static_cast<float>(std::clamp((value - context.value_min) / context.value_span, 0.0, 1.0));
    return {.left = std::min(position, context.zero_fraction),
            .width = std::abs(position - context.zero_fraction)};
}

// Relies on a context made from the same result as the row; a value outside that range is cut off
// at the end of the track.
kui::AnyElement render_aggregation_data_row(const PreviewLapRow& row,
                                            const AggregationRowContext& context) {
    auto entry = kui::div();
    entry.flex()
        .flex_row()
        .items_center()
        .w_full()
        .h(kui::rems(design::design_geometry("data_row")))
        .gap(kui::rems(8.F / px_per_rem));
    auto label = line(row.label);
    label.w(kui::rems(lap_label_px / px_per_rem));
    auto time = line(row.lap_time, design::TypeRole::Number, context.muted_color);
    time.w(kui::rems(lap_time_px / px_per_rem)).flex_shrink_0();
    // The track is added even when the row has no value, because it takes up the free width that
    // keeps the value column at the end.
    auto track = kui::div();
    track.relative_position().flex_grow().h(kui::rems(bar_track_px / px_per_rem));
    if (row.value) {
        const BarExtent extent = aggregation_bar_extent(*row.value, context);
        auto bar = kui::div();
        // The bar is placed by fractions of the track, so it follows the track's width. The
        // minimum of one pixel keeps a value of 0 visible at the zero position.
        bar.absolute()
            .top(kui::px(0))
            .left(kui::relative(extent.left))
            .w(kui::relative(extent.width))
            .min_w(kui::px(1))
            .h_full()
            .rounded(kui::rems(design::design_geometry("chip_radius")))
            .bg(design::design_color("primary"));
        track.child(std::move(bar));
    }
    // Failure is tested first, so a failed row is shown in the danger colour whether or not it has
    // a value.
    const kui::Hsla value_color = row.failed  ? design::design_color("danger")
                                  : row.value ? design::design_color("foreground")
                                              : context.muted_color;
    auto value =
        line(row.value && !context.unit.empty() ? fmt::format("{} {}", row.value_text, context.unit)
                                                : row.value_text,
             design::TypeRole::Number, value_color);
    value.w(kui::rems(lap_value_px / px_per_rem)).flex_shrink_0();
    entry.child(std::move(label))
        .child(std::move(time))
        .child(std::move(track))
        .child(std::move(value));
    return kui::into_any(std::move(entry));
}

kui::AnyElement render_preview_result(std::shared_ptr<const PreviewResult> result) {
    auto area = kui::div();
    area.flex().flex_col().w_full().gap(kui::rems(design::design_geometry("field_gap")));
    // Aggregation and events are chosen by kind, and the curve is tried only for what remains. The
    // chart renderers take the shared pointer because their canvas callbacks keep the result,
    // while the lap rows are built at once and need only a reference.
    if (result->kind == PreviewResultKind::aggregation)
        area.child(lap_rows_view(*result));
    else if (result->kind == PreviewResultKind::events)
        area.child(render_preview_events(result));
    else if (result->curve)
        area.child(render_preview_curve(result));  // without a curve nothing stands there
    // Summary and messages are added for every kind, so they still appear when there is no curve
    // to show.
    area.child(summary_rows(*result));
    for (const PreviewMessage& message : result->messages)
        area.child(preview_notice(message.kind, message.text));
    return kui::into_any(std::move(area));
}

}  // namespace kelvanor::desk
