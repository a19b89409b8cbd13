// The scatter's point layers painted in a real window, the laps together at first and then each
// lap in an image of its own: a lap that leaves takes its points with it, the others stay, a lap
// that comes back with another colour shows the new one, never the image it had before, and
// layers placed for other ranges are moved to the frame's.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_painting.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "orsolt-ui/init.hpp"
#include "support/plot_page_window.hpp"
#include "support/scatter_view_probe.hpp"
#include "support/test_app.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {
namespace {

constexpr float window_px = 200;

struct ScatterOwner {
    std::shared_ptr<const ScatterFrame> frame;
    // Kept from frame to frame, as the widget keeps it, with the laps' images.
    std::shared_ptr<ScatterPaintSnapshot> snapshot = std::make_shared<ScatterPaintSnapshot>();
    kui::AnyElement render(kui::Window&, kui::Context<ScatterOwner>&) {
        ScatterPaintStyle style;
        style.point_radius = 3.25F;
        style.layer_slot = 7;
        auto holder = kui::div();
        holder.size_full().child(scatter_canvas(frame, std::nullopt, snapshot, style).size_full());
        return kui::into_any(std::move(holder));
    }
};

// The layers are placed for the unit square over the whole (square) window.
ScatterLayerInputs placed_for() {
    return {.bounds = {{0, 0}, {window_px, window_px}}, .point_radius = 3.25F};
}

// A lap of many points at one spot, so its colour is unmixed there, placed as a layer is.
ScatterLap lap_at(std::uint64_t id, double x, double y, kui::Hsla colour) {
    ScatterLap lap;
    lap.lap = id;
    lap.colour = colour;
    const ScatterLayerInputs inputs = placed_for();
    const ScatterGeometryBuild build{
        .points = std::vector<ScatterSample>(20, ScatterSample{.carried = 0, .x = x, .y = y}),
        .x_mapping = inputs.x_mapping(),
        .y_mapping = inputs.y_mapping(),
        .radius = inputs.point_radius};
    lap.batches = {build.run().batch};
    return lap;
}

std::shared_ptr<const ScatterFrame> frame_of(std::vector<ScatterLap> laps) {
    auto frame = std::make_shared<ScatterFrame>();
    frame->laps = std::move(laps);
    frame->x_range = {0.0, 1.0};
    frame->y_axes.push_back(ScatterAxisFrame{.range = {0.0, 1.0}, .layer_inputs = placed_for()});
    return frame;
}

struct ScatterWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<ScatterOwner>> owner;

    ScatterWindow() {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {window_px, window_px};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            owner = a.new_entity_with(ScatterOwner{.frame = frame_of({})});
            return kui::to_any_view(*owner);
        });
    }
    // The colour at the point (x, y) of the unit square, once every lap's image is in.
    kui::Rgba show(std::shared_ptr<const ScatterFrame> frame, double x, double y) {
        app.update(*owner, [&](ScatterOwner& o, kui::Context<ScatterOwner>& cx) {
            o.frame = std::move(frame);
            cx.notify();
        });
        for (int i = 0; i < 4; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        return colour_at(x, y);
    }
    kui::Rgba colour_at(double x, double y) {
        const kui::FrameImage image = test_app.window(handle).capture_frame(app);
        const float scale = static_cast<float>(image.width) / window_px;
        // The square plot area fills the square window.
        return image.pixel(static_cast<int>(static_cast<float>(x) * window_px * scale),
                           static_cast<int>(static_cast<float>(1 - y) * window_px * scale));
    }
};

bool near(kui::Rgba a, kui::Rgba b) {
    constexpr float tolerance = 0.05F;
    return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance &&
           std::abs(a.b - b.b) < tolerance;
}

TEST(ScatterPointLayers, EachLapShowsItsOwnPointsAsTheLapsComeAndGo) {
    ScatterWindow w;
    const kui::Hsla red{0, 1, 0.5F, 1};
    const kui::Hsla blue{240.0F / 360, 1, 0.5F, 1};
    const kui::Hsla green{120.0F / 360, 1, 0.5F, 1};
    const ScatterLap first = lap_at(1, 0.25, 0.25, red);
    const ScatterLap second = lap_at(2, 0.75, 0.75, blue);

    const kui::Rgba empty = w.show(frame_of({}), 0.75, 0.75);
    EXPECT_TRUE(near(w.show(frame_of({first, second}), 0.25, 0.25), kui::to_rgba(red)));
    EXPECT_TRUE(near(w.colour_at(0.75, 0.75), kui::to_rgba(blue)));

    // The second lap leaves: its points go, the first lap's stay.
    EXPECT_TRUE(near(w.show(frame_of({first}), 0.75, 0.75), empty));
    EXPECT_TRUE(near(w.colour_at(0.25, 0.25), kui::to_rgba(red)));

    // It comes back in another colour: the new colour is drawn, not its earlier image.
    ScatterLap recoloured = second;
    recoloured.colour = green;
    EXPECT_TRUE(near(w.show(frame_of({first, recoloured}), 0.75, 0.75), kui::to_rgba(green)));
    EXPECT_TRUE(near(w.colour_at(0.25, 0.25), kui::to_rgba(red)));

    EXPECT_EQ(w.owner->read(w.app).snapshot->lap_images->size(), 2U) << "the laps drawn now";

    // A change of the range moves every lap's points.
    auto moved = std::make_shared<ScatterFrame>(*frame_of({first, recoloured}));
    moved->x_range = {0.0, 2.0};
    EXPECT_TRUE(near(w.show(moved, 0.125, 0.25), kui::to_rgba(red)));
    EXPECT_TRUE(near(w.colour_at(0.25, 0.25), empty));
}

// While the plot is resized, before the image for the new size is ready, the points are shown
// where the new size puts them at their own radius: the last image stretched over the new area
// would widen every marker with it.
TEST(ScatterPointLayers, AResizedPlotPaintsItsPointsAtTheirRadiusBeforeTheNewImageIsReady) {
    ScatterWindow w;
    const kui::Hsla red{0, 1, 0.5F, 1};
    ASSERT_TRUE(
        near(w.show(frame_of({lap_at(1, 0.25, 0.25, red)}), 0.25, 0.25), kui::to_rgba(red)));

    constexpr float resized_px = 2 * window_px;
    w.test_app.window(w.handle).resize({resized_px, resized_px});
    w.test_app.draw(w.handle);  // the new image is still on its way: no queued work has run
    const kui::FrameImage image = w.test_app.window(w.handle).capture_frame(w.app);
    const float scale = static_cast<float>(image.width) / resized_px;
    const auto colour = [&](float x, float y) {
        return image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    const float centre_x = 0.25F * resized_px;
    const float centre_y = 0.75F * resized_px;
    EXPECT_TRUE(near(colour(centre_x, centre_y), kui::to_rgba(red))) << "moved to the new area";
    // The marker's radius is 3.25 px; stretched to twice the size it would reach 6.5 px.
    for (const float dx : {-5.0F, 5.0F})
        EXPECT_FALSE(near(colour(centre_x + dx, centre_y), kui::to_rgba(red)))
            << dx << " px beside the centre";
}

// A scatter of speed against throttle over a recorded lap, with fixed ranges, in a window.
struct ScatterOverALap : ::testing::Test {
    traces::test::RealLaps run = traces::test::amg_laps();
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<ScatterView>> view;
    kui::WindowHandle handle;

    struct Host {
        kui::Entity<ScatterView> view;
        kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
            return kui::into_any(kui::div().size_full().child(kui::to_any_view(view)));
        }
    };
    void SetUp() override {
        testing::install_plot_state(app);
        orsolt::ui::init(app);
        outing = testing::select_recorded_laps(app, {run.laps.at(0)});
        SavedScatterWidget saved;
        saved.x_channel.emplace().channel = telemetry::scripting::BaseChannel::Speed;
        saved.y_channel.emplace().channel = telemetry::scripting::MandatoryChannel::Throttle;
        saved.x_min = 0.0;
        saved.x_max = 400.0;
        saved.y_min = -10.0;
        saved.y_max = 110.0;
        saved.x_min_auto = saved.x_max_auto = saved.y_min_auto = saved.y_max_auto = false;
        handle = test_app.open_window<Host>({300, 300}, [&](kui::Window&, kui::Context<Host>&) {
            view = ScatterView::create_built(app, saved,
                                             std::make_shared<traces::AppTraceEnvironment>(app),
                                             std::nullopt, std::nullopt);
            return Host{*view};
        });
        settle();
    }
    void settle() {
        for (int i = 0; i < 50; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    const ScatterLap& lap() { return view->read(app).frame().laps.at(0); }
    ScatterLayerInputs placed() { return *view->read(app).frame().y_axes.at(0).layer_inputs; }
};

// The lap's layer is placed in the background for the plot area; a new plot area shows the layer
// placed for the old one until the new one is built.
TEST_F(ScatterOverALap, AResizeShowsTheOldLayerUntilTheNewOneIsBuilt) {
    ASSERT_EQ(lap().batches.size(), 1U) << "the whole lap, placed in the background";
    const auto first = lap().batches.front();
    EXPECT_FALSE(first->positions.empty());
    const kui::Bounds before = placed().bounds;
    EXPECT_EQ(before, view->read(app).plot_area());

    test_app.window(handle).resize({400, 400});
    test_app.draw(handle);
    test_app.draw(handle);
    EXPECT_EQ(lap().batches.front(), first) << "the old layer is shown while the new one is built";
    EXPECT_EQ(placed().bounds, before);
    settle();
    ASSERT_EQ(lap().batches.size(), 1U) << "built again whole for the new plot area";
    EXPECT_NE(lap().batches.front(), first);
    EXPECT_EQ(placed().bounds, view->read(app).plot_area());
    EXPECT_NE(placed().bounds, before);
}

// A Y axis added keeps the traces of the axes there before, with the laps they loaded; only the
// new axis gets a trace of its own, with the point radius of a new channel.
TEST_F(ScatterOverALap, AnAddedAxisKeepsTheTracesOfTheOthers) {
    const auto before = ScatterViewProbe::y_traces(view->read(app));
    ASSERT_EQ(before.size(), 1U);
    ASSERT_TRUE(before[0]);
    const traces::TraceLap drawn = before[0]->drawn_laps().at(0);
    const traces::LapCacheHandle loaded = before[0]->lap_cache(drawn);
    ASSERT_TRUE(loaded);

    auto widened = application::records::widgets::upgrade_saved_scatter(view->read(app).saved());
    application::records::widgets::PersistedScatterAxis brake;
    brake.channel.channel = telemetry::scripting::MandatoryChannel::Brake;
    widened.y_axes.push_back(brake);
    SavedScatterWidget saved = view->read(app).saved();
    saved.y_channel.reset();
    saved.y_axes = widened.y_axes;
    app.update(*view, [&](ScatterView& v, kui::Context<ScatterView>& cx) {
        v.set_saved(saved);
        cx.notify();
    });
    settle();
    const auto after = ScatterViewProbe::y_traces(view->read(app));
    ASSERT_EQ(after.size(), 2U);
    ASSERT_TRUE(after[0] && after[1]);
    EXPECT_EQ(after[0]->lap_cache(drawn), loaded) << "the first axis's trace was kept";
    EXPECT_EQ(after[1]->channel(), std::optional<telemetry::scripting::Channel>(
                                       telemetry::scripting::MandatoryChannel::Brake));
    EXPECT_EQ(after[1]->style_snapshot().point_radius, 1.5F);
}

// The layers of one axis step by step, their builds finished as soon as they are started: a
// growing lap's new points become one more batch, other inputs build the layers again while the
// old set stays shown, and a change of the ranges alone does not restart a set being completed.
TEST(ScatterPointLayerSteps, GrowthAppendsAndNewInputsBuildAgainBehindTheOldSet) {
    struct Step {
        const char* name;
        std::size_t points;  // the lap's points after the step
        float width;         // of the plot area
        double x_max;        // of the X range
        bool finish_builds;
        std::size_t batches;  // of the lap in the set shown
        bool old_set_shown;   // the set shown was placed for other inputs than these
        std::size_t builds;   // started so far
    };
    const std::vector<Step> steps = {
        {"first paint: built in the background", 100, 200, 10, true, 0, false, 1},
        {"the build is installed", 100, 200, 10, true, 1, false, 1},
        {"new points: one more batch", 150, 200, 10, true, 2, false, 1},
        {"more new points", 180, 200, 10, true, 3, false, 1},
        {"a new plot area: the old set is shown", 180, 300, 10, false, 3, true, 2},
        {"new ranges while completing: the set goes on", 180, 300, 20, true, 3, true, 2},
        {"installed, placed for the earlier ranges", 180, 300, 20, true, 1, true, 2},
        {"then the new ranges are taken", 180, 300, 20, true, 1, true, 3},
        {"and installed", 180, 300, 20, true, 1, false, 3},
    };
    const auto points_up_to = [&](std::size_t count) {
        std::vector<ScatterSample> up_to;
        for (std::size_t i = 0; i < count; ++i)
            up_to.push_back({.carried = static_cast<double>(i),
                             .x = static_cast<double>(i % 10),
                             .y = static_cast<double>(i) / 200.0});
        return up_to;
    };
    LapPointEntry entry = LapPointEntry::build({1, 1}, points_up_to(steps.front().points));
    ScatterPointLayers layers;
    std::size_t builds = 0;
    bool finish = true;
    std::vector<std::pair<ScatterGeometryBuild,
                          std::shared_ptr<std::optional<ScatterGeometryBuild::Result>>>>
        started;
    const ScatterBuildSpawner spawn = [&](ScatterGeometryBuild job, auto out) {
        ++builds;
        started.emplace_back(std::move(job), out);
        return kui::Task<void>{};
    };
    for (const Step& step : steps) {
        finish = step.finish_builds;
        if (step.points > entry.points().size()) {
            const auto grown = points_up_to(step.points);
            entry.replace_points_from(entry.points().size(),
                                      std::span(grown).subspan(entry.points().size()));
            entry.key.x_version++;
        }
        const ScatterLayerInputs next{.bounds = {{0, 0}, {step.width, 200}},
                                      .x_range = {0.0, step.x_max},
                                      .y_range = {0.0, 1.0}};
        const ScatterLayerLap lap{.lap = 7, .record = {.versions = entry.key}, .entry = &entry};
        bool moved_on = false;
        const ScatterLayerInputs shown = layers.update(std::span(&lap, 1), next, spawn, moved_on);
        // Builds finish between frames, or are held back.
        if (finish) {
            for (auto& [job, out] : started)
                *out = job.run();
            started.clear();
        }
        const ScatterLayerSet* set = layers.shown();
        ASSERT_NE(set, nullptr) << step.name;
        const auto layer = set->layers.find(7);
        EXPECT_EQ(layer == set->layers.end() ? 0U : layer->second.batches.size(), step.batches)
            << step.name;
        EXPECT_EQ(!(set->inputs == next), step.old_set_shown) << step.name;
        EXPECT_EQ(shown.bounds, next.bounds) << step.name;
        EXPECT_EQ(builds, step.builds) << step.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk::widgets
