/*
 * Checks that the named colour functions of a theme return the colours of their design tokens. The
 * theme is the global one that `init` sets up in a test app, and a table pairs each function with
 * the token it must match. The selection is checked apart from the table because its alpha differs
 * from its token's.
 */
#include "orsolt-ui/theme/theme_color_names.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orsolt::ui {
namespace {

TEST(ThemeColorNames, EachNameReadsTheEntryItsDesignColourFills) {
    kui::TestApp test_app;
    init(test_app.app());
    const Theme& theme = Theme::global(test_app.app());
    struct Case {
        const char* name;
        // `std::function` lets the table mix plain functions with the lambda that takes the colour
        // out of a fill.
        std::function<kui::Hsla(const Theme&)> read;
        const char* token;
    };
    Case cases[] = {
        {"theme_foreground", theme_foreground, "foreground"},
        {"theme_border", theme_border, "border"},
        {"theme_caret", theme_caret, "foreground"},
        {"theme_text", theme_text, "foreground"},
        {"theme_muted_text", theme_muted_text, "muted"},
        {"theme_focus_ring", theme_focus_ring, "primary"},
        {"theme_support", theme_support, "support"},
        {"theme_hover", theme_hover, "hover"},
        {"theme_hover_fill", [](const Theme& t) { return theme_hover_fill(t).color; }, "hover"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(theme), design::design_color(c.token)) << c.name;
    // The selection is the accent made see-through.
    kui::Hsla accent = design::design_color("accent");
    kui::Hsla selection = theme_selection(theme);
    EXPECT_EQ(selection.h, accent.h);
    EXPECT_LT(selection.a, accent.a);
}

}  // namespace
}  // namespace orsolt::ui
