// What the stint's trace view paints, in which order and under which clip: the lines between
// laps lie over the axes' grid lines, and a trace beyond its axis's limits runs on into the band
// of lap labels above the plot, clipped only by the graph's own edges.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::widgets {
namespace {

namespace wr = application::records::widgets;

constexpr float graph_width = 1000.0F;
constexpr float graph_height = 300.0F;

struct StintHost {
    std::shared_ptr<const StintFrame> frame;
    kui::AnyElement render(kui::Window&, kui::Context<StintHost>&) {
        return kui::into_any(kui::div()
                                 .w(kui::px(graph_width))
                                 .h(kui::px(graph_height))
                                 .child(stint_canvas(frame).size_full()));
    }
};

// A lap along the lap time from `start` to `end`, with a sample at every given (x, value).
StintDrawnLap timed_lap(double start, double end, std::vector<traces::SeriesPoint> samples,
                        kui::Hsla colour) {
    StintDrawnLap lap;
    lap.span = {.present = true, .offset = start, .scale = 1.0, .start = start, .end = end};
    lap.colour = colour;
    lap.points = {std::make_shared<std::vector<traces::SeriesPoint>>(std::move(samples))};
    return lap;
}

// The trace view of the laps along the lap time over a value axis from 0 to 10 with its grid.
struct Painted {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::WindowHandle handle{};

    explicit Painted(const std::vector<StintDrawnLap>& laps) {
        kui::App& app = test_app.app();
        orsolt::ui::init(app);
        auto frame = std::make_shared<StintFrame>();
        frame->show = wr::StintShow::trace;
        frame->axes = {application::records::plot::AxisSettings{}};
        frame->pairs = {{.axis = 0, .channel = 0}};
        frame->value_formats = {StintValueFormat{}};
        frame->groups = {laps};
        frame->x_axis = telemetry::LapAxis::Time;
        frame->full_range = StintRange{laps.front().span.start, laps.back().span.end};
        frame->axis_ranges = {StintRange{0.0, 10.0}};
        ScatterChartSettings chart;
        chart.show_grid = application::records::plot::ShowAxisGrid::ShowGrid;
        frame->axis_charts = {chart};
        kui::WindowOptions options;
        options.size = {static_cast<int>(graph_width), static_cast<int>(graph_height)};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity_with(StintHost{.frame = frame}));
        });
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const kui::Scene& scene() { return test_app.window(handle).scene(); }
};

bool is_grid_line(const kui::Primitive& item) {
    const auto* quad = std::get_if<kui::QuadPrimitive>(&item);
    return quad && quad->bounds.size.width == graph_width && quad->bounds.size.height <= 2.0F;
}

bool is_separator(const kui::Primitive& item) {
    const auto* path = std::get_if<kui::PathPrimitive>(&item);
    return path && path->stroke && !path->stroke->dashes.empty();
}

TEST(StintPainting, TheLinesBetweenLapsLieOverTheGridLines) {
    const kui::Hsla colour{0.6F, 1.0F, 0.5F, 1.0F};
    Painted painted({timed_lap(0.0, 50.0, {{0.0, 2.0}, {50.0, 8.0}}, colour),
                     timed_lap(50.0, 100.0, {{50.0, 8.0}, {100.0, 2.0}}, colour)});
    const auto& items = painted.scene().items();
    std::optional<std::size_t> last_grid_line;
    std::optional<std::size_t> first_separator;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (is_grid_line(items[i]))
            last_grid_line = i;
        if (is_separator(items[i]) && !first_separator)
            first_separator = i;
    }
    ASSERT_TRUE(last_grid_line);
    ASSERT_TRUE(first_separator);
    EXPECT_GT(*first_separator, *last_grid_line);
}

TEST(StintPainting, ATraceBeyondItsAxisRunsIntoTheLapLabelBand) {
    const kui::Hsla colour{0.6F, 1.0F, 0.5F, 1.0F};
    // The lap reaches 20 on an axis that ends at 10.
    Painted painted({timed_lap(0.0, 100.0, {{0.0, 5.0}, {50.0, 20.0}, {100.0, 5.0}}, colour)});
    std::vector<kui::Bounds> clips;
    bool traced = false;
    for (const kui::Primitive& item : painted.scene().items()) {
        if (const auto* clip = std::get_if<kui::PushClip>(&item))
            clips.push_back(clip->bounds);
        else if (std::holds_alternative<kui::PopClip>(item) && !clips.empty())
            clips.pop_back();
        const auto* path = std::get_if<kui::PathPrimitive>(&item);
        if (!path || !path->stroke || !(path->color == colour))
            continue;
        traced = true;
        for (const kui::Bounds& clip : clips)
            EXPECT_FLOAT_EQ(clip.top(), 0.0F) << "clipped no lower than the graph's top";
    }
    EXPECT_TRUE(traced);
}

}  // namespace
}  // namespace kelvanor::desk::widgets
