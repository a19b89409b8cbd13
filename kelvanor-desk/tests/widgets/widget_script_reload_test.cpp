// A math channel script edited in the library reaches a value, a histogram, a track map, a
// scatter or a table on a page through the script reload lane, as it reaches a plot's: the trace
// draws the new script, computed on the lane, and the widget's saved form, in the view and on the
// page, keeps it, so that the next drawing of the page does not bring the old script back.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "support/plot_page_window.hpp"
#include "support/reload_lane.hpp"
#include "support/scatter_view_probe.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace docs = application::records::workspace_document;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptedMathChannel;

ScriptedMathChannel reload_boost(const char* factor) {
    const std::string source =
        std::string(
            "return { name = 'boost', inputs = { { name = 'v', kind = 'channel', "
            "default = { predefined = 'speed' } } }, on_sample = function(s, sample, "
            "emit) emit({ timestamp = sample.time, value = sample.channels.v * ") +
        factor + " }) end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    return ScriptedMathChannel::from_declaration(**meta, source, "boost.luau");
}

std::string reloaded_source(const std::optional<telemetry::scripting::Channel>& channel) {
    return *channel->math()->scripted_channel()->source;
}

// The page holding `widget` in its widget row is shown; `View` is the widget's drawing, `trace_of`
// its math channel's trace and `saved_of` the channel a saved form of its kind keeps.
template <class View, class TraceOf, class SavedOf>
void expect_the_edited_script_reaches(const char* name, docs::PersistedTelemetryWidget widget,
                                      const ScriptedMathChannel& saved,
                                      const ScriptedMathChannel& edited, TraceOf trace_of,
                                      SavedOf saved_of) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    testing::install_plot_state(app);
    const traces::test::RealLaps run = traces::test::amg_laps();
    ASSERT_FALSE(run.laps.empty());
    (void)testing::select_recorded_laps(app, {run.laps[0]});
    const auto registry = app.new_entity_with(MathChannelRegistry{});
    app.set_global(MathChannelRegistryEntity{.entity = registry});
    const auto publish = [&](const ScriptedMathChannel& channel) {
        app.update(registry, [&](MathChannelRegistry& held, kui::Context<MathChannelRegistry>&) {
            held.math_channels = {MathChannelChoice{.label = "boost", .channel = channel}};
        });
    };
    publish(saved);
    auto record = basic_telemetry_page_record();
    auto& row = std::get<docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
    row.widgets.clear();
    row.widgets.push_back(std::move(widget));
    const auto page = TelemetryPage::from_persisted(record, app);
    const kui::WindowHandle handle = testing::open_plot_page_window(app, page, {1400, 900});
    testing::draw_until_traces_settle(test_app, handle, page);
    std::optional<kui::Entity<View>> view;
    std::optional<kui::Entity<TelemetryWidget>> card;
    for (const PageRow& page_row : page.read(app).rows)
        if (page_row.widgets) {
            card = page_row.widgets->read(app).widgets.front();
            if (const auto& content = card->read(app).content)
                view = content->template downcast<View>();
        }
    ASSERT_TRUE(view) << name;
    ASSERT_TRUE(trace_of(view->read(app))) << name << ": the first frame built the trace";

    publish(edited);
    request_script_reload(app);
    ASSERT_LE(testing::drive_reload_lane_to_idle(app), 500) << name << ": the lane ends";
    const auto& trace = trace_of(view->read(app));
    ASSERT_TRUE(trace && trace->channel()) << name;
    EXPECT_EQ(reloaded_source(trace->channel()), *edited.source) << name;
    EXPECT_EQ(reloaded_source(saved_of(view->read(app).saved())), *edited.source) << name;
    using Saved = std::decay_t<decltype(view->read(app).saved())>;
    const auto* kept = std::get_if<Saved>(&card->read(app).saved.value);
    ASSERT_TRUE(kept) << name;
    EXPECT_EQ(reloaded_source(saved_of(*kept)), *edited.source) << name << ": the page keeps it";

    // The page drawn again hands the view its own saved form: the new script stays.
    app.update(*card, [](TelemetryWidget&, kui::Context<TelemetryWidget>& cx) { cx.notify(); });
    testing::draw_until_traces_settle(test_app, handle, page);
    const auto& redrawn = trace_of(view->read(app));
    ASSERT_TRUE(redrawn && redrawn->channel()) << name;
    EXPECT_EQ(reloaded_source(redrawn->channel()), *edited.source) << name << ": drawn again";
}

TEST(WidgetScriptReload, AnEditedMathChannelScriptReachesAValueHistogramOrTrackMapThroughTheLane) {
    using ::kelvanor::desk::widgets::HistogramView;
    using ::kelvanor::desk::widgets::TrackMapView;
    const ScriptedMathChannel saved = reload_boost("1");
    const ScriptedMathChannel edited = reload_boost("2");
    using ::kelvanor::desk::widgets::ValueWidgetView;
    ::kelvanor::desk::widgets::PersistedValueWidget value;
    value.channel.channel = MathChannel::scripted(saved);
    expect_the_edited_script_reaches<ValueWidgetView>(
        "value", {value}, saved, edited,
        [](const ValueWidgetView& v) -> const auto& { return v.trace(); },
        [](const auto& form) { return form.channel.channel; });
    ::kelvanor::desk::widgets::PersistedHistogramWidget histogram;
    histogram.channel.channel = MathChannel::scripted(saved);
    expect_the_edited_script_reaches<HistogramView>(
        "histogram", {histogram}, saved, edited,
        [](const HistogramView& v) -> const auto& { return v.trace(); },
        [](const auto& form) { return form.channel.channel; });
    application::records::widgets::PersistedTrackMapWidget map;
    map.color_mode = application::records::widgets::TrackMapColorMode::channel;
    map.channel.emplace().channel = MathChannel::scripted(saved);
    expect_the_edited_script_reaches<TrackMapView>(
        "track map", {map}, saved, edited,
        [](const TrackMapView& v) -> const auto& { return v.channel_trace(); },
        [](const auto& form) { return form.channel->channel; });
}

// A scatter in the older form names its Y channel twice (the single channel and, once upgraded,
// its first axis): both name the reloaded script, whichever a later reading takes.
TEST(WidgetScriptReload, AnEditedMathChannelScriptReachesAScatterYChannelInBothForms) {
    using ::kelvanor::desk::widgets::ScatterView;
    const ScriptedMathChannel saved = reload_boost("1");
    const ScriptedMathChannel edited = reload_boost("3");
    application::records::widgets::SavedScatterWidget older;
    older.x_channel.emplace().channel = telemetry::scripting::BaseChannel::Speed;
    older.y_channel.emplace().channel = MathChannel::scripted(saved);
    expect_the_edited_script_reaches<ScatterView>(
        "older scatter", {older}, saved, edited,
        [](const ScatterView& v) -> const auto& { return widgets::ScatterViewProbe::y_trace(v); },
        [](const auto& form) { return form.y_channel->channel; });
    expect_the_edited_script_reaches<ScatterView>(
        "older scatter upgraded", {older}, saved, edited,
        [](const ScatterView& v) -> const auto& { return widgets::ScatterViewProbe::y_trace(v); },
        [](const auto& form) {
            return application::records::widgets::upgrade_saved_scatter(form)
                .y_axes.front()
                .channel.channel;
        });
    // The current form, its X channel the script: the lane counts the X channel's trace first.
    application::records::widgets::SavedScatterWidget current;
    current.x_channel.emplace().channel = MathChannel::scripted(saved);
    current.y_axes.emplace_back().channel.channel = telemetry::scripting::BaseChannel::Speed;
    expect_the_edited_script_reaches<ScatterView>(
        "scatter x", {current}, saved, edited,
        [](const ScatterView& v) -> const auto& { return v.x_trace(); },
        [](const auto& form) { return form.x_channel->channel; });
}

// A table's metrics each have a trace: the script of its second metric is reached past the first.
TEST(WidgetScriptReload, AnEditedMathChannelScriptReachesATableMetricThroughTheLane) {
    using ::kelvanor::desk::widgets::TableView;
    const ScriptedMathChannel saved = reload_boost("1");
    const ScriptedMathChannel edited = reload_boost("4");
    application::records::widgets::PersistedTableWidget table;
    table.metrics.emplace_back().channel.channel = telemetry::scripting::BaseChannel::Speed;
    table.metrics.emplace_back().channel.channel = MathChannel::scripted(saved);
    expect_the_edited_script_reaches<TableView>(
        "table", {table}, saved, edited, [](const TableView& v) { return v.metric_trace_at(1); },
        [](const auto& form) { return form.metrics.back().channel.channel; });
}

}  // namespace
}  // namespace kelvanor::desk
