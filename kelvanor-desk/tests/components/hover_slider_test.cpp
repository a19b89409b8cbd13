// The hover slider in a real window: the panel shows while the pointer is over the trigger or
// the panel, the way from the trigger up into the panel never hides it, the slider in it takes
// presses, and sliders drawn without an id share one hover.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk/components/hover_slider/hover_slider.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

constexpr float trigger_px = 32;

struct Owner {
    std::vector<kui::Entity<kit::SliderState>> sliders;
    std::vector<std::optional<std::string>> ids;
    std::vector<std::shared_ptr<bool>> visible;
    kui::AnyElement render(kui::Window& window, kui::Context<Owner>& cx) {
        // The triggers sit low in the window, side by side, with room above for the panels.
        auto row = kui::div();
        row.flex().flex_row().gap(kui::px(100)).pt(kui::px(250)).pl(kui::px(20));
        for (std::size_t i = 0; i < sliders.size(); ++i) {
            auto trigger = kui::div();
            trigger.w(kui::px(trigger_px)).h(kui::px(trigger_px));
            row.child(HoverSlider{.trigger = kui::into_any(std::move(trigger)),
                                  .slider = sliders[i],
                                  .id = ids[i],
                                  .visibility = visible[i]}
                          .render(window, cx.app()));
        }
        return kui::into_any(std::move(row));
    }
};

struct SliderWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::vector<kui::Entity<kit::SliderState>> sliders;
    std::vector<std::shared_ptr<bool>> visible;

    explicit SliderWindow(std::vector<std::optional<std::string>> ids) {
        orsolt::ui::init(app);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            sliders.push_back(app.new_entity_with(kit::SliderState{}.min(0).max(1).step(0.01F)));
            visible.push_back(std::make_shared<bool>(false));
        }
        kui::WindowOptions options;
        options.size = {400, 320};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity<Owner>([&](kui::Context<Owner>&) {
                return Owner{.sliders = sliders, .ids = ids, .visible = visible};
            }));
        });
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void move(kui::Point at) {
        test_app.simulate_mouse_move(handle, at);
        settle();
    }
    const kui::ShadowPrimitive* panel() {
        const auto shadows = test_app.window(handle).scene().all<kui::ShadowPrimitive>();
        return shadows.size() == 1 ? shadows.front() : nullptr;
    }
    std::vector<kui::Bounds> slider_nodes() {
        std::vector<kui::Bounds> found;
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.role == kui::AccessRole::slider)
                found.push_back(node.bounds);
        return found;
    }
};

constexpr kui::Point first_trigger{20 + trigger_px / 2, 250 + trigger_px / 2};

TEST(HoverSlider, ThePanelShowsFromTheTriggerUpIntoThePanelAndHidesOnLeavingBoth) {
    SliderWindow w({std::string("volume-slider")});
    EXPECT_TRUE(w.slider_nodes().empty());
    EXPECT_FALSE(*w.visible[0]);

    w.move(first_trigger);
    ASSERT_EQ(w.slider_nodes().size(), 1u);
    EXPECT_TRUE(*w.visible[0]);
    const kui::Bounds thumb = w.slider_nodes()[0];
    EXPECT_LT(thumb.bottom(), 250);  // the slider stands above the trigger

    // Upwards in small steps, through the overlap into the panel and onto the slider.
    for (float y = first_trigger.y; y > thumb.top() + thumb.size.height / 2; y -= 6) {
        w.move({first_trigger.x, y});
        ASSERT_TRUE(*w.visible[0]) << "hidden at y " << y;
    }
    w.move({300, 20});
    EXPECT_TRUE(w.slider_nodes().empty());
    EXPECT_FALSE(*w.visible[0]);
}

TEST(HoverSlider, TheSliderInThePanelTakesPressesAndKeepsItsValueWhileHidden) {
    SliderWindow w({std::string("speed-slider")});
    w.move(first_trigger);
    w.move({first_trigger.x, 200});
    ASSERT_EQ(w.slider_nodes().size(), 1u);
    const kui::Bounds thumb = w.slider_nodes()[0];
    // The thumb of 0 stands at the bottom of the 120 px track: a press 90 px above it lies near
    // the high end.
    const kui::Point press{thumb.left() + thumb.size.width / 2,
                           thumb.top() + thumb.size.height / 2 - 90};
    w.move(press);
    w.test_app.simulate_mouse_down(w.handle, press);
    w.test_app.simulate_mouse_up(w.handle, press);
    w.settle();
    const float value = w.app.read(w.sliders[0]).value().end;
    EXPECT_GT(value, 0.5F);
    w.move({300, 20});
    EXPECT_TRUE(w.slider_nodes().empty());
    EXPECT_EQ(w.app.read(w.sliders[0]).value().end, value);
    w.move(first_trigger);
    EXPECT_EQ(w.slider_nodes().size(), 1u);
}

// The layer's paddings, the panel's corners, border and padding are design pixels: at a larger
// text size the panel stands higher above the trigger and the hover area reaches further up.
TEST(HoverSlider, ThePanelsSizesFollowTheTextSize) {
    for (const float rem : {14.0F, 18.0F}) {
        SCOPED_TRACE(rem);
        SliderWindow w({std::string("volume-slider")});
        (void)w.app.update_window(
            w.handle, [&](kui::Window& window, kui::App&) { window.set_rem_size(rem); });
        w.move(first_trigger);
        const float design_px = rem / 14;
        const kui::ShadowPrimitive* panel = w.panel();
        ASSERT_NE(panel, nullptr);
        const kui::Bounds surface = panel->bounds;
        EXPECT_NEAR(surface.bottom(), 250 + trigger_px - 32 * design_px, 0.5F) << "the overlap";
        EXPECT_NEAR(panel->radii.top_left, 8 * design_px, 0.01F);
        // The thumb of 0 is centred on the slider's bottom, above the border and the padding.
        ASSERT_EQ(w.slider_nodes().size(), 1u);
        const kui::Bounds thumb = w.slider_nodes()[0];
        EXPECT_NEAR(surface.bottom() - thumb.center().y, (1 + 12) * design_px, 0.5F);
        EXPECT_NEAR(surface.size.height, (1 + 12 + 120 + 12 + 1) * design_px, 0.5F);
        // The hover area holds the gap of 8 above the panel and nothing above it.
        w.move({first_trigger.x, thumb.center().y});
        w.move({first_trigger.x, surface.top() - 7 * design_px});
        EXPECT_TRUE(*w.visible[0]);
        w.move({first_trigger.x, surface.top() - 9 * design_px});
        EXPECT_FALSE(*w.visible[0]);
    }
}

TEST(HoverSlider, SlidersWithoutAnIdShareTheirHoverAndOwnIdsKeepThemApart) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> ids;
        std::size_t shown;
    };
    const Case cases[] = {
        {"no ids", {std::nullopt, std::nullopt}, 2},
        {"own ids", {std::string("volume-slider"), std::string("speed-slider")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderWindow w(c.ids);
        w.move(first_trigger);
        EXPECT_EQ(w.slider_nodes().size(), c.shown);
        EXPECT_TRUE(*w.visible[0]);
        EXPECT_EQ(*w.visible[1], c.shown == 2);
    }
}

}  // namespace
}  // namespace kelvanor::desk
