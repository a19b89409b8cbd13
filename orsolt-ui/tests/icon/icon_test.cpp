#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orsolt::ui {
namespace {

// Kit icons, and one block drawn in the text colour so that tinting shows as solid pixels.
class IconTestAssets final : public kui::AssetSource {
  public:
    std::expected<std::optional<kui::AssetBytes>, kui::UiError> load(
        std::string_view path) const override {
        if (path != "test/block.svg")
            return kit.load(path);
        static constexpr std::string_view svg =
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="26" height="26" )"
            R"(viewBox="0 0 26 26"><rect width="26" height="26" )"
            R"(fill="currentColor"/></svg>)";
        return kui::asset_bytes_of(svg);
    }
    std::vector<std::string> list(std::string_view prefix) const override {
        return kit.list(prefix);
    }
    KitAssetSource kit;
};

const kui::Hsla marker = kui::rgb(0xff0000);
const kui::Hsla surround = kui::rgb(0x00ff00);

// The icon, then a marker block: the marker starts where the icon ends.
struct IconRow {
    std::function<Icon()> make_icon;
    kui::AnyElement render(kui::Window&, kui::Context<IconRow>&) {
        auto row = kui::div();
        row.flex().flex_row().items_start().size_full().bg(kui::rgb(0x000000)).text_color(surround);
        row.child(make_icon());
        row.child(kui::div().w(kui::px(10)).h(kui::px(10)).bg(marker));
        return kui::into_any(std::move(row));
    }
};

struct IconFixture : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    void SetUp() override {
        init(app);
        app.set_asset_source(std::make_shared<IconTestAssets>());
    }
    kui::FrameImage draw(std::function<Icon()> make_icon, const std::string& name) {
        auto handle = test_app.open_window<IconRow>(
            {120, 60}, [&](kui::Window&, kui::Context<IconRow>&) { return IconRow{make_icon}; });
        // Sizes below are pixels at the kit's default root size.
        test_app.window(handle).set_rem_size(14);
        return testing::shoot(test_app, handle, name.c_str());
    }
};

int marker_start(const kui::FrameImage& frame) {
    for (int x = 0; x < 120; ++x)
        if (frame.pixel(x, 2).r > 0.9 && frame.pixel(x, 2).g < 0.1)
            return x;
    return -1;
}

TEST_F(IconFixture, SizeComesFromTheStepThenTheStyleThenTheDefaultGlyph) {
    struct Case {
        const char* name;
        std::function<Icon()> make;
        int width_px;
    };
    Case cases[] = {
        {"default", [] { return Icon("test/block.svg"); }, 16},
        {"style_width", [] { return std::move(Icon("test/block.svg").w(kui::px(30))); }, 30},
        {"style_height_only", [] { return std::move(Icon("test/block.svg").h(kui::px(30))); }, 0},
        {"step_over_style",
         [] {
             return std::move(Icon("test/block.svg").w(kui::px(30))).with_size(SizeStep::large());
         },
         26},
        {"step_small", [] { return Icon("test/block.svg").with_size(SizeStep::small()); }, 16},
        {"step_medium", [] { return Icon("test/block.svg").with_size(SizeStep::medium()); }, 26},
        {"step_pixels", [] { return Icon("test/block.svg").with_size(SizeStep::px(20)); }, 20},
    };
    for (const Case& c : cases) {
        kui::FrameImage frame = draw(c.make, std::string("icon_size_") + c.name + ".png");
        EXPECT_EQ(marker_start(frame), c.width_px) << c.name;
    }
}

TEST_F(IconFixture, TakesTheSurroundingTextColourUnlessGivenItsOwn) {
    kui::FrameImage inherited = draw([] { return Icon("test/block.svg"); }, "icon_inherit.png");
    testing::expect_rgb(inherited, 8, 8, kui::to_rgba(surround));
    kui::Hsla own = kui::rgb(0x3366ff);
    kui::FrameImage tinted =
        draw([&] { return Icon("test/block.svg").with_color(own); }, "icon_own_colour.png");
    testing::expect_rgb(tinted, 8, 8, kui::to_rgba(own));
}

TEST_F(IconFixture, CloneDrawsLikeItsSourceAndSharesThePath) {
    Icon source = std::move(Icon("test/block.svg").w(kui::px(22))).with_color(kui::rgb(0x3366ff));
    Icon copy = source.clone();
    EXPECT_TRUE(copy.path.shares_storage_with(source.path));
    EXPECT_EQ(copy.text_color, source.text_color);
    EXPECT_EQ(copy.size_step, source.size_step);
    kui::FrameImage a = draw([&] { return source.clone(); }, "icon_clone_source.png");
    kui::FrameImage b = draw([&] { return copy.clone(); }, "icon_clone_copy.png");
    EXPECT_EQ(marker_start(a), 22);
    EXPECT_EQ(marker_start(b), 22);
    testing::expect_rgb(b, 8, 8, a.pixel(8, 8));
}

TEST_F(IconFixture, AnEmptyPathDrawsNothing) {
    kui::FrameImage frame = draw([] { return Icon(); }, "icon_empty_path.png");
    EXPECT_EQ(marker_start(frame), 16);
    testing::expect_rgb(frame, 8, 8, kui::Rgba{0, 0, 0, 1});
}

TEST_F(IconFixture, KitIconsDrawFromTheEmbeddedAssets) {
    kui::FrameImage frame = draw(
        [] { return Icon("icons/square.svg").with_size(SizeStep::px(52)); }, "icon_square.png");
    // The square's outline is drawn in the text colour; its middle stays empty.
    int lit = 0;
    for (int x = 0; x < 52; ++x)
        lit += frame.pixel(x, 26).g > 0.5 ? 1 : 0;
    EXPECT_GE(lit, 2);
    testing::expect_rgb(frame, 26, 26, kui::Rgba{0, 0, 0, 1});
}

// Pixels of a 52 px square drawn in the text colour.
int lit_pixels(const kui::FrameImage& frame) {
    int lit = 0;
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 52; ++x)
            lit += frame.pixel(x, y).g > 0.5 ? 1 : 0;
    return lit;
}

kui::FrameImage draw_glyph(IconFixture& fixture, const char* path) {
    return fixture.draw([path] { return Icon(path).with_size(SizeStep::px(52)); },
                        std::string("icon_") + (path + 6) + ".png");
}

// The date range filter's trigger draws these two beside its bounds.
TEST_F(IconFixture, TheCalendarAndArrowRightIconsDrawTheirGlyphs) {
    for (const char* path : {"icons/calendar.svg", "icons/arrow-right.svg"}) {
        kui::FrameImage frame = draw_glyph(*this, path);
        EXPECT_GT(lit_pixels(frame), 40) << path;
        EXPECT_EQ(marker_start(frame), 52) << path;
    }
}

// Lit pixels down the column `x` of a 52 px glyph: the thickness of a horizontal stroke.
int lit_in_column(const kui::FrameImage& frame, int x) {
    int lit = 0;
    for (int y = 0; y < 52; ++y)
        lit += frame.pixel(x, y).g > 0.5 ? 1 : 0;
    return lit;
}

// Line icons are 26-unit drawings: at 52 px a unit is two pixels, so the minus's stroke of one
// unit is two pixels thick and the plus's stroke of two units four.
TEST_F(IconFixture, LineIconsDrawTheirStrokesOnTheTwentySixUnitCanvas) {
    const int minus = lit_in_column(draw_glyph(*this, "icons/minus.svg"), 20);
    const int plus = lit_in_column(draw_glyph(*this, "icons/plus.svg"), 16);
    EXPECT_GE(minus, 1);
    EXPECT_LE(minus, 3);
    EXPECT_GE(plus, 3);
    EXPECT_LE(plus, 5);
    EXPECT_GT(plus, minus);
    // The thinnest line icons draw a stroke of 0.65 units: under two pixels.
    const int dash = lit_in_column(draw_glyph(*this, "icons/dash.svg"), 20);
    EXPECT_GE(dash, 1);
    EXPECT_LE(dash, 2);
}

// A frame that broke an icon's drawing would leave it blank.
TEST_F(IconFixture, EveryEmbeddedIconDrawsItsGlyph) {
    std::size_t drawn = 0;
    for (const kui::SharedString& path : list_kit_assets("icons/")) {
        if (!path.view().ends_with(".svg"))
            continue;
        auto handle =
            test_app.open_window<IconRow>({120, 60}, [&](kui::Window&, kui::Context<IconRow>&) {
                return IconRow{[&] { return Icon(path).with_size(SizeStep::px(52)); }};
            });
        test_app.draw(handle);
        EXPECT_GT(lit_pixels(test_app.window(handle).capture_frame(app)), 20) << path.view();
        ++drawn;
    }
    EXPECT_EQ(drawn, 175u);
}

// The cloud browser's open-in-the-web-app buttons: a box whose arrow leaves its top-right corner.
TEST_F(IconFixture, TheExternalLinkIconDrawsItsBoxAndItsArrow) {
    kui::FrameImage frame = draw_glyph(*this, "icons/external-link.svg");
    EXPECT_GT(lit_pixels(frame), 40);
    EXPECT_EQ(marker_start(frame), 52);
    // The arrow's head reaches the top-right corner, where the box leaves a gap.
    int corner = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 38; x < 52; ++x)
            corner += frame.pixel(x, y).g > 0.5 ? 1 : 0;
    EXPECT_GT(corner, 10);
    // The middle of the box stays empty but for the arrow's shaft, which runs up to the right.
    testing::expect_rgb(frame, 14, 30, kui::Rgba{0, 0, 0, 1});
}

}  // namespace
}  // namespace orsolt::ui
