// The stint widget in a page's widget row over the laps of a real recording's outing: the trace
// view lays the laps end to end on an axis padded around their values, the per-lap view shows
// each lap's mean, the traces are handed the laps once, and a widget without a channel says so.

#include "kelvanor-desk/widgets/stint/stint_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "kelvanor-desk-model/lap_data/lap_handle.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/traces/reload/reload_batch.hpp"
#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/widgets/stint/stint_layout.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/plot_page_window.hpp"
#include "support/reload_lane.hpp"
#include "support/saved_script.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace docs = application::records::workspace_document;

wr::PersistedStintWidget speed_stint(wr::StintShow show) {
    wr::PersistedStintWidget stint;
    stint.name = "Stint";
    stint.width = 2.0F;
    stint.show = show;
    wr::PersistedStintAxis axis;
    wr::PersistedStintChannel channel;
    channel.channel.channel =
        telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed);
    channel.value.value = wr::AggregationKind::mean;
    axis.channels.push_back(channel);
    stint.axes.push_back(axis);
    return stint;
}

struct RawSpeed {
    double low = 1e9;
    double high = -1e9;
    double mean = 0.0;
};

RawSpeed raw_speed(const telemetry::LapView& lap) {
    RawSpeed raw;
    const auto positions = lap.all_sample_positions();
    double area = 0.0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double v = *lap.speed_at(positions.at(i)) * 3.6;
        raw.low = std::min(raw.low, v);
        raw.high = std::max(raw.high, v);
        if (i > 0)
            area += (v + *lap.speed_at(positions.at(i - 1)) * 3.6) / 2.0 *
                    (*lap.time_at(positions.at(i)) - *lap.time_at(positions.at(i - 1)));
    }
    raw.mean =
        area / (*lap.time_at(positions.at(positions.size() - 1)) - *lap.time_at(positions.at(0)));
    return raw;
}

struct StintOnRealLaps : ::testing::TestWithParam<wr::StintShow> {
    traces::test::RealLaps run = traces::test::amg_laps();
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<FilesPanel>> panel;
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;

    void open(wr::PersistedStintWidget stint) {
        ASSERT_GE(run.laps.size(), 2U);
        testing::install_plot_state(app);
        panel = create_files_panel(app);
        outing = testing::select_recorded_laps(app, {run.laps[0], run.laps[1]});
        app.update(*panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
            add_outing(p, cx, *outing);
        });
        show_page(stint);
        testing::draw_until_traces_settle(test_app, handle, *page);
        for (int i = 0; i < 300 && !ready(); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }

    // The page restored with the stint in its widget row, in a window, not yet drawn.
    void show_page(const wr::PersistedStintWidget& stint) {
        app.update(app.global<CursorEntity>().entity,
                   [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
        auto record = basic_telemetry_page_record();
        auto& row = std::get<docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        row.widgets.clear();
        row.widgets.push_back({stint});
        page = TelemetryPage::from_persisted(record, app);
        handle = testing::open_plot_page_window(app, *page, {1400, 900});
    }

    std::optional<kui::Entity<widgets::StintView>> view() {
        for (const PageRow& row : page->read(app).rows)
            if (row.widgets)
                if (const auto& content = row.widgets->read(app).widgets.front().read(app).content)
                    return content->downcast<widgets::StintView>();
        return std::nullopt;
    }
    const widgets::StintFrame& frame() { return view()->read(app).frame(); }
    bool ready() {
        if (!view() || frame().groups.size() != 1 || !frame().axis_ranges[0])
            return false;
        if (frame().show == wr::StintShow::per_lap)
            return frame().chart.series.size() == 1 && frame().chart.series[0].points.size() == 2;
        for (const auto& lap : frame().groups[0])
            if (!lap.points[0])
                return false;
        return true;
    }
};

TEST_P(StintOnRealLaps, LapsAndAxesFollowTheLapsOwnSamples) {
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    const auto& laps = frame().groups[0];
    ASSERT_EQ(laps.size(), 2U);
    RawSpeed both;
    for (const auto& lap : run.laps) {
        const RawSpeed raw = raw_speed(*lap);
        both.low = std::min(both.low, raw.low);
        both.high = std::max(both.high, raw.high);
    }
    if (GetParam() == wr::StintShow::trace) {
        // End to end along the lap time, each lap as long as it lasts.
        EXPECT_DOUBLE_EQ(laps[0].span.start, 0.0);
        EXPECT_DOUBLE_EQ(laps[0].span.end, run.laps[0]->duration());
        EXPECT_DOUBLE_EQ(laps[1].span.start, run.laps[0]->duration());
        EXPECT_DOUBLE_EQ(laps[1].span.end, run.laps[0]->duration() + run.laps[1]->duration());
        const double pad = 0.05 * (both.high - both.low);
        EXPECT_NEAR(frame().axis_ranges[0]->first, both.low - pad, 1e-9);
        EXPECT_NEAR(frame().axis_ranges[0]->second, both.high + pad, 1e-9);
    } else {
        const auto& points = frame().chart.series[0].points;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(points[i].value, raw_speed(*run.laps[i]).mean, 1e-9);
            EXPECT_TRUE(points[i].partial) << "the recording holds an out- and an in-lap";
        }
        EXPECT_EQ(points[0].x, 0.0);
        EXPECT_EQ(points[1].x, 1.0);
    }
    const std::uint64_t handovers = view()->read(app).lap_handovers();
    test_app.draw(handle);
    test_app.draw(handle);
    EXPECT_EQ(view()->read(app).lap_handovers(), handovers) << "unchanged laps are not handed over";
    // While a channel's load is cancelled the laps are handed to no trace.
    const auto cells = view()->read(app).channel_trace(0, 0)->shared_cells();
    cells->cancelled.store(true);
    app.update(*view(), [](widgets::StintView& v, auto&) { v.request_data_refresh(); });
    test_app.draw(handle);
    EXPECT_EQ(view()->read(app).lap_handovers(), handovers);
    cells->cancelled.store(false);
    test_app.draw(handle);
    EXPECT_EQ(view()->read(app).lap_handovers(), handovers + 1);
    EXPECT_FALSE(frame().message);
    EXPECT_TRUE(testing::save_screenshot(
        test_app.window(handle), app,
        GetParam() == wr::StintShow::trace ? "stint_trace.png" : "stint_per_lap.png"));
}

// Reference lines of an axis are drawn in the axis's display unit (km/h for speed here); a line
// in a unit of another quantity cannot be placed and is left out.
TEST_P(StintOnRealLaps, AnAxissReferenceLinesAreDrawnInItsDisplayUnit) {
    auto stint = speed_stint(GetParam());
    stint.axes[0].axis.reference_lines = {
        {.value = 100, .unit = "km/h", .label = "100", .color_index = std::nullopt},
        {.value = 10, .unit = "m/s", .label = "ten", .color_index = 8},
        {.value = 3, .unit = "bar", .label = "pressure", .color_index = std::nullopt},
        {.value = 50, .unit = std::nullopt, .label = "fifty", .color_index = 2},
    };
    open(stint);
    ASSERT_TRUE(ready());
    ASSERT_EQ(frame().axis_charts.size(), 1U);
    const auto& lines = frame().axis_charts[0].reference_lines;
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(std::string(lines[0].label.view()), "100");
    EXPECT_NEAR(lines[0].value, 100.0, 1e-9);
    EXPECT_EQ(std::string(lines[1].label.view()), "ten");
    EXPECT_NEAR(lines[1].value, 36.0, 1e-9);
    EXPECT_EQ(std::string(lines[2].label.view()), "fifty");
    EXPECT_NEAR(lines[2].value, 50.0, 1e-9);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                         GetParam() == wr::StintShow::trace
                                             ? "stint_trace_reference_lines.png"
                                             : "stint_per_lap_reference_lines.png"));
}

TEST_P(StintOnRealLaps, TheWheelZoomsTheTraceViewAndTheMiddleButtonResetsIt) {
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    const StintWheel wheel{.dx = 0,
                           .dy = 5,
                           .lines = true,
                           .line_height_px = 10,
                           .command = false,
                           .shift = false,
                           .wheel_pans = false,
                           .pointer_x = 700};
    bool zoomed = false;
    app.update(*view(), [&](widgets::StintView& v, auto&) { zoomed = v.scroll(wheel); });
    if (GetParam() == wr::StintShow::per_lap) {
        EXPECT_FALSE(zoomed) << "the per-lap chart does not zoom";
        EXPECT_FALSE(view()->read(app).trace_geometry());
        return;
    }
    ASSERT_TRUE(zoomed);
    const auto window = view()->read(app).view_window();
    ASSERT_TRUE(window);
    const auto full = *frame().full_range;
    EXPECT_LT(window->second - window->first, full.second - full.first);
    test_app.draw(handle);
    EXPECT_EQ(view()->read(app).trace_geometry()->visible, *window);
    bool reset = false;
    app.update(*view(), [&](widgets::StintView& v, auto&) { reset = v.reset_zoom(); });
    EXPECT_TRUE(reset);
    EXPECT_FALSE(view()->read(app).view_window());
}

// A zoomed trace view scales its value axes to the points it shows, not to every lap's.
TEST_P(StintOnRealLaps, AZoomRescalesTheValueAxesToThePointsShown) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart does not zoom";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    const auto whole = *frame().axis_ranges[0];
    const StintWheel wheel{.dx = 0,
                           .dy = 10,
                           .lines = true,
                           .line_height_px = 10,
                           .command = false,
                           .shift = false,
                           .wheel_pans = false,
                           .pointer_x = 300};
    for (int i = 0; i < 6; ++i) {
        app.update(*view(), [&](widgets::StintView& v, auto&) { (void)v.scroll(wheel); });
        test_app.draw(handle);
    }
    const auto window = view()->read(app).view_window();
    ASSERT_TRUE(window);
    double low = 1e300;
    double high = -1e300;
    for (const auto& lap : frame().groups[0])
        for (const auto& [x, y] : *lap.points[0]) {
            const double at = x * lap.span.scale + lap.span.offset;
            if (at >= window->first && at <= window->second && std::isfinite(y)) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
    ASSERT_LT(low, high) << "the window shows points";
    const double pad = 0.05 * (high - low);
    const auto shown = *frame().axis_ranges[0];
    EXPECT_NEAR(shown.first, low - pad, 1e-9);
    EXPECT_NEAR(shown.second, high + pad, 1e-9);
    EXPECT_LT(shown.second - shown.first, whole.second - whole.first)
        << "the laps' extremes lie outside the window";
    app.update(*view(), [&](widgets::StintView& v, auto&) { (void)v.reset_zoom(); });
    test_app.draw(handle);
    EXPECT_EQ(*frame().axis_ranges[0], whole);
}

TEST_P(StintOnRealLaps, ARightDragPansPastTheGraphAndEndsWhereverItIsReleased) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart does not pan";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    const StintWheel zoom_in{.dx = 0,
                             .dy = 5,
                             .lines = true,
                             .line_height_px = 10,
                             .command = false,
                             .shift = false,
                             .wheel_pans = false,
                             .pointer_x = 700};
    app.update(*view(), [&](widgets::StintView& v, auto&) { (void)v.scroll(zoom_in); });
    test_app.draw(handle);
    const auto zoomed = view()->read(app).view_window();
    ASSERT_TRUE(zoomed);
    kui::Window& window = test_app.window(handle);
    const float graph_y = 900.0F - 60.0F;  // inside the widget row at the bottom of the window
    const float above_graph_y = 200.0F;
    test_app.simulate_mouse_move(handle, {700, graph_y});
    ASSERT_TRUE(view()->read(app).hovered_lap()) << "the pointer rests on a lap";
    window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::right, {700, graph_y}, {}, 1});
    // The pointer leaves the graph upwards while the button is held: the pan still follows it.
    window.dispatch_mouse_move(
        kui::MouseMoveEvent{{600, above_graph_y}, kui::MouseButton::right, {}});
    test_app.run_until_parked();
    const auto panned = view()->read(app).view_window();
    ASSERT_TRUE(panned);
    EXPECT_NE(*panned, *zoomed) << "a drag that left the graph still pans";
    test_app.draw(handle);
    EXPECT_TRUE(view()->read(app).hovered_lap()) << "the drag keeps the hover read-out";
    // Released outside the graph: the pan is over, and a later move pans no more.
    window.dispatch_mouse_up(
        kui::MouseUpEvent{kui::MouseButton::right, {600, above_graph_y}, {}, 1});
    test_app.draw(handle);
    window.dispatch_mouse_move(kui::MouseMoveEvent{{400, graph_y}, kui::MouseButton::right, {}});
    test_app.run_until_parked();
    EXPECT_EQ(view()->read(app).view_window(), panned);
    // Leaving the graph with no drag going on ends the hover.
    test_app.simulate_mouse_move(handle, {600, above_graph_y});
    test_app.draw(handle);
    EXPECT_FALSE(view()->read(app).hovered_lap());
}

// A mouse wheel turned over the zoomed trace view zooms it again under "Zoom" and moves it
// sideways, keeping its span, under "Scroll".
TEST_P(StintOnRealLaps, TheWheelOverTheGraphFollowsThePlotWheelSetting) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart does not move";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    for (const PlotWheel setting : {PlotWheel::Zoom, PlotWheel::Scroll}) {
        SCOPED_TRACE(setting == PlotWheel::Zoom ? "Zoom" : "Scroll");
        app.update(
            app.global<AppSettingsEntity>().entity,
            [&](AppSettings& s, kui::Context<AppSettings>& cx) { set_plot_wheel(s, cx, setting); });
        const StintWheel zoom_in{.dx = 0,
                                 .dy = 5,
                                 .lines = true,
                                 .line_height_px = 10,
                                 .command = true,
                                 .shift = false,
                                 .wheel_pans = false,
                                 .pointer_x = 700};
        app.update(*view(), [&](widgets::StintView& v, auto&) {
            (void)v.reset_zoom();
            (void)v.scroll(zoom_in);
        });
        test_app.draw(handle);
        const auto before = view()->read(app).view_window();
        ASSERT_TRUE(before);
        const float graph_y = 900.0F - 60.0F;  // inside the widget row at the bottom
        test_app.window(handle).dispatch_scroll_wheel({.position = {700, graph_y},
                                                       .delta = kui::ScrollDelta::lines({0, 3}),
                                                       .modifiers = {}});
        test_app.run_until_parked();
        const auto after = view()->read(app).view_window();
        ASSERT_TRUE(after);
        const double span_before = before->second - before->first;
        const double span_after = after->second - after->first;
        if (setting == PlotWheel::Zoom) {
            EXPECT_NE(span_after, span_before) << "the wheel zooms";
        } else {
            EXPECT_NEAR(span_after, span_before, span_before * 1e-9) << "the span is kept";
            EXPECT_NE(after->first, before->first) << "the view moved sideways";
        }
    }
}

// The hovered value is written in its channel's precision and display unit.
TEST_P(StintOnRealLaps, TheHoveredValueIsWrittenWithItsUnit) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart hovers only near a lap's point";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    const auto speed_shown = [&] {
        test_app.run_until_parked();
        test_app.draw(handle);
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>()) {
            const std::string line(text->line.text());
            if (line.size() > 5 && line.ends_with(" km/h") &&
                std::isdigit(static_cast<unsigned char>(line.front())))
                return true;
        }
        return false;
    };
    EXPECT_FALSE(speed_shown()) << "nothing hovered yet";
    const float graph_y = 900.0F - 60.0F;  // inside the widget row at the bottom
    test_app.simulate_mouse_move(handle, {700, graph_y});
    EXPECT_TRUE(speed_shown()) << "a speed and its unit";
}

// The traces, the lines between laps and the hover line are drawn with the design's widths and
// dash patterns, at the window's root size.
TEST_P(StintOnRealLaps, TheLinesTakeTheDesignsWidthsAndDashes) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart draws no lap separators or hover line";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    const auto& tokens = orsolt::ui::design::visualization_tokens();
    const float r = test_app.window(handle).rem_size();
    const auto strokes_like = [&](float width, std::vector<float> dashes,
                                  std::optional<kui::Hsla> colour = std::nullopt) {
        std::size_t count = 0;
        for (const kui::PathPrimitive* path :
             test_app.window(handle).scene().all<kui::PathPrimitive>()) {
            if (!path->stroke || std::abs(path->stroke->width - width) > 1e-4F ||
                path->stroke->dashes.size() != dashes.size() ||
                (colour && !(path->color == *colour)))
                continue;
            bool same = true;
            for (std::size_t i = 0; i < dashes.size(); ++i)
                same = same && std::abs(path->stroke->dashes[i] - dashes[i]) < 1e-4F;
            count += same ? 1 : 0;
        }
        return count;
    };
    const kui::Hsla muted = orsolt::ui::design::design_color("muted");
    const std::size_t muted_before = strokes_like(tokens.hover_width * r, {}, muted);
    test_app.simulate_mouse_move(handle, {700, 900.0F - 60.0F});
    test_app.run_until_parked();
    test_app.draw(handle);
    EXPECT_GE(strokes_like(tokens.trace_width * r, {}), 2U) << "a trace per lap";
    EXPECT_GE(strokes_like(tokens.sector_width * r,
                           {tokens.sector_dash[0] * r, tokens.sector_dash[1] * r}),
              3U)
        << "before, between and after the two laps";
    EXPECT_EQ(strokes_like(tokens.hover_width * r, {}, muted), muted_before + 1)
        << "the hover line";
}

TEST_P(StintOnRealLaps, AClickShowsTheHoveredLap) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the trace view always has a lap under a pointer inside a lap";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    const auto geometry = view()->read(app).trace_geometry();
    ASSERT_TRUE(geometry);
    // A quarter along the first lap, in the middle of the graph's height.
    const widgets::StintDrawnLap first = frame().groups[0][0];
    ASSERT_TRUE(app.global<SelectedLapsEntity>().entity.read(app).find(first.handle.id()))
        << "the drawn lap is the shown lap it draws";
    const double x = (first.span.start * 0.75 + first.span.end * 0.25);
    const float px =
        geometry->left + static_cast<float>((x - geometry->visible.first) /
                                            (geometry->visible.second - geometry->visible.first)) *
                             geometry->width;
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        deselect_lap(s, cx, first.handle.id(), 0);
    });
    test_app.draw(handle);
    const float py = 900.0F - 60.0F;  // inside the widget row at the bottom of the window
    test_app.simulate_mouse_move(handle, {px, py});
    test_app.draw(handle);
    const auto hovered = view()->read(app).hovered_lap();
    ASSERT_TRUE(hovered);
    EXPECT_EQ(hovered->id(), first.handle.id());
    EXPECT_FALSE(app.global<SelectedLapsEntity>().entity.read(app).find(hovered->id()));
    test_app.simulate_mouse_down(handle, {px, py});
    test_app.simulate_mouse_up(handle, {px, py});
    test_app.run_until_parked();
    EXPECT_TRUE(app.global<SelectedLapsEntity>().entity.read(app).find(hovered->id()))
        << "the hovered lap is shown";
}

// The read-out names the lap under the pointer and the lap time of the point it shows, which
// lies on the lap's samples rather than at the pointer.
TEST_P(StintOnRealLaps, TheHoverNamesItsLapAndThePlaceOfItsPoint) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart writes no x";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    const auto geometry = view()->read(app).trace_geometry();
    ASSERT_TRUE(geometry);
    const widgets::StintDrawnLap first = frame().groups[0][0];
    const auto lap = lap_data(app, first.handle);
    ASSERT_TRUE(lap);
    const std::vector<traces::SeriesPoint>& points = *first.points[0];
    const auto lines = [&] {
        std::vector<std::string> out;
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            out.emplace_back(text->line.text());
        return out;
    };
    const auto span = geometry->visible.second - geometry->visible.first;
    bool away_from_pointer = false;
    for (const float along : {0.2F, 0.35F, 0.5F, 0.65F, 0.8F}) {
        const double x = first.span.start + along * (first.span.end - first.span.start);
        const float px = geometry->left +
                         static_cast<float>((x - geometry->visible.first) / span) * geometry->width;
        test_app.simulate_mouse_move(handle, {px, 900.0F - 60.0F});
        test_app.run_until_parked();
        test_app.draw(handle);
        const double at = geometry->visible.first +
                          (static_cast<double>(px) - geometry->left) / geometry->width * span;
        // The sample nearest the pointer's lap time, the earlier one on a tie.
        const double t = (at - first.span.offset) / first.span.scale;
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < points.size(); ++i)
            if (std::abs(points[i].first - t) < std::abs(points[nearest].first - t))
                nearest = i;
        const double point_x = points[nearest].first * first.span.scale + first.span.offset;
        const std::string expected =
            lap_kind_label(lap->lap_type()) + "  " + telemetry::format_lap_time(point_x);
        away_from_pointer = away_from_pointer ||
                            telemetry::format_lap_time(at) != telemetry::format_lap_time(point_x);
        const auto shown = lines();
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected), shown.end())
            << expected << " at " << along;
        ASSERT_TRUE(view()->read(app).hovered_lap());
        EXPECT_EQ(view()->read(app).hovered_lap()->id(), first.handle.id());
    }
    EXPECT_TRUE(away_from_pointer) << "some pointer lies between two samples' times";
}

// Coloured by outing, the traces take the outing's colour, but a shown lap's band and cursor
// line keep the lap's own colour.
TEST_P(StintOnRealLaps, ShownLapsKeepTheirOwnColoursByOuting) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart draws no bands or cursor lines";
    auto stint = speed_stint(GetParam());
    stint.color_by = wr::ColorBy::outing;
    open(stint);
    ASSERT_TRUE(ready());
    const std::vector<desk::LapHandle> laps{frame().groups[0][0].handle,
                                            frame().groups[0][1].handle};
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        set_outing_color(s, cx, outing->id(), 3);
        set_presentation(s, cx, laps[0].id(), 5, 0.0, 0.0);
        set_presentation(s, cx, laps[1].id(), 6, 0.0, 0.0);
    });
    test_app.run_until_parked();
    test_app.draw(handle);
    const auto& tokens = orsolt::ui::design::visualization_tokens();
    const float r = test_app.window(handle).rem_size();
    const auto bands_in = [&](kui::Hsla colour) {
        std::size_t count = 0;
        const kui::Hsla band = colour.opacity(0.12F);
        for (const kui::QuadPrimitive* quad :
             test_app.window(handle).scene().all<kui::QuadPrimitive>())
            count += quad->background == band ? 1 : 0;
        return count;
    };
    const auto cursors_in = [&](kui::Hsla colour) {
        std::size_t count = 0;
        for (const kui::PathPrimitive* path :
             test_app.window(handle).scene().all<kui::PathPrimitive>())
            count += path->stroke &&
                             std::abs(path->stroke->width - tokens.cursor_width * r) < 1e-4F &&
                             !path->stroke->dashes.empty() && path->color == colour
                         ? 1
                         : 0;
        return count;
    };
    const auto traces_in = [&](kui::Hsla colour) {
        std::size_t count = 0;
        for (const kui::PathPrimitive* path :
             test_app.window(handle).scene().all<kui::PathPrimitive>())
            count += path->stroke &&
                             std::abs(path->stroke->width - tokens.trace_width * r) < 1e-4F &&
                             path->color == colour
                         ? 1
                         : 0;
        return count;
    };
    EXPECT_GE(traces_in(lap_color(3)), 2U) << "the outing's colour draws both laps";
    for (const std::uint64_t own : {5U, 6U}) {
        EXPECT_EQ(bands_in(lap_color(own)), 1U) << own;
        EXPECT_EQ(cursors_in(lap_color(own)), 1U) << own;
    }
    EXPECT_EQ(bands_in(lap_color(3)), 0U);
    EXPECT_EQ(cursors_in(lap_color(3)), 0U);
}

// The per-lap chart joins an outing's points with a line of the design's trace width, also at the
// smallest text size, where that is less than a pixel.
TEST_P(StintOnRealLaps, ThePerLapLineTakesTheTraceWidth) {
    if (GetParam() == wr::StintShow::trace)
        GTEST_SKIP() << "the trace view's widths are tested above";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    orsolt::ui::Theme::global_mut(app).font_size = 10.0F;
    app.refresh_windows();
    test_app.draw(handle);
    ASSERT_EQ(test_app.window(handle).rem_size(), 10.0F);
    const float width = orsolt::ui::design::visualization_tokens().trace_width * 10.0F;
    ASSERT_LT(width, 1.0F) << "below the old floor of a pixel";
    std::size_t lines = 0;
    for (const kui::PathPrimitive* path : test_app.window(handle).scene().all<kui::PathPrimitive>())
        lines += path->stroke && std::abs(path->stroke->width - width) < 1e-4F &&
                         path->color == frame().group_line_colours[0]
                     ? 1
                     : 0;
    EXPECT_EQ(lines, 1U) << "the one outing's line";
}

// Along distance the x axis and the hover read-out speak the person's unit system: miles in
// imperial, kilometres otherwise.
TEST_P(StintOnRealLaps, DistancesAreInThePersonsUnitSystem) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart's x axis is the lap number";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    for (const UnitSet units : {UnitSet::Imperial, UnitSet::Metric}) {
        SCOPED_TRACE(units == UnitSet::Imperial ? "imperial" : "metric");
        const std::string wanted = units == UnitSet::Imperial ? " mi" : " km";
        const std::string other = units == UnitSet::Imperial ? " km" : " mi";
        app.update(
            app.global<AppSettingsEntity>().entity,
            [&](AppSettings& s, kui::Context<AppSettings>& cx) { set_unit_set(s, cx, units); });
        app.update(app.global<CursorEntity>().entity, [](CursorState& c, CursorContext& cx) {
            set_axis(c, cx, CursorAxis::distance);
        });
        testing::draw_until_traces_settle(test_app, handle, *page);
        for (int i = 0; i < 300 && !(ready() && frame().x_axis == telemetry::LapAxis::Distance);
             ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        ASSERT_EQ(frame().x_axis, telemetry::LapAxis::Distance);
        const auto geometry = view()->read(app).trace_geometry();
        ASSERT_TRUE(geometry);
        const auto& first = frame().groups[0][0];
        const double x = first.span.start * 0.75 + first.span.end * 0.25;
        const float px = geometry->left +
                         static_cast<float>((x - geometry->visible.first) /
                                            (geometry->visible.second - geometry->visible.first)) *
                             geometry->width;
        test_app.simulate_mouse_move(handle, {px, 900.0F - 60.0F});
        test_app.draw(handle);
        ASSERT_TRUE(view()->read(app).hovered_lap());
        int axis_labels = 0;
        bool hover_line = false;
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>()) {
            const std::string line(text->line.text());
            EXPECT_FALSE(line.ends_with(other)) << line;
            if (line.find("  ") != std::string::npos && line.ends_with(wanted))
                hover_line = true;
            else if (line.ends_with(wanted))
                ++axis_labels;
        }
        EXPECT_EQ(axis_labels, 1) << "the x axis's last value carries the unit";
        EXPECT_TRUE(hover_line) << "the hover read-out's lap and distance";
        test_app.simulate_mouse_move(handle, {2, 2});
    }
}

// Along time the x axis is a chart of seconds: its values lie along the plot's bottom edge, the
// last one followed by the unit.
TEST_P(StintOnRealLaps, AlongTimeTheXAxisIsAChartOfSeconds) {
    if (GetParam() == wr::StintShow::per_lap)
        GTEST_SKIP() << "the per-lap chart's x axis is the lap number";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    test_app.draw(handle);
    const auto geometry = view()->read(app).trace_geometry();
    ASSERT_TRUE(geometry);
    int with_unit = 0;
    for (const kui::TextPrimitive* text :
         test_app.window(handle).scene().all<kui::TextPrimitive>()) {
        const std::string line(text->line.text());
        if (line.size() > 2 && line.ends_with(" s") &&
            std::isdigit(static_cast<unsigned char>(line.front())))
            ++with_unit;
    }
    EXPECT_EQ(with_unit, 1) << "the x axis's last value carries the unit";
}

// An axis with the full grid, its values and a reference line draws them in both views: the
// line's tag and the axis's value labels, the last of them followed by the axis's unit.
TEST_P(StintOnRealLaps, TheAxisDrawsItsValuesAndReferenceLines) {
    auto stint = speed_stint(GetParam());
    auto& axis = stint.axes[0].axis;
    axis.show_grid = application::records::plot::ShowAxisGrid::ShowGrid;
    axis.axis_values = true;
    // Limits that hold the line in both views: the per-lap means lie below the top speed.
    axis.min_auto = axis.max_auto = false;
    axis.min = 0.0;
    axis.max = 300.0;
    axis.reference_lines.push_back({.value = 150.0, .unit = std::nullopt, .label = "Vmax"});
    open(stint);
    ASSERT_TRUE(ready());
    test_app.draw(handle);
    bool tag = false;
    int numbers = 0;
    int with_unit = 0;
    for (const kui::TextPrimitive* text :
         test_app.window(handle).scene().all<kui::TextPrimitive>()) {
        const std::string line(text->line.text());
        tag = tag || line.find("Vmax") != std::string::npos;
        const bool number = !line.empty() && std::isdigit(static_cast<unsigned char>(line.front()));
        numbers += number ? 1 : 0;
        with_unit += number && line.ends_with(" km/h") ? 1 : 0;
    }
    EXPECT_TRUE(tag) << "the reference line's tag";
    EXPECT_GE(numbers, 3) << "the axis's values";
    EXPECT_EQ(with_unit, 1) << "the axis's last value carries its unit";
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                         GetParam() == wr::StintShow::trace
                                             ? "stint_reference_line_trace.png"
                                             : "stint_reference_line_per_lap.png"));
}

// The per-lap chart's plot fills the canvas but for its top and bottom inset; each lap label
// sits right of its tick mark along the canvas's bottom edge.
TEST_P(StintOnRealLaps, ThePerLapLabelsSitOnTheirTicksAlongTheBottomEdge) {
    if (GetParam() == wr::StintShow::trace)
        GTEST_SKIP() << "the trace view labels its x axis by time or distance";
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    const float r = window.rem_size();
    const auto at = [r](float design_px) { return design_px * r / 14.0F; };
    std::vector<const kui::QuadPrimitive*> ticks;
    std::vector<kui::Point> dots;
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>()) {
        const kui::Bounds& b = quad->bounds;
        if (std::abs(b.size.height - at(6.0F)) < 0.01F && b.size.width <= 2.0F)
            ticks.push_back(quad);
        const bool round = quad->radii.top_left > 0.0F && b.size.width == b.size.height;
        if (round && (std::abs(b.size.width - 2 * at(4.0F)) < 0.01F ||
                      std::abs(b.size.width - 2 * at(2.5F)) < 0.01F))
            dots.push_back({b.left() + b.size.width / 2, b.top() + b.size.height / 2});
    }
    // The recording holds an out- and an in-lap: both slots carry the dash label, each with a
    // tick mark at its left, or at its right by the right edge, the label ending beside the tick
    // (the page's other views may show dashes of their own).
    const auto tick_of = [&](const kui::TextPrimitive* label) {
        return std::find_if(ticks.begin(), ticks.end(), [&](const auto* quad) {
            const float centre = quad->bounds.left() + quad->bounds.size.width / 2;
            const float right = label->origin.x + label->line.width();
            const float label_bottom = label->origin.y + label->line_height;
            const bool beside =
                label_bottom > quad->bounds.top() && label_bottom <= quad->bounds.bottom() + 1.0F;
            return beside && (std::abs(centre + at(3.0F) - label->origin.x) < 1.0F ||
                              std::abs(centre - at(3.0F) - right) < 1.0F);  // at the right edge
        });
    };
    std::vector<const kui::TextPrimitive*> labels;
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (text->line.text() == stint_dash_label && tick_of(text) != ticks.end())
            labels.push_back(text);
    ASSERT_EQ(labels.size(), 2U);
    std::optional<float> canvas_bottom;
    for (const kui::TextPrimitive* label : labels) {
        const auto tick = tick_of(label);
        const float bottom = (*tick)->bounds.bottom();
        EXPECT_NEAR(label->origin.y + label->line_height, bottom - at(1.0F), 0.01F);
        if (canvas_bottom) {
            EXPECT_FLOAT_EQ(bottom, *canvas_bottom) << "every tick ends at the canvas's bottom";
        }
        canvas_bottom = bottom;
    }
    // The laps' points stand at their slots, as the ticks do; where the axis's minimum lies
    // follows from the two points' values and pixels.
    std::vector<kui::Point> points;
    for (const kui::Point& dot : dots)
        for (const kui::TextPrimitive* label : labels)
            if (const auto tick = tick_of(label);
                std::abs(dot.x - ((*tick)->bounds.left() + (*tick)->bounds.size.width / 2)) < 1.0F)
                points.push_back(dot);
    ASSERT_EQ(points.size(), 2U);
    const auto& values = frame().chart.series[0].points;
    const auto [low, high] = *frame().axis_ranges[0];
    const double v0 = values[0].value;
    const double v1 = values[1].value;
    ASSERT_GT(std::abs(v0 - v1), 0.1) << "the laps' means differ";
    const auto& p0 = points[0].x < points[1].x ? points[0] : points[1];
    const auto& p1 = points[0].x < points[1].x ? points[1] : points[0];
    const double pixels_per_unit = (p1.y - p0.y) / (v0 - v1);
    const double plot_bottom = p0.y + (v0 - low) * pixels_per_unit;
    EXPECT_NEAR(plot_bottom, *canvas_bottom - at(8.0F), 0.5) << "no band below the plot";
    EXPECT_GT(high, low);
}

// The graph fills the widget's card below its header: the lap bands of the trace view and the
// lap ticks of the per-lap chart reach down to the card's bottom edge.
TEST_P(StintOnRealLaps, TheGraphFillsTheWidgetBelowItsHeader) {
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    std::optional<kui::Bounds> card;
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == "Stint" &&
            (!card || node.bounds.size.height > card->size.height))
            card = node.bounds;
    ASSERT_TRUE(card);
    float lowest = card->top();
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>()) {
        const kui::Bounds& b = quad->bounds;
        if (b != *card && b.left() >= card->left() && b.right() <= card->right() &&
            b.top() >= card->top())
            lowest = std::max(lowest, b.bottom());
    }
    EXPECT_NEAR(lowest, card->bottom(), 0.01F);
}

TEST_P(StintOnRealLaps, AWidgetWithoutAChannelSaysSo) {
    auto stint = speed_stint(GetParam());
    stint.axes[0].channels[0].channel.channel.reset();
    open(stint);
    ASSERT_TRUE(view());
    EXPECT_EQ(frame().message, "No channel");
}

// A chosen channel over laps leaves the graph free of any message, even where the outing did not
// record the channel: its laps are simply drawn without it.
struct StintOnLapsWithoutBrake : StintOnRealLaps {
    StintOnLapsWithoutBrake() { run = traces::test::vbo_laps(); }
};

TEST_P(StintOnLapsWithoutBrake, AChannelTheOutingLacksShowsNoMessage) {
    auto stint = speed_stint(GetParam());
    stint.axes[0].channels[0].channel.channel =
        telemetry::scripting::Channel(telemetry::scripting::MandatoryChannel::Brake);
    testing::install_plot_state(app);
    panel = create_files_panel(app);
    outing = testing::select_recorded_laps(app, {run.laps.front()});
    app.update(*panel,
               [&](FilesPanel& p, kui::Context<FilesPanel>& cx) { add_outing(p, cx, *outing); });
    show_page(stint);
    testing::draw_until_traces_settle(test_app, handle, *page);
    ASSERT_TRUE(view());
    ASSERT_EQ(frame().groups.size(), 1U) << "the outing's laps are there";
    EXPECT_EQ(frame().message, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(BothViews, StintOnLapsWithoutBrake,
                         ::testing::Values(wr::StintShow::trace, wr::StintShow::per_lap));

// The optimal lap of the loaded files is a group of its own after the outings', and starts where
// every group starts: from 0 along the lap time (so over an outing's out lap, its own lap's time
// ahead of that outing's lap 1) and in the first slot per lap, as a partial lap. With no outing
// to take a colour from, it is grey until it is shown, then in its own colour.
struct StintWithTheOptimalLap : StintOnRealLaps {
    // The VBO run cut two seconds after its start: an out lap, one flying lap and an in lap.
    StintWithTheOptimalLap() {
        run = traces::test::real_laps("vbo/25IR05_RdAm_FP1_Run05_TL.vbo", 2.0);
    }
};

TEST_P(StintWithTheOptimalLap, IsItsOwnGroupFromTheStartInGreyUntilShown) {
    ASSERT_EQ(run.laps.size(), 3U) << "out lap, lap 1, in lap";
    const auto optimal = telemetry::OptimalLap::from_laps(run.laps);
    ASSERT_TRUE(optimal);
    testing::install_plot_state(app);
    panel = create_files_panel(app);
    outing = testing::select_recorded_laps(app, run.laps);
    app.update(*panel,
               [&](FilesPanel& p, kui::Context<FilesPanel>& cx) { add_outing(p, cx, *outing); });
    store_optimal_lap(app, panel->read(app).global_optimal_lap,
                      std::make_shared<const telemetry::OptimalLap>(*optimal));
    show_page(speed_stint(GetParam()));
    testing::draw_until_traces_settle(test_app, handle, *page);
    ASSERT_TRUE(view());
    ASSERT_EQ(frame().groups.size(), 2U) << "the outing, then the optimal lap's group";
    ASSERT_EQ(frame().groups[1].size(), 1U);
    const widgets::StintDrawnLap& best = frame().groups[1][0];
    EXPECT_EQ(best.handle.kind, SelectedLapKind::optimal_lap);
    const double out_lap = run.laps[0]->duration();
    if (GetParam() == wr::StintShow::trace) {
        EXPECT_DOUBLE_EQ(frame().groups[0][1].span.start, out_lap) << "lap 1 follows the out lap";
        EXPECT_DOUBLE_EQ(best.span.start, 0.0);
        EXPECT_DOUBLE_EQ(best.span.end, optimal->duration());
        ASSERT_TRUE(best.points[0] && !best.points[0]->empty());
        EXPECT_NEAR(best.points[0]->front().first * best.span.scale + best.span.offset, 0.0, 0.1)
            << "its trace is drawn from 0, not from where lap 1 starts";
    } else {
        const auto& series = frame().chart.series;
        ASSERT_EQ(series.size(), 2U);
        ASSERT_EQ(series[1].points.size(), 1U);
        EXPECT_EQ(series[1].points[0].x, 0.0) << "the out lap's slot";
        EXPECT_TRUE(series[1].points[0].partial);
        EXPECT_EQ(frame().chart.tick_labels.at(0), "\u2013");
    }
    EXPECT_EQ(best.colour.s, 0.0F) << "grey while not shown";
    const desk::LapHandle optimal_lap = best.handle;
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { select_lap(s, cx, optimal_lap, 0); });
    test_app.run_until_parked();
    test_app.draw(handle);
    const SelectedLapEntry* entry =
        app.global<SelectedLapsEntity>().entity.read(app).find(optimal_lap.id());
    ASSERT_TRUE(entry);
    EXPECT_EQ(frame().groups[1][0].colour, lap_color(entry->color_index));
}

INSTANTIATE_TEST_SUITE_P(BothViews, StintWithTheOptimalLap,
                         ::testing::Values(wr::StintShow::trace, wr::StintShow::per_lap));

// A math channel script edited in the library reaches the stint's trace through the script
// reload lane, as it reaches a plot's: the trace draws the new script, its laps computed on the
// lane, and the stint's saved form keeps it.
TEST_P(StintOnRealLaps, AnEditedMathChannelScriptReachesTheStintThroughTheReloadLane) {
    using telemetry::scripting::MathChannel;
    using telemetry::scripting::ScriptedMathChannel;
    const auto definition = [](const char* factor) {
        const std::string source =
            std::string(
                "return { name = 'boost', inputs = { { name = 'v', kind = 'channel', "
                "default = { predefined = 'speed' } } }, on_sample = function(s, sample, "
                "emit) emit({ timestamp = sample.time, value = sample.channels.v * ") +
            factor + " }) end }";
        auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
        EXPECT_TRUE(meta);
        return ScriptedMathChannel::from_declaration(**meta, source, "boost.luau");
    };
    const ScriptedMathChannel saved = definition("1");
    const ScriptedMathChannel edited = definition("2");
    const auto registry = app.new_entity_with(MathChannelRegistry{});
    app.set_global(MathChannelRegistryEntity{.entity = registry});
    const auto publish = [&](const ScriptedMathChannel& channel) {
        app.update(registry, [&](MathChannelRegistry& held, kui::Context<MathChannelRegistry>&) {
            held.math_channels = {MathChannelChoice{.label = "boost", .channel = channel}};
        });
    };
    publish(saved);
    auto stint = speed_stint(GetParam());
    stint.axes[0].channels[0].channel.channel = MathChannel::scripted(saved);
    open(stint);
    ASSERT_TRUE(ready());
    const auto source_of = [](const std::optional<telemetry::scripting::Channel>& channel) {
        return *channel->math()->scripted_channel()->source;
    };

    publish(edited);
    request_script_reload(app);
    ASSERT_LE(testing::drive_reload_lane_to_idle(app), 500) << "the lane ends";
    const traces::ChannelTrace* trace = view()->read(app).channel_trace(0, 0);
    ASSERT_TRUE(trace && trace->channel());
    EXPECT_EQ(source_of(trace->channel()), *edited.source);
    EXPECT_EQ(source_of(view()->read(app).saved().axes[0].channels[0].channel.channel),
              *edited.source);
    for (int i = 0; i < 300 && !ready(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_TRUE(ready()) << "the stint draws its laps again";
}

// A swap of the stint's traces with new laps (as a track change commits one) times the swap and
// the taking of the drawn caches, each tagged with how many traces it swapped, and the stint draws
// from new caches.
TEST_P(StintOnRealLaps, ASwapOfItsTracesWithNewLapsTimesItsTwoStepsAndDrawsAfresh) {
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    auto ring = std::make_shared<traces::UiTimingRing>();
    app.set_global(traces::UiTimingRingGlobal{.ring = ring});
    const traces::ChannelOwnerHandle owner =
        traces::channel_owner_registry(app).owners.at(view()->id());
    traces::ReloadBatch batch({owner});
    auto collected =
        batch.collect_job(0, 0, traces::unit_job_builder(settings_units::UnitSet::Imperial), app);
    ASSERT_TRUE(collected.job);
    batch.current = std::move(collected.job);
    batch.push_current();
    const std::uint64_t thinnings = view()->read(app).trace_thinnings();

    batch.commit(/*laps_changed=*/true, app);
    ASSERT_EQ(ring->counter.load(), 2U);
    EXPECT_EQ(ring->samples[0].category, 22);
    EXPECT_EQ(ring->samples[1].category, 23);
    EXPECT_EQ(ring->samples[0].tag, 1) << "one trace swapped";
    EXPECT_EQ(ring->samples[1].tag, 1);
    EXPECT_EQ(view()->read(app).channel_trace(0, 0)->unit_system(),
              settings_units::UnitSet::Imperial);
    const bool thins = GetParam() == wr::StintShow::trace;
    for (int i = 0;
         i < 300 && (!ready() || (thins && view()->read(app).trace_thinnings() == thinnings));
         ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_TRUE(ready()) << "the stint draws its laps again";
    if (thins) {
        EXPECT_GT(view()->read(app).trace_thinnings(), thinnings) << "from new caches";
    }
}

INSTANTIATE_TEST_SUITE_P(BothViews, StintOnRealLaps,
                         ::testing::Values(wr::StintShow::trace, wr::StintShow::per_lap));

// The per-lap view with a library script as the lap value.
struct StintScriptOnRealLaps : StintOnRealLaps {};

TEST_P(StintScriptOnRealLaps, AScriptLapValueIsRunOnEachLapsSamples) {
    wr::PersistedStintWidget stint = speed_stint(GetParam());
    testing::SavedScriptParts script;
    script.name = "peak";
    script.source = R"(return { kind = "aggregation", name = "peak",
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak end })";
    stint.axes[0].channels[0].value.value = testing::saved_script(script);
    open(stint);
    ASSERT_TRUE(ready()) << "the workers' values arrive and are drawn";
    const auto& points = frame().chart.series[0].points;
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(points[i].value, raw_speed(*run.laps[i]).high, 1e-6);
}

// The lap value script reads the global script settings, the page's own values over them, and
// runs again when either changes.
TEST_P(StintScriptOnRealLaps, AScriptLapValueReadsTheGlobalSettingsUnderThePagesOwn) {
    install_script_settings(app, {});
    wr::PersistedStintWidget stint = speed_stint(GetParam());
    testing::SavedScriptParts script;
    script.name = "peak";
    script.source = R"(return { kind = "aggregation", name = "peak",
  inputs = { { name = "gain", kind = "number", setting = "Gain", default = 1 } },
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak * inputs.gain end })";
    stint.axes[0].channels[0].value.value = testing::saved_script(script);
    open(stint);
    ASSERT_TRUE(ready());
    const double top = raw_speed(*run.laps[0]).high;
    // The first lap's point once the workers have answered with `expected`.
    const auto first_point = [&](double expected) {
        for (int i = 0; i < 300; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
            if (ready() && std::abs(frame().chart.series[0].points[0].value - expected) < 1e-6)
                break;
        }
        return frame().chart.series[0].points[0].value;
    };
    EXPECT_NEAR(first_point(top), top, 1e-6) << "the declared default";

    app.update(
        app.global<ScriptSettingsEntity>().entity,
        [](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
            ASSERT_TRUE(store.replace_values({{"Gain", {.value = 2.0, .unit = std::nullopt}}}, cx)
                            .has_value());
        });
    EXPECT_NEAR(first_point(2 * top), 2 * top, 1e-6) << "the global value";

    app.update(*page, [](TelemetryPage& shown, kui::Context<TelemetryPage>& cx) {
        shown.set_setting_overrides(std::make_shared<const ScriptSettings>(ScriptSettings{
                                        {"Gain", {.value = 3.0, .unit = std::nullopt}}}),
                                    false, cx);
    });
    EXPECT_NEAR(first_point(3 * top), 3 * top, 1e-6) << "the page's own value";
}

INSTANTIATE_TEST_SUITE_P(PerLap, StintScriptOnRealLaps, ::testing::Values(wr::StintShow::per_lap));

// The first lap is still being recorded: it starts with the first third of its samples and grows
// as live samples arrive. Its lap value is the peak speed a library script finds, which rises
// all through the lap's middle third.
struct StintOnAGrowingLap : StintOnRealLaps {
    telemetry::LapPtr whole = run.laps[0];
    std::uint64_t samples = sample_count(*whole) / 3;

    StintOnAGrowingLap() { run.laps[0] = cut(samples); }
    static std::uint64_t sample_count(const telemetry::LapView& lap) {
        return lap.all_sample_positions().size();
    }
    telemetry::LapPtr cut(std::uint64_t count) const {
        auto lap = std::make_shared<telemetry::Lap>(*whole);
        lap->end = lap->start + static_cast<double>(count - 1);
        return lap;
    }
    void open_peak_stint() {
        wr::PersistedStintWidget stint = speed_stint(GetParam());
        testing::SavedScriptParts script;
        script.name = "peak";
        script.source = R"(return { kind = "aggregation", name = "peak",
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak end })";
        stint.axes[0].channels[0].value.value = testing::saved_script(script);
        open(stint);
    }
    // The lap's samples up to `count`, announced as appended.
    void grow_to(std::uint64_t count) {
        const auto lap = outing->read(app).laps.at(0);
        replace_lap(app, lap, cut(count),
                    {.start = samples, .end = count, .before = samples, .after = count, .kind = 0});
        samples = count;
        for (int i = 0; i < 20; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    double trace_peak() {
        const traces::TraceLap lap{traces::TraceLapKind::Recorded,
                                   outing->read(app).laps.at(0).id()};
        return *view()->read(app).channel_trace(0, 0)->lap_aggregate(lap,
                                                                     telemetry::Aggregation::Max);
    }
    // How the stint's trace draws the growing lap.
    traces::TraceLapKind drawn_kind() {
        const auto& laps = view()->read(app).channel_trace(0, 0)->fixed_laps();
        return laps && !laps->empty() ? laps->front().kind : traces::TraceLapKind::Recorded;
    }
    // The growing lap's point as drawn now; none while its script runs.
    std::optional<double> first_point() {
        test_app.run_until_parked();
        test_app.draw(handle);
        if (frame().chart.series.empty())
            return std::nullopt;
        for (const auto& point : frame().chart.series[0].points)
            if (point.lap_index == 0)
                return point.value;
        return std::nullopt;
    }
    std::optional<double> wait_for_peak() {
        for (int i = 0; i < 400 && first_point() != trace_peak(); ++i) {
        }
        return first_point();
    }
    // The lap's first new samples are run in full, keeping the script's state; from then on
    // each growth continues from it after the short wait of a continuation, not the long one of
    // a full run. The trace follows the lap as live while it grows.
    void expect_continued_growth() {
        EXPECT_EQ(wait_for_peak(), trace_peak());
        const std::uint64_t step = samples / 3;
        struct Growth {
            std::uint64_t samples;
            int wait_ms;
        };
        const std::vector<Growth> growths = {
            {samples + step, 1100}, {samples + 2 * step, 150}, {samples + 3 * step, 150}};
        for (const Growth& growth : growths) {
            const double before = trace_peak();
            grow_to(growth.samples);
            EXPECT_EQ(drawn_kind(), traces::TraceLapKind::Live) << growth.samples << " samples";
            test_app.advance_clock(std::chrono::milliseconds(growth.wait_ms));
            EXPECT_EQ(wait_for_peak(), trace_peak()) << growth.samples << " samples";
            EXPECT_NE(trace_peak(), before) << "each growth raises the peak";
        }
        mark_complete(app, outing->read(app).laps.at(0));
        test_app.draw(handle);
        EXPECT_EQ(drawn_kind(), traces::TraceLapKind::Recorded) << "a finished lap is recorded";
    }
};

// A lap still recorded into continues its lap value script from the state the script reached.
// (The fixture's lap is complete until it first grows.)
TEST_P(StintOnAGrowingLap, AGrowingLapsScriptValueContinuesAfterTheShortWait) {
    open_peak_stint();
    ASSERT_TRUE(ready());
    expect_continued_growth();
}

// The stint draws every lap of the enabled outings, the selected ones or not.
TEST_P(StintOnAGrowingLap, AGrowingLapOutsideTheSelectionContinuesToo) {
    open_peak_stint();
    ASSERT_TRUE(ready());
    const std::uint64_t lap = outing->read(app).laps.at(0).id();
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& laps, SelectionContext& cx) { deselect_lap(laps, cx, lap, 0); });
    ASSERT_EQ(app.global<SelectedLapsEntity>().entity.read(app).find(lap), nullptr);
    expect_continued_growth();
}

INSTANTIATE_TEST_SUITE_P(PerLap, StintOnAGrowingLap, ::testing::Values(wr::StintShow::per_lap));

// The trace view with its caches.
struct StintTraceCachesOnRealLaps : StintOnRealLaps {};

TEST_P(StintTraceCachesOnRealLaps, ARepaintThinsNothingAndAZoomOrAnEditThinsAgain) {
    open(speed_stint(GetParam()));
    ASSERT_TRUE(ready());
    test_app.draw(handle);
    const auto thinnings = [&] { return view()->read(app).trace_thinnings(); };
    const std::uint64_t drawn = thinnings();
    ASSERT_GT(drawn, 0U);
    app.update(*view(), [](widgets::StintView& v, kui::Context<widgets::StintView>& cx) {
        v.set_pointer(kui::Point{300, 700});
        cx.notify();
    });
    test_app.draw(handle);
    test_app.draw(handle);
    EXPECT_EQ(thinnings(), drawn) << "the pointer's repaints reuse the prepared traces";
    const auto geometry = view()->read(app).trace_geometry();
    ASSERT_TRUE(geometry);
    app.update(*view(), [&](widgets::StintView& v, kui::Context<widgets::StintView>& cx) {
        ASSERT_TRUE(v.pinch(1.0, geometry->left + geometry->width / 2));
        cx.notify();
    });
    test_app.draw(handle);
    EXPECT_EQ(thinnings(), drawn + 1) << "a zoom thins the visible part again";
    app.update(*view(), [](widgets::StintView& v, kui::Context<widgets::StintView>& cx) {
        auto edited = v.saved();
        edited.name = "Renamed";
        ASSERT_TRUE(v.apply_edit(edited, true, cx.app()));
        cx.notify();
    });
    test_app.draw(handle);
    EXPECT_EQ(thinnings(), drawn + 2) << "an edit empties the caches";
    test_app.run_until_parked();  // the old caches are released on the pool
}

// Whether the trace view's prepared point lists, which the paint reads per group, channel and
// lap, hold one list for every lap of every group of the frame drawn.
::testing::AssertionResult prepared_fits_frame(const widgets::StintTraceCaches& caches,
                                               const widgets::StintFrame& frame) {
    if (!caches.prepared)
        return ::testing::AssertionFailure() << "nothing was prepared";
    const auto& points = caches.prepared->points;
    if (points.size() != frame.groups.size())
        return ::testing::AssertionFailure()
               << points.size() << " prepared groups for " << frame.groups.size() << " drawn";
    for (std::size_t g = 0; g < points.size(); ++g) {
        if (points[g].size() != frame.pairs.size())
            return ::testing::AssertionFailure()
                   << "group " << g << " has " << points[g].size() << " channels prepared";
        for (const auto& laps : points[g])
            if (laps.size() != frame.groups[g].size())
                return ::testing::AssertionFailure()
                       << "group " << g << " has " << laps.size() << " laps prepared for "
                       << frame.groups[g].size() << " drawn";
    }
    return ::testing::AssertionSuccess();
}

// A restored page draws its stint while the outings are still arriving and their laps' series
// are still loading (as at start-up): each paint draws from point lists made for the laps it
// has, and once the series are in, every lap of every outing is drawn.
TEST_P(StintTraceCachesOnRealLaps, WhileItsOutingsArriveEachPaintDrawsOnlyTheLapsItHas) {
    ASSERT_GE(run.laps.size(), 2U);
    testing::install_plot_state(app);
    panel = create_files_panel(app);
    outing = testing::select_recorded_laps(app, {run.laps[0], run.laps[1]});
    app.update(*panel,
               [&](FilesPanel& p, kui::Context<FilesPanel>& cx) { add_outing(p, cx, *outing); });
    show_page(speed_stint(GetParam()));
    test_app.draw(handle);
    test_app.draw(handle);
    ASSERT_EQ(frame().groups.size(), 1U);
    ASSERT_TRUE(frame().caches);
    EXPECT_TRUE(prepared_fits_frame(*frame().caches, frame()));

    // The same file's first lap again as a second outing: no longer than the first outing, so
    // the x range stays as it was; its lap's series is not loaded yet when it is first drawn.
    const auto second = testing::select_recorded_laps(app, {run.laps[0]});
    app.update(*panel,
               [&](FilesPanel& p, kui::Context<FilesPanel>& cx) { add_outing(p, cx, second); });
    test_app.draw(handle);
    ASSERT_EQ(frame().groups.size(), 2U);
    EXPECT_TRUE(prepared_fits_frame(*frame().caches, frame()));

    const auto all_drawn = [&] {
        for (std::size_t g = 0; g < frame().groups.size(); ++g)
            for (std::size_t i = 0; i < frame().groups[g].size(); ++i)
                if (!frame().groups[g][i].points[0] ||
                    frame().caches->prepared->points[g][0][i].empty())
                    return false;
        return true;
    };
    for (int i = 0; i < 300 && !all_drawn(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
        ASSERT_TRUE(prepared_fits_frame(*frame().caches, frame()));
    }
    EXPECT_TRUE(all_drawn()) << "both outings' laps are drawn once their series are in";
}

// The point lists prepared for one frame are reused for the next only when that frame has the
// same laps in the same groups: laps whose series is still loading, an outing that has no laps
// yet, and laps that move to another outing all count.
TEST(StintPreparedTraces, AreReusedOnlyForTheSameLapsInTheSameGroups) {
    // A lap of the groups below: a loaded series of ten points over 10 s, or none (still loading).
    const auto one_lap = [](traces::PointsSnapshot series) {
        widgets::StintDrawnLap lap;
        lap.span = {.present = true, .offset = 0.0, .scale = 1.0, .start = 0.0, .end = 10.0};
        lap.points = {std::move(series)};
        return lap;
    };
    auto series = [] {
        auto points = std::make_shared<std::vector<traces::SeriesPoint>>();
        for (int i = 0; i < 10; ++i)
            points->push_back({i + 1.0, 5.0});
        return traces::PointsSnapshot(points);
    };
    const traces::PointsSnapshot first = series();
    const traces::PointsSnapshot second = series();
    const traces::PointsSnapshot third = series();
    const traces::PointsSnapshot loading = nullptr;
    using Groups = std::vector<std::vector<traces::PointsSnapshot>>;
    struct Case {
        const char* what;
        Groups before;
        Groups after;
    };
    const std::vector<Case> cases{
        {"a second outing whose lap is loading", {{first}}, {{first}, {loading}}},
        {"a lap arriving in an outing still loading", {{loading}}, {{loading, loading}}},
        {"an outing without laps yet between two", {{first}, {second}}, {{first}, {}, {second}}},
        {"a lap moving to the next outing", {{first, second}, {third}}, {{first}, {second, third}}},
    };
    kui::TestApp test_app;
    for (const Case& step : cases) {
        SCOPED_TRACE(step.what);
        const auto frame_of = [&](const Groups& groups) {
            widgets::StintFrame frame;
            frame.show = wr::StintShow::trace;
            frame.axes = {application::records::plot::AxisSettings{}};
            frame.pairs = {{.axis = 0, .channel = 0}};
            for (const auto& group : groups) {
                auto& laps = frame.groups.emplace_back();
                for (const auto& lap_series : group)
                    laps.push_back(one_lap(lap_series));
            }
            return frame;
        };
        widgets::StintTraceCaches caches;
        const widgets::StintFrame before = frame_of(step.before);
        (void)widgets::prepare_stint_traces(before, {0.0, 10.0}, 500.0F, caches, test_app.app());
        const widgets::StintFrame after = frame_of(step.after);
        (void)widgets::prepare_stint_traces(after, {0.0, 10.0}, 500.0F, caches, test_app.app());
        EXPECT_TRUE(prepared_fits_frame(caches, after));
        EXPECT_EQ(caches.thinnings, 2U) << "made again for the new laps";
    }
    test_app.run_until_parked();  // the replaced lists are released on the pool
}

// One slot of memory that allocations take while it is free, as an allocator reuses a block
// freed a moment ago: a series made there after another was freed lies at the same address.
struct ReusedSlot {
    alignas(std::max_align_t) std::byte bytes[512];
    bool taken = false;
};

template <class T>
struct ReusedSlotAllocator {
    using value_type = T;
    ReusedSlot* slot;
    explicit ReusedSlotAllocator(ReusedSlot* s) : slot(s) {}
    template <class U>
    ReusedSlotAllocator(const ReusedSlotAllocator<U>& other) : slot(other.slot) {}
    T* allocate(std::size_t n) {
        if (!slot->taken && n * sizeof(T) <= sizeof(slot->bytes)) {
            slot->taken = true;
            return reinterpret_cast<T*>(slot->bytes);
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) {
        if (reinterpret_cast<std::byte*>(p) == slot->bytes)
            slot->taken = false;
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const ReusedSlotAllocator<U>& other) const {
        return slot == other.slot;
    }
};

// A lap's series recomputed with as many points (a math channel edited, say) may be made where
// the old one was freed; the traces drawn are the new values, never the old ones.
TEST(StintPreparedTraces, ASeriesReplacedAtTheSameAddressIsDrawnAnew) {
    ReusedSlot slot;
    const auto series_of = [&](double value) {
        auto points = std::allocate_shared<std::vector<traces::SeriesPoint>>(
            ReusedSlotAllocator<std::vector<traces::SeriesPoint>>(&slot));
        for (int i = 0; i < 10; ++i)
            points->push_back({i + 1.0, value});
        return traces::PointsSnapshot(std::move(points));
    };
    const auto frame_of = [](traces::PointsSnapshot series) {
        widgets::StintFrame frame;
        frame.show = wr::StintShow::trace;
        frame.axes = {application::records::plot::AxisSettings{}};
        frame.pairs = {{.axis = 0, .channel = 0}};
        widgets::StintDrawnLap lap;
        lap.span = {.present = true, .offset = 0.0, .scale = 1.0, .start = 0.0, .end = 10.0};
        lap.points = {std::move(series)};
        frame.groups.push_back({std::move(lap)});
        return frame;
    };
    const auto drawn_values = [](const widgets::StintTraceCaches& caches) {
        std::vector<double> values;
        for (const auto& p : caches.prepared->points.at(0).at(0).at(0))
            values.push_back(p.y);
        return values;
    };
    kui::TestApp test_app;
    widgets::StintTraceCaches caches;
    {
        const widgets::StintFrame before = frame_of(series_of(5.0));
        (void)widgets::prepare_stint_traces(before, {0.0, 10.0}, 500.0F, caches, test_app.app());
    }
    const widgets::StintFrame after = frame_of(series_of(9.0));
    (void)widgets::prepare_stint_traces(after, {0.0, 10.0}, 500.0F, caches, test_app.app());
    const std::vector<double> values = drawn_values(caches);
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::ranges::all_of(values, [](double y) { return y == 9.0; }));
    test_app.run_until_parked();
}

INSTANTIATE_TEST_SUITE_P(Trace, StintTraceCachesOnRealLaps,
                         ::testing::Values(wr::StintShow::trace));

}  // namespace
}  // namespace kelvanor::desk
