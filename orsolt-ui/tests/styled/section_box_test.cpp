#include "orsolt-ui/styled/section_box.hpp"
#include "orsolt-ui/styled/app_icon.hpp"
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

const kui::Hsla icon_tint = kui::rgb(0x30D060);

struct SectionPanel {
    kui::AnyElement render(kui::Window&, kui::Context<SectionPanel>& cx) {
        kui::Div box = section_box(cx.app());
        box.child(section_title("Metrics"))
            .child(icon_svg_element(AppIcon::play).with_color(icon_tint));
        return kui::into_any(kui::div().w(kui::px(220)).p(kui::px(10)).child(std::move(box)));
    }
};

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
    expect_color(frame, 209, 40, theme_border(Theme::global(app)));
    expect_color(frame, 14, 40, design::visualization_tokens().panel);
    expect_color(frame, 10 + 1 + 8 + 8, 10 + 1 + 8 + 20 + 8, icon_tint);
    expect_color(frame, 10 + 1 + 8 + 20, 10 + 1 + 8 + 20 + 8, design::visualization_tokens().panel);
    EXPECT_TRUE(icons->was_asked("icons/figma-play.svg"));

    const auto texts = window.scene().all<kui::TextPrimitive>();
    ASSERT_EQ(texts.size(), 1u);
    const kui::TextRun& run = texts[0]->line.runs().front();
    EXPECT_EQ(texts[0]->line.text(), "Metrics");
    EXPECT_EQ(run.font.weight.value, 500);
    EXPECT_EQ(run.font.family.str(), design::design_type_spec(design::TypeRole::L1).font_family);
    EXPECT_EQ(run.color, design::design_color("foreground"));
    EXPECT_FLOAT_EQ(texts[0]->line.font_size(),
                    design::design_type_spec(design::TypeRole::L1).size_px);
}

TEST(AppIcon, EveryByteNamesAnIconPath) {
    struct Case {
        std::uint8_t byte;
        const char* path;
    };
    const Case cases[] = {
        {0, "icons/figma-cloud.svg"},
        {1, "icons/cloud-download.svg"},
        {8, "icons/orsolt-volume-low.svg"},
        {18, "icons/folder-open.svg"},
        {26, "icons/figma-ruler-dimension-line.svg"},
        {27, "icons/figma-spot.svg"},
        {28, "icons/figma-cloud.svg"},
        {200, "icons/figma-cloud.svg"},
        {255, "icons/figma-cloud.svg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppIcon::from_byte(c.byte).asset_path(), c.path) << int(c.byte);
        EXPECT_EQ(icon_svg_element(AppIcon::from_byte(c.byte)).path.str(), c.path);
    }
    std::size_t longest = 0;
    for (unsigned b = 0; b < AppIcon::count; ++b)
        longest = std::max(longest, AppIcon::from_byte(std::uint8_t(b)).file_stem().size());
    EXPECT_EQ(longest, 26u);
    EXPECT_EQ(AppIcon(AppIcon::ruler_dimension_line).file_stem().size(), 26u);
}

TEST(AppIcon, EveryIconIsAnEmbeddedAsset) {
    for (unsigned b = 0; b < AppIcon::count; ++b) {
        const std::string path = AppIcon::from_byte(std::uint8_t(b)).asset_path();
        EXPECT_TRUE(embedded_asset(path)) << path << " is not built into the program";
    }
}

}  // namespace
}  // namespace orsolt::ui
