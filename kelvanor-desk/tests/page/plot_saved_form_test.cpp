// A page's plot taking a changed saved form, as the view settings panel and undo hand it over, or
// a changed script setting, as the script reload lane hands it over: drawn with the program's plot
// views over the laps of a real recording.

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_driver.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "support/plot_page_window.hpp"
#include "support/reload_lane.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;

// Changes the page's saved form, and the app's state it needs, before the page is built.
using PagePreparation =
    std::function<void(application::records::pages::PersistedTelemetryPage&, kui::App&)>;

struct PlotPage {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::Entity<LoadedOuting> outing;
    kui::Entity<TelemetryPage> page;
    kui::WindowHandle handle;

    explicit PlotPage(const PagePreparation& prepare = {})
        : outing((testing::install_plot_state(app),
                  testing::select_recorded_laps(app, traces::test::amg_laps().laps))),
          page(TelemetryPage::from_persisted(prepared(prepare), app)),
          handle(testing::open_plot_page_window(app, page, {1400, 900})) {
        testing::draw_until_traces_settle(test_app, handle, page);
    }

    application::records::pages::PersistedTelemetryPage prepared(const PagePreparation& prepare) {
        application::records::pages::PersistedTelemetryPage record = basic_telemetry_page_record();
        if (prepare)
            prepare(record, app);
        return record;
    }

    kui::Entity<TelemetryPlot> plot() const {
        return *page.read(app).rows[1].plot.view.downcast<TelemetryPlot>();
    }
    saved::PersistedTelemetryPlot saved_plot() const {
        return std::get<saved::PersistedTelemetryPlot>(
            page.read(app).rows[1].to_persisted(app).value);
    }
    // The first trace's cells (shared with its computations) and how many it started.
    std::pair<std::shared_ptr<traces::TraceSharedCells>, std::uint64_t> first_trace() {
        return app.update(plot(), [](TelemetryPlot& p, auto&) {
            return std::pair{p.trace_at(0)->shared_cells(), p.trace_at(0)->computations_started()};
        });
    }
    // The plot each trace of the plot belongs to, in trace order (0 for none).
    std::vector<kui::EntityId> owners() {
        return app.update(plot(), [](TelemetryPlot& p, auto&) {
            std::vector<kui::EntityId> views;
            for (const PlotAxisTraces& axis : p.axes())
                for (const traces::ChannelTrace& trace : axis.traces)
                    views.push_back(trace.owner() && trace.owner()->kind ==
                                                         traces::TraceOwnerLink::Kind::Plot
                                        ? trace.owner()->view
                                        : 0);
            return views;
        });
    }
    std::size_t trace_count() { return owners().size(); }
    bool apply(const saved::PersistedTelemetryPlot& plot) {
        const bool applied = app.update(
            page, [&](TelemetryPage& p, auto& cx) { return p.apply_plot_settings(plot, cx); });
        testing::draw_until_traces_settle(test_app, handle, page);
        return applied;
    }
};

// A trace added through the view settings panel, then taken away again by undo: the plot keeps
// its view, and the trace it had all along keeps its computed laps.
TEST(PlotSavedForm, APlotWithChangedTracesKeepsItsViewAndItsUnchangedTraces) {
    PlotPage f;
    const kui::EntityId view = f.plot().id();
    const auto [cells, computed] = f.first_trace();
    ASSERT_GT(computed, 0U);
    const saved::PersistedTelemetryPlot before = f.saved_plot();
    saved::PersistedTelemetryPlot added = before;
    added.axes[0].channels.push_back(added.axes[0].channels[0]);
    added.axes[0].channels.back().id = application::Uuid::random_v4();
    added.axes[0].name = "Renamed";
    ASSERT_TRUE(f.apply(added));
    EXPECT_EQ(f.plot().id(), view);
    EXPECT_EQ(f.first_trace(), std::pair(cells, computed)) << "moved over, computing nothing";
    const saved::PersistedTelemetryPlot shown = f.saved_plot();
    ASSERT_EQ(shown.axes[0].channels.size(), before.axes[0].channels.size() + 1);
    EXPECT_EQ(shown.axes[0].channels.back().id, added.axes[0].channels.back().id);
    EXPECT_EQ(shown.axes[0].name, "Renamed");

    ASSERT_TRUE(f.apply(before));
    EXPECT_EQ(f.plot().id(), view);
    EXPECT_EQ(f.first_trace(), std::pair(cells, computed));
    EXPECT_EQ(f.saved_plot().axes[0].channels.size(), before.axes[0].channels.size());
}

// The settings panel may leave a plot with no axis: the page draws it, a pointer over it asks
// for values it has none of, and the plot takes its axes again later.
TEST(PlotSavedForm, APlotLeftWithNoAxisDrawsOnThePageAndTakesItsAxesAgain) {
    PlotPage f;
    const saved::PersistedTelemetryPlot before = f.saved_plot();
    saved::PersistedTelemetryPlot bare = before;
    bare.axes.clear();
    ASSERT_TRUE(f.apply(bare));
    EXPECT_TRUE(f.saved_plot().axes.empty());
    EXPECT_EQ(f.trace_count(), 0U);
    const auto bounds = f.plot().read(f.app).measured_bounds();
    ASSERT_TRUE(bounds) << "the plot is laid out on the page";
    f.test_app.simulate_mouse_move(f.handle, bounds->center());
    f.test_app.run_until_parked();
    f.test_app.draw(f.handle);
    ASSERT_TRUE(f.apply(before));
    EXPECT_EQ(f.saved_plot().axes.size(), before.axes.size());
    EXPECT_GT(f.trace_count(), 0U);
}

// Another choice of drawn laps or of lap colouring builds the plot anew; a trace whose own saved
// form is unchanged keeps the laps it has loaded (its cells and its caches), one that changed as
// well loads afresh.
TEST(PlotSavedForm, ARebuiltPlotsUnchangedTracesKeepTheirLoadedLaps) {
    using application::records::widgets::ColorBy;
    using application::records::widgets::DrawnLaps;
    struct Case {
        const char* name;
        DrawnLaps laps;
        ColorBy color_by;
        double smoothness;  // of the first trace
        bool kept;
    };
    const Case cases[] = {
        {"other drawn laps", DrawnLaps::all, ColorBy::lap, 0.0, true},
        {"another lap colouring", DrawnLaps::selected, ColorBy::outing, 0.0, true},
        {"other drawn laps and the trace's smoothing", DrawnLaps::all, ColorBy::lap, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotPage f;
        const kui::EntityId view = f.plot().id();
        ASSERT_GT(f.trace_count(), 0U);
        EXPECT_EQ(f.owners(), std::vector<kui::EntityId>(f.trace_count(), view));
        const auto [cells, computed] = f.first_trace();
        ASSERT_GT(computed, 0U);
        const traces::TraceLap lap = f.app.update(
            f.plot(), [](TelemetryPlot& p, auto&) { return p.trace_at(0)->drawn_laps().at(0); });
        const traces::LapCacheHandle cache = f.app.update(
            f.plot(), [&](TelemetryPlot& p, auto&) { return p.trace_at(0)->lap_cache(lap); });
        ASSERT_TRUE(cache);
        saved::PersistedTelemetryPlot changed = f.saved_plot();
        ASSERT_EQ(changed.axes[0].channels[0].smoothness, 0.0);
        changed.laps = c.laps;
        changed.color_by = c.color_by;
        changed.axes[0].channels[0].smoothness = c.smoothness;
        ASSERT_TRUE(f.apply(changed));
        EXPECT_NE(f.plot().id(), view) << "built anew";
        EXPECT_EQ(f.saved_plot().laps, c.laps);
        EXPECT_EQ(f.saved_plot().color_by, c.color_by);
        EXPECT_EQ(f.first_trace().first == cells, c.kept);
        const traces::LapCacheHandle now = f.app.update(
            f.plot(), [&](TelemetryPlot& p, auto&) { return p.trace_at(0)->lap_cache(lap); });
        ASSERT_TRUE(now) << "the lap is drawn either way";
        EXPECT_EQ(now == cache, c.kept);
        EXPECT_EQ(f.owners(), std::vector<kui::EntityId>(f.trace_count(), f.plot().id()))
            << "every trace, carried over or new, belongs to the new plot";
    }
}

telemetry::scripting::ScriptedMathChannel gain_script() {
    const std::string source =
        "return { name = 'boost', inputs = { { name = 'v', kind = 'channel', default = { "
        "predefined = 'speed' } }, { name = 'k', kind = 'number', setting = 'gain', default = 1 "
        "} }, init = function(params) return { k = params.k } end, on_sample = function(s, "
        "sample, emit) emit({ timestamp = sample.time, value = sample.channels.v * s.k }) end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    return telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source,
                                                                       "boost.luau");
}

// What a plot's first trace holds for one lap.
struct TraceState {
    kui::EntityId plot = 0;
    kui::EntityId owner = 0;
    std::uint64_t version = 0;
    std::uint64_t computed = 0;
    traces::LapCacheHandle cache;
    double highest = 0;
    double gain = 0;  // the setting the trace's script reads

    static TraceState of(const kui::Entity<TelemetryPlot>& plot, kui::App& app) {
        return app.update(plot, [&](TelemetryPlot& p, auto&) {
            const traces::ChannelTrace& trace = *p.trace_at(0);
            TraceState state{.plot = plot.id(),
                             .owner = trace.owner() ? trace.owner()->view : 0,
                             .version = trace.version(),
                             .computed = trace.computations_started(),
                             .cache = trace.lap_cache(trace.drawn_laps().at(0))};
            constexpr double everywhere = 1e12;
            if (state.cache && state.cache->result)
                if (auto range = state.cache->result->series.y_range(-everywhere, everywhere))
                    state.highest = range->second;
            const auto& settings = trace.channel()->math()->scripted_channel()->settings;
            if (settings && settings->contains("gain"))
                state.gain = settings->at("gain").value;
            return state;
        });
    }
};

// A plot drawing a script that reads a setting: a change of the setting is computed for the
// trace away from the UI thread and handed to it whole; the trace stays its plot's and the page
// keeps the new setting in its saved form. A rebuild of the plot afterwards carries the trace over
// with the laps computed for the new setting, computing none of them again.
TEST(PlotSavedForm, ASettingChangeHandsThePlotsTraceTheLapsComputedForItAndARebuildKeepsThem) {
    const telemetry::scripting::ScriptedMathChannel script = gain_script();
    PlotPage f([&](application::records::pages::PersistedTelemetryPage& record, kui::App& app) {
        install_script_settings(app, {});
        const auto registry = app.new_entity_with(MathChannelRegistry{});
        app.update(registry, [&](MathChannelRegistry& held, kui::Context<MathChannelRegistry>&) {
            held.math_channels = {MathChannelChoice{.label = "boost", .channel = script}};
        });
        app.set_global(MathChannelRegistryEntity{.entity = registry});
        auto& plot = std::get<saved::PersistedTelemetryPlot>(record.rows[1].value);
        plot.axes[0].channels[0].channel = telemetry::scripting::MathChannel::scripted(script);
    });
    request_script_reload_on_script_changes(f.app);
    const TraceState before = TraceState::of(f.plot(), f.app);
    ASSERT_TRUE(before.cache && before.cache->result);
    ASSERT_GT(before.highest, 0.0);
    EXPECT_EQ(before.owner, before.plot);

    f.app.update(
        f.app.global<ScriptSettingsEntity>().entity,
        [](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
            ASSERT_TRUE(store.replace_values({{"gain", {.value = 2.0, .unit = std::nullopt}}}, cx)
                            .has_value());
        });
    ASSERT_LE(testing::drive_reload_lane_to_idle(f.app), 500);
    testing::draw_until_traces_settle(f.test_app, f.handle, f.page);
    const TraceState reloaded = TraceState::of(f.plot(), f.app);
    EXPECT_EQ(reloaded.plot, before.plot) << "the same plot";
    EXPECT_EQ(reloaded.owner, before.plot) << "the trace stays its plot's";
    EXPECT_EQ(reloaded.gain, 2.0);
    EXPECT_GT(reloaded.version, before.version) << "readers see the data replaced";
    EXPECT_EQ(reloaded.computed, before.computed) << "computed on the lane, not by the trace";
    ASSERT_TRUE(reloaded.cache && reloaded.cache != before.cache);
    EXPECT_NEAR(reloaded.highest, 2 * before.highest, 1e-6 * before.highest);
    const saved::PersistedTelemetryPlot shown = f.saved_plot();
    const auto& saved_channel = shown.axes[0].channels[0].channel;
    ASSERT_TRUE(saved_channel && saved_channel->math());
    const auto& saved_settings = *saved_channel->math()->scripted_channel()->settings;
    ASSERT_TRUE(saved_settings.contains("gain")) << "the page's saved form names the setting";
    EXPECT_EQ(saved_settings.at("gain").value, 2.0);

    saved::PersistedTelemetryPlot rebuilt = shown;
    rebuilt.laps = application::records::widgets::DrawnLaps::all;
    ASSERT_TRUE(f.apply(rebuilt));
    const TraceState carried = TraceState::of(f.plot(), f.app);
    EXPECT_NE(carried.plot, before.plot) << "built anew";
    EXPECT_EQ(carried.owner, carried.plot) << "the carried trace belongs to the new plot";
    EXPECT_EQ(carried.cache, reloaded.cache) << "the laps computed for the new setting";
    EXPECT_EQ(carried.computed, reloaded.computed);
    EXPECT_GT(carried.version, reloaded.version);
    EXPECT_EQ(carried.gain, 2.0);
}

}  // namespace
}  // namespace kelvanor::desk
