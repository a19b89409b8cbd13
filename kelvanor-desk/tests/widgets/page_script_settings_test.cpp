// Every view of a page runs a script channel with the settings in force on that page: the
// global script settings with the page's own values over them. A plot, a value widget, a
// histogram and a lap table on one page, over two real laps, draw a channel whose number input
// reads a setting, and all of them follow a change of the global value and of the page's own.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/page/script_reload/current_channel_definitions.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_driver.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "kelvanor-desk/plot/plot_settings_panel.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "support/reload_lane.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace widget_records = application::records::widgets;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptedMathChannel;
using testing::widget_views;

// The speed times a gain that the setting "speed_gain" gives, 1 without it.
ScriptedMathChannel gain_scaled_speed() {
    const std::string source =
        "return { name = 'Scaled speed', inputs = { { name = 'v', kind = 'channel', default = { "
        "predefined = 'speed' } }, { name = 'gain', kind = 'number', default = 1, setting = "
        "'speed_gain' } }, init = function(params) return { gain = params.gain } end, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = "
        "sample.channels.v * s.gain }) end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    return ScriptedMathChannel::from_declaration(**meta, source, "scaled-speed.luau");
}

// The highest value a trace has computed for its first drawn lap; none before it has one.
std::optional<double> highest_of_first_lap(const traces::ChannelTrace* trace) {
    if (!trace || trace->drawn_laps().empty())
        return std::nullopt;
    const traces::LapCacheHandle cache = trace->lap_cache(trace->drawn_laps().front());
    if (!cache || !cache->result)
        return std::nullopt;
    constexpr double everywhere = 1e12;
    const auto range = cache->result->series.y_range(-everywhere, everywhere);
    return range ? std::optional(range->second) : std::nullopt;
}

// The page a new workspace starts with, its first plot drawing the scaled speed, and a row of a
// value widget (its top), a histogram and a lap table (its top) of the same channel.
struct PageScriptSettingsOnRealLaps : testing::WidgetRowOnRealLaps {
    ScriptedMathChannel script = gain_scaled_speed();

    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        auto& plot = std::get<saved_docs::PersistedTelemetryPlot>(record.rows[1].value);
        plot.axes[0].channels[0].channel = MathChannel::scripted(script);
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.3F;
        widget_records::PersistedValueWidget value;
        value.name = "Top";
        value.width = 0.3F;
        value.channel.channel = MathChannel::scripted(script);
        value.aggregation.value = widget_records::AggregationKind::max;
        row.widgets.push_back({value});
        widget_records::PersistedHistogramWidget histogram;
        histogram.width = 0.3F;
        histogram.channel.channel = MathChannel::scripted(script);
        row.widgets.push_back({histogram});
        widget_records::PersistedTableWidget table;
        table.width = 0.4F;
        auto& metric = table.metrics.emplace_back();
        metric.channel.channel = MathChannel::scripted(script);
        metric.aggregations.push_back({widget_records::AggregationKind::max});
        row.widgets.push_back({table});
        record.rows.push_back({row});
        record.settings = page_values_;
        return record;
    }

    // As the program starts: the settings store, the current form of saved channels and the
    // reload that a change of the settings asks for.
    void SetUp() override {}
    void open(ScriptSettings global, ScriptSettings page_values) {
        install_script_settings(app, std::move(global));
        install_current_channel_definitions(app);
        request_script_reload_on_script_changes(app);
        page_values_ = std::move(page_values);
        WidgetRowOnRealLaps::SetUp();
        settle();
    }
    ScriptSettings page_values_;

    void settle() {
        EXPECT_LE(testing::drive_reload_lane_to_idle(app), 500) << "the reload lane comes to rest";
        testing::draw_until_traces_settle(test_app, handle, *page);
        for (int i = 0; i < 200 && pending(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    bool pending() {
        const auto values = widget_views<widgets::ValueWidgetView>(page->read(app), app);
        return values.empty() || values.front().read(app).display(app).pending ||
               !shown().histogram || !shown().table;
    }

    void set_global(double gain) {
        app.update(app.global<ScriptSettingsEntity>().entity,
                   [gain](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                       ASSERT_TRUE(store.replace_values(
                           {{"speed_gain", {.value = gain, .unit = std::nullopt}}}, cx));
                   });
        settle();
    }
    void set_page_override(std::optional<double> gain) {
        ScriptSettings overrides;
        if (gain)
            overrides.emplace("speed_gain", SettingValue{.value = *gain, .unit = std::nullopt});
        app.update(*page, [&](TelemetryPage& shown, kui::Context<TelemetryPage>& cx) {
            shown.set_setting_overrides(std::make_shared<const ScriptSettings>(overrides), false,
                                        cx);
        });
        settle();
    }

    // What each view shows of the first lap.
    struct Shown {
        std::optional<double> plot, value, histogram, table;
    };
    Shown shown() { return shown_on(*page); }
    Shown shown_on(const kui::Entity<TelemetryPage>& on) {
        Shown seen;
        seen.plot =
            app.update(*on.read(app).rows[1].plot.view.downcast<TelemetryPlot>(),
                       [](TelemetryPlot& p, auto&) { return highest_of_first_lap(p.trace_at(0)); });
        for (const auto& view : widget_views<widgets::ValueWidgetView>(on.read(app), app))
            if (const auto display = view.read(app).display(app); !display.entries.empty())
                seen.value = display.entries.front().value;
        for (const auto& view : widget_views<widgets::HistogramView>(on.read(app), app))
            if (view.read(app).trace())
                seen.histogram = highest_of_first_lap(&*view.read(app).trace());
        for (const auto& view : widget_views<widgets::TableView>(on.read(app), app))
            seen.table = highest_of_first_lap(view.read(app).metric_trace_at(0));
        return seen;
    }
};

// Each view's highest value of the first lap, step by step, against the speed at gain 1.
// `base` is what the views show at gain 1: by default the page's once its own value is removed
// and the global one is 1.
void expect_gains(PageScriptSettingsOnRealLaps& f,
                  const std::vector<std::pair<const char*, double>>& steps,
                  const std::vector<PageScriptSettingsOnRealLaps::Shown>& seen,
                  std::optional<PageScriptSettingsOnRealLaps::Shown> base = std::nullopt) {
    if (!base) {
        f.set_page_override(std::nullopt);
        f.set_global(1);
        base = f.shown();
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& [name, gain] = steps[i];
        const std::pair<const char*, std::optional<double>> views[] = {
            {"plot", seen[i].plot},
            {"value", seen[i].value},
            {"histogram", seen[i].histogram},
            {"table", seen[i].table}};
        const std::optional<double> bases[] = {base->plot, base->value, base->histogram,
                                               base->table};
        for (std::size_t v = 0; v < std::size(views); ++v) {
            ASSERT_TRUE(views[v].second && bases[v]) << name << ": " << views[v].first;
            ASSERT_GT(*bases[v], 0.0);
            EXPECT_NEAR(*views[v].second / *bases[v], gain, 1e-6) << name << ": " << views[v].first;
        }
    }
}

// The page opens with its own value over a global one; every view, built as the page is drawn,
// reads the page's, and all follow each later change.
TEST_F(PageScriptSettingsOnRealLaps, EveryViewShowsTheGainInForceOnItsPageAndFollowsItsChanges) {
    open({{"speed_gain", {.value = 2, .unit = std::nullopt}}},
         {{"speed_gain", {.value = 3, .unit = std::nullopt}}});
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"opened: the page's own value over the global one", [] {}},
        {"another global value under the page's", [&] { set_global(5); }},
        {"the page's own value changed", [&] { set_page_override(4); }},
        {"the page's own value removed", [&] { set_page_override(std::nullopt); }},
        {"the page's own value again", [&] { set_page_override(6); }},
    };
    const std::vector<std::pair<const char*, double>> gains = {{changes[0].first, 3},
                                                               {changes[1].first, 3},
                                                               {changes[2].first, 4},
                                                               {changes[3].first, 5},
                                                               {changes[4].first, 6}};
    std::vector<Shown> seen;
    for (const auto& [name, change] : changes) {
        change();
        seen.push_back(shown());
    }
    expect_gains(*this, gains, seen);
}

// A view whose channel becomes the script once the settings are in place (the widget's
// settings hand it a channel holding the global values, as the channel picker builds it) reads
// the page's own value all the same.
TEST_F(PageScriptSettingsOnRealLaps, AViewGivenTheChannelLaterReadsThePagesOwnValue) {
    const ScriptSettings global = {{"speed_gain", {.value = 2, .unit = std::nullopt}}};
    open(global, {{"speed_gain", {.value = 3, .unit = std::nullopt}}});
    const auto declaration = telemetry::scripting::parse_script_meta_cached(*script.source, {});
    ASSERT_TRUE(declaration);
    const auto picked = MathChannel::scripted(script.with_settings(**declaration, global));
    // Each widget's saved form with the picked channel, applied once all are read: applying one
    // rebuilds the page's rows.
    std::vector<saved_docs::PersistedTelemetryWidget> edited;
    for (const PageRow& row : page->read(app).rows)
        if (row.widgets)
            for (const auto& widget : row.widgets->read(app).widgets) {
                saved_docs::PersistedTelemetryWidget form = widget.read(app).saved;
                bool picks = true;
                std::visit(
                    [&](auto& kind) {
                        using Kind = std::decay_t<decltype(kind)>;
                        if constexpr (std::is_same_v<Kind, widget_records::PersistedTableWidget>)
                            kind.metrics.front().channel.channel = picked;
                        else if constexpr (std::is_same_v<Kind,
                                                          widget_records::PersistedValueWidget> ||
                                           std::is_same_v<Kind,
                                                          widget_records::PersistedHistogramWidget>)
                            kind.channel.channel = picked;
                        else
                            picks = false;
                    },
                    form.value);
                if (picks)
                    edited.push_back(std::move(form));
            }
    ASSERT_EQ(edited.size(), 3u) << "the value, the histogram and the table";
    for (const auto& form : edited)
        app.update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            (void)p.apply_widget_settings(form, cx);
        });
    // The plot's channel picked again, as a new channel of the plot's settings.
    auto plot = std::get<saved_docs::PersistedTelemetryPlot>(
        page->read(app).rows[1].to_persisted(app).value);
    plot.axes[0].channels[0].channel = picked;
    plot.axes[0].channels[0].id = application::Uuid::random_v4();
    app.update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        (void)p.apply_plot_settings(plot, cx);
    });
    settle();
    const std::vector<Shown> seen = {shown()};
    expect_gains(*this, {{"the channels set afterwards", 3}}, seen);
}

// A second page without values of its own, opened beside the first: its views read the global
// value while the first page's read the page's own, and a change of the global value reaches the
// shown page's views.
TEST_F(PageScriptSettingsOnRealLaps, APagesOwnValueReachesOnlyThatPagesViews) {
    open({{"speed_gain", {.value = 2, .unit = std::nullopt}}},
         {{"speed_gain", {.value = 3, .unit = std::nullopt}}});
    std::vector<Shown> seen = {shown()};
    page_values_.clear();
    const auto other = TelemetryPage::from_persisted(page_record(), app);
    const kui::WindowHandle other_window = testing::open_plot_page_window(app, other, {1400, 900});
    const auto other_shown = [&] {
        for (int i = 0; i < 200; ++i) {
            EXPECT_LE(testing::drive_reload_lane_to_idle(app), 500)
                << "the reload lane comes to rest";
            testing::draw_until_traces_settle(test_app, other_window, other);
            const Shown now = shown_on(other);
            if (now.plot && now.value && now.histogram && now.table &&
                !widget_views<widgets::ValueWidgetView>(other.read(app), app)
                     .front()
                     .read(app)
                     .display(app)
                     .pending)
                return now;
        }
        return shown_on(other);
    };
    seen.push_back(other_shown());
    const auto set_other_global = [&](double gain) {
        app.update(app.global<ScriptSettingsEntity>().entity,
                   [gain](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                       ASSERT_TRUE(store.replace_values(
                           {{"speed_gain", {.value = gain, .unit = std::nullopt}}}, cx));
                   });
        return other_shown();
    };
    seen.push_back(set_other_global(5));
    const Shown base = set_other_global(1);
    expect_gains(*this,
                 {{"the page with its own value", 3},
                  {"the page without", 2},
                  {"the page without, another global value", 5}},
                 seen, base);
}

// The plot's settings preview draws the plot's script channel as the plot on the page does.
TEST_F(PageScriptSettingsOnRealLaps, ThePlotsSettingsPreviewReadsThePagesOwnValue) {
    open({{"speed_gain", {.value = 2, .unit = std::nullopt}}},
         {{"speed_gain", {.value = 3, .unit = std::nullopt}}});
    const auto plot = *page->read(app).rows[1].plot.view.downcast<TelemetryPlot>();
    const auto panel = TelemetryPlotSettings::make(
        plot.read(app).to_persisted(), plot.read(app).trace_environment(), app, page->id());
    const auto preview_highest = [&] {
        return app.update(panel.read(app).preview(), [](TelemetryPlot& p, auto&) {
            return highest_of_first_lap(p.trace_at(0));
        });
    };
    for (int i = 0; i < 400 && !preview_highest(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const std::optional<double> previewed = preview_highest();
    const std::optional<double> shown_on_page = shown().plot;
    ASSERT_TRUE(previewed && shown_on_page);
    EXPECT_NEAR(*previewed, *shown_on_page, 1e-6 * *shown_on_page);
    expect_gains(*this, {{"the plot behind the preview", 3}}, {shown()});
}

}  // namespace
}  // namespace kelvanor::desk
