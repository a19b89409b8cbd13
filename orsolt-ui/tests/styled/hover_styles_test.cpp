/*
 * Checks that each hover helper changes its own properties and leaves the rest of the box alone. A
 * HoverBox applies one helper to a box with known base colours, and the fixture's looks function
 * draws it twice, before and after the mouse moves onto it. painted_box reduces each drawn scene
 * to three colours, which the tests compare with the design tokens or with a colour they passed in
 * themselves.
 */
#include "orsolt-ui/styled/hover_styles.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace orsolt::ui {
namespace {

// The three base colours differ from one another, so a helper that set the wrong property would
// show up in the comparison.
const kui::Hsla base_background = kui::rgb(0x102030);
const kui::Hsla base_border = kui::rgb(0x405060);
const kui::Hsla base_text = kui::rgb(0x708090);
const kui::Hsla given = kui::rgb(0xC03020);

using HoverBuilder = std::function<kui::Div(kui::Div, kui::App&)>;

// One 100 x 40 box with a base look and a text child, its hover look set by the builder.
struct HoverBox {
    // Kept in the view because render applies it again to a newly built box at each draw.
    HoverBuilder builder;
    kui::AnyElement render(kui::Window&, kui::Context<HoverBox>& cx) {
        kui::Div box = kui::div();
        box.id("box")
            .w(kui::px(100))
            .h(kui::px(40))
            .bg(base_background)
            .border(kui::px(1))
            .border_color(base_border)
            .text_color(base_text)
            .child(kui::text("Row"));
        // The helper runs after the base look is complete, so what it adds lies on top of a box
        // that already has a background, a border and a text colour.
        return kui::into_any(builder(std::move(box), cx.app()));
    }
};

// The background is optional so that a box that was not found, or has no fill, differs from any
// real colour.
struct Painted {
    std::optional<kui::Hsla> background;
    kui::Hsla border;
    kui::Hsla text;
};

// Finds the box by its width of 100, which works because the window is 200 wide and its own
// background cannot match. A change to the width in HoverBox has to be repeated here. The text
// colour is that of the first run in the last text that has runs; the box holds a single text.
Painted painted_box(const kui::Window& window) {
    Painted out{};
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->bounds.size.width == 100) {
            out.background = quad->background;
            out.border = quad->border_color;
        }
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (!text->line.runs().empty())
            out.text = text->line.runs().front().color;
    return out;
}

struct HoverStyles : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // The helpers and the expected values read the theme and tokens, so the kit is set up before
    // each test body.
    void SetUp() override { init(app); }

    // The box's look before and while the mouse is over it.
    std::pair<Painted, Painted> looks(HoverBuilder builder) {
        // Each call opens a window of its own, so no hover is carried over from an earlier case.
        kui::WindowHandle handle = test_app.open_window<HoverBox>(
            {200, 80}, [&](kui::Window&, auto&) { return HoverBox{builder}; });
        test_app.draw(handle);
        // Copied out now, because the second draw replaces the look being recorded.
        Painted before = painted_box(test_app.window(handle));
        // The middle of the 100 x 40 box. The draw that follows is what brings the hover look into
        // the scene.
        test_app.simulate_mouse_move(handle, {50, 20});
        test_app.draw(handle);
        return {before, painted_box(test_app.window(handle))};
    }
};

TEST_F(HoverStyles, EachBuilderSetsOnlyItsOwnPropertiesWhileHovered) {
    const Theme& theme = Theme::global(app);
    const kui::Hsla border = design::design_color("border");
    const kui::Hsla hover = design::design_color("hover");
    const kui::Hsla foreground = design::design_color("foreground");
    const kui::Hsla panel = design::design_color("panel");
    struct Case {
        const char* name;
        HoverBuilder builder;
        kui::Hsla background, border, text;
    };
    // Each row names the full expected look, not just the changed part. For hover_border_token
    // only the border moves to its token, while background and text must still be the base
    // colours.
    const Case cases[] = {
        {"hover_bg_color",
         [](kui::Div d, kui::App&) { return hover_bg_color(std::move(d), given); }, given,
         base_border, base_text},
        {"hover_border_token",
         [](kui::Div d, kui::App&) { return hover_border_token(std::move(d)); }, base_background,
         border, base_text},
        {"hover_bg_token_hover",
         [](kui::Div d, kui::App&) { return hover_bg_token_hover(std::move(d)); }, hover,
         base_border, base_text},
        {"hover_bg_hover_text_foreground",
         [](kui::Div d, kui::App&) { return hover_bg_hover_text_foreground(std::move(d)); }, hover,
         base_border, foreground},
        {"hover_bg_theme_panel (app)",
         [](kui::Div d, kui::App& a) { return hover_bg_theme_panel(std::move(d), a); }, panel,
         base_border, base_text},
        {"hover_bg_theme_panel (theme)",
         [&](kui::Div d, kui::App&) { return hover_bg_theme_panel(std::move(d), theme); }, panel,
         base_border, base_text},
        {"hover_bg_theme_panel (second field)",
         [](kui::Div d, kui::App& a) {
             // The second panel field is expected to give the same colour as the default one.
             return hover_bg_theme_panel(std::move(d), a, HoverPanel::second);
         },
         panel, base_border, base_text},
        {"hover_bg_faded",
         [](kui::Div d, kui::App&) { return hover_bg_faded(std::move(d), given); },
         given.with_alpha(0.16f), base_border, base_text},
        {"hover_text_theme_foreground",
         [&](kui::Div d, kui::App&) { return hover_text_theme_foreground(std::move(d), theme); },
         base_background, base_border, foreground},
        {"hover_border_theme",
         [&](kui::Div d, kui::App&) { return hover_border_theme(std::move(d), theme); },
         base_background, border, base_text},
        {"hover_bg_token_border",
         [](kui::Div d, kui::App&) { return hover_bg_token_border(std::move(d)); }, border,
         base_border, base_text},
    };
    for (const Case& c : cases) {
        auto [before, during] = looks(c.builder);
        // The base look must show first; otherwise a helper that set its colour permanently would
        // pass the hovered checks.
        EXPECT_EQ(before.background, base_background) << c.name;
        EXPECT_EQ(during.background, c.background) << c.name;
        EXPECT_EQ(during.border, c.border) << c.name;
        EXPECT_EQ(during.text, c.text) << c.name;
    }
}

TEST_F(HoverStyles, FadedHoverReplacesTheAlphaRatherThanMultiplyingIt) {
    // The three alphas separate replacing from multiplying: from 0.5 a product would be 0.08 and
    // from 0 it would be 0, yet 0.16 is expected each time. An opaque colour alone could not tell
    // the two apart.
    for (float alpha : {1.f, 0.5f, 0.f}) {
        auto [before, during] = looks([alpha](kui::Div d, kui::App&) {
            return hover_bg_faded(std::move(d), given.with_alpha(alpha));
        });
        // Stops the test before an empty optional is dereferenced.
        ASSERT_TRUE(during.background.has_value());
        EXPECT_EQ(during.background->a, 0.16f) << alpha;
        EXPECT_EQ(during.background->h, given.h);
    }
}

}  // namespace
}  // namespace orsolt::ui
