#include "kelvanor-desk/page/add_dialogs.hpp"

#include <memory>
#include <string>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/widget_titles.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "kelvanor-desk/widgets/stint/stint_widget_for_channel.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_creation.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace wd = application::records::workspace_document;
namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;
namespace plot_records = application::records::plot;

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

wr::SavedAggregation saved_aggregation(const AggregationValue& aggregation) {
    return saved_aggregation_of(aggregation);
}

namespace {

// Wide enough that the longest fixed label of a form ("Horizontal Channel") leaves its field the
// full control width, so the fields of a dialog start in one column; at 30 rem that field gave
// way by a few pixels and stood out of line.
constexpr float add_dialog_width_rems = 32;

// The page's add-dialog flag is cleared however the dialog closes.
void release_page(const kui::WeakEntity<TelemetryPage>& page, kui::App& app) {
    (void)app.update(
        page, [](TelemetryPage& p, kui::Context<TelemetryPage>&) { p.add_dialog_open = false; });
}

// What sets one kind's dialog apart from the others: its title, the id of its "Add" button,
// whether its state is ready, and how what the state describes is added to the page (false when
// nothing was).
template <class State>
struct AddDialogKind {
    const char* title;
    const char* add_id;
    bool (*ready)(const State&, const kui::App&);
    bool (*add)(const State&, const AddDialogRequest&, kui::App&);
};

// Places the widget the state describes at the request's anchor.
template <class State,
          std::optional<wd::PersistedTelemetryWidget> (*Widget)(const State&, const kui::App&)>
bool add_widget(const State& state, const AddDialogRequest& request, kui::App& app) {
    auto widget = Widget(state, app);
    if (!widget)
        return false;
    return app
        .update(request.page,
                [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                    p.add_widget_at(request.anchor, std::move(*widget), cx);
                })
        .has_value();
}

// A new plot row at the end of the main stack, or of the side column when the dialog was opened
// for the column; refused when that place has no room left.
bool add_plot(const AddPlotDialogState& state, const AddDialogRequest& request, kui::App& app) {
    return app
        .update(request.page,
                [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                    if (!p.can_add_at(request.anchor, cx.app()))
                        return false;
                    std::optional<PageRow> built;
                    {
                        PageGateScope gate(cx.entity_id(), cx.weak_entity());
                        built = PageRow::from_persisted(
                            wd::PersistedTelemetryRow{plot_from_dialog(state, cx.app())}, cx.app());
                    }
                    if (!built)
                        return false;
                    if (request.anchor)
                        return p.insert_column_row_at(std::move(*built), p.column_rows.size(), cx);
                    p.insert_row_at(p.rows.size(), std::move(*built), cx);
                    return true;
                })
        .value_or(false);
}

// Adds what the dialog describes; false (the dialog stays) while the dialog is not ready,
// checked again on the click, or when its page has gone.
template <class State>
bool submit(const AddDialogKind<State>& kind, const kui::Entity<State>& dialog,
            const AddDialogRequest& request, kui::App& app) {
    const State& state = dialog.read(app);
    if (!kind.ready(state, app))
        return false;
    return kind.add(state, request, app);
}

template <class State>
DialogForm kind_form(const AddDialogKind<State>& kind, const kui::Entity<State>& dialog,
                     const AddDialogRequest& request, kui::App& app) {
    DialogForm form;
    form.title = kind.title;
    form.confirm_id = kind.add_id;
    form.width = kui::rems(add_dialog_width_rems);
    form.buttons.confirm_label = "Add";
    form.on_confirm([kind, dialog, request](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        return submit(kind, dialog, request, a);
    });
    form.buttons.close = std::make_shared<const DialogCloseCallback>(
        [page = request.page](kui::Window&, kui::App& a) { release_page(page, a); });
    const bool ready = kind.ready(dialog.read(app), app);
    // "Add" alone: Escape and the dialog's close cancel it.
    form.footer = {
        {.id = kind.add_id,
         .label = "Add",
         .style = ButtonKind::primary,
         .disabled = !ready,
         .on_click =
             [kind, dialog, request](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                 if (!submit(kind, dialog, request, a))
                     return;
                 orsolt::ui::close_top_dialog(w, a);
                 release_page(request.page, a);
             }},
    };
    form.content = [dialog](orsolt::ui::DialogContent container, kui::Window&, kui::App&) {
        return std::move(container).w_full().child(kui::to_any_view(dialog));
    };
    return form;
}

template <class State>
void open_kind(const AddDialogKind<State>& kind, kui::Entity<State> dialog,
               const AddDialogRequest& request, kui::Window& window, kui::App& app) {
    open_form_dialog([kind, dialog = std::move(dialog), request](
                         kui::Window&, kui::App& a) { return kind_form(kind, dialog, request, a); },
                     window, app);
}

template <class State>
bool ready_of(const State& state, const kui::App&) {
    return state.is_ready();
}

const AddDialogKind<AddTableDialogState> table_kind{
    .title = "Add Table",
    .add_id = "telemetry-add-table",
    .ready = [](const AddTableDialogState& s, const kui::App&) { return !s.is_incomplete(); },
    .add = add_widget<AddTableDialogState, table_widget_from_dialog>};
const AddDialogKind<AddValueDialogState> value_kind{
    .title = "Add Value",
    .add_id = "telemetry-add-value",
    .ready = ready_of<AddValueDialogState>,
    .add = add_widget<AddValueDialogState, value_widget_from_dialog>};
const AddDialogKind<AddScatterDialogState> scatter_kind{
    .title = "Add Scatter Plot",
    .add_id = "telemetry-add-scatter",
    .ready = ready_of<AddScatterDialogState>,
    .add = add_widget<AddScatterDialogState, scatter_widget_from_dialog>};
const AddDialogKind<AddHistogramDialogState> histogram_kind{
    .title = "Add Histogram",
    .add_id = "telemetry-add-histogram",
    .ready = [](const AddHistogramDialogState& s, const kui::App& a) { return s.is_ready(a); },
    .add = add_widget<AddHistogramDialogState, histogram_widget_from_dialog>};
const AddDialogKind<AddTrackMapDialogState> track_map_kind{
    .title = "Add Track Map",
    .add_id = "telemetry-add-track-map",
    .ready = ready_of<AddTrackMapDialogState>,
    .add = add_widget<AddTrackMapDialogState, track_map_widget_from_dialog>};
const AddDialogKind<AddStintDialogState> stint_trace_kind{
    .title = "Add stint trace",
    .add_id = "telemetry-add-stint-trace",
    .ready = ready_of<AddStintDialogState>,
    .add = add_widget<AddStintDialogState, stint_widget_from_dialog>};
const AddDialogKind<AddStintDialogState> lap_trend_kind{
    .title = "Add lap trend",
    .add_id = "telemetry-add-lap-trend",
    .ready = ready_of<AddStintDialogState>,
    .add = add_widget<AddStintDialogState, stint_widget_from_dialog>};

const AddDialogKind<AddPlotDialogState> plot_kind{.title = "Add Plot",
                                                  .add_id = "telemetry-add-plot",
                                                  .ready = ready_of<AddPlotDialogState>,
                                                  .add = add_plot};

bool open_add_dialog(const AddDialogRequest& request, kui::Window& window, kui::App& app) {
    if (!request.kind) {
        open_kind(plot_kind, AddPlotDialogState::make(app), request, window, app);
        return true;
    }
    switch (*request.kind) {
        case AddItemKind::Table:
            open_kind(table_kind, AddTableDialogState::make(window, app), request, window, app);
            return true;
        case AddItemKind::Value:
            open_kind(value_kind, AddValueDialogState::make(window, app), request, window, app);
            return true;
        case AddItemKind::Scatter:
            open_kind(scatter_kind, AddScatterDialogState::make(window, app), request, window, app);
            return true;
        case AddItemKind::Histogram:
            open_kind(histogram_kind, AddHistogramDialogState::make(window, app), request, window,
                      app);
            return true;
        case AddItemKind::TrackMap:
            open_kind(track_map_kind, AddTrackMapDialogState::make(app), request, window, app);
            return true;
        case AddItemKind::StintTrace:
            open_kind(stint_trace_kind,
                      AddStintDialogState::make(wr::StintShow::trace, window, app), request, window,
                      app);
            return true;
        case AddItemKind::LapTrend:
            open_kind(lap_trend_kind,
                      AddStintDialogState::make(wr::StintShow::per_lap, window, app), request,
                      window, app);
            return true;
        case AddItemKind::Events:
            return false;  // added at once, without a dialog
    }
    return false;
}

plot_records::PersistedTelemetryPlotChannel trace_of(const telemetry::scripting::Channel& channel) {
    plot_records::PersistedTelemetryPlotChannel trace;
    trace.channel = channel;
    return trace;
}

}  // namespace

void install_page_add_dialogs(kui::App& app) {
    app.set_global(PageAddDialogs{.open = open_add_dialog});
}

wd::PersistedTelemetryPlot plot_from_dialog(const AddPlotDialogState& state, const kui::App& app) {
    std::vector<plot_records::PersistedTelemetryPlotChannel> traces;
    std::string title;
    if (state.channel) {
        title = channel_label(*state.channel, app);
        auto trace = trace_of(*state.channel);
        trace.show_value = true;
        traces.push_back(std::move(trace));
    }
    // The axis fits its values until the user sets limits.
    wd::PersistedTelemetryPlot plot;
    plot.height = new_plot_row_height;
    plot.axes.push_back(plot_records::persisted_axis(
        plot_records::AxisSettings{.name = std::move(title)}, std::move(traces)));
    return plot;
}

std::optional<wd::PersistedTelemetryWidget> table_widget_from_dialog(
    const AddTableDialogState& state, const kui::App& app) {
    if (state.is_incomplete())
        return std::nullopt;
    wr::PersistedTableWidget table;
    const std::string& typed = state.name.read(app).text();
    table.name = blank(typed) ? std::string() : typed;
    table.scope = state.lap_scope;
    for (const TableMetricEntry& entry : state.metrics) {
        wr::PersistedTableMetric metric;
        metric.channel.channel = entry.channel;
        metric.aggregations = {saved_aggregation(entry.aggregation)};
        table.metrics.push_back(std::move(metric));
    }
    return wd::PersistedTelemetryWidget{std::move(table)};
}

std::optional<wd::PersistedTelemetryWidget> value_widget_from_dialog(
    const AddValueDialogState& state, const kui::App& app) {
    if (!state.is_ready())
        return std::nullopt;
    wr::PersistedValueWidget value;
    value.name = chosen_widget_name(state.name.input.read(app), state.default_name(app));
    value.channel = trace_of(*state.channel);
    value.aggregation = saved_aggregation(state.aggregation);
    return wd::PersistedTelemetryWidget{std::move(value)};
}

std::optional<wd::PersistedTelemetryWidget> scatter_widget_from_dialog(
    const AddScatterDialogState& state, const kui::App& app) {
    if (!state.is_ready())
        return std::nullopt;
    wr::SavedScatterWidget scatter;
    scatter.name = chosen_widget_name(state.name.input.read(app), state.default_name(app));
    scatter.x_channel = trace_of(*state.horizontal);
    // A new scatter's X axis has the default axis's grid, like its Y axis, and its cursor marker
    // the size of every new scatter's.
    scatter.x_axis = wr::default_scatter_axis();
    scatter.current_radius = 5.0F;
    wr::PersistedScatterAxis axis;
    axis.channel = trace_of(*state.vertical);
    scatter.y_axes.push_back(std::move(axis));
    scatter.aspect_ratio = state.aspect_ratio;
    return wd::PersistedTelemetryWidget{std::move(scatter)};
}

std::optional<wd::PersistedTelemetryWidget> histogram_widget_from_dialog(
    const AddHistogramDialogState& state, const kui::App& app) {
    const auto buckets = valid_bucket_count(state.buckets.read(app).text());
    if (!buckets || !state.is_ready(app))
        return std::nullopt;
    wr::PersistedHistogramWidget histogram;
    histogram.name = std::make_shared<const std::string>(
        chosen_widget_name(state.name.input.read(app), state.default_name(app)));
    histogram.channel = trace_of(*state.channel);
    histogram.mode = state.mode;
    histogram.weight = state.weight;
    // A new histogram starts on the range 0 to 1 with both bounds following the data, so the
    // manual bounds it saves are already a valid range when a bound is switched to manual.
    histogram.value_min = 0.0;
    histogram.value_max = 1.0;
    histogram.buckets = *buckets;
    return wd::PersistedTelemetryWidget{std::move(histogram)};
}

std::optional<wd::PersistedTelemetryWidget> track_map_widget_from_dialog(
    const AddTrackMapDialogState& state, const kui::App&) {
    if (!state.is_ready())
        return std::nullopt;
    // The map keeps a channel chosen before another colour mode was picked: it names the map and
    // is there when the map is switched to the channel mode.
    std::optional<plot_records::PersistedTelemetryPlotChannel> channel;
    if (state.channel)
        channel = trace_of(*state.channel);
    return wd::PersistedTelemetryWidget{widgets::track_map_from_dialog_choices(
        state.color_mode, state.layout, state.palette, state.palette_inverted, std::move(channel))};
}

std::optional<wd::PersistedTelemetryWidget> stint_widget_from_dialog(
    const AddStintDialogState& state, const kui::App& app) {
    if (!state.is_ready())
        return std::nullopt;
    return stint_widget_of_channel(
        chosen_widget_name(state.name.input.read(app), state.default_name(app)), state.show,
        trace_of(*state.channel), channel_label(*state.channel, app));
}

}  // namespace kelvanor::desk
