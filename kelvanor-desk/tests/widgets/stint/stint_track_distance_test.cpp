// A stint's trace view along the track distance: its line breaks where a lap's samples skip part
// of the track and goes on from one lap into the next only when the next starts where the last
// ended; the header names each lap slot once, and the x axis names the slots by lap number.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/widgets/stint/stint_layout.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::widgets {
namespace {

namespace wr = application::records::widgets;

struct StintHost {
    std::shared_ptr<const StintFrame> frame;
    kui::AnyElement render(kui::Window&, kui::Context<StintHost>&) {
        return kui::into_any(
            kui::div().w(kui::px(1000)).h(kui::px(300)).child(stint_canvas(frame).size_full()));
    }
};

// A lap in slot `slot` (track distance over a 1 m track: lap-local x is the slot fraction) with
// a sample at every given x.
StintDrawnLap slot_lap(double slot, std::vector<double> xs, kui::Hsla colour,
                       std::optional<std::string> label = std::nullopt) {
    auto points = std::make_shared<std::vector<traces::SeriesPoint>>();
    for (double x : xs)
        points->push_back({x, 5.0});
    StintDrawnLap lap;
    lap.span = {.present = true,
                .offset = slot,
                .scale = 1.0,
                .start = slot + xs.front(),
                .end = slot + xs.back()};
    lap.colour = colour;
    lap.shown = false;  // no cursor line in the lap's colour
    lap.label = std::move(label);
    lap.points = {points};
    return lap;
}

struct Run {
    kui::Point from;
    kui::Point to;
};

// The scene of the trace view over the laps, along the track from slot `from` to `to`.
struct Painted {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::WindowHandle handle{};

    Painted(const std::vector<StintDrawnLap>& laps, double from, double to) {
        kui::App& app = test_app.app();
        orsolt::ui::init(app);
        auto frame = std::make_shared<StintFrame>();
        frame->show = wr::StintShow::trace;
        frame->axes = {application::records::plot::AxisSettings{}};
        frame->pairs = {{.axis = 0, .channel = 0}};
        frame->value_formats = {StintValueFormat{}};
        frame->groups = {laps};
        frame->x_axis = telemetry::LapAxis::TrackDistance;
        frame->track_slots = true;
        frame->full_range = StintRange{from, to};
        frame->axis_ranges = {StintRange{0.0, 10.0}};
        ScatterChartSettings chart;
        chart.values_on = false;  // no value labels among the lap numbers
        frame->axis_charts = {chart};
        kui::WindowOptions options;
        options.size = {1000, 300};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity_with(StintHost{.frame = frame}));
        });
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const kui::Scene& scene() { return test_app.window(handle).scene(); }
};

// Per lap colour, the runs of the lap's strokes, each from its first to its last point.
std::vector<std::vector<Run>> runs_by_lap(const std::vector<StintDrawnLap>& laps) {
    Painted painted(laps, 0.0, 3.0);
    std::vector<std::vector<Run>> runs(laps.size());
    for (const kui::PathPrimitive* path : painted.scene().all<kui::PathPrimitive>())
        for (std::size_t i = 0; i < laps.size(); ++i) {
            if (!path->stroke || !(path->color == laps[i].colour))
                continue;
            for (const kui::PathCommand& command : path->path.commands()) {
                if (command.kind == kui::PathCommand::Kind::move_to)
                    runs[i].push_back({command.p, command.p});
                else if (command.kind == kui::PathCommand::Kind::line_to && !runs[i].empty())
                    runs[i].back().to = command.p;
            }
        }
    return runs;
}

// Samples every hundredth of a lap from `from` to `to`.
std::vector<double> every_hundredth(int from, int to) {
    std::vector<double> xs;
    for (int i = from; i <= to; ++i)
        xs.push_back(i / 100.0);
    return xs;
}

TEST(StintTrackDistance, TheLineBreaksAtSkippedTrackAndJoinsOnlyAdjoiningLaps) {
    const kui::Hsla first{0.0F, 1.0F, 0.5F, 1.0F};
    const kui::Hsla second{0.3F, 1.0F, 0.5F, 1.0F};
    const kui::Hsla third{0.6F, 1.0F, 0.5F, 1.0F};
    // The first lap skips from 0.4 to 0.8 of the track; the second starts where the first ends;
    // the third starts half a lap after the second's end.
    std::vector<double> skipping = every_hundredth(0, 40);
    for (double x : every_hundredth(80, 99))
        skipping.push_back(x);
    const auto runs =
        runs_by_lap({slot_lap(0.0, skipping, first), slot_lap(1.0, every_hundredth(0, 99), second),
                     slot_lap(2.0, every_hundredth(49, 99), third)});
    ASSERT_EQ(runs[0].size(), 2U) << "broken where the track was skipped";
    EXPECT_LT(runs[0][0].to.x, runs[0][1].from.x - 100.0F);
    ASSERT_EQ(runs[1].size(), 1U);
    EXPECT_FLOAT_EQ(runs[1][0].from.x, runs[0][1].to.x) << "goes on from the first lap's end";
    ASSERT_EQ(runs[2].size(), 1U);
    EXPECT_GT(runs[2][0].from.x, runs[1][0].to.x + 100.0F) << "starts afresh after the gap";
}

TEST(StintTrackDistance, EachSlotIsNamedOnceAboveAndByItsLapNumberAlongTheAxis) {
    const kui::Hsla grey{0.0F, 0.0F, 0.5F, 1.0F};
    // Slot 1 holds lap 1 and an out-lap; slot 2 lap 2; slot 3 only an in-lap.
    Painted painted({slot_lap(1.0, every_hundredth(0, 99), grey, "1"),
                     slot_lap(1.0, every_hundredth(0, 50), grey, stint_dash_label),
                     slot_lap(2.0, every_hundredth(0, 99), grey, "2"),
                     slot_lap(3.0, every_hundredth(0, 99), grey, stint_dash_label)},
                    1.0, 4.0);
    std::map<std::string, int> drawn;
    for (const kui::TextPrimitive* text : painted.scene().all<kui::TextPrimitive>())
        ++drawn[std::string(text->line.text())];
    EXPECT_EQ(drawn["1"], 2) << "slot 1: its lap number above, and on the axis";
    EXPECT_EQ(drawn["2"], 2);
    EXPECT_EQ(drawn[stint_dash_label], 2) << "slot 3 only: slot 1 is named by its number";
    // The axis counts whole slots at its step; no fractional track positions.
    for (const auto& [text, count] : drawn)
        EXPECT_TRUE(text == stint_dash_label ||
                    text.find_first_not_of("0123456789") == std::string::npos)
            << text;
}

// A lap whose data cannot be read still holds its slot between the laps around it: the axis
// names that slot with a dash, though nothing of the lap is drawn above it.
TEST(StintTrackDistance, ALapWithoutDataStillNamesItsSlotAlongTheAxis) {
    const kui::Hsla grey{0.0F, 0.0F, 0.5F, 1.0F};
    StintDrawnLap unread;
    unread.span = {.present = false, .offset = 2.0, .scale = 1.0};
    unread.points = {nullptr};
    Painted painted({slot_lap(1.0, every_hundredth(0, 99), grey, "1"), unread,
                     slot_lap(3.0, every_hundredth(0, 99), grey, "3")},
                    1.0, 4.0);
    int dashes = 0;
    for (const kui::TextPrimitive* text : painted.scene().all<kui::TextPrimitive>())
        dashes += text->line.text() == stint_dash_label ? 1 : 0;
    EXPECT_EQ(dashes, 1) << "slot 2 on the axis";
}

}  // namespace
}  // namespace kelvanor::desk::widgets
