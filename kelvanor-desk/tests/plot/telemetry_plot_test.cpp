// A plot row over two real laps of amg.ibt (or of a VBO run) on a real (offscreen) window,
// driven with Qt's own mouse and wheel events: what the plot draws and shows, and what the
// pointer does to the shared cursor.

#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/page/page_gate.hpp"

#include "kelvanor-desk/files_panel/files_panel.hpp"

#include "kelvanor-desk/page/page_actions.hpp"
#include "kelvanor-desk/page/page_row.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/hover_layer.hpp"
#include "kelvanor-desk/plot/plot_rows.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window_options.hpp"

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "support/screenshot.hpp"
#include "traces/real_laps_fixture.hpp"

#include "support/telemetry_plot_probe.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/entity_revisions.hpp"
#include "ui-framework/handler_calls.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kelvanor::desk {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::MandatoryChannel;
namespace saved_plot = application::records::plot;

// Builds an axis with automatic limits at both ends and one trace on the given channel. The
// trace's other settings stay at the record's defaults; tests change them through channels[0].
saved_plot::PersistedTelemetryPlotAxis saved_axis(std::string name, Channel channel) {
    saved_plot::PersistedTelemetryPlotAxis axis;
    axis.name = std::move(name);
    axis.min_auto = axis.max_auto = true;
    saved_plot::PersistedTelemetryPlotChannel trace;
    trace.channel = std::move(channel);
    axis.channels.push_back(std::move(trace));
    return axis;
}

// The order of the axes matters to the tests: index 0 is Speed, which speed_trace() reads, and
// index 1 is Throttle.
PersistedTelemetryPlot saved_plot_record() {
    PersistedTelemetryPlot saved;
    saved.height = 260.0F;
    saved.axes.push_back(saved_axis("Speed", BaseChannel::Speed));
    saved.axes.push_back(saved_axis("Throttle", MandatoryChannel::Throttle));
    return saved;
}

// Puts the plot into a 760 by 260 px box, 20 px in from the window's corner. The box therefore
// ends at x 780 and y 280, the pointer height of 150 used throughout crosses it near the middle,
// and a point such as (790, 290) misses it.
struct PlotHost {
    kui::Entity<TelemetryPlot> plot;
    kui::AnyElement render(kui::Window&, kui::Context<PlotHost>&) {
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(20))
                .child(kui::div().w(kui::px(760)).h(kui::px(260)).child(kui::to_any_view(plot))));
    }
};

// The app's state of a session with amg.ibt loaded and its two laps selected, on
// track distance along the run's own path.
struct PlotOnRealLaps : ::testing::Test {
    // Platform windows are needed because QTest and sendEvent deliver their events to a QWindow.
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    // SetUp() reads the laps from here, so a derived fixture can put in another run from its
    // constructor.
    traces::test::RealLaps run = traces::test::amg_laps();
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::vector<kui::Entity<RevisionedLap>> laps;
    // The plot, its window handle and its QWindow belong together: the helpers below reach the
    // plot through these three, so a test that replaces one has to replace them all.
    std::optional<kui::Entity<TelemetryPlot>> plot;
    kui::WindowHandle handle;
    QWindow* qwindow = nullptr;

    // The order is fixed: the globals exist before laps are selected, the laps are selected before
    // the plot is created, and the plot sits in a drawn window before the wait for its traces
    // begins.
    void SetUp() override {
        ASSERT_GE(run.laps.size(), 2u) << "amg.ibt cut into two laps";
        install_state();
        select_two_laps();
        plot = TelemetryPlot::create(app, saved_plot_record(),
                                     std::make_shared<traces::AppTraceEnvironment>(app));
        handle = test_app.open_window<PlotHost>(
            {800, 300}, [&](kui::Window&, kui::Context<PlotHost>&) { return PlotHost{*plot}; });
        wait_for_traces();
        const QWindowList windows = QGuiApplication::topLevelWindows();
        ASSERT_FALSE(windows.isEmpty());
        // Takes the last window Qt lists as the plot's, so this has to run before a test opens
        // another one.
        qwindow = windows.last();
    }

    // Installs the shared state that both the plot and the tests' own updates go through:
    // settings, lap selection, track, lap data and cursor. The track comes from the run's first
    // lap, so a fixture with another run gets that run's track.
    void install_state() {
        install_interaction_changes(app);
        app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
        install_selected_laps(app);
        install_track_state(app);
        install_lap_data_updates(app);
        install_cursor(app);
        track_state::set_track(CurrentTrack{.track = run.laps[0]->track()}, false, true, app);
    }

    void select_two_laps() {
        // The outing comes first because each lap is created with its id as owner; the laps are
        // then stored in the outing and last selected through handles that name both.
        outing = app.new_entity_with(LoadedOuting{.name = "amg"});
        for (std::size_t i = 0; i < 2; ++i) {
            auto lap = create_outing_lap(app, run.laps[i], outing->id());
            mark_complete(app, lap);
            laps.push_back(lap);
        }
        app.update(*outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = laps; });
        // The laps are selected one at a time and in order. The first one selected becomes the
        // reference lap, which the Delta T tests rely on, and laps[0] and laps[1] follow the order
        // of the rows.
        for (const auto& lap : laps)
            app.update(app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& s, SelectionContext& cx) {
                           select_lap(s, cx, LapHandle::of_lap(lap, *outing), 0);
                       });
    }

    // Not loading is not enough, since a trace that has drawn nothing may be idle too; each trace
    // must also have drawn both laps.
    bool traces_ready() {
        const TelemetryPlot& p = plot->read(app);
        for (const PlotAxisTraces& axis : p.axes())
            for (const traces::ChannelTrace& trace : axis.traces)
                if (trace.loading() || trace.drawn_laps().size() != 2)
                    return false;
        return true;
    }

    void wait_for_traces() {
        // The comma operator runs settle() before every check, so finished loads are taken in and
        // drawn before the traces are asked. With 10 ms between rounds, 500 rounds give the loads
        // at least 5 seconds.
        for (int i = 0; i < 500 && !(settle(), traces_ready()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A failure here leaves this helper but not the test that called it, so the test goes on
        // with the failure recorded.
        ASSERT_TRUE(traces_ready());
        settle();
    }

    // Queued work runs before the draw, so the new frame shows its effects. The tests call this
    // after sending events and before they read the cursor, the selection or the scene.
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }

    const CursorState& cursor() { return app.global<CursorEntity>().entity.read(app); }
    // Gives the range set by a zoom or a pan when there is one, otherwise the whole extent of the
    // cursor's axis. With neither, value() throws.
    std::pair<double, double> shown_range() {
        const auto extent = cursor_extent(cursor(), app);
        const auto range = cursor().visible ? cursor().visible : extent;
        return range.value();
    }
    kui::Bounds area() { return TelemetryPlotProbe::drawing_area(plot->read(app)); }
    // Maps a window x to an axis value by its place in the drawing area. For an area from 100 to
    // 600 px showing 0 to 1000 m, x = 350 gives 0 + 250 / 500 * 1000 = 500 m. Callers pass the
    // whole-pixel x the event is sent at, so the fraction cut off in making the QPoint causes no
    // error.
    double value_under(float x) {
        const auto [start, end] = shown_range();
        return start + (x - area().left()) / area().size.width * (end - start);
    }
    // Without pixel deltas the event looks like a notched mouse wheel, with them like one step of
    // a touchpad scroll. Qt counts angles in eighths of a degree, 120 to a usual notch, so the
    // tests' 1200 is ten notches.
    void wheel(QPoint at, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, at, pixels, angle, Qt::NoButton, modifiers,
                          pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(qwindow, &event);
        settle();
    }
    const traces::ChannelTrace& speed_trace() { return plot->read(app).axes()[0].traces[0]; }
};

// The channel's value at x by linear interpolation between the lap's own samples around it.
std::optional<double> interpolated(const std::vector<traces::SeriesPoint>& points, double x) {
    // Starting at the second point means that fewer than two points give no value, as does an x
    // before the first or after the last one.
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i - 1].first <= x && x <= points[i].first) {
            // Between (10, 100) and (20, 140), x = 15 gives t = 0.5 and a value of 120.
            const double t = (x - points[i - 1].first) / (points[i].first - points[i - 1].first);
            return points[i - 1].second + t * (points[i].second - points[i - 1].second);
        }
    }
    return std::nullopt;
}

TEST_F(PlotOnRealLaps, HoverValuesAreEachLapsChannelValueAtThePointersTrackDistance) {
    ASSERT_GT(area().size.width, 500.0F);
    // The fractions in the cases below are places along the track, so they hold for this axis.
    EXPECT_EQ(cursor().axis, CursorAxis::track_distance);
    // The track runs along the recording: the first lap covers its first 183 m, the second the
    // rest, so at each place one lap has a value and the other shows none.
    const struct {
        float at_fraction;
        std::size_t lap_with_value;
    } cases[] = {{0.1F, 0}, {0.6F, 1}};
    for (const auto& c : cases) {
        const QPoint at(static_cast<int>(area().left() + area().size.width * c.at_fraction), 150);
        QTest::mouseMove(qwindow, at);
        settle();
        ASSERT_TRUE(cursor().hover);
        EXPECT_EQ(cursor().hover->lap, plot->id()) << "the plot owns the hover";
        const double x = cursor().hover->value;
        // The tolerance scales with the end of the shown range, so it stays a relative one
        // whatever the length of the track.
        EXPECT_NEAR(x, value_under(static_cast<float>(at.x())), 1e-6 * shown_range().second);

        const PlotValuesSnapshot values = plot->read(app).values_at(x, app);
        ASSERT_EQ(values.laps.size(), 2u);
        ASSERT_EQ(values.axes.size(), 2u);
        EXPECT_EQ(values.axes[0].title, "Speed");
        for (std::size_t lap = 0; lap < 2; ++lap) {
            const auto trace_lap = traces::TraceLap{.identity = laps[lap].id()};
            auto& trace = const_cast<traces::ChannelTrace&>(speed_trace());
            ASSERT_NE(trace.lap_series(trace_lap), nullptr);
            // The expected value is computed from the lap's own samples, apart from
            // lap_value_at(), so the trace's lookup and the pane's text are both checked against a
            // separate calculation.
            const auto expected = interpolated(trace.lap_series(trace_lap)->points(), x);
            const auto shown = trace.lap_value_at(trace_lap, x, telemetry::LapAxis::TrackDistance);
            const PlotValueEntry& entry = values.axes[0].channels[0].laps[lap];
            EXPECT_EQ(entry.unit, "km/h");
            if (lap != c.lap_with_value) {
                // A lap that does not reach x shows its value at the nearer end.
                EXPECT_FALSE(expected);
                const auto& points = trace.lap_series(trace_lap)->points();
                const double edge =
                    x < points.front().first ? points.front().second : points.back().second;
                EXPECT_EQ(entry.value, fmt::format("{:.1f}", edge));
                continue;
            }
            ASSERT_TRUE(expected && shown) << "lap " << lap;
            // Besides being plausible for a car on track, a speed this high is shown with one
            // decimal, which the text expected below relies on.
            EXPECT_GT(*expected, 20.0) << "km/h";
            EXPECT_NEAR(*shown, *expected, 1e-9);
            EXPECT_EQ(entry.value, fmt::format("{:.1f}", *expected));
        }
    }
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "telemetry_plot_amg.png"));

    // Beyond the plot's box on both sides, which ends at x 780 and y 280.
    QTest::mouseMove(qwindow, QPoint(790, 290));  // off the drawing area
    settle();
    EXPECT_FALSE(cursor().hover) << "leaving gives up the plot's own hover";
}

// The values pane lists only drawn traces, and an axis's rows end at its first trace without a
// value: rows below a gap would sit under the wrong channel.
TEST_F(PlotOnRealLaps, TheValuesPaneSkipsHiddenTracesAndEndsAnAxisAtATraceWithoutValues) {
    PersistedTelemetryPlot saved;
    saved.height = 260.0F;
    auto hidden_first = saved_axis("Hidden first", MandatoryChannel::Throttle);
    // An invisible line makes the first trace one that is not drawn; the Speed trace added behind
    // it should then be the axis's first entry in the pane.
    hidden_first.channels[0].line_style = saved_plot::LineStyle::Invisible;
    hidden_first.channels.push_back(saved_axis("", BaseChannel::Speed).channels[0]);
    auto gap_first = saved_axis("Gap first", BaseChannel::Speed);
    // Without a channel the first trace can have no value. The Throttle trace behind it would have
    // one, so its absence from the pane shows that the axis stopped at the gap.
    gap_first.channels[0].channel = std::nullopt;
    gap_first.channels.push_back(saved_axis("", MandatoryChannel::Throttle).channels[0]);
    saved.axes = {hidden_first, gap_first, saved_axis("Speed", BaseChannel::Speed)};
    auto other =
        TelemetryPlot::create(app, saved, std::make_shared<traces::AppTraceEnvironment>(app));
    const auto other_handle = test_app.open_window<PlotHost>(
        {800, 300}, [&](kui::Window&, kui::Context<PlotHost>&) { return PlotHost{other}; });
    const auto drawn = [&] {
        const auto& axes = other.read(app).axes();
        // The hidden trace and the one without a channel are left out of the wait, because the
        // values checked below do not come from them.
        for (const auto* trace : {&axes[0].traces[1], &axes[1].traces[1], &axes[2].traces[0]})
            if (trace->loading() || trace->drawn_laps().size() != 2)
                return false;
        return true;
    };
    for (int i = 0; i < 500 && !drawn(); ++i) {
        test_app.run_until_parked();
        test_app.draw(other_handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(drawn());

    const PlotValuesSnapshot values = other.read(app).values_at(100.0, app);
    ASSERT_EQ(values.axes.size(), 2u) << "the axis whose first trace has no value shows nothing";
    EXPECT_EQ(values.axes[0].title, "Hidden first");
    ASSERT_EQ(values.axes[0].channels.size(), 1u) << "the hidden throttle trace is left out";
    EXPECT_EQ(values.axes[0].channels[0].laps.size(), 2u);
    EXPECT_EQ(values.axes[0].channels[0].laps[0].unit, "km/h");
    // The dropped axis leaves no placeholder, so index 1 of the values is the third axis of the
    // plot. Code that matches the two by index has to allow for that.
    EXPECT_EQ(values.axes[1].title, "Speed");
}

// A display unit of another quantity than the laps' source reports for the channel is not used:
// the axis shows the quantity's default unit. The saved trace keeps the unit the user chose, as
// it keeps one of the channel's own quantity.
TEST_F(PlotOnRealLaps, AnUnfitDisplayUnitIsShownAsTheDefaultUnitAndStaysSaved) {
    PersistedTelemetryPlot saved = saved_plot_record();
    // Metres cannot express a speed, while percent fits the throttle: one override to be passed
    // over and one to be used, in the same plot.
    saved.axes[0].channels[0].display_unit_override =
        telemetry::ConcreteUnit(telemetry::DistanceUnit::Meters);
    saved.axes[1].channels[0].display_unit_override =
        telemetry::ConcreteUnit(telemetry::PercentageUnit::Percent);
    auto other =
        TelemetryPlot::create(app, saved, std::make_shared<traces::AppTraceEnvironment>(app));
    const auto other_handle = test_app.open_window<PlotHost>(
        {800, 300}, [&](kui::Window&, kui::Context<PlotHost>&) { return PlotHost{other}; });
    // Waiting for drawn laps matters here: the check below needs the quantity the laps' source
    // reports for the channel.
    const auto drawn = [&] {
        for (const PlotAxisTraces& axis : other.read(app).axes())
            if (axis.traces[0].loading() || axis.traces[0].drawn_laps().size() != 2)
                return false;
        return true;
    };
    for (int i = 0; i < 500 && !drawn(); ++i) {
        test_app.run_until_parked();
        test_app.draw(other_handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(drawn());
    const PersistedTelemetryPlot kept = other.read(app).to_persisted();
    EXPECT_EQ(kept.axes[0].channels[0].display_unit_override,
              telemetry::ConcreteUnit(telemetry::DistanceUnit::Meters))
        << "drawing laps does not change the saved plot";
    const auto shown = other.read(app).axis_display_unit_at(0);
    ASSERT_TRUE(shown);
    // The kind of quantity is compared and not a certain unit, so the test does not depend on
    // which speed unit is the default.
    EXPECT_EQ(shown->kind(), *other.read(app).axes()[0].traces[0].source_quantity())
        << "a distance unit cannot show a speed";
    EXPECT_EQ(kept.axes[1].channels[0].display_unit_override,
              telemetry::ConcreteUnit(telemetry::PercentageUnit::Percent));
}

// With every lap drawn, the selected laps keep the trace's look; a lap drawn only because the
// plot shows every lap gets its own line and a thin one-colour line over it, both under them.
TEST_F(PlotOnRealLaps, AllLapsDrawTheSelectedOnesInFullAndTheOthersOnceMoreInOneColour) {
    PersistedTelemetryPlot saved = saved_plot_record();
    // With one axis of one trace left, each layer counted below belongs to that trace.
    saved.axes.resize(1);
    // A visible fill lets the `filled` flag tell a lap's full drawing from the thin line drawn
    // over it.
    saved.axes[0].channels[0].fill_opacity = 0.3;
    saved.laps = application::records::widgets::DrawnLaps::all;
    // After the deselection below, the second lap is still in this outing but no longer in the
    // selection, and the plot still has to draw it.
    const auto panel = create_files_panel(app);
    app.update(panel,
               [&](FilesPanel& p, kui::Context<FilesPanel>& cx) { add_outing(p, cx, *outing); });
    auto all =
        TelemetryPlot::create(app, saved, std::make_shared<traces::AppTraceEnvironment>(app));
    const auto all_handle = test_app.open_window<PlotHost>(
        {800, 300}, [&](kui::Window&, kui::Context<PlotHost>&) { return PlotHost{all}; });
    // Returns at the first round in which the trace has drawn two laps, selected or not. FAIL()
    // ends this lambda and not the test, so the checks after it still run.
    const auto settle_all = [&] {
        for (int i = 0; i < 500; ++i) {
            test_app.run_until_parked();
            test_app.draw(all_handle);
            const traces::ChannelTrace& trace = all.read(app).axes()[0].traces[0];
            if (!trace.loading() && trace.drawn_laps().size() == 2)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the laps never loaded";
    };
    settle_all();
    using Layer = TelemetryPlotProbe::Layer;
    const std::vector<Layer> both = TelemetryPlotProbe::layers(all.read(app));
    ASSERT_EQ(both.size(), 2u) << "both laps are selected: no second pass";
    // The colour is taken from the layer itself, so this compares the two flags and leaves the
    // colours open.
    for (const Layer& layer : both)
        EXPECT_EQ(layer, (Layer{.extra = false, .filled = true, .colour = layer.colour}));

    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        deselect_lap(s, cx, laps[1].id(), 0);
    });
    settle_all();
    // One more frame after the wait, so that the layers and the screenshot come from a draw that
    // began with the laps loaded.
    test_app.draw(all_handle);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(all_handle), app, "plot_all_laps.png"));
    const kui::Hsla muted = orsolt::ui::design::visualization_tokens().muted;
    const std::vector<Layer> one = TelemetryPlotProbe::layers(all.read(app));
    // The layers are listed in drawing order: the unselected lap's own line, the one-colour line
    // over it, and the selected lap last and so on top. Two laps thus give three layers, where two
    // selected ones gave two.
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0], (Layer{.extra = false, .filled = true, .colour = muted}));
    EXPECT_EQ(one[1], (Layer{.extra = true, .filled = false, .colour = muted}));
    EXPECT_EQ(one[2], (Layer{.extra = false, .filled = true, .colour = one[2].colour}));
    EXPECT_NE(one[2].colour, muted) << "the selected lap on top, in its own colour";
}

// A speed axis showing its values along the full grid labels them with bare numbers: no label,
// the last one included, carries the unit.
TEST_F(PlotOnRealLaps, TheAxisValuesAreBareNumbersWithoutTheUnit) {
    PersistedTelemetryPlot saved = saved_plot_record();
    saved.axes.resize(1);
    // Axis values with the full grid is the setting under test; it is switched on for the speed
    // axis, whose unit "km/h" is easy to find in a label.
    saved.axes[0].axis_values = true;
    saved.axes[0].show_grid = saved_plot::ShowAxisGrid::ShowGrid;
    auto other =
        TelemetryPlot::create(app, saved, std::make_shared<traces::AppTraceEnvironment>(app));
    const auto other_handle = test_app.open_window<PlotHost>(
        {800, 300}, [&](kui::Window&, kui::Context<PlotHost>&) { return PlotHost{other}; });
    const auto drawn = [&] {
        const traces::ChannelTrace& speed = other.read(app).axes()[0].traces[0];
        return !speed.loading() && speed.drawn_laps().size() == 2;
    };
    for (int i = 0; i < 500 && !drawn(); ++i) {
        test_app.run_until_parked();
        test_app.draw(other_handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(drawn());
    test_app.draw(other_handle);
    std::vector<std::string> numbers;
    for (const kui::TextPrimitive* text :
         test_app.window(other_handle).scene().all<kui::TextPrimitive>()) {
        const std::string line(text->line.text());
        // Labels are told from other texts by a leading digit, so titles and a unit on its own are
        // passed over. The cast is needed because isdigit() is undefined for negative char values,
        // which the bytes of non-ASCII text can be.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line.front())))
            numbers.push_back(line);
    }
    // Without this minimum the loop below would pass on an axis that draws no labels at all.
    ASSERT_GE(numbers.size(), 3u) << "the axis draws its values";
    for (const std::string& label : numbers)
        EXPECT_EQ(label.find("km/h"), std::string::npos) << label;
}

// A plot too low for its values list: the rows run on below the list's end, where a shade of the
// pane's colour fades them out, and nothing shades the top before the list is scrolled.
TEST_F(PlotOnRealLaps, AValuesListTallerThanItsPlotIsShadedWhereRowsAreHidden) {
    // The same frame as PlotHost but 50 px high, too low for the title row and both lap rows
    // together.
    struct LowHost {
        kui::Entity<TelemetryPlot> plot;
        kui::AnyElement render(kui::Window&, kui::Context<LowHost>&) {
            return kui::into_any(
                kui::div()
                    .size_full()
                    .p(kui::px(20))
                    .child(
                        kui::div().w(kui::px(760)).h(kui::px(50)).child(kui::to_any_view(plot))));
        }
    };
    PersistedTelemetryPlot saved = saved_plot_record();
    saved.height = 50.0F;
    auto low =
        TelemetryPlot::create(app, saved, std::make_shared<traces::AppTraceEnvironment>(app));
    const auto low_handle = test_app.open_window<LowHost>(
        {800, 90}, [&](kui::Window&, kui::Context<LowHost>&) { return LowHost{low}; });
    // Runs a fixed number of frames and does not ask whether the traces are loaded: the shade
    // depends on the list's rows, of which there is one for each selected lap.
    for (int i = 0; i < 50; ++i) {
        test_app.run_until_parked();
        test_app.draw(low_handle);
    }
    const kui::Hsla panel = orsolt::ui::design::visualization_tokens().panel;
    std::vector<kui::Bounds> shaded;
    // A shade is a quad in the panel's hue, saturation and lightness that is partly transparent.
    // The strict bounds on alpha leave out the pane's own opaque background and strips that are
    // fully clear.
    for (const kui::QuadPrimitive* quad :
         test_app.window(low_handle).scene().all<kui::QuadPrimitive>())
        if (quad->background && quad->background->h == panel.h && quad->background->s == panel.s &&
            quad->background->l == panel.l && quad->background->a > 0.0F &&
            quad->background->a < 1.0F)
            shaded.push_back(quad->bounds);
    ASSERT_FALSE(shaded.empty()) << "the hidden rows below are shaded";
    // The shade may be made of several strips, so its height is taken from the topmost edge to the
    // lowest one. A shade at the top of the list would stretch this span and fail both checks
    // below.
    const float top =
        std::min_element(shaded.begin(), shaded.end(), [](const auto& a, const auto& b) {
            return a.top() < b.top();
        })->top();
    const float bottom =
        std::max_element(shaded.begin(), shaded.end(), [](const auto& a, const auto& b) {
            return a.bottom() < b.bottom();
        })->bottom();
    EXPECT_LE(bottom - top, 8.0F + 0.01F) << "at most the follow margin high";
    // The first 20 px are the host's padding, the second the title row.
    EXPECT_GT(top, 20.0F + 20.0F) << "below the title row: the top is not shaded";
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(low_handle), app, "plot_values_shade.png"));
}

// Each lap's values reserve the widest text its whole value range can give (its minimum's, its
// maximum's, or a value's just below 3), so the values column and the drawing area beside it
// keep their widths while the pointer moves over values of other lengths.
TEST_F(PlotOnRealLaps, TheValuesColumnReservesEachLapsWidestValueAndKeepsItsWidth) {
    // Works out the expected text from the range alone. Values just below 3 are tried because they
    // still take two decimals: for 0 to 5 the candidates are "0.00", "5.0", "0.00" and "3.00". On
    // equal lengths the last one wins, here "3.00", and the order counts because the exact text is
    // compared.
    const auto widest_of = [](std::pair<double, double> range, std::uint16_t (*decimals)(double)) {
        std::string widest;
        // Clamping keeps the two values near 3 inside the lap's range: for 50 to 180 both become
        // 50, and "180.0" is the widest.
        for (double v :
             {range.first, range.second, std::clamp(-2.999999999999999, range.first, range.second),
              std::clamp(2.999999999999999, range.first, range.second)}) {
            const std::string text = fmt::format("{:.{}f}", v, decimals(v));
            if (text.size() >= widest.size())
                widest = text;
        }
        return widest;
    };
    // Speed and throttle both take two decimals below 3 and one from there.
    const auto decimals = [](double v) -> std::uint16_t { return std::abs(v) < 3.0 ? 2 : 1; };
    // The pointer has to be on the drawing area first, since the hover's value is read below.
    QTest::mouseMove(qwindow, QPoint(static_cast<int>(area().left() + 40), 150));
    settle();
    const float first_width = area().size.width;
    const PlotValuesSnapshot values = plot->read(app).values_at(cursor().hover->value, app);
    ASSERT_EQ(values.axes.size(), 2u);
    for (std::size_t a = 0; a < 2; ++a) {
        const traces::ChannelTrace& trace = plot->read(app).axes()[a].traces[0];
        for (std::size_t lap = 0; lap < 2; ++lap) {
            // The range is that of the whole lap and not of the value under the pointer, so the
            // reserved text does not change as the pointer moves.
            const auto range =
                trace.lap_y_range(traces::TraceLap{.identity = laps[lap].id()}, false);
            ASSERT_TRUE(range);
            const PlotValueEntry& entry = values.axes[a].channels[0].laps[lap];
            EXPECT_EQ(entry.widest, widest_of(*range, decimals)) << "axis " << a << " lap " << lap;
            EXPECT_GE(entry.widest.size(), entry.value.size());
        }
    }
    // These places lie far apart along the axis, so the values shown differ; the area's width may
    // not follow them.
    for (const float fraction : {0.3F, 0.6F, 0.9F}) {
        QTest::mouseMove(
            qwindow, QPoint(static_cast<int>(area().left() + area().size.width * fraction), 150));
        settle();
        EXPECT_FLOAT_EQ(area().size.width, first_width) << "at " << fraction;
    }
}

// A plot hears each change of the cursor and the lap selection once: one more plot on the same
// state adds one handler run per change.
TEST_F(PlotOnRealLaps, EachChangeOfTheStateItDrawsRunsThePlotsHandlerOnce) {
    const auto& cursor = app.global<CursorEntity>().entity;
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    // Counts up with every change made, so that no change repeats the state before it. With three
    // cases the highlight is made in rounds 3 and 6, which pick laps[1] and then laps[0]. With an
    // even number of cases both passes would pick the same lap, and the second highlight would
    // change nothing.
    int round = 0;
    struct Case {
        const char* change;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"the cursor moves",
         [&] {
             app.update(cursor, [&](CursorState& c, CursorContext& cx) {
                 set_value(c, cx, 100.0 + ++round, 0);
             });
         }},
        {"the pointer hovers",
         [&] {
             app.update(cursor, [&](CursorState& c, CursorContext& cx) {
                 set_hover(c, cx, laps[0].id(), 50.0 + ++round);
             });
         }},
        {"another lap is highlighted",
         [&] {
             app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
                 highlight_lap(s, cx, laps[++round % 2].id());
             });
         }},
    };
    // Settling first keeps work left over from the previous change out of the count. After the
    // change the queue is run but nothing is drawn, so handlers called by drawing do not add to
    // it.
    const auto runs_of = [&](const Case& c) {
        settle();
        const std::uint64_t before = kui::handler_calls();
        c.make();
        test_app.run_until_parked();
        return kui::handler_calls() - before;
    };
    // The counts with the fixture's plot alone are the baseline. They have to be complete before
    // the second plot exists, as other listeners to the same state are counted in them too.
    std::vector<std::uint64_t> alone;
    for (const Case& c : cases)
        alone.push_back(runs_of(c));
    // This plot is in no window; it only has to exist and listen, and the variable keeps it alive
    // through the loop.
    auto second = TelemetryPlot::create(app, saved_plot_record(),
                                        std::make_shared<traces::AppTraceEnvironment>(app));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(runs_of(cases[i]), alone[i] + 1) << cases[i].change;
}

// Each trace hears of a lap's new data: the plot draws again for a lap it draws, and a lap of the
// outing it does not draw (its traces draw no script) leaves it alone.
TEST_F(PlotOnRealLaps, ALapsNewDataDrawsThePlotAgainOnlyWhenItDrawsTheLap) {
    const kui::EntityId outing = *laps[0].read(app).owner;
    // Holds the same data as the second lap but is an entity of its own that is not selected, so
    // the plot can tell it apart only by identity.
    const auto undrawn = create_outing_lap(app, run.laps[1], outing);
    // Describes a change that covers all ten places of a lap that was ten long before and after,
    // so nothing is left out of the reported range.
    const LapChangeRange whole{
        .start = 0, .end = 10, .before = 10, .after = 10, .kind = 1, .flag = 0};
    (void)kui::entity_revision(app, *plot);
    // Counts how often the plot's entity was marked as changed by one replacement. The data passed
    // in is what the lap already holds, so a redraw comes from the report of the change and not
    // from a difference in values.
    const auto notifies_of = [&](const kui::Entity<RevisionedLap>& lap,
                                 const telemetry::LapPtr& data) {
        settle();
        const std::uint64_t before = kui::entity_revision(app, *plot);
        replace_lap(app, lap, data, whole);
        test_app.run_until_parked();
        return kui::entity_revision(app, *plot) - before;
    };
    EXPECT_EQ(notifies_of(undrawn, run.laps[1]), 0U) << "a lap the plot does not draw";
    EXPECT_GT(notifies_of(laps[0], run.laps[0]), 0U) << "a drawn lap";
    // The drawn lap's trace may load again after the replacement; the plot has to end up with both
    // laps, not just the one left alone.
    wait_for_traces();
    EXPECT_EQ(speed_trace().drawn_laps().size(), 2U);
}

TEST_F(PlotOnRealLaps, AClickSetsTheCursorWhereThePointerIs) {
    const QPoint at(static_cast<int>(area().left() + area().size.width * 0.25F), 150);
    // Worked out before the click, with the range that is shown when it lands.
    const double expected = value_under(static_cast<float>(at.x()));
    // Press and release at one point make this a click; the same button with a move in between
    // marks a comparison range instead.
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, at);
    settle();
    EXPECT_NEAR(cursor().value, expected, 1e-6 * shown_range().second);
}

TEST_F(PlotOnRealLaps, AClickOnTheRowsHandleOrButtonsDoesNotMoveTheCursor) {
    int pressed = 0;
    app.update(*plot, [&](TelemetryPlot& p, kui::Context<TelemetryPlot>& cx) {
        // Stands in for the page that gives a row its actions: both buttons count into one
        // variable, there is no expand action, and the drag handle is returned without being made
        // a drag source.
        p.set_row_actions({.open_settings = [&](kui::Window&, kui::App&) { ++pressed; },
                           .remove = [&](kui::App&) { ++pressed; },
                           .toggle_expanded = nullptr,
                           .expanded = false,
                           .drag_source = [](kui::Div handle) { return handle; }});
        // Makes the plot render again, so that the buttons are there to be found by their labels.
        cx.notify();
    });
    QTest::mouseMove(qwindow, QPoint(static_cast<int>(area().center().x), 150));
    settle();
    // Read once the pointer's move has settled, so that a difference later can come only from the
    // clicks.
    const double before = cursor().value;
    // Finds a button by its accessible label and clicks its centre, so the test does not depend on
    // where the row places it. A missing label ends this lambda alone; the count of presses at the
    // end shows that nothing was clicked.
    auto click_on = [&](std::string_view label) {
        const kui::Window::AccessNode* found = nullptr;
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.label.view() == label)
                found = &node;
        ASSERT_NE(found, nullptr) << label;
        // The point is taken before settle() draws the next frame and the nodes with it.
        const QPoint at(static_cast<int>(found->bounds.center().x),
                        static_cast<int>(found->bounds.center().y));
        QTest::mouseMove(qwindow, at);
        settle();
        QTest::mouseClick(qwindow, Qt::LeftButton, {}, at);
        settle();
    };
    for (const char* button : {"Settings", "Remove"}) {
        click_on(button);
        EXPECT_EQ(cursor().value, before) << button;
    }
    EXPECT_EQ(pressed, 2) << "each button did its own work";

    const kui::Bounds box = plot->read(app).measured_bounds().value();
    const float rem = test_app.window(handle).rem_size();
    namespace design = orsolt::ui::design;
    const float tile = design::design_geometry("icon_tile") * rem;
    // The handle's centre is worked out from the design: padding, then half an icon tile. For the
    // vertical part the plot's own function is asked, because a low plot gives up some of its
    // padding.
    const QPoint handle_at(
        static_cast<int>(box.left() + design::design_geometry("plot_padding") * rem + tile / 2),
        static_cast<int>(
            box.top() + TelemetryPlot::vertical_padding(plot->read(app).height(), rem) + tile / 2));
    QTest::mouseMove(qwindow, handle_at);
    settle();
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, handle_at);
    settle();
    EXPECT_EQ(cursor().value, before) << "the drag handle";
}

TEST_F(PlotOnRealLaps, TheWheelZoomsAroundThePointerAndARightButtonDragPans) {
    const auto [start, end] = shown_range();
    const QPoint at(static_cast<int>(area().left() + area().size.width * 0.5F), 150);
    // The value under the pointer before the zoom; the same pixel has to show it afterwards.
    const double pinned = value_under(static_cast<float>(at.x()));
    wheel(at, {}, {0, 1200}, Qt::ControlModifier);
    auto [zoomed_start, zoomed_end] = shown_range();
    EXPECT_LT(zoomed_end - zoomed_start, end - start) << "turning away zooms in";
    EXPECT_NEAR(value_under(static_cast<float>(at.x())), pinned, 1e-6 * end);

    // A count of trace layers drawn so far. A hover moves the cursor line and the values but may
    // not add to it, since drawing the traces again for each move would be costly.
    const std::uint64_t drawn = plot->read(app).rasterised_layers();
    QTest::mouseMove(qwindow, at + QPoint(40, 0));
    settle();
    EXPECT_EQ(plot->read(app).rasterised_layers(), drawn) << "a hover move draws no trace again";

    // The pan has to keep this width and shift both ends alike. Zooming in first leaves part of
    // the extent hidden to the left for the drag to uncover.
    const double span = zoomed_end - zoomed_start;
    QTest::mousePress(qwindow, Qt::RightButton, {}, at);
    QTest::mouseMove(qwindow, at + QPoint(100, 0));
    QTest::mouseRelease(qwindow, Qt::RightButton, {}, at + QPoint(100, 0));
    settle();
    const auto [panned_start, panned_end] = shown_range();
    EXPECT_NEAR(panned_end - panned_start, span, 1e-6 * span);
    // 100 px are converted at the zoomed scale: in an area 500 px wide showing 50 m, the start
    // moves down by 10 m.
    EXPECT_NEAR(panned_start, zoomed_start - span * 100.0 / area().size.width, 1e-3 * span)
        << "dragging right shows what lies left";
    // No click has set the cursor in this test, so its value is still 0 unless the right button's
    // release was taken for a click.
    EXPECT_NEAR(cursor().value, 0.0, 1e-9) << "the drag's release does not move the cursor";
    EXPECT_FALSE(cursor().comparison);
}

// A right drag with Control moves the highlighted lap along the plot's axis by as far as the
// pointer moved, and leaves the view; on track distance no lap moves and the drag pans.
// The values pane's lap rows are tab stops: the keyboard reaches the first lap's row, and Enter
// makes that lap the active one, as a press on the row does.
TEST_F(PlotOnRealLaps, TheKeyboardReachesALapsValuesRowAndEnterMakesItTheActiveLap) {
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    // The second lap is made active first, so that Enter on the first lap's row has a change to
    // show.
    app.update(selection,
               [&](SelectedLaps& s, SelectionContext& cx) { highlight_lap(s, cx, laps[1].id()); });
    settle();
    // The first tab stop in this window is the first lap's row, so one step is enough.
    test_app.window(handle).focus_next();
    settle();
    test_app.simulate_keystroke(handle, "enter");
    settle();
    const auto active = highlighted_lap(selection.read(app));
    ASSERT_TRUE(active);
    EXPECT_EQ(active->id(), laps[0].id());
}

// A lap row keeps its focus handle while its lap is away: the row that comes back at the same
// place is still the focused one, and Enter makes its lap the active one.
TEST_F(PlotOnRealLaps, AValuesRowThatComesBackKeepsItsFocus) {
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    kui::Window& window = test_app.window(handle);
    // Two steps from no focus: the first lap's row, then the second's.
    window.focus_next();
    settle();
    window.focus_next();
    settle();
    ASSERT_TRUE(window.focused()) << "the second lap's row";
    app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
        deselect_lap(s, cx, laps[1].id(), 0);
    });
    // Several frames are drawn without the row, long enough for its focus to be lost if the focus
    // lived only as long as the row is drawn.
    for (int frame = 0; frame < 3; ++frame)
        settle();
    // The lap is selected again behind the first, so its row returns to the second place. Making
    // the first lap active in the same update gives Enter something to change.
    app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
        select_lap(s, cx, LapHandle::of_lap(laps[1], *outing), 0);
        highlight_lap(s, cx, laps[0].id());
    });
    wait_for_traces();
    test_app.simulate_keystroke(handle, "enter");
    settle();
    const auto active = highlighted_lap(selection.read(app));
    ASSERT_TRUE(active);
    EXPECT_EQ(active->id(), laps[1].id());
}

// A lap row is a whole number of device pixels high: at a scale where the row's height in device
// pixels has a fraction, its texts still sit where a row of that height rounded puts them
// (an offset of -1 would lift a value one device pixel above its row).
TEST_F(PlotOnRealLaps, TheValuesRowsCentreTheirTextsInWholeDevicePixels) {
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    // Makes the second row the active one, which is why the check below takes the active value's
    // offset for row 1.
    app.update(selection,
               [&](SelectedLaps& s, SelectionContext& cx) { highlight_lap(s, cx, laps[1].id()); });
    struct Case {
        float scale;
        // Device pixels from the row's top: a value, the active lap's value, a unit.
        float value;
        // The active lap's value is set in larger type, so at the same row height its text starts
        // at another offset than the other lap's.
        float active_value;
        float unit;
    };
    const Case cases[] = {
        {1.0F, 0, 2, 5},
        {1.48F, 0, 3, 7},  // 29.6 device pixels high: a row of 30
        {1.74F, 0, 3, 9},  // 34.8: a row of 35
    };
    kui::Window& window = test_app.window(handle);
    // Row heights follow the rem, and the offsets in the cases hold for this one, where a row is
    // 20 px high before scaling.
    window.set_rem_size(14);
    for (const Case& c : cases) {
        window.set_scale_factor(c.scale);
        // Two frames after the change of scale, so that the rows and texts read below do not come
        // from the first frame drawn at it.
        settle();
        settle();
        std::vector<kui::Bounds> rows;
        // Lap rows are found by their accessible label, in the order of the laps.
        for (const auto& node : window.access_nodes())
            if (node.info.label.view() == "Set active lap")
                rows.push_back(node.bounds);
        ASSERT_EQ(rows.size(), 2U) << c.scale;
        std::size_t checked = 0;
        for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>()) {
            const std::string line(text->line.text());
            // A text belongs to the row its vertical middle falls in, with a pixel to spare at
            // either edge. Its origin could not be used for that, since a text set too high may
            // start above its row and that is the error looked for.
            const float middle = text->origin.y + text->line_height / 2;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const kui::Bounds& row = rows[r];
                if (line.empty() || text->origin.x < row.left() || text->origin.x > row.right() ||
                    middle < row.top() - 1 || middle > row.bottom() + 1)
                    continue;
                // A digit or a minus sign marks a value, anything else in the row a unit.
                const bool value =
                    std::isdigit(static_cast<unsigned char>(line.front())) || line.front() == '-';
                const float expected = !value ? c.unit : r == 1 ? c.active_value : c.value;
                // The distance from the row's top is turned into device pixels, where it has to be
                // a whole number: 2 px down at scale 1, 3 device pixels at 1.48.
                EXPECT_NEAR((text->origin.y - row.top()) * c.scale, expected, 0.01F)
                    << "scale " << c.scale << " row " << r << ": " << line;
                ++checked;
            }
        }
        // The loop checks nothing when no text matches a row, so a minimum count keeps it from
        // passing empty.
        EXPECT_GE(checked, 6U) << "two values and a unit in each row at scale " << c.scale;
    }
}

TEST_F(PlotOnRealLaps, ARightDragWithControlMovesTheHighlightedLapAlongTheAxis) {
    const auto& selection = app.global<SelectedLapsEntity>().entity;
    app.update(selection,
               [&](SelectedLaps& s, SelectionContext& cx) { highlight_lap(s, cx, laps[1].id()); });
    struct Case {
        const char* name;
        CursorAxis axis;
        bool moves;
    };
    const Case cases[] = {
        {"over distance", CursorAxis::distance, true},
        {"over time", CursorAxis::time, true},
        {"over track distance", CursorAxis::track_distance, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each axis has its own positions for the laps, so the traces are waited for again after
        // the switch.
        app.update(app.global<CursorEntity>().entity,
                   [&](CursorState& s, CursorContext& cx) { set_axis(s, cx, c.axis); });
        wait_for_traces();
        // Zoomed in around the middle, so that a pan would show.
        const QPoint middle(static_cast<int>(area().left() + area().size.width * 0.5F), 150);
        wheel(middle, {}, {0, 1200}, Qt::ControlModifier);
        // A copy, because the drag changes the entry in the selection. Offsets stay from case to
        // case, so each case checks the difference and not the offset itself.
        const SelectedLapEntry before = *selection.read(app).find(laps[1].id());
        const auto [start, end] = shown_range();
        const QPoint at(static_cast<int>(area().left() + area().size.width * 0.25F), 150);
        // 100 px in units of the axis, seconds over time and metres over distance, at the zoomed
        // scale.
        const double moved = (end - start) * 100.0 / area().size.width;
        QTest::mousePress(qwindow, Qt::RightButton, Qt::ControlModifier, at);
        QTest::mouseMove(qwindow, at + QPoint(100, 0));
        QTest::mouseRelease(qwindow, Qt::RightButton, Qt::ControlModifier, at + QPoint(100, 0));
        settle();
        const SelectedLapEntry after = *selection.read(app).find(laps[1].id());
        const double time_moved = after.time_offset_seconds - before.time_offset_seconds;
        const double distance_moved = after.distance_offset_meters - before.distance_offset_meters;
        // Just the offset that belongs to the current axis may move: a drag over time leaves the
        // distance offset alone and the other way round, and over track distance both stay.
        EXPECT_NEAR(time_moved, c.moves && c.axis == CursorAxis::time ? moved : 0.0, 1e-3 * moved);
        EXPECT_NEAR(distance_moved, c.moves && c.axis == CursorAxis::distance ? moved : 0.0,
                    1e-3 * moved);
        EXPECT_EQ(selection.read(app).find(laps[0].id())->time_offset_seconds, 0.0)
            << "the other lap stays";
        const auto [after_start, after_end] = shown_range();
        // With Control held the drag does one thing or the other: either the lap moves and the
        // range keeps its exact start, or no lap can move and the range pans left.
        if (c.moves)
            EXPECT_DOUBLE_EQ(after_start, start) << "the view stays";
        else
            EXPECT_LT(after_start, start) << "the view pans";
    }
}

TEST_F(PlotOnRealLaps, ALeftDragMarksTheComparisonRangeAndAMiddleDragZoomsToItsRange) {
    const float left = area().left();
    const float width = area().size.width;
    const QPoint from(static_cast<int>(left + width * 0.25F), 150);
    const QPoint to(static_cast<int>(left + width * 0.5F), 150);
    // Both values are read before the first drag; the zoom further down changes which value lies
    // under a pixel.
    const double low = value_under(static_cast<float>(from.x()));
    const double high = value_under(static_cast<float>(to.x()));

    // Dragged from right to left, so the check also shows that the range is stored with its lower
    // end first.
    QTest::mousePress(qwindow, Qt::LeftButton, {}, to);
    QTest::mouseMove(qwindow, from);
    QTest::mouseRelease(qwindow, Qt::LeftButton, {}, from);
    settle();
    ASSERT_TRUE(cursor().comparison);
    EXPECT_NEAR(cursor().comparison->first, low, 1e-6 * high);
    EXPECT_NEAR(cursor().comparison->second, high, 1e-6 * high);
    EXPECT_NEAR(cursor().value, 0.0, 1e-9) << "the drag's release does not move the cursor";

    QTest::mousePress(qwindow, Qt::MiddleButton, {}, from);
    QTest::mouseMove(qwindow, to);
    settle();
    // During the drag the range is held in `zoom`; the release clears it and makes it the visible
    // range.
    ASSERT_TRUE(cursor().zoom) << "the zoom range follows the drag";
    QTest::mouseRelease(qwindow, Qt::MiddleButton, {}, to);
    settle();
    EXPECT_FALSE(cursor().zoom);
    const auto [zoomed_start, zoomed_end] = shown_range();
    EXPECT_NEAR(zoomed_start, low, 1e-6 * high);
    EXPECT_NEAR(zoomed_end, high, 1e-6 * high);

    // A middle click shows the whole extent again.
    QTest::mouseClick(qwindow, Qt::MiddleButton, {}, to);
    settle();
    EXPECT_FALSE(cursor().visible);
}

// The readout beside a marked range gives, for every lap, the change of each shown channel
// across the range: signed, with the channel's decimals for that change, and its unit; a lap
// without values at both ends reads "-".
TEST_F(PlotOnRealLaps, TheRangeReadoutShowsEachLapsChangeAcrossTheMarkedRange) {
    // A plot whose traces show their values, in a window of its own.
    PersistedTelemetryPlot saved = saved_plot_record();
    // The readout gives the channels whose values are shown, so the traces have to be switched to
    // show theirs.
    for (auto& axis : saved.axes)
        for (auto& channel : axis.channels)
            channel.show_value = true;
    // The fixture's plot, window handle and QWindow are all replaced, so that area(), settle() and
    // speed_trace() refer to the new window from here on.
    plot = TelemetryPlot::create(app, saved, std::make_shared<traces::AppTraceEnvironment>(app));
    handle = test_app.open_window<PlotHost>(
        {800, 300}, [&](kui::Window&, kui::Context<PlotHost>&) { return PlotHost{*plot}; });
    qwindow = QGuiApplication::topLevelWindows().last();
    wait_for_traces();
    const float left = area().left();
    const float width = area().size.width;
    // Between a tenth and three tenths of the track, a stretch the first lap runs through.
    const QPoint from(static_cast<int>(left + width * 0.1F), 150);
    const QPoint to(static_cast<int>(left + width * 0.3F), 150);
    QTest::mousePress(qwindow, Qt::LeftButton, {}, from);
    QTest::mouseMove(qwindow, to);
    QTest::mouseRelease(qwindow, Qt::LeftButton, {}, to);
    settle();
    ASSERT_TRUE(cursor().comparison);
    const auto [first, second] = *cursor().comparison;
    // All texts of the window are collected after the drag, and the expected ones are looked up
    // among them wherever they stand.
    std::vector<std::string> shown;
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        shown.emplace_back(line->line.text());
    const auto drawn = [&](const std::string& text) {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    std::size_t with_change = 0;
    for (std::size_t lap = 0; lap < 2; ++lap) {
        SCOPED_TRACE(lap);
        const auto trace_lap = traces::TraceLap{.identity = laps[lap].id()};
        const auto axis = telemetry::LapAxis::TrackDistance;
        const auto a = speed_trace().lap_value_at(trace_lap, first, axis);
        const auto b = speed_trace().lap_value_at(trace_lap, second, axis);
        // A value is needed at both ends; one missing end makes the change unknown.
        if (!a || !b) {
            EXPECT_TRUE(drawn("-"));
            continue;
        }
        const double change = *b - *a;
        // Speed changes below 3 km/h get two decimals, larger ones one.
        const int decimals = std::abs(change) < 3.0 ? 2 : 1;
        // A minus sign comes from the number itself, so just the plus is added: 4.26 gives "+4.3
        // km/h", -1.5 gives "-1.50 km/h", and no change gives "+0.00 km/h".
        const std::string text =
            fmt::format("{}{:.{}f} km/h", change >= 0.0 ? "+" : "", change, decimals);
        EXPECT_TRUE(drawn(text)) << text;
        with_change += 1;
    }
    // Keeps the test from passing on dashes alone.
    EXPECT_GE(with_change, 1U) << "the first lap runs through the range";
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "telemetry_plot_range_readout.png"));
}

TEST_F(PlotOnRealLaps, DeltaTIsDrawnAgainstTheReferenceLapOnceOneIsChosen) {
    auto& cursor_entity = app.global<CursorEntity>().entity;
    app.update(cursor_entity, [](CursorState& c, CursorContext& cx) {
        set_axis(c, cx, CursorAxis::distance);  // both laps start at 0 m driven
    });
    PersistedTelemetryPlot saved;
    saved.height = 200.0F;
    saved.axes.push_back(saved_axis("Delta T", telemetry::scripting::ComputedChannel::DeltaT));
    // Created without a trace environment and shown in no window, so nothing refreshes its traces;
    // the lambda below does that by hand.
    const auto delta = TelemetryPlot::create(app, saved);
    // Starts a refresh, waits while the trace is loading, at most 500 rounds of 5 ms, and runs the
    // queue once more so the finished result is taken in. What it returns is a copy of the
    // entries, so `before` keeps its texts when the reference changes.
    const auto values_at_100m = [&] {
        app.update(delta, [&](TelemetryPlot& p, kui::Context<TelemetryPlot>&) {
            for (auto& trace : p.axes()[0].traces)
                trace.refresh_unless_gated();
        });
        for (int i = 0; i < 500 && delta.read(app).axes()[0].traces[0].loading(); ++i) {
            test_app.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test_app.run_until_parked();
        return delta.read(app).values_at(100.0, app).axes[0].channels[0].laps;
    };
    // Selecting the first lap made it the reference; the reference lap is listed first.
    const auto before = values_at_100m();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].value, "0.000");
    EXPECT_EQ(before[0].unit, "s");
    ASSERT_FALSE(before[1].value.empty());
    EXPECT_NE(before[1].value, "0.000") << "the laps drive their first 100 m apart";

    // Copied out of the selection before the update that changes it.
    const LapHandle second = app.global<SelectedLapsEntity>().entity.read(app).entries[1].lap;
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        EXPECT_TRUE(set_reference(s, cx, second, 0));
    });
    const auto after = values_at_100m();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].value, "0.000") << "the new reference";
    // The reference is listed first, so after the switch index 1 is the other lap of the pair:
    // "0.213" should turn into "-0.213". Each text is rounded to three decimals and may be off by
    // 0.0005, so the two together can differ by 0.001; the tolerance leaves a little more.
    EXPECT_NEAR(std::stod(after[1].value), -std::stod(before[1].value), 0.0015)
        << "the old reference now differs by as much the other way";
}

// The two laps of the VBO run, the first the reference, on the track along the run's path.
struct PlotOnVboLaps : PlotOnRealLaps {
    // Runs after the base's members are set and before SetUp(), which then takes its laps and its
    // track from this run.
    PlotOnVboLaps() { run = traces::test::vbo_laps(); }
};

// The delta time in milliseconds, read from an input whose default is Delta T.
constexpr std::string_view delta_ms_script = R"(return { name = "Delta ms", unit = "ms",
  inputs = { { name = "dt", kind = "channel", unit = "s", default = { predefined = "delta_t" } } },
  on_sample = function(state, sample, emit)
    local v = sample.channels.dt
    if v ~= nil then emit({ timestamp = sample.time, value = v * 1000 }) end
  end })";

Channel delta_ms_channel() {
    const std::string source(delta_ms_script);
    // The name, the unit and the input's default come from the script's own declaration, and the
    // channel is built from that declaration with the same source. The input dt is left at its
    // default, so it reads Delta T.
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return telemetry::scripting::MathChannel::scripted(
        telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source, std::nullopt));
}

// A plot showing Delta T beside a script that reads it draws the script's trace as Delta T a
// thousand times larger, lap for lap, against the reference the selection names; choosing the
// other lap as the reference draws both against it.
TEST_F(PlotOnVboLaps, AScriptReadingDeltaTDrawsAgainstTheSelectedReference) {
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::distance); });
    PersistedTelemetryPlot saved;
    saved.height = 200.0F;
    saved.axes.push_back(saved_axis("Delta", telemetry::scripting::ComputedChannel::DeltaT));
    // The second trace starts as a copy of the first and differs from it in its channel alone, so
    // both are drawn on one axis with the same settings.
    saved.axes[0].channels.push_back(saved.axes[0].channels[0]);
    saved.axes[0].channels[1].channel = delta_ms_channel();
    const auto delta = TelemetryPlot::create(app, saved);
    // Refreshes both traces and waits until neither is loading nor has a retry pending. The retry
    // counts as unfinished work because the script's trace depends on Delta T, which may not be
    // ready when it first runs.
    const auto computed = [&] {
        app.update(delta, [&](TelemetryPlot& p, kui::Context<TelemetryPlot>&) {
            for (auto& trace : p.axes()[0].traces)
                trace.refresh_unless_gated();
        });
        const auto busy = [&] {
            for (const auto& trace : delta.read(app).axes()[0].traces)
                if (trace.loading() || trace.retry_pending())
                    return true;
            return false;
        };
        for (int i = 0; i < 500 && busy(); ++i) {
            test_app.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test_app.run_until_parked();
    };
    // Each lap's script points, checked against its Delta T points; the last delta of each lap.
    const auto last_deltas = [&] {
        std::vector<double> last;
        for (const auto& lap : laps) {
            const auto trace_lap = traces::TraceLap{.identity = lap.id()};
            auto& traces = const_cast<TelemetryPlot&>(delta.read(app)).axes()[0].traces;
            const traces::LapSeries* seconds = traces[0].lap_series(trace_lap);
            const traces::LapSeries* milliseconds = traces[1].lap_series(trace_lap);
            EXPECT_TRUE(seconds && milliseconds) << "lap " << last.size();
            // Returns what was gathered so far, because ASSERT cannot be used in a lambda that
            // returns a value; the size checks at the end then catch the missing lap.
            if (!seconds || !milliseconds)
                return last;
            const auto& expected = seconds->points();
            const auto& got = milliseconds->points();
            // Enough points that the comparison covers a real curve and not a handful of samples.
            EXPECT_GT(expected.size(), 100u);
            EXPECT_EQ(got.size(), expected.size());
            // Stops at the shorter of the two, so a difference in length is reported above and
            // does not read past an end.
            for (std::size_t p = 0; p < std::min(got.size(), expected.size()); ++p) {
                EXPECT_DOUBLE_EQ(got[p].first, expected[p].first);
                // 0.25 s in the first trace has to be 250 in the second, at the same place on the
                // axis.
                EXPECT_NEAR(got[p].second, expected[p].second * 1000.0, 1e-6) << p;
            }
            last.push_back(expected.empty() ? 0.0 : expected.back().second);
        }
        return last;
    };
    computed();
    // Has to be taken before the reference is changed, since the same traces are computed anew
    // afterwards.
    const auto against_first = last_deltas();
    const PlotValuesSnapshot values = delta.read(app).values_at(100.0, app);
    ASSERT_EQ(values.axes.size(), 1u);
    ASSERT_EQ(values.axes[0].channels.size(), 2u);
    ASSERT_EQ(values.axes[0].channels[1].laps.size(), 2u);
    EXPECT_FALSE(values.axes[0].channels[1].laps[1].value.empty()) << "the pane shows its value";

    const LapHandle second = app.global<SelectedLapsEntity>().entity.read(app).entries[1].lap;
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        EXPECT_TRUE(set_reference(s, cx, second, 0));
    });
    computed();
    const auto against_second = last_deltas();
    ASSERT_EQ(against_first.size(), 2u);
    ASSERT_EQ(against_second.size(), 2u);
    // Exactly zero, as the reference lap is measured against itself; the other lap's last delta
    // must not be zero, or the switch of reference would show no difference.
    EXPECT_EQ(against_first[0], 0.0) << "the reference against itself";
    EXPECT_NE(against_first[1], 0.0);
    EXPECT_NE(against_second[0], 0.0) << "the first lap now against the second";
    EXPECT_EQ(against_second[1], 0.0);
}

struct PageHost {
    kui::Entity<TelemetryPage> page;
    // Created at the first render, where the app is at hand, and kept so that later frames use the
    // same layer. It holds the page by a weak handle.
    std::optional<kui::Entity<HoverLayer>> hover_layer{};
    kui::AnyElement render(kui::Window& window, kui::Context<PageHost>& cx) {
        // The host shows its page as the root view does, so the page's traces refresh, with the
        // hover layer over it.
        (void)page_gate_set_active(page.id());
        if (!hover_layer)
            hover_layer = cx.app().new_entity_with(HoverLayer{.page = page.downgrade()});
        auto view = kui::div();
        // Added after the page, because the layer has to lie over the plots it draws on.
        view.relative_position()
            .size_full()
            .bg(orsolt::ui::design::design_color("app"))
            .child(page)
            .child(*hover_layer);
        orsolt::ui::Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

TEST_F(PlotOnRealLaps, TheBasicTelemetryPageDrawsTheSelectedLaps) {
    orsolt::ui::init(app);
    register_page_actions(app);
    // Plot rows have to be installed before the page is built, as the page makes its row views
    // from the record at that point.
    install_plot_rows(app);
    const auto page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
    kui::WindowOptions options;
    options.size = {1400, 900};
    const kui::WindowHandle page_window =
        *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            return kui::to_any_view(
                orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(PageHost{page})), w, a));
        });
    std::size_t plots = 0;
    const auto loading = [&] {
        // Counted afresh on every call. The function returns at the first loading trace, so the
        // count is complete only after a call that returned false.
        plots = 0;
        for (const PageRow& row : page.read(app).rows) {
            const auto plot = row.plot.view.downcast<TelemetryPlot>();
            // Rows that hold something other than a plot are passed over, both in the wait and in
            // the count.
            if (!plot)
                continue;
            ++plots;
            for (const PlotAxisTraces& axis : plot->read(app).axes())
                for (const traces::ChannelTrace& trace : axis.traces)
                    if (trace.loading())
                        return true;
        }
        return false;
    };
    // Each round runs the queue and draws before it asks, so traces that load because they are
    // drawn get going.
    for (int i = 0; i < 500 && (test_app.run_until_parked(), test_app.draw(page_window), loading());
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(plots, 7u) << "Delta T, Speed, Brake, Throttle, Steering Angle, Lateral Offset, Gear";
    EXPECT_FALSE(loading());
    test_app.draw(page_window);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(page_window), app,
                                         "basic_telemetry_page_amg.png"));
}

TEST_F(PlotOnRealLaps, ThePagesHoverLayerDrawsEveryPlotsOverlayAndFlagsTheLastPlotRow) {
    orsolt::ui::init(app);
    register_page_actions(app);
    install_plot_rows(app);
    const auto page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
    kui::WindowOptions options;
    options.size = {1400, 900};
    const kui::WindowHandle page_window =
        *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            return kui::to_any_view(
                orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(PageHost{page})), w, a));
        });
    std::vector<kui::Entity<TelemetryPlot>> plots;
    for (const PageRow& row : page.read(app).rows)
        if (auto plot = row.plot.view.downcast<TelemetryPlot>())
            plots.push_back(*plot);
    ASSERT_GE(plots.size(), 2u);
    // Checked before the first frame: the hover layer has not been rendered yet, so nothing has
    // taken over the overlay.
    EXPECT_FALSE(plots[0].read(app).overlay_hosted()) << "a plot draws its own overlay at first";
    // Several frames, so that what the page and its hover layer set on the plots in one frame is
    // used in the next.
    auto draw_frames = [&] {
        for (int frame = 0; frame < 3; ++frame) {
            test_app.run_until_parked();
            test_app.draw(page_window);
        }
    };
    draw_frames();
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const TelemetryPlot& plot = plots[i].read(app);
        EXPECT_TRUE(plot.overlay_hosted()) << i;
        EXPECT_TRUE(plot.measured_bounds()) << i;
        // True for the last plot and false for all others, so a flag set on every row would fail
        // too.
        EXPECT_EQ(plot.last_plot_row(), i + 1 == plots.size()) << i;
        EXPECT_TRUE(plot.row_actions().toggle_expanded) << i;
        EXPECT_FALSE(plot.row_actions().expanded) << i;
    }
    EXPECT_TRUE(testing::save_screenshot(test_app.window(page_window), app,
                                         "basic_telemetry_page_hover_layer.png"));

    // Expanding a row shows it alone, drawing its own controls; minimising brings the rows back.
    const auto expand = plots[1].read(app).row_actions().toggle_expanded;
    expand(app);
    draw_frames();
    // The expanded row is named by the id of its view, and an empty selection means that all rows
    // are shown.
    EXPECT_EQ(page.read(app).selected_item, plots[1].id());
    EXPECT_TRUE(plots[1].read(app).row_actions().expanded);
    EXPECT_FALSE(plots[1].read(app).overlay_hosted());
    // Read from the plot again, because its row actions now carry the expanded state; the same
    // action then works the other way.
    plots[1].read(app).row_actions().toggle_expanded(app);
    draw_frames();
    EXPECT_FALSE(page.read(app).selected_item);
    EXPECT_TRUE(plots[1].read(app).overlay_hosted());
}

// The main rows and the side column each flag their own last plot row.
TEST_F(PlotOnRealLaps, EachColumnFlagsItsOwnLastPlotRow) {
    orsolt::ui::init(app);
    register_page_actions(app);
    install_plot_rows(app);
    PersistedTelemetryPage record = basic_telemetry_page_record();
    std::optional<PersistedTelemetryPlot> copy;
    for (const auto& row : record.rows)
        if (const auto* plot = std::get_if<PersistedTelemetryPlot>(&row.value); plot && !copy)
            copy = *plot;
    ASSERT_TRUE(copy);
    // The original stays on the page, so the copy needs ids of its own, for the plot and for each
    // of its channels.
    copy->id = application::Uuid::random_v4();
    for (auto& axis : copy->axes)
        for (auto& channel : axis.channels)
            channel.id = application::Uuid::random_v4();
    record.column.rows.push_back({*copy});
    const auto page = TelemetryPage::from_persisted(record, app);
    kui::WindowOptions options;
    options.size = {1400, 900};
    const kui::WindowHandle page_window =
        *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            return kui::to_any_view(
                orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(PageHost{page})), w, a));
        });
    for (int frame = 0; frame < 3; ++frame) {
        test_app.run_until_parked();
        test_app.draw(page_window);
    }
    std::vector<bool> flags;
    // Main rows first and then the side column, so the last flag is that of the column's one plot.
    for (const auto* rows : {&page.read(app).rows, &page.read(app).column_rows})
        for (const PageRow& row : *rows)
            if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                flags.push_back(plot->read(app).last_plot_row());
    // At least two plots in the main rows besides the column's one; with fewer, a flag on every
    // plot would also count to two.
    ASSERT_GE(flags.size(), 3U);
    EXPECT_EQ(std::ranges::count(flags, true), 2) << "one per column";
    EXPECT_TRUE(flags.back()) << "the side column's plot";
}

// A plot dragged onto another page tells that page its values width although nothing about the
// plot changed: the page lines its plots up with the newcomer's wider values column.
TEST_F(PlotOnRealLaps, APlotDraggedToAnotherPageGivesThatPageItsValuesWidth) {
    orsolt::ui::init(app);
    register_page_actions(app);
    install_plot_rows(app);
    const auto open_page = [&](const kui::Entity<TelemetryPage>& page) {
        kui::WindowOptions options;
        options.size = {1400, 900};
        return *app.open_window(options, [page](kui::Window& w, kui::App& a) {
            return kui::to_any_view(
                orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(PageHost{page})), w, a));
        });
    };
    // Draws the given windows in turn for many rounds, since a width travels from the plot to its
    // page and from there back to all of the page's plots before the layout comes to rest.
    const auto draw = [&](const std::vector<kui::WindowHandle>& windows) {
        for (int frame = 0; frame < 20; ++frame)
            for (const kui::WindowHandle window : windows) {
                test_app.run_until_parked();
                test_app.draw(window);
            }
    };
    const PersistedTelemetryPage record = basic_telemetry_page_record();
    const auto source = TelemetryPage::from_persisted(record, app);
    const kui::WindowHandle source_window = open_page(source);
    draw({source_window});
    const auto& gutters = source.read(app).axis_gutters;
    ASSERT_GE(gutters.size(), 2U);
    // The id and the width are copied out of the map, so they still hold after the row has left
    // the page and its entry may be gone.
    const auto [widest, widest_width] =
        *std::ranges::max_element(gutters, {}, [](const auto& g) { return g.second; });
    const auto [narrowest, narrowest_width] =
        *std::ranges::min_element(gutters, {}, [](const auto& g) { return g.second; });
    // With equal widths the move would change nothing and the test would prove nothing.
    ASSERT_LT(narrowest_width, widest_width);

    // The other page holds a copy of the narrowest plot only.
    PersistedTelemetryPage other_record = record;
    other_record.id = application::Uuid::random_v4();
    other_record.rows.clear();
    other_record.column.rows.clear();
    for (const PageRow& row : source.read(app).rows)
        if (row.view_id() == narrowest) {
            // The copy is taken from the live row, and its ids are renewed because the original
            // stays open on the source page.
            PersistedTelemetryPlot copy = row.plot.persisted(app);
            copy.id = application::Uuid::random_v4();
            for (auto& axis : copy.axes)
                for (auto& channel : axis.channels)
                    channel.id = application::Uuid::random_v4();
            other_record.rows.push_back({copy});
        }
    ASSERT_EQ(other_record.rows.size(), 1U);
    const auto target = TelemetryPage::from_persisted(other_record, app);
    const kui::WindowHandle target_window = open_page(target);
    draw({source_window, target_window});
    // Before the move the target lines up with its own narrow plot, so the wider value checked at
    // the end can only come from the newcomer.
    ASSERT_LT(target.read(app).row_axis_gutter(), widest_width);

    // Dropped at index 1, behind the one row already there. The source page is named in the
    // dragged row, as a weak handle, because the row has to leave it.
    app.update(target, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.move_dragged_row(
            DraggedRow{.kind = RowKind::Plot, .view = widest, .page = source.downgrade()}, 1, cx);
    });
    ASSERT_EQ(target.read(app).rows.size(), 2U);
    draw({source_window, target_window});
    const auto reported = target.read(app).axis_gutters.find(widest);
    ASSERT_NE(reported, target.read(app).axis_gutters.end()) << "the new page heard its width";
    // Two things are checked: the page has the plot's own width on record, and the gutter shared
    // by its rows has grown to that width.
    EXPECT_FLOAT_EQ(reported->second, widest_width);
    EXPECT_FLOAT_EQ(target.read(app).row_axis_gutter(), widest_width);
}

TEST(PlotRows, PagesBuildTheirPlotRowsAsPlotViewsOnceInstalled) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_interaction_changes(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_selected_laps(app);
    install_track_state(app);
    install_lap_data_updates(app);
    install_cursor(app);
    // The step under test: after it, a saved plot handed to make_plot_row_content() comes out as a
    // TelemetryPlot view.
    install_plot_rows(app);
    const PersistedTelemetryPlot saved = saved_plot_record();
    const PlotRowContent row = make_plot_row_content(saved, app);
    const auto plot = row.view.downcast<TelemetryPlot>();
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->read(app).axes().size(), 2u);
    using Saved = application::Record<PersistedTelemetryPlot>;
    // The written texts are compared, so every field the record writes has to come back, ids
    // included, without the test naming them.
    EXPECT_EQ(Saved::write(row.persisted(app)).dump(), Saved::write(saved).dump());
}

TEST(PlotPadding, AShortPlotGivesUpItsPaddingBeforeItsDrawingArea) {
    const float rem = 14.0F;  // 40/14 rem is 40 px, the padding 8 px
    const struct {
        std::optional<float> height;
        // The padding is half of what the height has beyond 40 px, held between 0 and 8: 46 px
        // leaves 6, so 3 on each side, and 56 px leaves 16, so the full 8. Below 40 px, or with no
        // height set, there is none.
        float padding;
    } cases[] = {{std::nullopt, 0}, {30, 0}, {40, 0}, {46, 3}, {56, 8}, {300, 8}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(TelemetryPlot::vertical_padding(c.height, rem), c.padding)
            << c.height.value_or(-1);
}

TEST(PlotRecord, ASavedPlotComesBackAsItWasSaved) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_interaction_changes(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_selected_laps(app);
    install_track_state(app);
    install_lap_data_updates(app);
    install_cursor(app);
    PersistedTelemetryPlot saved = saved_plot_record();
    // The drawn laps, the line style and the opacity are set so that the comparison covers more
    // than the fields saved_plot_record() fills in.
    saved.laps = application::records::widgets::DrawnLaps::all;
    saved.axes[1].channels[0].line_style = saved_plot::LineStyle::Dashed;
    saved.axes[1].channels[0].fill_opacity = 0.25;
    const auto plot =
        TelemetryPlot::create(app, saved, std::make_shared<traces::AppTraceEnvironment>(app));
    // Nothing is drawn in between, so this checks the way from record to plot and back by itself.
    const PersistedTelemetryPlot again = plot.read(app).to_persisted();
    using Saved = application::Record<PersistedTelemetryPlot>;
    EXPECT_EQ(Saved::write(again).dump(), Saved::write(saved).dump());
    // The comparison above would also hold if writing left the field out on both sides, so its
    // presence is checked by itself.
    EXPECT_TRUE(Saved::write(again).contains("laps"));
}

}  // namespace
}  // namespace kelvanor::desk
