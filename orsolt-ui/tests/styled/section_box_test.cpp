/*
 * Checks a section box by its pixels and its text. One view puts a title and a tinted icon in a
 * box of known size; the test draws it once, samples the border, the padding and the icon in the
 * captured frame, then compares the title's text run with the L1 type tokens.
 */
#include "orsolt-ui/styled/section_box.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "support/square_icons.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orsolt::ui {
namespace {

// A colour of the test's own, so a match shows that the icon took the tint it was given.
const kui::Hsla icon_tint = kui::rgb(0x30D060);

struct SectionPanel {
    kui::AnyElement render(kui::Window&, kui::Context<SectionPanel>& cx) {
        kui::Div box = section_box(cx.app());
        box.child(section_title("Metrics"))
            .child(Icon(kui::SharedString("icons/figma-play.svg")).with_color(icon_tint));
        return kui::into_any(kui::div().w(kui::px(220)).p(kui::px(10)).child(std::move(box)));
    }
};

// Compares red, green and blue within 0.02, about five steps of an 8-bit channel. Alpha is not
// compared. The message gives the position, since one test samples several.
void expect_color(const kui::FrameImage& frame, int x, int y, kui::Hsla color) {
    kui::Rgba got = frame.pixel(x, y);
    kui::Rgba want = kui::to_rgba(color);
    EXPECT_NEAR(got.r, want.r, 0.02) << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 0.02) << x << "," << y;
    EXPECT_NEAR(got.b, want.b, 0.02) << x << "," << y;
}

TEST(SectionBox, BorderedPanelWithTitleAndAnApplicationIcon) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    auto icons = std::make_shared<testing::SquareIcons>();
    // Installed before the first draw, so that the icon is requested from this source and
    // was_asked can confirm it.
    app.set_asset_source(icons);
    kui::WindowHandle handle = test_app.open_window<SectionPanel>(
        {240, 100}, [](kui::Window&, auto&) { return SectionPanel{}; });
    kui::Window& window = test_app.window(handle);
    window.set_rem_size(14);
    test_app.draw(handle);

    ASSERT_TRUE(testing::save_screenshot(window, app, "section_box.png"));
    kui::FrameImage frame = window.capture_frame(app);
    // Box 200 px wide from (10, 10): 1 px border, 8 px padding, title 20 px high, then a 16 px
    // icon.
    expect_color(frame, 10, 40, theme_border(Theme::global(app)));
    // The box covers x 10 to 209, so this is its last column.
    expect_color(frame, 209, 40, theme_border(Theme::global(app)));
    expect_color(frame, 14, 40, design::visualization_tokens().panel);
    // Border and padding put the icon's corner at x 19, and the title above it at y 39; 8 px
    // further in is its centre, (27, 47).
    expect_color(frame, 10 + 1 + 8 + 8, 10 + 1 + 8 + 20 + 8, icon_tint);
    // The same row at x 39, just past the icon's right end at 35, must show the panel again.
    expect_color(frame, 10 + 1 + 8 + 20, 10 + 1 + 8 + 20 + 8, design::visualization_tokens().panel);
    EXPECT_TRUE(icons->was_asked("icons/figma-play.svg"));

    const auto texts = window.scene().all<kui::TextPrimitive>();
    // Stops here if the count is wrong, as the lines below index the first text.
    ASSERT_EQ(texts.size(), 1u);
    const kui::TextRun& run = texts[0]->line.runs().front();
    EXPECT_EQ(texts[0]->line.text(), "Metrics");
    EXPECT_EQ(run.font.weight.value, 500);
    EXPECT_EQ(run.font.family.str(), design::design_type_spec(design::TypeRole::L1).font_family);
    EXPECT_EQ(run.color, design::design_color("foreground"));
    EXPECT_FLOAT_EQ(texts[0]->line.font_size(),
                    design::design_type_spec(design::TypeRole::L1).size_px);
}

}  // namespace
}  // namespace orsolt::ui
