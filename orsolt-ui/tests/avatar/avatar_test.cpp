// The avatar's size per step and its circle on a real window.

#include "orsolt-ui/avatar/avatar.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace orsolt::ui {
namespace {

TEST(Avatar, TheDiameterFollowsTheRemSize) {
    struct Case {
        SizeStep size;
        float at_14;
        float at_28;
    };
    // The named steps scale with the rem size, so doubling it from 14 to 28 doubles the diameter.
    // A step given in pixels stays at 30 for both.
    const Case cases[] = {{SizeStep::xsmall(), 16, 32},
                          {SizeStep::small(), 24, 48},
                          {SizeStep::medium(), 48, 96},
                          {SizeStep::large(), 80, 160},
                          {SizeStep::px(30), 30, 30}};
    for (const Case& c : cases) {
        Avatar a = Avatar().size(c.size);
        EXPECT_FLOAT_EQ(a.diameter_px(14), c.at_14);
        EXPECT_FLOAT_EQ(a.diameter_px(28), c.at_28);
    }
    Avatar named = Avatar().name("Orsolt Telemetry").name("pitlane");
    // A name of one word gives its first two letters.
    EXPECT_EQ(named.initials().view(), "PI") << "a second name replaces the first";
}

// A minimal view that hands its drawing to a function, so each test can put its own avatars into a
// real window.
struct Host {
    std::function<kui::AnyElement(kui::Window&, kui::App&)> build;
    kui::AnyElement render(kui::Window& w, kui::Context<Host>& cx) { return build(w, cx); }
};

TEST(Avatar, ACircleWithInitialsOrTheUserIcon) {
    kui::TestApp t;
    init(t.app());
    t.app().set_asset_source(std::make_shared<KitAssetSource>());
    kui::WindowHandle h = t.open_window<Host>({200, 60}, [](kui::Window&, kui::Context<Host>&) {
        return Host{[](kui::Window& w, kui::App& a) {
            return kui::into_any(kui::div()
                                     .flex()
                                     .flex_row()
                                     .gap(kui::px(10))
                                     .child(Avatar().name("ada lovelace").render(w, a))
                                     .child(Avatar().render(w, a)));
        }};
    });
    kui::FrameImage f = testing::shoot(t, h, "avatars.png");
    const kui::Rgba fill = kui::to_rgba(design::design_color("secondary"));
    // Compares each channel with a tolerance of 0.02, which leaves room for the rounding to pixel
    // values.
    auto is_fill = [&](int x, int y) {
        kui::Rgba p = f.pixel(x, y);
        return std::abs(p.r - fill.r) < 0.02 && std::abs(p.g - fill.g) < 0.02 &&
               std::abs(p.b - fill.b) < 0.02;
    };
    // The points assume a diameter of 48, with the first centre at 24, 24. The point 24, 6 is 18
    // from it and inside the radius of 24, while 2, 2 is about 31 away and outside. The second
    // avatar starts after the gap at 48 + 10 = 58, so its centre column is 58 + 24 = 82.
    EXPECT_TRUE(is_fill(24, 6)) << "inside the first circle, above its initials";
    EXPECT_FALSE(is_fill(2, 2)) << "the corner lies outside the circle";
    EXPECT_TRUE(is_fill(82, 6)) << "the second circle";
}

// A square of pure red pixels, the picture an account might have.
std::shared_ptr<const kui::ImageData> red_picture() {
    auto image = std::make_shared<kui::ImageData>();
    image->width = 8;
    image->height = 8;
    // Four bytes for each of the 8 * 8 = 64 pixels; the count has to match the width and height
    // set above.
    for (int i = 0; i < 64; ++i)
        image->rgba.insert(image->rgba.end(), {255, 0, 0, 255});
    return image;
}

TEST(Avatar, APictureTakesThePlaceOfTheInitialsAndFollowsTheCallersCorners) {
    kui::TestApp t;
    init(t.app());
    t.app().set_asset_source(std::make_shared<KitAssetSource>());
    kui::WindowHandle h = t.open_window<Host>({200, 60}, [](kui::Window&, kui::Context<Host>&) {
        return Host{[](kui::Window& w, kui::App& a) {
            return kui::into_any(
                kui::div()
                    .flex()
                    .flex_row()
                    .gap(kui::px(10))
                    .child(Avatar().name("ada lovelace").picture(red_picture()).render(w, a))
                    .child(Avatar()
                               .picture(red_picture())
                               .style(kui::StyleRefinement().rounded(kui::px(4)))
                               .render(w, a)));
        }};
    });
    kui::FrameImage f = testing::shoot(t, h, "avatar_pictures.png");
    // The thresholds accept nearly pure red, so neither the avatar's fill nor a half-blended edge
    // pixel should pass for the picture.
    auto is_red = [&](int x, int y) {
        kui::Rgba p = f.pixel(x, y);
        return p.r > 0.9 && p.g < 0.1 && p.b < 0.1;
    };
    EXPECT_TRUE(is_red(24, 24)) << "the picture fills the circle where the initials were";
    EXPECT_TRUE(is_red(24, 6));
    EXPECT_FALSE(is_red(3, 3)) << "a disc: the corner stays clear";
    // The second avatar begins one diameter and the 10 px gap from the left. The diameter is taken
    // from the window's own rem size, so the position holds if that size changes.
    const auto second_left = static_cast<int>(Avatar().diameter_px(t.window(h).rem_size())) + 10;
    // This point tells the two shapes apart. At a diameter of 48, the point 4, 4 within the avatar
    // is about 28 from the centre and so outside a disc of radius 24, but a square with 4 px
    // corners covers it.
    EXPECT_TRUE(is_red(second_left + 4, 4))
        << "4 px corners: a rounded square reaches near its corner";
}

// Three columns, green, red and blue: three times as wide as it is high.
std::shared_ptr<const kui::ImageData> banded_picture() {
    auto image = std::make_shared<kui::ImageData>();
    image->width = 24;
    image->height = 8;
    // Pixels are written row by row, so each row repeats the three bands of eight.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            image->rgba.insert(image->rgba.end(),
                               x < 8    ? std::initializer_list<std::uint8_t>{0, 255, 0, 255}
                               : x < 16 ? std::initializer_list<std::uint8_t>{255, 0, 0, 255}
                                        : std::initializer_list<std::uint8_t>{0, 0, 255, 255});
    return image;
}

TEST(Avatar, AWidePictureCoversTheDiscCentredInsteadOfBeingSqueezed) {
    kui::TestApp t;
    init(t.app());
    t.app().set_asset_source(std::make_shared<KitAssetSource>());
    kui::WindowHandle h = t.open_window<Host>({100, 60}, [](kui::Window&, kui::Context<Host>&) {
        return Host{[](kui::Window& w, kui::App& a) {
            return kui::into_any(
                kui::div().child(Avatar().name("ada").picture(banded_picture()).render(w, a)));
        }};
    });
    kui::FrameImage f = testing::shoot(t, h, "avatar_wide_picture.png");
    // Read from the default avatar, which has the same size as the one drawn, since that sets no
    // size either.
    const int d = static_cast<int>(Avatar().diameter_px(t.window(h).rem_size()));
    auto is_red = [&](int x, int y) {
        kui::Rgba p = f.pixel(x, y);
        return p.r > 0.9 && p.g < 0.1 && p.b < 0.1;
    };
    // Scaled to the disc's height, the picture is three diameters wide, and centring leaves just
    // the red band in view. Squeezed into a diameter of 48, each band would be 16 wide: of the
    // columns 9, 24 and 39 the first would be green and the last blue. The outer two columns are
    // therefore the ones that show the difference.
    for (const int x : {d / 5, d / 2, d - d / 5})
        EXPECT_TRUE(is_red(x, d / 2)) << "only the middle band shows, at " << x;
    // At that size the point is about 31 from the centre, beyond the radius of 24, so covering the
    // disc must not spill into its corners.
    EXPECT_FALSE(is_red(2, 2)) << "still a disc";
}

}  // namespace
}  // namespace orsolt::ui
