/*
 * Draws one composition helper at a time into a small window and reads pixels of the resulting
 * frame to check its size and colours. A test hands a Sample to the fixture's draw(), which opens
 * a window on it and returns the image; Sample::render builds the element and places a red block
 * after or inside it. marker_at() then finds that block, so its position reveals the element's
 * height, or the offset at which a child lands. Other tests probe fixed pixels against theme
 * tokens, and the last one compares colour values without drawing.
 */
#include "orsolt-ui/composition/composition.hpp"

#include "orsolt-ui/button/button.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orsolt::ui {
namespace {

// Pure red has to stay distinct from the colours of the elements under test, since marker_at()
// takes the first red pixel it meets. The black page also keeps blending simple: a translucent
// fill over it is just the fill times its alpha.
const kui::Hsla marker = kui::rgb(0xff0000);
const kui::Hsla page = kui::rgb(0x000000);

kui::Div marker_block() {
    // Without flex_none the layout could shrink the block in a tight row or column.
    return kui::div().w(kui::px(10)).h(kui::px(10)).flex_none().bg(marker);
}

// The element under test inside a box of `width` px, followed by a marker: in a column the
// marker starts below the element; an element that takes a child gets the marker inside.
struct Sample {
    std::function<kui::Div(const kui::App&)> build;
    float width = 300;
    bool marker_inside = false;
    // For a builder that gives a kit button, drawn in the window.
    std::function<kui::Div(kui::Window&, kui::App&)> build_in_window = {};
    // One of the two builders must be set: when build is empty, build_in_window is called
    // unchecked, and an empty std::function throws.
    kui::AnyElement render(kui::Window& window, kui::Context<Sample>& cx) {
        kui::Div element = build ? build(cx.app()) : build_in_window(window, cx.app());
        if (marker_inside)
            element.child(marker_block());
        auto box = kui::div();
        box.flex().flex_col().w(kui::px(width)).child(std::move(element));
        if (!marker_inside)
            box.child(marker_block());
        auto root = kui::div();
        root.size_full().bg(page).text_color(kui::rgb(0xffffff)).child(std::move(box));
        return kui::into_any(std::move(root));
    }
};

struct CompositionTest : ::testing::Test {
    kui::TestApp test_app;
    // Must stay declared after test_app, because members are initialised in declaration order and
    // this reference is taken from it.
    kui::App& app = test_app.app();
    void SetUp() override {
        init(app);
        app.set_asset_source(std::make_shared<KitAssetSource>());
    }
    kui::FrameImage draw(Sample sample, const std::string& name) {
        auto handle = test_app.open_window<Sample>(
            {320, 200}, [&](kui::Window&, kui::Context<Sample>&) { return sample; });
        // Set before the shot so that rem lengths resolve at 14 px each; the 70.f / 14 in the
        // labeled_row_70 case counts on it to come out as 70 px.
        test_app.window(handle).set_rem_size(14);
        return testing::shoot(test_app, handle, ("composition_" + name + ".png").c_str());
    }
};

bool is_marker(kui::Rgba p) {
    return p.r > 0.9 && p.g < 0.1 && p.b < 0.1;
}

// Where the marker starts: (x, y) of its first pixel scanning rows from the top.
std::pair<int, int> marker_at(const kui::FrameImage& frame) {
    // The bounds repeat the 320 by 200 window opened in draw(), so the two must change together.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (is_marker(frame.pixel(x, y)))
                return {x, y};
    // No marker in the frame gives a position that no expected value can match, so the comparison
    // fails instead of reading as the origin.
    return {-1, -1};
}

const char* long_text = "Brake pressure front left against steering angle";

TEST_F(CompositionTest, RowsAndTextsTakeTheirTokenSizes) {
    struct Case {
        const char* name;
        Sample sample;
        std::pair<int, int> marker;
    };
    // Inside a row, x is what precedes the marker: 70 + 12 = 82 for the labelled row, and 300 - 10
    // = 290 when it is pushed to the far end. A y of 5 centres the 10 px block in a 20 px row.
    Case cases[] = {
        // One 20 px line of L1, however long the text.
        {"title_label", {[](const kui::App& a) { return title_label(long_text, a); }, 60}, {0, 20}},
        {"header_bar", {[](const kui::App& a) { return header_bar(a); }}, {0, 36}},
        {"widget_header_row", {[](const kui::App&) { return widget_header_row(); }}, {0, 32}},
        // The label box keeps its width, even 0; the control follows after the 12 px gap.
        {"labeled_row_0",
         {[](const kui::App&) { return labeled_row("Speed", 0); }, 300, true},
         {12, 5}},
        {"labeled_row_70",
         {[](const kui::App&) { return labeled_row("Speed", 70.f / 14); }, 300, true},
         {82, 5}},
        // The control goes to the far end of the row.
        {"support_text",
         {[](const kui::App&) { return support_text("Show sectors"); }, 300, true},
         {290, 5}},
        {"form_column", {[](const kui::App&) { return form_column(); }, 300, true}, {16, 16}},
    };
    for (const Case& c : cases) {
        kui::FrameImage frame = draw(c.sample, c.name);
        EXPECT_EQ(marker_at(frame), c.marker) << c.name;
    }
}

TEST_F(CompositionTest, AxisLabelsWrapWhereTitleLabelsStayOnOneLine) {
    kui::FrameImage frame =
        draw({[](const kui::App& a) { return axis_label(long_text, a); }, 60}, "axis_label");
    // Axis text is 14 px a line; the long text needs several lines in 60 px.
    EXPECT_GE(marker_at(frame).second, 28);
}

TEST_F(CompositionTest, HeaderBarAndTabsDrawTheirThemeColours) {
    const Theme& theme = Theme::global(app);
    kui::FrameImage bar =
        draw({[](const kui::App& a) { return header_bar(a); }}, "header_bar_border");
    // The bar is 36 px high, so row 35 is its last one and holds the border, while row 20 lies
    // inside it and shows the page through.
    testing::expect_token(bar, 150, 35, theme_border(theme));
    testing::expect_rgb(bar, 150, 20, kui::to_rgba(page));

    kui::Hsla indicator = kui::rgb(0x00ff00);
    kui::FrameImage tab =
        draw({[&](const kui::App& a) {
                 return std::move(underline_tab(true, indicator, a).h(kui::px(40)).child("Laps"));
             }},
             "underline_tab");
    // The tab is 40 px high: rows 38 and 39 at the bottom must carry the indicator and row 36 must
    // not, which bounds its thickness from both sides.
    testing::expect_rgb(tab, 4, 39, kui::to_rgba(indicator));
    testing::expect_rgb(tab, 4, 38, kui::to_rgba(indicator));
    testing::expect_rgb(tab, 4, 36, kui::to_rgba(page));
    testing::expect_rgb(tab, 4, 30, kui::to_rgba(page));
    kui::FrameImage plain =
        draw({[&](const kui::App& a) {
                 return std::move(underline_tab(false, indicator, a).h(kui::px(40)).child("Laps"));
             }},
             "underline_tab_unselected");
    testing::expect_rgb(plain, 4, 39, kui::to_rgba(page));
}

TEST_F(CompositionTest, PanelsAndInsertionButtonsTakeTheirFills) {
    kui::FrameImage panel =
        draw({[](const kui::App&) { return std::move(styled_widget_panel().h(kui::px(60))); }},
             "styled_widget_panel");
    testing::expect_token(panel, 150, 30, design::design_color("panel"));
    // Rounded by the "radius" token: the very corner stays the page.
    testing::expect_rgb(panel, 0, 0, kui::to_rgba(page));

    kui::FrameImage button =
        draw({.build = {},
              .build_in_window =
                  [](kui::Window& w, kui::App& a) {
                      return insertion_button("add-telemetry-row").render(w, a);
                  }},
             "insertion_button");
    EXPECT_EQ(marker_at(button).second, 32);  // the "icon_tile" size
    kui::Hsla floating = design::design_color("floating");
    kui::Rgba over_page = kui::to_rgba(floating);
    float alpha = design_opacity_clamped("satellite_header");
    // At half opacity, for example, a channel of 0.4 over black would show as 0.4 * 0.5 = 0.2. The
    // 0.03 leaves room for rounding in the drawn frame.
    testing::expect_rgb(button, 4, 16,
                        kui::Rgba{over_page.r * alpha, over_page.g * alpha, over_page.b * alpha, 1},
                        0.03);
}

TEST(CompositionColors, TableRowBackgroundPrefersHoverThenSelectedThenStripe) {
    struct Case {
        bool striped, selected, hovered;
        const char* token;
    };
    // Each case turns off the flag that won before it, so the order of precedence shows: all three
    // set gives hover, striped with selected gives selected, and no flag falls back to panel.
    for (Case c : {Case{true, true, true, "hover"}, Case{false, false, true, "hover"},
                   Case{true, true, false, "selected"}, Case{true, false, false, "table_stripe"},
                   Case{false, false, false, "panel"}})
        EXPECT_EQ(table_row_background(c.striped, c.selected, c.hovered),
                  design::design_color(c.token))
            << c.token;
    EXPECT_EQ(tertiary_color(), design::design_color("tertiary"));
}

}  // namespace
}  // namespace orsolt::ui
