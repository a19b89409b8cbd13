// The label on a real window: the main text in the foreground colour, the secondary in muted.

#include "orsolt-ui/label/label.hpp"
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

struct Host {
    std::function<kui::AnyElement(kui::Window&, kui::App&)> build;
    kui::AnyElement render(kui::Window& w, kui::Context<Host>& cx) { return build(w, cx); }
};

bool close_to(kui::Rgba a, kui::Hsla b) {
    kui::Rgba w = kui::to_rgba(b);
    return std::abs(a.r - w.r) < 0.02 && std::abs(a.g - w.g) < 0.02 && std::abs(a.b - w.b) < 0.02;
}

// How many pixels of the band x0..x1 have the colour (the glyphs' solid insides).
int band_count(const kui::FrameImage& f, int x0, int x1, int h, kui::Hsla c) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < h; ++y)
            n += close_to(f.pixel(x, y), c) ? 1 : 0;
    return n;
}

TEST(Label, TheSecondaryTextFollowsTheMainTextInTheMutedColour) {
    kui::TestApp t;
    init(t.app());
    kui::WindowHandle h = t.open_window<Host>({400, 60}, [](kui::Window&, kui::Context<Host>&) {
        return Host{[](kui::Window& w, kui::App& a) {
            kui::StyleRefinement big;
            big.text_size(kui::px(40)).line_height(kui::px(50));
            return kui::into_any(
                kui::div()
                    .bg(kui::black())
                    .w_full()
                    .h_full()
                    .child(Label("WWWW").secondary("WWWW").style(big).render(w, a)));
        }};
    });
    kui::FrameImage f = testing::shoot(t, h, "label_secondary.png");
    const kui::Hsla fg = design::design_color("foreground");
    const kui::Hsla muted = design::design_color("muted");
    // The first word is drawn in the foreground colour, the second in muted.
    EXPECT_GT(band_count(f, 0, 100, 50, fg), 10 * band_count(f, 0, 100, 50, muted) + 20);
    EXPECT_GT(band_count(f, 180, 280, 50, muted), 10 * band_count(f, 180, 280, 50, fg) + 20);
}

}  // namespace
}  // namespace orsolt::ui
