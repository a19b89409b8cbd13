// The scatter's points drawn in a real window, the laps together at first and then each lap in
// an image of its own: a lap that leaves takes its points with it, the others stay, a lap that
// comes back with another colour shows the new one, never the image it had before, and new
// ranges move every lap.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kelvanor-desk/widgets/scatter_painting.hpp"
#include "kelvanor-desk/widgets/scatter_view.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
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

// A lap of many points at one spot, so its colour is unmixed there.
ScatterLap lap_at(std::uint64_t id, double x, double y, kui::Hsla colour) {
    ScatterLap lap;
    lap.lap = id;
    lap.colour = colour;
    lap.samples = std::make_shared<const std::vector<ScatterSample>>(
        std::vector<ScatterSample>(20, ScatterSample{.carried = 0, .x = x, .y = y}));
    return lap;
}

std::shared_ptr<const ScatterFrame> frame_of(std::vector<ScatterLap> laps) {
    auto frame = std::make_shared<ScatterFrame>();
    frame->laps = std::move(laps);
    frame->x_range = {0.0, 1.0};
    frame->y_axes.push_back(ScatterAxisFrame{.range = {0.0, 1.0}});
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

}  // namespace
}  // namespace kelvanor::desk::widgets
