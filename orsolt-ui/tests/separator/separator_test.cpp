// The separator on a real window: a line across its box, hidden behind a centred label.

#include "orsolt-ui/separator/separator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/kit_screen.hpp"
#include "support/test_app.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {
namespace {

// Draws a separator in a test window with a black background and checks single pixels of the
// captured frame. The window's view is Host, whose render only calls the stored closure, so
// `shoot` can pass in whichever separator a case needs. `shoot` hands back the frame, and the test
// compares its pixels with the line's colour through `is`.
struct Host {
    std::function<kui::AnyElement(kui::Window&, kui::App&)> build;
    kui::AnyElement render(kui::Window& w, kui::Context<Host>& cx) { return build(w, cx); }
};

// Each colour channel may differ by just under 0.02, about five levels of 255, to allow for
// rounding. Alpha is not compared.
bool is(kui::Rgba a, kui::Hsla b) {
    kui::Rgba w = kui::to_rgba(b);
    return std::abs(a.r - w.r) < 0.02 && std::abs(a.g - w.g) < 0.02 && std::abs(a.b - w.b) < 0.02;
}

kui::FrameImage shoot(std::function<Separator()> make, kui::Size size, const char* name) {
    kui::TestApp t;
    init(t.app());
    kui::WindowHandle h = t.open_window<Host>(size, [make](kui::Window&, kui::Context<Host>&) {
        return Host{[make](kui::Window& w, kui::App& a) {
            kui::StyleRefinement fill;
            // The separator fills the window, so expected positions follow from the window size:
            // in a box 21 px high the line lies on row 10, with ten rows on either side.
            fill.w_full().h_full();
            return kui::into_any(
                kui::div().bg(kui::black()).size_full().child(make().style(fill).render(w, a)));
        }};
    });
    return testing::shoot(t, h, name);
}

TEST(Separator, TheLineCrossesItsBoxAndALabelHidesItInTheMiddle) {
    const kui::Hsla red = kui::rgb(0xff0000);
    const kui::FrameImage plain = shoot([red] { return Separator::horizontal().color(red); },
                                        {200, 21}, "separator_plain.png");
    EXPECT_TRUE(is(plain.pixel(3, 10), red));
    EXPECT_TRUE(is(plain.pixel(196, 10), red));
    EXPECT_FALSE(is(plain.pixel(100, 3), red)) << "one line, no more";

    const kui::FrameImage labelled =
        shoot([red] { return Separator::horizontal().color(red).label("Section"); }, {200, 40},
              "separator_label.png");
    EXPECT_TRUE(is(labelled.pixel(3, 20), red));
    EXPECT_FALSE(is(labelled.pixel(100, 20), red)) << "behind the label";

    // The same check turned round: 21 px wide puts the line on column 10.
    const kui::FrameImage upright = shoot([red] { return Separator::vertical().color(red); },
                                          {21, 100}, "separator_vertical.png");
    EXPECT_TRUE(is(upright.pixel(10, 3), red));
    EXPECT_TRUE(is(upright.pixel(10, 96), red));
    EXPECT_FALSE(is(upright.pixel(3, 50), red));
}

}  // namespace
}  // namespace orsolt::ui
