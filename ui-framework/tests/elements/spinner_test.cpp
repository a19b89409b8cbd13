// A spinner: an icon turned by a repeating animation, one full turn every 0.8 seconds.

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

#include "elements/support.hpp"

using namespace kui;
using kui::testing::open;

namespace {

// A horizontal bar across the middle of a 20x20 icon.
class BarIcon final : public AssetSource {
  public:
    std::expected<std::optional<AssetBytes>, UiError> load(std::string_view path) const override {
        if (path != "icons/bar.svg")
            return std::nullopt;
        static constexpr std::string_view svg =
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'>"
            "<rect x='0' y='8' width='20' height='4' fill='#000'/></svg>";
        return asset_bytes_of(svg);
    }
    std::vector<std::string> list(std::string_view) const override { return {"icons/bar.svg"}; }
};

constexpr auto turn = std::chrono::milliseconds(800);

AnyElement spinner() {
    return into_any(
        with_animation(svg().path("icons/bar.svg").size(px(20)).text_color(black()),
                       ElementId("spinner"), Animation(turn).repeating(), [](Svg icon, float t) {
                           return std::move(icon).rotate(t * 2 * std::numbers::pi_v<float>);
                       }));
}

float rotation(Window& w) {
    auto icons = w.scene().all<SvgPrimitive>();
    return icons.empty() ? -1.f : icons.front()->rotation_radians;
}

}  // namespace

TEST(Spinner, TurnsOnceEveryEightTenthsOfASecondAndKeepsAskingForFrames) {
    struct Case {
        int ms;
        float turns;
    };
    TestApp t;
    t.app().set_asset_source(std::make_shared<BarIcon>());
    auto h = open(t, {40, 40}, [](Window&, App&) { return spinner(); });
    t.draw(h);
    EXPECT_FLOAT_EQ(rotation(t.window(h)), 0);
    int at = 0;
    for (Case c : {Case{200, 0.25f}, Case{400, 0.5f}, Case{1000, 0.25f}}) {
        t.advance_clock(std::chrono::milliseconds(c.ms - at));
        at = c.ms;
        EXPECT_TRUE(t.window(h).needs_draw()) << "a repeating animation never ends";
        t.draw(h);
        EXPECT_NEAR(rotation(t.window(h)), c.turns * 2 * std::numbers::pi_v<float>, 1e-3)
            << c.ms << " ms";
    }
}

TEST(Spinner, AQuarterTurnStandsTheBarUpright) {
    TestApp t;
    t.app().set_asset_source(std::make_shared<BarIcon>());
    auto h = open(t, {40, 40}, [](Window&, App&) { return spinner(); });
    t.draw(h);
    FrameImage flat = t.window(h).capture_frame(t.app());
    EXPECT_LT(flat.pixel(2, 10).r, 0.5f) << "the bar lies across";
    EXPECT_GT(flat.pixel(10, 2).r, 0.5f);
    t.advance_clock(std::chrono::milliseconds(200));
    FrameImage upright = t.window(h).capture_frame(t.app());
    EXPECT_GT(upright.pixel(2, 10).r, 0.5f);
    EXPECT_LT(upright.pixel(10, 2).r, 0.5f) << "the bar stands upright";
}

// A spinner the window does not show (clipped away by its scrolled or sized container) rests:
// it asks for no frames until something draws the window again.
TEST(Spinner, OutOfSightItAsksForNoFrames) {
    for (float top : {10.f, 100.f}) {
        TestApp t;
        t.app().set_asset_source(std::make_shared<BarIcon>());
        auto h = open(t, {40, 40}, [top](Window&, App&) {
            return into_any(div().size_full().overflow_hidden().relative_position().child(
                div().absolute().top(px(top)).left(px(10)).child(spinner())));
        });
        t.draw(h);
        EXPECT_EQ(t.window(h).needs_draw(), top < 40) << "spinner at y " << top;
    }
}

// A frame that only the spinner asked for changes nothing but the spinner's box; anything else
// that asks for a frame changes the whole window.
TEST(Spinner, AFrameOnlyTheSpinnerAskedForChangesOnlyItsBox) {
    TestApp t;
    t.app().set_asset_source(std::make_shared<BarIcon>());
    auto h = open(t, {200, 100}, [](Window&, App&) {
        return into_any(div().size_full().relative_position().child(
            div().absolute().top(px(30)).left(px(50)).child(spinner())));
    });
    Window& w = t.window(h);
    t.draw(h);
    EXPECT_FALSE(w.changed_area()) << "the first frame draws everything";
    t.advance_clock(std::chrono::milliseconds(100));
    t.draw(h);
    ASSERT_TRUE(w.changed_area());
    EXPECT_EQ(*w.changed_area(), (Bounds{{50, 30}, {20, 20}}));
    w.refresh();
    t.draw(h);
    EXPECT_FALSE(w.changed_area());
}
