/*
 * Checks the theme built from the design tokens: its sizes, and its colours under three colour
 * vision modes. The fixture installs the theme as a global of a test app; a test then changes the
 * font size or the mode and calls `Theme::sync_design_tokens` to bring the installed theme up to
 * date. That call needs an installed theme and stops the process without one.
 */
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

kui::Hsla hex(const char* text) {
    return design::parse_design_color(text).value();
}

struct ThemeTest : ::testing::Test {
    kui::TestApp test_app;
    // Refers into `test_app`, so it must be declared after it: members are initialised in order of
    // declaration.
    kui::App& app = test_app.app();
    void SetUp() override { app.set_global(Theme::from_design_tokens(theme_colors_from_tokens())); }
    // The mode is set outside the app and would carry over into later tests.
    void TearDown() override { design::set_active_color_vision(design::ColorVision::standard); }
};

TEST_F(ThemeTest, CreatedAtTheDesignFontSize) {
    const Theme& t = Theme::global(app);
    EXPECT_EQ(t.font_size, 14.f);
    EXPECT_FLOAT_EQ(t.mono_font_size, 11);
    EXPECT_FLOAT_EQ(t.radius, 8);
    EXPECT_FLOAT_EQ(t.radius_lg, 8);
    EXPECT_FLOAT_EQ(t.panel_gap, 8);
    EXPECT_EQ(t.font_family.view(), "Noto Sans");
    EXPECT_EQ(t.mono_font_family.view(), "Noto Sans Mono");
    EXPECT_FALSE(t.small_shadow);
    // Margins are held as multiples of the font size: 66 / 14 is about 4.71.
    EXPECT_FLOAT_EQ(t.notification.margin_top, 66.f / 14);
    EXPECT_FLOAT_EQ(t.notification.margin_left, 16.f / 14);
    EXPECT_EQ(t.notification.max_shown, 10u);
    EXPECT_FLOAT_EQ(t.sheet_top, 50.f / 14);
}

TEST_F(ThemeTest, FontSizeChangeRescalesAllButThePanelGap) {
    Theme::global_mut(app).font_size = 18;
    Theme::sync_design_tokens(app);
    const Theme& t = Theme::global(app);
    // At 18 the 11 becomes about 14.14 and the 8 about 10.29.
    EXPECT_FLOAT_EQ(t.mono_font_size, 11.f * 18 / 14);
    EXPECT_FLOAT_EQ(t.radius, 8.f * 18 / 14);
    EXPECT_FLOAT_EQ(t.radius_lg, 8.f * 18 / 14);
    EXPECT_FLOAT_EQ(t.panel_gap, 8);
}

TEST_F(ThemeTest, ColoursFollowTheColourVisionMode) {
    // A copy, not a reference: the theme changes below, and the last check needs the first values.
    const ThemeColors standard = Theme::global(app).colors;
    EXPECT_EQ(standard.at(1), hex("#282828"));
    EXPECT_EQ(standard.at(52), hex("#4C82EE").with_alpha(0.2f));
    EXPECT_EQ(standard.at(85), hex("#E57200").with_alpha(0.4f));
    EXPECT_EQ(standard.at(127), (kui::Hsla{0, 0, 0, 0.6f}));
    EXPECT_EQ(standard.at(64), (kui::Hsla{0, 0, 0, 0}));
    EXPECT_EQ(standard.at(137), hex("#A13CF8"));

    design::set_active_color_vision(design::ColorVision::red_green);
    Theme::sync_design_tokens(app);
    const Theme& t = Theme::global(app);
    for (std::size_t p : {27, 28, 30, 96, 98, 99, 131})
        EXPECT_EQ(t.colors.at(p), hex("#6CC4FF")) << p;
    for (std::size_t p : {11, 12, 14, 45, 46, 48, 129})
        EXPECT_EQ(t.colors.at(p), hex("#FF5F57")) << p;
    for (std::size_t i = 0; i < theme_color_count; ++i)
        EXPECT_EQ(t.fills[i].color, t.colors.values[i]) << i;
    EXPECT_EQ(t.fills[63], (ThemeFill{{0, 0, 0, 0}}));

    // This mode has the standard colours, so the sync must undo every red-green replacement.
    design::set_active_color_vision(design::ColorVision::blue_yellow);
    Theme::sync_design_tokens(app);
    EXPECT_EQ(Theme::global(app).colors.values, standard.values);
}

TEST(ThemeDeathTest, RefreshBeforeInstallStops) {
    kui::TestApp test_app;
    EXPECT_DEATH(Theme::sync_design_tokens(test_app.app()), "no global of type");
}

}  // namespace
}  // namespace orsolt::ui
