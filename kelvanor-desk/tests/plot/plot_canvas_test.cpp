// What a plot's canvas paints: laps drawn only because the plot shows all laps thinner than
// its own laps, and over the traces the dashed sector boundaries, only strictly inside the
// drawing area, highlighted ranges, only when at least 4/14 rem wide, and an axis's value labels
// and line tags, only when the axis has a value range.

#include "plot/plot_canvas.hpp"

#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

struct CanvasHost {
    std::shared_ptr<PlotCanvas> canvas;
    kui::AnyElement render(kui::Window&, kui::Context<CanvasHost>&) {
        // The drawing area is 200 px wide from x 10, over the x values 0 to 100.
        return kui::into_any(kui::div()
                                 .p(kui::px(10))
                                 .child(plot_element(canvas, 0).w(kui::px(200)).h(kui::px(100))));
    }
};

struct PlotCanvasPaint : ::testing::Test {
    kui::TestApp test_app;
    std::shared_ptr<PlotCanvas> canvas = std::make_shared<PlotCanvas>();
    kui::WindowHandle handle;

    void paint(PlotFrame frame) {
        frame.cursor.shown = true;
        frame.cursor.x_range = {0, 100};
        frame.cursor.position = -10;  // off the area: no cursor line
        canvas->set_frame(std::make_shared<PlotFrame>(std::move(frame)));
        handle = test_app.open_window<CanvasHost>(
            {240, 140}, [&](kui::Window&, auto&) { return CanvasHost{canvas}; });
        test_app.window(handle).set_rem_size(14);
        test_app.draw(handle);
    }
    // The x of every dashed line in the sector dash pattern.
    std::vector<float> sector_lines() {
        const auto& tokens = design::visualization_tokens();
        std::vector<float> xs;
        for (const kui::PathPrimitive* path :
             test_app.window(handle).scene().all<kui::PathPrimitive>()) {
            if (path->stroke && path->stroke->dashes.size() == 2 &&
                path->stroke->dashes[0] == tokens.sector_dash[0] * 14.0F)
                xs.push_back(path->path.bounds().left());
        }
        return xs;
    }
    // The summed coverage of the traces' images.
    std::uint64_t trace_coverage() {
        std::uint64_t total = 0;
        for (const kui::ImagePrimitive* image :
             test_app.window(handle).scene().all<kui::ImagePrimitive>())
            for (std::size_t i = 3; i < image->image->rgba.size(); i += 4)
                total += image->image->rgba[i];
        return total;
    }
    std::size_t band_fills() {
        return test_app.window(handle).scene().all<kui::QuadPrimitive>().size();
    }
    std::vector<std::string> texts() {
        std::vector<std::string> found;
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            found.push_back(text->line.text());
        return found;
    }
};

// One axis over 0..100 with a single lap: a rising line across the whole area.
PlotFrame one_lap_frame(bool extra) {
    traces::SeriesChunk samples;
    for (int i = 0; i <= 100; ++i) {
        samples.positions.push_back(double(i));
        samples.values.push_back(10.0 + 0.8 * i);
        samples.discontinuities.push_back(0);
    }
    auto cache = std::make_shared<traces::LapCacheState>();
    cache->running = false;
    cache->result.emplace();
    EXPECT_TRUE(cache->result->series.append_chunk(samples));
    PlotTraceFrame trace;
    trace.laps.push_back({.cache = cache,
                          .layer_id = 1,
                          .colour = kui::hsla(0.0f, 1.0f, 0.5f, 1.0f),
                          .extra = extra});
    PlotAxisFrame axis;
    axis.data = {0.0, 100.0};
    axis.traces.push_back(std::move(trace));
    PlotFrame frame;
    frame.axes.push_back(std::move(axis));
    return frame;
}

TEST_F(PlotCanvasPaint, ExtraLapsAreDrawnThinnerThanThePlotsOwnLaps) {
    paint(one_lap_frame(false));
    const std::uint64_t own = trace_coverage();
    test_app.app().close_window(handle);
    paint(one_lap_frame(true));
    const std::uint64_t extra = trace_coverage();
    ASSERT_GT(own, 0u);
    EXPECT_GT(extra, 0u);
    EXPECT_LT(extra * 4, own * 3) << "an extra lap's line is drawn at half width";
}

TEST_F(PlotCanvasPaint, SectorLinesAreDrawnOnlyStrictlyInsideTheArea) {
    PlotFrame frame;
    frame.sector_ends = {0.0, 25.0, std::nullopt, 50.0, 100.0, 130.0};
    paint(std::move(frame));
    const std::vector<float> xs = sector_lines();
    ASSERT_EQ(xs.size(), 2u) << "the edges, an unknown end and one past the area draw nothing";
    EXPECT_FLOAT_EQ(xs[0], 60.0F);
    EXPECT_FLOAT_EQ(xs[1], 110.0F);
}

TEST_F(PlotCanvasPaint, RangesNarrowerThanFourFourteenthsOfARemAreNotDrawn) {
    const struct {
        const char* name;
        CursorRange range;
        bool drawn;
    } cases[] = {
        {"3 px wide", {40.0, 41.5}, false},
        {"5 px wide", {40.0, 42.5}, true},
        {"outside the visible range, clipped to nothing", {120.0, 150.0}, false},
    };
    paint(PlotFrame{});
    const std::size_t without_range = band_fills();
    test_app.app().close_window(handle);
    for (const auto& c : cases) {
        PlotFrame frame;
        frame.cursor.second_range = c.range;
        paint(std::move(frame));
        EXPECT_EQ(band_fills() > without_range, c.drawn) << c.name;
        test_app.app().close_window(handle);
    }
}

// Automatic limits with no data in view leave the axis without a range: it paints nothing, neither
// its line tags nor value labels over a made-up range.
TEST_F(PlotCanvasPaint, AnAxisWithoutAValueRangePaintsNoTagsOrValues) {
    orsolt::ui::init(test_app.app());
    const struct {
        const char* name;
        bool automatic;
        bool painted;
    } cases[] = {
        {"manual limits 0 to 1", false, true},
        {"automatic limits, no data in view", true, false},
    };
    for (const auto& c : cases) {
        PlotAxisFrame axis;
        axis.settings.min_auto = axis.settings.max_auto = c.automatic;
        axis.settings.show_grid = axis::ShowAxisGrid::ShowGrid;
        axis.settings.axis_values = true;
        axis.reference_lines = {
            {.label = "pit", .value = 0.5, .color = kui::Hsla{0.3F, 0.8F, 0.5F, 1}}};
        PlotFrame frame;
        frame.axes = {axis};
        paint(std::move(frame));
        const std::vector<std::string> painted = texts();
        EXPECT_EQ(std::ranges::count(painted, "0.5 pit"), c.painted ? 1 : 0) << c.name;
        EXPECT_EQ(painted.size() > 1, c.painted) << c.name << ": the value labels";
        test_app.app().close_window(handle);
    }
}

}  // namespace
}  // namespace kelvanor::desk
