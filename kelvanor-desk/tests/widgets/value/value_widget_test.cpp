// The value widget on the two laps of a real recording: its values, the highlighted lap large,
// the cursor's value, and the assistant's widget data reads of what it shows; and on laps of two
// recordings that hold its channel as different quantities, each lap in its own unit.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/page/widget_settings_opening.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/widgets/value/value_settings_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "kelvanor-desk/widgets/widget_data_operations.hpp"
#include "support/constant_channel_lap.hpp"
#include "support/run_task.hpp"
#include "support/saved_script.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/scene.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::widget_views;
using testing::WidgetRowOnRealLaps;

namespace widget_records = application::records::widgets;

// Opens pages with value widgets in a test window, draws until their values are computed, and
// compares the numbers, units, colours and places they show. Every fixture but
// ValuesOfTwoRecordings builds on ValueWidgetsOnRealLaps, and those that need other widgets
// override page_record; values() and settled() then reach the views. WidgetDataReads asks the same
// live widgets through dispatch_widget_data_operation and looks at the JSON replies. Values may
// still be pending after a change, so a test normally draws and calls settled() before it
// compares.
widget_records::PersistedValueWidget speed_value(std::string name,
                                                 widget_records::AggregationKind kind) {
    widget_records::PersistedValueWidget value;
    value.name = std::move(name);
    value.width = 0.5F;
    value.channel.channel = telemetry::scripting::BaseChannel::Speed;
    value.aggregation.value = kind;
    return value;
}

// The page a new workspace starts with and a row of two value widgets of the speed: its top
// speed and its value at the cursor.
struct ValueWidgetsOnRealLaps : WidgetRowOnRealLaps {
    // The order of the two widgets matters: the tests take values()[0] as the top speed and
    // values()[1] as the value at the cursor.
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.2F;
        row.widgets.push_back({speed_value("Top speed", widget_records::AggregationKind::max)});
        row.widgets.push_back({speed_value("Speed", widget_records::AggregationKind::current)});
        record.rows.push_back({row});
        return record;
    }
    std::vector<kui::Entity<widgets::ValueWidgetView>> values() {
        return widget_views<widgets::ValueWidgetView>(page->read(app), app);
    }
    // Draws while the display is pending, for at most 200 rounds. If the bound runs out it returns
    // the display as it stands, and the caller's checks on entries and values have to catch that.
    // A display that is not yet marked pending is returned at once, so after a change a test draws
    // first.
    widgets::ValueDisplay settled(const kui::Entity<widgets::ValueWidgetView>& view) {
        for (int i = 0; i < 200 && view.read(app).display(app).pending; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        return view.read(app).display(app);
    }
};

TEST_F(ValueWidgetsOnRealLaps, EachSelectedLapHasItsValueAndTheHighlightedOneIsLarge) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    const widgets::ValueDisplay top = settled(views[0]);
    ASSERT_EQ(top.entries.size(), 2U);
    for (const widgets::ValueLapEntry& entry : top.entries) {
        ASSERT_TRUE(entry.value.has_value()) << entry.text;
        // The limit also tells units apart: a speed left in m/s would have to exceed 100 m/s,
        // which is 360 km/h.
        EXPECT_GT(*entry.value, 100.0) << "a top speed in km/h";
        EXPECT_TRUE(entry.text.ends_with(" km/h")) << entry.text;
    }
    // primary is an index into entries, and primary_text() is the text of the entry it points at.
    EXPECT_EQ(top.primary, 0U);
    EXPECT_EQ(top.primary_text(), top.entries[0].text);

    // Moves the highlight from the first lap to the second. The entries keep their order, so the
    // new large text has to equal the second entry read before the move.
    app.update(app.global<SelectedLapsEntity>().entity,
               [](SelectedLaps& s, SelectionContext& cx) { highlight_next_lap(s, cx); });
    test_app.run_until_parked();
    test_app.draw(handle);
    // Read without settled(): moving the highlight only picks another entry, and the text is
    // compared with the one settled earlier.
    const widgets::ValueDisplay next = views[0].read(app).display(app);
    EXPECT_EQ(next.primary, 1U) << "the highlighted lap's value is the large one";
    EXPECT_EQ(next.primary_text(), top.entries[1].text);
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "value_widgets_real_laps.png"));
}

// The large value reads as its text does: a space of the large type between the number and
// a unit of two characters or more, as the chips below have one of theirs.
TEST_F(ValueWidgetsOnRealLaps, TheLargeValueHasASpaceOfItsTypeBeforeItsUnit) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    const std::string text = settled(views[0]).primary_text();
    // Splits the text at its first space: "212 km/h" gives the number "212" and the unit "km/h".
    const std::size_t space = text.find(' ');
    ASSERT_NE(space, std::string::npos) << text;
    ASSERT_EQ(text.substr(space + 1), "km/h");
    const std::string number = text.substr(0, space);
    test_app.draw(handle);
    // The number and, on its line, the unit next after it, both in the large type.
    const auto drawn = test_app.window(handle).scene().all<kui::TextPrimitive>();
    // The two pointers are set together, so the comparison below may read drawn_unit whenever
    // drawn_number is not null.
    const kui::TextPrimitive* drawn_number = nullptr;
    const kui::TextPrimitive* drawn_unit = nullptr;
    // Pairs each "km/h" with each text to its left that starts with the number, has the same type
    // size and sits at the same height, and keeps the pair with the smallest distance. With a
    // number at x 20 and units at 80 and 760, the distances are 60 and 740, so a unit further
    // along the row is not taken for this number's.
    for (const kui::TextPrimitive* unit : drawn)
        for (const kui::TextPrimitive* line : drawn)
            if (unit->line.text() == "km/h" && line->line.text().starts_with(number) &&
                line->line.font_size() == unit->line.font_size() &&
                line->origin.y == unit->origin.y && line->origin.x < unit->origin.x &&
                (!drawn_number ||
                 unit->origin.x - line->origin.x < drawn_unit->origin.x - drawn_number->origin.x)) {
                drawn_number = line;
                drawn_unit = unit;
            }
    ASSERT_TRUE(drawn_number && drawn_unit) << "the large value is drawn as its words";
    const kui::Pixels font_size = drawn_number->line.font_size();
    const std::vector<kui::TextRun> runs = drawn_number->line.runs();
    // The expected gap is measured by shaping a space in the number's own size and runs, so it
    // follows the font instead of a fixed pixel count.
    const kui::Pixels space_width = app.text_system().shape_line(" ", font_size, runs).width();
    // Measures to the end of the number's characters, not to the end of its line, since
    // starts_with lets the drawn text go on after the number.
    const kui::Pixels number_end =
        drawn_number->origin.x + drawn_number->line.x_for_index(number.size());
    // Half a pixel is allowed for rounding of the positions.
    EXPECT_NEAR(drawn_unit->origin.x - number_end, space_width, 0.5F)
        << "a space of " << space_width << " px at " << font_size << " px";
}

// Another unit system is taken by the very next frame, also within the second of the trace's
// last reload: the numbers and their unit follow the change at once.
TEST_F(ValueWidgetsOnRealLaps, AnotherUnitSystemIsTakenAtOnceEvenWithinTheSecond) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    (void)settled(views[0]);
    ASSERT_TRUE(views[0].read(app).trace());
    // The count of computations so far; a higher one after the change shows that the trace really
    // started again and did not just take a new label.
    const std::uint64_t started = views[0].read(app).trace()->computations_started();
    ASSERT_EQ(views[0].read(app).trace()->unit_system(), UnitSet::Metric);
    const auto frame = [&] {
        test_app.run_until_parked();
        test_app.draw(handle);
    };
    frame();

    const auto settings = app.global<AppSettingsEntity>().entity;
    // The change goes through the settings entity that the whole app reads; the widget itself is
    // not touched.
    app.update(settings, [&](AppSettings& state, kui::Context<AppSettings>& cx) {
        set_unit_set(state, cx, UnitSet::Imperial);
    });
    // A single frame lies between the change and the checks. A reload held back until the second
    // had passed would still report Metric here.
    frame();
    EXPECT_EQ(views[0].read(app).trace()->unit_system(), UnitSet::Imperial);
    EXPECT_GT(views[0].read(app).trace()->computations_started(), started);
    // The unit system is taken at once, but the new numbers may arrive later, so the texts are
    // read only after settling.
    const widgets::ValueDisplay reloaded = settled(views[0]);
    ASSERT_EQ(reloaded.entries.size(), 2U);
    for (const widgets::ValueLapEntry& entry : reloaded.entries)
        EXPECT_TRUE(entry.text.ends_with(" mph")) << entry.text;
}

// One value widget of the speed's integral over each lap.
struct IntegralValueOnRealLaps : ValueWidgetsOnRealLaps {
    // Replaces the base's two widgets, so values() has one view here.
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.2F;
        row.widgets.push_back({speed_value("Distance", widget_records::AggregationKind::integral)});
        record.rows.push_back({row});
        return record;
    }
};

TEST_F(IntegralValueOnRealLaps, AnIntegralIsLabelledWithTheChannelsUnitAndSeconds) {
    const auto views = values();
    ASSERT_EQ(views.size(), 1U);
    const widgets::ValueDisplay shown = settled(views[0]);
    ASSERT_EQ(shown.entries.size(), 2U);
    for (const widgets::ValueLapEntry& entry : shown.entries) {
        ASSERT_TRUE(entry.value.has_value()) << entry.text;
        // The unit is the channel's with the seconds added, not a distance: 100 km/h held for 90 s
        // is 9000 km/h s, although it covers 2.5 km.
        EXPECT_TRUE(entry.text.ends_with(" km/h s")) << entry.text;
    }
}

TEST_F(ValueWidgetsOnRealLaps, TheCurrentValueFollowsTheCursor) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    // Places the cursor before the first reading, so both readings have a known position.
    move_cursor(40.0);
    const widgets::ValueDisplay early = settled(views[1]);
    move_cursor(140.0);
    // Taken right after the move without settled(): the value at the new position has to be there
    // without further rounds from this test.
    const widgets::ValueDisplay later = views[1].read(app).display(app);
    ASSERT_EQ(early.entries.size(), 2U);
    ASSERT_EQ(later.entries.size(), 2U);
    ASSERT_TRUE(early.entries[0].value && later.entries[0].value);
    EXPECT_NE(*early.entries[0].value, *later.entries[0].value)
        << early.entries[0].text << " " << later.entries[0].text;
    // cursor() gives the position the widget reads at. The current value has one, while the top
    // speed, which needs the whole lap, has none.
    const auto cursor = views[1].read(app).cursor(app);
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->value, 140.0);
    EXPECT_FALSE(views[0].read(app).cursor(app).has_value()) << "only current reads the cursor";
}

// Another display unit or smoothing of the channel is shown from the next frames on: the
// widget's trace is built again with them.
TEST_F(ValueWidgetsOnRealLaps, TheValueFollowsTheChannelsUnitAndSmoothing) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    // The top speed's saved form changed, as its settings panel changes it, and drawn.
    const auto edit =
        [&](const std::function<void(widget_records::PersistedValueWidget&)>& change) {
            // Changes the saved form of the widget named "Top speed" and leaves the others alone.
            // The name is the key, so a change that renamed the widget would keep later edits from
            // finding it.
            for (const PageRow& row : page->read(app).rows)
                if (row.widgets)
                    for (const auto& widget : row.widgets->read(app).widgets)
                        app.update(widget, [&](TelemetryWidget& w,
                                               kui::Context<TelemetryWidget>& cx) {
                            auto* value =
                                std::get_if<widget_records::PersistedValueWidget>(&w.saved.value);
                            if (value && value->name == "Top speed") {
                                change(*value);
                                // Tells those who watch the widget that its saved form has
                                // changed; the rounds that follow draw it.
                                cx.notify();
                            }
                        });
            // Three rounds run before settled(), which would otherwise return the old display if
            // the rebuilt trace were not pending yet.
            for (int i = 0; i < 3; ++i) {
                test_app.run_until_parked();
                test_app.draw(handle);
            }
            return settled(views[0]);
        };
    const widgets::ValueDisplay raw = settled(views[0]);
    ASSERT_FALSE(raw.entries.empty());
    ASSERT_TRUE(raw.entries[0].text.ends_with(" km/h")) << raw.entries[0].text;

    const widgets::ValueDisplay in_mph = edit([](widget_records::PersistedValueWidget& v) {
        v.channel.display_unit_override = telemetry::ConcreteUnit::parse("mph");
    });
    ASSERT_FALSE(in_mph.entries.empty());
    EXPECT_TRUE(in_mph.entries[0].text.ends_with(" mph")) << in_mph.entries[0].text;

    // Applied on top of the previous edit, so the display unit is still mph and the two numbers
    // can be compared directly.
    const widgets::ValueDisplay smoothed =
        edit([](widget_records::PersistedValueWidget& v) { v.channel.smoothness = 1.0; });
    ASSERT_FALSE(smoothed.entries.empty());
    ASSERT_TRUE(in_mph.entries[0].value && smoothed.entries[0].value);
    // Smoothing mixes the highest sample with lower ones around it, which brings the maximum down.
    EXPECT_LT(*smoothed.entries[0].value, *in_mph.entries[0].value)
        << "the smoothed top speed is lower: " << smoothed.entries[0].text;
}

// A value widget without a channel, and one of a script channel that gives no sample.
PersistedTelemetryPage channel_less_page_record() {
    // A free function because two fixtures share it: one looks at what is drawn, the other at the
    // JSON replies.
    PersistedTelemetryPage record = basic_telemetry_page_record();
    saved_docs::PersistedTelemetryWidgetRow row;
    row.height = 0.2F;
    widget_records::PersistedValueWidget none =
        speed_value("Nothing", widget_records::AggregationKind::max);
    // speed_value has already set the speed, so the channel is cleared again here.
    none.channel.channel.reset();
    row.widgets.push_back({none});
    // on_sample has an empty body and never calls emit, so the channel exists and runs but holds
    // no samples.
    const std::string source =
        "return { name = 'silent', inputs = { { name = 'v', kind = 'channel', default = { "
        "predefined = 'speed' } } }, on_sample = function(s, sample, emit) end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    widget_records::PersistedValueWidget silent =
        speed_value("Silent", widget_records::AggregationKind::mean);
    silent.channel.channel = telemetry::scripting::MathChannel::scripted(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, "silent.luau"));
    row.widgets.push_back({silent});
    record.rows.push_back({row});
    return record;
}

struct ChannelLessValueOnRealLaps : ValueWidgetsOnRealLaps {
    PersistedTelemetryPage page_record() override { return channel_less_page_record(); }
};

TEST_F(ChannelLessValueOnRealLaps, AWidgetWithoutANumberShowsADash) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    // The first widget has no channel at all, the second has a channel without samples; both come
    // to the same dash.
    EXPECT_EQ(settled(views[0]).primary_text(), "-");
    const widgets::ValueDisplay silent = settled(views[1]);
    ASSERT_EQ(silent.entries.size(), 2U);
    // A channel without samples has to count as finished. Were it still pending, the dash could be
    // just a placeholder.
    EXPECT_FALSE(silent.pending);
    EXPECT_EQ(silent.primary_text(), "-");
    for (const widgets::ValueLapEntry& entry : silent.entries) {
        EXPECT_EQ(entry.text, "-") << "a lap without a number, large or as a chip";
        EXPECT_FALSE(entry.value.has_value());
    }
}

// A value widget of the speed whose aggregation is a library script, beside one of the built-in
// top speed.
struct ScriptValueWidgetOnRealLaps : ValueWidgetsOnRealLaps {
    // Has to be filled before the base SetUp runs, because page_record puts it into the widget.
    std::string source;
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        widget_records::PersistedValueWidget scripted =
            speed_value("Peak", widget_records::AggregationKind::max);
        // Overwrites the built-in kind that speed_value set; the widget beside it keeps the
        // built-in one as the yardstick.
        scripted.aggregation.value = testing::saved_script({.name = "peak", .source = source});
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.2F;
        row.widgets.push_back({scripted});
        row.widgets.push_back({speed_value("Top speed", widget_records::AggregationKind::max)});
        record.rows.push_back({row});
        return record;
    }
    // Left empty on purpose: GoogleTest calls it before the test body, when the script is not
    // known yet. The real set-up runs in open_with, so a test has to call that before it uses the
    // page.
    void SetUp() override {}
    void open_with(std::string script_source) {
        source = std::move(script_source);
        ValueWidgetsOnRealLaps::SetUp();
    }
};

// Starts from -math.huge so that the first number replaces it, and skips samples without a value:
// 3, nil, 7, 5 gives 7.
constexpr std::string_view peak_script = R"(return { kind = "aggregation", name = "peak",
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak end })";

// The second lap of a circuit recording whose "boost" channel holds `value` as `unit`.
telemetry::LapPtr boost_lap(telemetry::CanonicalUnit unit, double value) {
    // The channel holds one value throughout, so its maximum is that value and the tests can look
    // at the unit alone.
    return testing::constant_channel_lap("boost", unit, value);
}

// Two recordings holding the "boost" channel as different quantities, one lap of each
// selected, and a row of its top value by the built-in maximum and by a library script.
struct ValuesOfTwoRecordings : ::testing::Test {
    // Declared first and therefore destroyed last, so the outings and the page below are let go
    // while the app still exists.
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<kui::Entity<LoadedOuting>> outings;
    // Optional because the page can be built only in SetUp, once the laps are selected.
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;

    void SetUp() override {
        testing::install_plot_state(app);
        // One lap from each recording. The same channel name is a pressure in the first and a
        // percentage in the second.
        outings.push_back(testing::select_recorded_laps(
            app, {boost_lap(telemetry::CanonicalUnit::Pressure, 150.0)}));
        outings.push_back(testing::select_recorded_laps(
            app, {boost_lap(telemetry::CanonicalUnit::Percentage, 0.5)}));
        widget_records::PersistedValueWidget builtin =
            speed_value("Top boost", widget_records::AggregationKind::max);
        // Replaces the speed that speed_value set. The scripted widget is copied after this line,
        // so both read the same channel and differ only in the aggregation.
        builtin.channel.channel = telemetry::ChannelName("test", "boost");
        widget_records::PersistedValueWidget scripted = builtin;
        scripted.aggregation.value =
            testing::saved_script({.name = "peak", .source = std::string(peak_script)});
        PersistedTelemetryPage record = basic_telemetry_page_record();
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.2F;
        row.widgets.push_back({builtin});
        row.widgets.push_back({scripted});
        record.rows.push_back({row});
        page = TelemetryPage::from_persisted(record, app);
        handle = testing::open_plot_page_window(app, *page, {1400, 900});
        // The window is drawn until the traces settle, so a test begins with values and not with
        // an empty page.
        testing::draw_until_traces_settle(test_app, handle, *page);
    }
    // The text of each selected lap's value, by lap, once nothing is pending.
    std::map<kui::EntityId, std::string> settled_texts(
        const kui::Entity<widgets::ValueWidgetView>& view) {
        for (int i = 0; i < 400 && view.read(app).display(app).pending; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        // Keyed by lap and not by position, so the maps of two views can be compared whole even if
        // their entries were ordered differently.
        std::map<kui::EntityId, std::string> texts;
        for (const widgets::ValueLapEntry& entry : view.read(app).display(app).entries)
            texts[entry.lap.identity] = entry.text;
        return texts;
    }
};

TEST_F(ValuesOfTwoRecordings, EachLapIsLabelledInTheUnitOfItsOwnRecording) {
    const auto views = widget_views<widgets::ValueWidgetView>(page->read(app), app);
    ASSERT_EQ(views.size(), 2U);
    // The outings are in the order SetUp selected them: the pressure first, then the percentage.
    const kui::EntityId in_bar = outings[0].read(app).laps.at(0).id();
    const kui::EntityId in_percent = outings[1].read(app).laps.at(0).id();
    for (const auto& view : views) {
        const auto texts = settled_texts(view);
        ASSERT_EQ(texts.size(), 2U);
        EXPECT_TRUE(texts.at(in_bar).ends_with(" bar")) << texts.at(in_bar);
        EXPECT_TRUE(texts.at(in_percent).ends_with("%")) << texts.at(in_percent);
    }
    // The whole maps are compared, so the script has to match the built-in maximum for both laps,
    // number and unit alike.
    EXPECT_EQ(settled_texts(views[1]), settled_texts(views[0]))
        << "the script reads each lap's samples in that lap's own unit";
}

TEST_F(ScriptValueWidgetOnRealLaps, AScriptAggregationShowsWhatTheScriptMakesOfEachLap) {
    open_with(std::string(peak_script));
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    const widgets::ValueDisplay peak = settled(views[0]);
    const widgets::ValueDisplay top = settled(views[1]);
    // Both sizes are asserted before the loop, which indexes the two lists by a fixed count of
    // two.
    ASSERT_EQ(peak.entries.size(), 2U);
    ASSERT_EQ(top.entries.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(peak.entries[i].value.has_value()) << peak.entries[i].text;
        ASSERT_TRUE(top.entries[i].value.has_value());
        // The values may differ by rounding between the script and the built-in path; the texts
        // must match exactly.
        EXPECT_NEAR(*peak.entries[i].value, *top.entries[i].value, 1e-6);
        EXPECT_EQ(peak.entries[i].text, top.entries[i].text) << "the same number and unit";
    }
}

TEST_F(ScriptValueWidgetOnRealLaps, AFailingScriptShowsAnErrorAndNoValue) {
    // The script parses and starts, but raises an error on its first sample. Its result function
    // would return 0, so "error" also shows that this 0 is not taken for a value.
    open_with(R"(return { kind = "aggregation", name = "peak",
  init = function(inputs) return {} end,
  on_sample = function(state, s, inputs) error("broken") end,
  result = function(state, inputs) return 0 end })");
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    const widgets::ValueDisplay shown = settled(views[0]);
    ASSERT_EQ(shown.entries.size(), 2U);
    for (const widgets::ValueLapEntry& entry : shown.entries) {
        EXPECT_EQ(entry.text, "error");
        EXPECT_FALSE(entry.value.has_value());
    }
}

// The same peak, multiplied at the end by an input that is read from the setting "Gain" and
// defaults to 1: a peak of 210 with a gain of 3 gives 630.
constexpr std::string_view scaled_peak_script = R"(return { kind = "aggregation", name = "peak",
  inputs = { { name = "gain", kind = "number", setting = "Gain", default = 1 } },
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak * inputs.gain end })";

// The script runs with the global script settings, the page's own values over them, and runs
// again when either changes.
TEST_F(ScriptValueWidgetOnRealLaps, AScriptAggregationReadsTheGlobalSettingsUnderThePagesOwn) {
    // An empty store is in place before the page opens, so the first reading can rest only on the
    // default the script declares.
    install_script_settings(app, {});
    open_with(std::string(scaled_peak_script));
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    // The built-in maximum does not depend on the setting, so it serves as the fixed measure for
    // all three readings.
    const auto top = settled(views[1]).entries.at(0).value;
    ASSERT_TRUE(top.has_value());
    // Draws one round before settling, so a changed setting can reach the widget first. A missing
    // value becomes 0.0 and fails the comparison instead of being read from an empty optional.
    const auto peak = [&] {
        test_app.run_until_parked();
        test_app.draw(handle);
        return settled(views[0]).entries.at(0).value.value_or(0.0);
    };
    EXPECT_NEAR(peak(), *top, 1e-6) << "the declared default";

    // Changes the global store and nothing on the page, so a new value shows that the widget
    // follows the store.
    app.update(
        app.global<ScriptSettingsEntity>().entity,
        [](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
            ASSERT_TRUE(store.replace_values({{"Gain", {.value = 2.0, .unit = std::nullopt}}}, cx)
                            .has_value());
        });
    EXPECT_NEAR(peak(), 2 * *top, 1e-6) << "the global value";

    // The global 2 is still set. The expected factor is 3 and not 6: the page's value replaces the
    // global one and is not multiplied with it.
    app.update(*page, [](TelemetryPage& shown, kui::Context<TelemetryPage>& cx) {
        shown.set_setting_overrides(std::make_shared<const ScriptSettings>(ScriptSettings{
                                        {"Gain", {.value = 3.0, .unit = std::nullopt}}}),
                                    false, cx);
    });
    EXPECT_NEAR(peak(), 3 * *top, 1e-6) << "the page's own value";
}

// The page's event detectors read the same settings: the global ones, the page's own over them.
TEST_F(ScriptValueWidgetOnRealLaps, ThePagesDetectorsReadTheGlobalSettingsUnderThePagesOwn) {
    install_script_settings(app, {});
    open_with(std::string(scaled_peak_script));
    // Gives no value in three cases: the page has no event state, that state has no settings, or
    // the settings lack "Gain".
    const auto detectors_read = [&]() -> std::optional<double> {
        test_app.run_until_parked();
        test_app.draw(handle);
        const auto& events = page->read(app).events_state;
        if (!events)
            return std::nullopt;
        const auto& settings = events->read(app).settings;
        if (!settings || !settings->contains("Gain"))
            return std::nullopt;
        return settings->at("Gain").value;
    };
    // The default of 1 declared in the script does not appear here, as the detectors' settings
    // hold only values that were set.
    EXPECT_EQ(detectors_read(), std::nullopt);
    app.update(
        app.global<ScriptSettingsEntity>().entity,
        [](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
            ASSERT_TRUE(store.replace_values({{"Gain", {.value = 2.0, .unit = std::nullopt}}}, cx)
                            .has_value());
        });
    EXPECT_EQ(detectors_read(), 2.0) << "a global value";
    app.update(*page, [](TelemetryPage& shown, kui::Context<TelemetryPage>& cx) {
        shown.set_setting_overrides(std::make_shared<const ScriptSettings>(ScriptSettings{
                                        {"Gain", {.value = 3.0, .unit = std::nullopt}}}),
                                    false, cx);
    });
    // The global value is still 2.0, so reading 3.0 shows which of the two has precedence.
    EXPECT_EQ(detectors_read(), 3.0) << "the page's own value";
}

// The page's widget whose view is `view`.
std::optional<kui::Entity<TelemetryWidget>> widget_of(const TelemetryPage& page, kui::EntityId view,
                                                      const kui::App& app) {
    // The tests hold views, while drawn bounds and settings belong to widgets, so this goes back
    // from a view's id to the widget that has it as content. Widgets without content are passed
    // over, and an id found in no row gives an empty result, which the callers assert against.
    for (const PageRow& row : page.rows)
        if (row.widgets)
            for (const auto& widget : row.widgets->read(app).widgets)
                if (widget.read(app).content && widget.read(app).content->entity_id() == view)
                    return widget;
    return std::nullopt;
}

// Without a channel the widget still lists every selected lap, the reference first, each a "-"
// in its lap's colour; the highlighted lap's dash is the large one, the others are chips.
TEST_F(ChannelLessValueOnRealLaps, AWidgetWithoutAChannelListsEachLapWithADash) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    const auto& trace = views[0].read(app).trace();
    ASSERT_TRUE(trace.has_value()) << "its one trace, restored with the page";
    EXPECT_FALSE(trace->channel().has_value());
    // Reads the selection afresh on each call, so the checks after a change see the new reference
    // and highlight.
    const auto selected = [&]() -> const SelectedLaps& {
        return app.global<SelectedLapsEntity>().entity.read(app);
    };
    // The second lap is the reference: it comes first.
    app.update(app.global<SelectedLapsEntity>().entity, [](SelectedLaps& s, SelectionContext& cx) {
        // Making the second lap the reference changes the order of the laps, so the check on that
        // order is not met by the order of selection alone.
        set_reference(s, cx, s.entries.at(1).lap, 0);
    });
    // The first pass leaves the highlight where it is and the second moves it, so the large entry
    // is checked on both sides of a move.
    for (const bool highlight_moved : {false, true}) {
        if (highlight_moved)
            app.update(app.global<SelectedLapsEntity>().entity,
                       [](SelectedLaps& s, SelectionContext& cx) { highlight_next_lap(s, cx); });
        test_app.run_until_parked();
        test_app.draw(handle);
        const widgets::ValueDisplay shown = settled(views[0]);
        const std::vector<LapHandle> laps = ordered_laps(selected());
        ASSERT_EQ(laps.size(), 2U);
        ASSERT_TRUE(selected().reference);
        EXPECT_EQ(laps[0].id(), selected().reference->id());
        ASSERT_EQ(shown.entries.size(), laps.size()) << "one entry per selected lap";
        for (std::size_t i = 0; i < laps.size(); ++i) {
            EXPECT_EQ(shown.entries[i].lap.identity, laps[i].id()) << "in lap order: " << i;
            EXPECT_EQ(shown.entries[i].text, "-") << i;
            EXPECT_FALSE(shown.entries[i].value.has_value()) << i;
            // The colour comes from the lap and the selection, not from the value, so a lap
            // without a number keeps its own.
            EXPECT_EQ(shown.entries[i].colour, trace_color(selected(), laps[i], true)) << i;
        }
        const auto highlighted = highlighted_lap(selected());
        ASSERT_TRUE(highlighted);
        // primary is used as an index on the next line, so it has to lie within the entries first.
        ASSERT_LT(shown.primary, shown.entries.size());
        EXPECT_EQ(shown.entries[shown.primary].lap.identity, highlighted->id())
            << "the highlighted lap is the large one";
    }
    // Drawn within the widget: the large dash in the highlighted lap's colour and a chip in the
    // other lap's.
    const widgets::ValueDisplay shown = settled(views[0]);
    test_app.draw(handle);
    const auto widget = widget_of(page->read(app), views[0].id(), app);
    ASSERT_TRUE(widget);
    // The bounds recorded for the widget when it was drawn; they separate its dashes from those of
    // the silent widget in the same row.
    const auto bounds = ViewBounds::bounds(widget->id());
    ASSERT_TRUE(bounds);
    std::vector<std::pair<kui::Hsla, kui::Pixels>> dashes;  // colour and size
    // Takes the texts that are exactly "-", have at least one run to read a colour from, and begin
    // inside this widget.
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        if (line->line.text() == "-" && !line->line.runs().empty() &&
            bounds->contains(line->origin))
            dashes.emplace_back(line->line.runs().at(0).color, line->line.font_size());
    ASSERT_EQ(dashes.size(), 2U) << "one dash per lap";
    // Sorted by the negated type size, so the largest dash comes first whatever order the scene
    // drew them in.
    std::ranges::sort(dashes, {}, [](const auto& dash) { return -dash.second; });
    EXPECT_GT(dashes[0].second, dashes[1].second) << "one large, one chip";
    EXPECT_EQ(dashes[0].first, shown.entries[shown.primary].colour);
    // With two entries, 1 - primary is the index of the other one: 1 gives 0 and 0 gives 1. The
    // count of two was asserted in the loop above.
    EXPECT_EQ(dashes[1].first, shown.entries[1 - shown.primary].colour);
}

// A short row of five narrow value widgets under two plots of the basic page, in a low window:
// the values wrap their unit under their number.
struct CrampedValuesOnRealLaps : ValueWidgetsOnRealLaps {
    kui::Size window_size() override { return {1400, 560}; }
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        // Keeps the first two rows of the basic page, so the value row added below is the third.
        record.rows.resize(2);
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.2F;
        for (int i = 0; i < 5; ++i) {
            row.widgets.push_back({speed_value("Top speed", widget_records::AggregationKind::max)});
            // Five widgets at 0.2 each share out the whole width. The width is set on the copy in
            // the row, after speed_value gave it 0.5.
            std::get<widget_records::PersistedValueWidget>(row.widgets.back().value).width = 0.2F;
        }
        record.rows.push_back({row});
        return record;
    }
};

// Every line of a value, large or chip, lies within its widget: a row too short for the value's
// lines draws them in a smaller type rather than past the widget's foot.
TEST_F(CrampedValuesOnRealLaps, TheValuesLinesStayWithinTheWidget) {
    const auto views = values();
    ASSERT_EQ(views.size(), 5U);
    // Each view is settled first, as a widget that is still pending may not show the lines to be
    // measured.
    for (const auto& view : views)
        ASSERT_FALSE(settled(view).primary_text().empty());
    // More rounds after the values are there, so the scene read below shows the layout made for
    // the final texts.
    for (int i = 0; i < 4; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const auto lines = test_app.window(handle).scene().all<kui::TextPrimitive>();
    for (const auto& view : views) {
        const auto widget = widget_of(page->read(app), view.id(), app);
        ASSERT_TRUE(widget);
        const auto bounds = ViewBounds::bounds(widget->id());
        ASSERT_TRUE(bounds);
        const float left = bounds->origin.x;
        const float right = left + bounds->size.width;
        const float bottom = bounds->origin.y + bounds->size.height;
        int value_lines = 0;
        for (const kui::TextPrimitive* line : lines) {
            // Picks the lines ending in the unit that start within the widget's width and not
            // above its top. The bottom edge is left out of the filter on purpose: a line that
            // starts below the widget is still counted and then fails the check.
            if (!line->line.text().ends_with("km/h") || line->origin.x < left ||
                line->origin.x >= right || line->origin.y < bounds->origin.y)
                continue;
            ++value_lines;
            EXPECT_LE(line->origin.y + line->line_height, bottom + 0.5F)
                << line->line.text() << " runs off the foot of a widget " << bounds->size.height
                << " px high";
        }
        // Without this count the test would pass when no line was found at all.
        EXPECT_GE(value_lines, 1) << "the value is drawn";
    }
}

// The widget's script is in no library of this test: its settings still show it as the chosen
// aggregation, listed at the end of the scripts, rather than a field that asks for one.
TEST_F(ScriptValueWidgetOnRealLaps, ItsSettingsShowTheStoredScriptTheLibraryNoLongerHas) {
    open_with(std::string(peak_script));
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    const auto widget = widget_of(page->read(app), views[0].id(), app);
    ASSERT_TRUE(widget);
    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Gathers the texts of the whole window, not just those of the settings panel. The widget's
    // own name is "Peak" with a capital and no sign before it, so it cannot stand in for the
    // script's title.
    std::vector<std::string> drawn;
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        drawn.emplace_back(line->line.text());
    EXPECT_NE(std::ranges::find(drawn, "\u0192 peak"), drawn.end()) << "the script's own title";
    // Neither prompt may appear: a stored script counts as a choice although no library offers it.
    for (const char* asking : {"Select an aggregation", "Please select"})
        EXPECT_EQ(std::ranges::find(drawn, asking), drawn.end()) << asking;
}

// A widget's settings open with the shape of the place its row gives it, also while that place
// lies outside what the page shows (here below the plots, past the page's bottom edge).
TEST_F(ValueWidgetsOnRealLaps, ItsSettingsOpenWithTheShapeItIsDrawnIn) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    const auto widget = widget_of(page->read(app), views[0].id(), app);
    ASSERT_TRUE(widget);
    // The target names the widget by its entity id alone; the shape has to be found from that.
    const SettingsTarget target{
        WidgetTarget{.entity_id = widget->id(), .id = {}, .settings_closed = {}}};
    const auto drawn = ViewBounds::bounds(widget->id());
    ASSERT_TRUE(drawn.has_value()) << "the widget's row laid it out";
    const float shape = drawn->size.width / drawn->size.height;
    // The drawn shape has to differ from the default ratio, or the last check would also pass if
    // settings_aspect_ratio simply returned the default.
    EXPECT_GT(shape, default_settings_aspect_ratio) << "a value widget is wider than a plot";
    EXPECT_FLOAT_EQ(settings_aspect_ratio(target, app), shape);
}

TEST_F(ValueWidgetsOnRealLaps, ItsSettingsOpenFromTheHeaderAndTakeOnlyLabelsThatPassTheRule) {
    const auto views = values();
    ASSERT_EQ(views.size(), 2U);
    const auto widget = widget_of(page->read(app), views[0].id(), app);
    ASSERT_TRUE(widget);
    ASSERT_TRUE(has_widget_settings(widget->read(app)));
    open_widget_settings(widget->downgrade(), test_app.window(handle), app);
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    std::vector<std::string> drawn;
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        drawn.emplace_back(line->line.text());
    // These headings and field names show that the panel really opened; they are looked up among
    // all texts in the window.
    for (const char* text : {"Display", "Name", "Aggregation", "Channel"})
        EXPECT_NE(std::ranges::find(drawn, text), drawn.end()) << text;
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "value_widget_settings.png"));

    // The panel's callbacks hold the widget weakly, so they do not keep it alive. The read
    // callback can upgrade without a test for null because `widget` stays in scope for the whole
    // test.
    const kui::WeakEntity<TelemetryWidget> weak = widget->downgrade();
    // A second settings view, built by hand and bound to the same widget, so the test can call
    // edit() directly instead of typing into the drawn panel.
    const auto panel = ValueSettingsView::make(
        {.read = [weak](const kui::App& a) -> std::optional<widget_records::PersistedValueWidget> {
             return std::get<widget_records::PersistedValueWidget>(
                 weak.upgrade()->read(a).saved.value);
         },
         .write =
             [weak](widget_records::PersistedValueWidget form, kui::App& a) {
                 (void)a.update(weak, [&](TelemetryWidget& w, auto&) { w.saved.value = form; });
             },
         .identity = widget->id()},
        app);
    // Reads the name from the widget's saved form and not from the panel, so it shows what was
    // really written.
    const auto name = [&] {
        return std::get<widget_records::PersistedValueWidget>(widget->read(app).saved.value).name;
    };
    // Passes on what edit() returns: false for a refused form, true for one that was written.
    const auto rename = [&](std::string to) {
        return app.update(panel, [&](ValueSettingsView& v, auto&) {
            return v.edit([&](widget_records::PersistedValueWidget& f) { f.name = to; }, app);
        });
    };
    // One byte over the limit of 256: the edit is refused, and the widget still has its old name.
    EXPECT_FALSE(rename(std::string(257, 'x')));
    EXPECT_EQ(name(), "Top speed");
    EXPECT_TRUE(rename("Vmax"));
    EXPECT_EQ(name(), "Vmax");
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The assistant's widget data reads of the two value widgets, through the live widgets.
struct WidgetDataReads : ValueWidgetsOnRealLaps {
    // Counts the reads of the UI since it was last set to 0, not per call, so a test that relies
    // on it resets it just before its call.
    int steps = 0;
    // Run before every read after a call's first one.
    std::function<void()> between_reads;
    // Gives the operation its way to the UI: each step reads the open widget in the test window.
    // The coroutine uses the fixture through `this`, which holds because call() runs the task to
    // its end before it returns.
    WidgetReadStep step() {
        return [this](WidgetReadRequest request,
                      WidgetReadClock::time_point) -> application::Task<WidgetReadReply> {
            // The count goes up on every read, but the hook is left out for the first one, so that
            // read meets the widgets as the test left them.
            if (++steps > 1 && between_reads)
                between_reads();
            co_return read_open_widget(request, test_app.window(handle), app);
        };
    }
    Uuid widget_id(std::size_t i) {
        for (const PageRow& row : page->read(app).rows)
            if (row.widgets)
                for (const auto& widget : row.widgets->read(app).widgets)
                    if (widget.read(app).kind() == WidgetKind::Value && i-- == 0)
                        return widget.read(app).id();
        ADD_FAILURE() << "no such value widget";
        return {};
    }
    std::expected<Json, application::ApplicationError> call(
        std::string_view operation, const Json& arguments, const Json& published = Json::object()) {
        // Settles the value widgets first, so a reply does not have to wait for computations that
        // belong to the set-up.
        for (const auto& view : values())
            settled(view);
        // The reads run on a loop of this thread, which is the UI thread as well.
        asio::io_context io;
        // Without a "workspace" member the operation gets a JSON null, which stands for a
        // workspace that has not been published.
        const auto workspace = std::make_shared<const Json>(published.value("workspace", Json()));
        return application::testing::run_task(
            io, dispatch_widget_data_operation(std::string(operation), arguments, workspace,
                                               {.step = step(), .blocking = nullptr}));
    }
};

TEST_F(WidgetDataReads, AValueWidgetAnswersWithWhatItShows) {
    const auto top = call("read", {{"widget", widget_id(0).to_string()}});
    ASSERT_TRUE(top.has_value()) << top.error().message;
    EXPECT_EQ((*top)["kind"], "value");
    EXPECT_EQ((*top)["widget"], widget_id(0).to_string());
    EXPECT_EQ((*top)["page"], Json(nullptr)) << "not in the published workspace";
    EXPECT_EQ((*top)["name"], "Top speed");
    EXPECT_EQ((*top)["aggregation"], "max");
    EXPECT_EQ((*top)["aggregation_label"], "Max");
    EXPECT_EQ((*top)["value_unit"], "km/h");
    EXPECT_EQ((*top)["channel"]["unit"], "km/h");
    // The maximum does not read the cursor, so the member is absent rather than null; the widget
    // of the current value has it.
    EXPECT_FALSE(top->contains("cursor"));
    const Json& laps = (*top)["laps"];
    ASSERT_EQ(laps.size(), 2U);
    // The first lap is the highlighted one at the start, and the reply marks the same lap as
    // primary that the widget shows large.
    EXPECT_EQ(laps[0]["primary"], true);
    EXPECT_EQ(laps[1]["primary"], false);
    for (const Json& lap : laps) {
        EXPECT_TRUE(lap["value"].is_number());
        EXPECT_TRUE(lap["text"].get<std::string>().ends_with(" km/h"));
        EXPECT_FALSE(lap.contains("offset"));
        EXPECT_EQ(lap["lap"]["selected"], true);
    }
    // Compares the member names in the order the reply gives them, so a member that is added,
    // dropped or moved fails here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : top->items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "channel", "aggregation", "aggregation_label",
                                              "value_unit", "laps", "widget", "kind", "page",
                                              "pending", "workspace_revision", "selection_revision",
                                              "computed_at_unix_ms"}));

    // The second widget reads at the cursor, so its reply has the cursor's axis and unit and an
    // offset for each lap.
    const auto current = call("read", {{"widget", widget_id(1).to_string()}});
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ((*current)["cursor"]["axis"], "track_distance");
    EXPECT_EQ((*current)["cursor"]["unit"], "m");
    for (const Json& lap : (*current)["laps"])
        EXPECT_EQ(lap["offset"], 0.0) << "laps start together along the track";
}

// The list repeats one id on both sides of an unknown one. The reply keeps all three places, the
// failure stays in its own entry, and the repeated id is answered again instead of being merged.
TEST_F(WidgetDataReads, ReadManyAnswersEveryIdInOrderWithItsResultOrError) {
    const std::string unknown = Uuid::random_v4().to_string();
    const std::string value = widget_id(0).to_string();
    const auto reply = call("read_many", {{"widgets", Json::array({value, unknown, value})}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const Json& entries = (*reply)["widgets"];
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0]["widget"], value);
    EXPECT_TRUE(entries[0].contains("result"));
    EXPECT_EQ(entries[1]["widget"], unknown);
    EXPECT_EQ(entries[1]["error"]["code"], "not_found");
    EXPECT_TRUE(entries[2].contains("result")) << "the same id is read again";
}

TEST_F(WidgetDataReads, ArgumentsAndKindsAreRefusedBeforeAnyRead) {
    const std::string value = widget_id(0).to_string();
    // One id more than the 16 a call may name. The ids are all the same, so repeats count towards
    // the limit.
    Json seventeen = Json::array();
    for (int i = 0; i < 17; ++i)
        seventeen.push_back(value);
    struct Case {
        std::string name;
        std::string operation;
        Json arguments;
        std::string message;  // empty: accepted
    };
    const std::string rows_text = "max_rows must be between 1 and 2000.";
    const std::string count_text = "Pass between 1 and 16 widget IDs.";
    // The row limits are tried on both sides of each edge: 0 and 2001 are refused, 1 and 2000 are
    // taken, and null is accepted like a missing member. Where the widget count and the rows are
    // both wrong, the count is reported. Operation names depend on case.
    const std::vector<Case> cases = {
        {"no rows", "read", {{"widget", value}, {"max_rows", 0}}, rows_text},
        {"too many rows", "read", {{"widget", value}, {"max_rows", 2001}}, rows_text},
        {"one row", "read", {{"widget", value}, {"max_rows", 1}}, ""},
        {"the most rows", "read", {{"widget", value}, {"max_rows", 2000}}, ""},
        {"null rows", "read", {{"widget", value}, {"max_rows", nullptr}}, ""},
        {"no widgets", "read_many", {{"widgets", Json::array()}}, count_text},
        {"seventeen widgets before the rows",
         "read_many",
         {{"widgets", seventeen}, {"max_rows", 0}},
         count_text},
        {"wrong case operation", "Read", {{"widget", value}}, "Unknown widget_data operation."},
    };
    for (const Case& c : cases) {
        const auto reply = call(c.operation, c.arguments);
        if (c.message.empty())
            EXPECT_TRUE(reply.has_value()) << c.name;
        else
            EXPECT_EQ(reply ? "" : reply.error().message, c.message) << c.name;
    }
    // A member the operation does not know is an error and is not ignored, so a mistyped
    // "max_rows" does not pass unnoticed.
    const auto unknown_member = call("read", {{"widget", value}, {"rows", 3}});
    ASSERT_FALSE(unknown_member.has_value());
    EXPECT_EQ(unknown_member.error().code, application::ErrorCode::invalid_arguments);

    // A scatter the published workspace lists is refused without reading the UI.
    const std::string scatter = Uuid::random_v4().to_string();
    // The published workspace lists the scatter and the real value widget on one page; the scatter
    // exists only here and not on the open page.
    const Json published = {
        {"workspace",
         {{"pages",
           Json::array({{{"id", "p1"},
                         {"name", "Laps"},
                         {"items", Json::array({{{"id", scatter}, {"kind", "scatter"}},
                                                {{"id", value}, {"kind", "value"}}})}}})}}}};
    // Reset because the calls above have already counted reads.
    steps = 0;
    const auto refused = call("read", {{"widget", scatter}}, published);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().details.at("kind"), "scatter");
    EXPECT_EQ(refused.error().details.at("supported_kinds"),
              Json::array({"value", "table", "histogram"}));
    // No step ran, so the refusal came from the published workspace alone.
    EXPECT_EQ(steps, 0);
    const auto listed = call("read", {{"widget", value}}, published);
    ASSERT_TRUE(listed.has_value());
    // The page is filled in from the published workspace, whereas a read without one answers null.
    EXPECT_EQ((*listed)["page"], (Json{{"id", "p1"}, {"name", "Laps"}}));
    // Still counted from the reset: none for the refused scatter and one for this read.
    EXPECT_EQ(steps, 1);
}

// A widget taken out of its row but kept alive (as an undo step keeps it) is on no page any more:
// its data are not read.
// A widget without a channel answers with what it shows: a dash per selected lap, no value, and
// the highlighted lap the primary one.
struct ChannelLessDataReads : WidgetDataReads {
    PersistedTelemetryPage page_record() override { return channel_less_page_record(); }
};

TEST_F(ChannelLessDataReads, AWidgetWithoutAChannelAnswersWithADashPerLap) {
    // The highlight moves to the second lap before the read, so the primary mark has to follow it
    // and cannot just sit on the first entry.
    app.update(app.global<SelectedLapsEntity>().entity,
               [](SelectedLaps& s, SelectionContext& cx) { highlight_next_lap(s, cx); });
    const auto read = call("read", {{"widget", widget_id(0).to_string()}});
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ((*read)["name"], "Nothing");
    EXPECT_EQ((*read)["channel"]["name"], Json(nullptr));
    const Json& laps = (*read)["laps"];
    ASSERT_EQ(laps.size(), 2U) << "one per selected lap";
    EXPECT_EQ(laps[0]["primary"], false);
    EXPECT_EQ(laps[1]["primary"], true) << "the highlighted lap";
    for (const Json& lap : laps) {
        EXPECT_EQ(lap["text"], "-");
        // The member is present and null, so a reader can tell a lap without a number from a lap
        // that is not listed.
        EXPECT_EQ(lap["value"], Json(nullptr));
        EXPECT_EQ(lap["lap"]["selected"], true);
    }
}

TEST_F(WidgetDataReads, AWidgetRemovedFromItsRowIsRefusedAsOnNoPage) {
    // Both ids are taken before the removal; afterwards widget_id(0) would find the widget that
    // moved up.
    const Uuid removed_id = widget_id(0);
    const Uuid kept_id = widget_id(1);
    // Holds the removed widget for the rest of the test, so it is refused because it is on no page
    // and not because it has ceased to exist.
    std::optional<kui::Entity<TelemetryWidget>> removed;
    for (const PageRow& row : page->read(app).rows)
        if (row.widgets && row.widgets->read(app).find(removed_id, app))
            removed = app.update(*row.widgets, [&](TelemetryWidgetRow& r, auto& cx) {
                return r.remove_widget(r.find(removed_id, app)->id(), false, cx);
            });
    ASSERT_TRUE(removed);
    test_app.run_until_parked();

    const auto refused = call("read", {{"widget", removed_id.to_string()}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, application::ErrorCode::not_found);
    EXPECT_EQ(refused.error().message, "Object no longer belongs to a page.");
    // Its neighbour from the same row still answers, so the removal took out one widget and not
    // the row.
    const auto kept = call("read", {{"widget", kept_id.to_string()}});
    EXPECT_TRUE(kept.has_value()) << kept.error().message;
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The speed times `factor`, as the library's script "boost.luau" makes it.
telemetry::scripting::ScriptedMathChannel boosted_speed(const std::string& factor) {
    // The factor is written into the script's text, so "1" and "2" give different sources under
    // the same name and file. Samples without a speed emit nothing.
    const std::string source =
        "return { name = 'boost', inputs = { { name = 'v', kind = 'channel', default = { "
        "predefined = 'speed' } } }, on_sample = function(s, sample, emit) if sample.channels.v "
        "~= nil then emit({ timestamp = sample.time, value = sample.channels.v * " +
        factor + " }) end end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source,
                                                                       "boost.luau");
}

// A value widget of the top of a library script's channel, read while the script reload lane
// brings it up to date.
struct ScriptValueReads : WidgetDataReads {
    // Built from the base fixture's app, which exists before this member is initialised.
    kui::Entity<MathChannelRegistry> registry = app.new_entity_with(MathChannelRegistry{});

    PersistedTelemetryPage page_record() override {
        // The registry is made global and filled before the record is returned, so the page is
        // built with the library's script already there.
        app.set_global(MathChannelRegistryEntity{.entity = registry});
        publish(boosted_speed("1"));
        PersistedTelemetryPage record = basic_telemetry_page_record();
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.2F;
        auto value = speed_value("Top boost", widget_records::AggregationKind::max);
        // The widget gets a channel of its own, equal to the published one at first. Publishing a
        // new script does not change this copy; the reload has to.
        value.channel.channel = telemetry::scripting::MathChannel::scripted(boosted_speed("1"));
        row.widgets.push_back({value});
        record.rows.push_back({row});
        return record;
    }
    // Replaces the whole list of channels. It does not ask for a reload, which the test does
    // separately.
    void publish(const telemetry::scripting::ScriptedMathChannel& channel) {
        app.update(registry, [&](MathChannelRegistry& held, kui::Context<MathChannelRegistry>&) {
            held.math_channels = {MathChannelChoice{.label = "boost", .channel = channel}};
        });
    }
    // Every step of the lane's pass, each job run on this thread, as the lane's driver and thread
    // would run them beside the reads.
    void run_lane() {
        // Repeats the lane's steps until it is idle. A step without a job has nothing more to run
        // here, so the loop goes on; a job is run at once and its result handed back through the
        // slot, which links one step to the next. The bound of 500 keeps a lane that never falls
        // idle from hanging the test.
        ReloadSlot slot;
        for (int k = 0; k < 500; ++k) {
            ReloadStep step = script_reload_step(slot, app);
            if (step.kind == ReloadStepKind::Idle)
                break;
            if (!step.job)
                continue;
            std::optional<std::any> result = step.job->work();
            // A job without a result is reported as not done and with an empty value, so the lane
            // still gets an answer to its descriptor.
            receive_reload_reply(slot,
                                 {.descriptor = step.job->descriptor,
                                  .done = result.has_value(),
                                  .generic = step.job->generic,
                                  .result = result ? std::move(*result) : std::any()},
                                 app);
        }
        // Lets the work set off by the replies finish and draws once, so the widget is up to date
        // before the next read.
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    double top_value(const Json& read) { return read["laps"][0]["value"].get<double>(); }
};

// Just after a library script changed, the widget still shows the old script's values: the read
// says so by waiting, and answers once the lane has brought the widget up to date.
TEST_F(ScriptValueReads, AReadJustAfterALibraryScriptChangeWaitsForTheLane) {
    const std::string widget = widget_id(0).to_string();
    const auto before = call("read", {{"widget", widget}});
    ASSERT_TRUE(before.has_value()) << before.error().message;
    ASSERT_EQ((*before)["pending"], false);
    // The top with a factor of 1, from which the expected value after the change is worked out.
    const double old_top = top_value(*before);

    publish(boosted_speed("2"));
    request_script_reload(app);  // as an applied scan of the library does
    // Set to 0 so that the next read counts as the first one and runs without the hook.
    steps = 0;
    // In this test the lane runs only from here, between two reads. The first read therefore meets
    // the widget before its reload, and the call can finish only if it reads again.
    between_reads = [this] { run_lane(); };
    const auto after = call("read", {{"widget", widget}});
    ASSERT_TRUE(after.has_value()) << after.error().message;
    EXPECT_GT(steps, 1) << "the first read found the widget still to be reloaded";
    EXPECT_EQ((*after)["pending"], false);
    // Doubling the factor doubles the top, so an old top of 200 has to become 400. The tolerance
    // grows with the value, as rounding does.
    EXPECT_NEAR(top_value(*after), 2 * old_top, 1e-6 * old_top);
}

}  // namespace
}  // namespace kelvanor::desk
