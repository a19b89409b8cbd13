// The product mark in a window's title bar: a secondary window's bar and its divider together are
// the title bar token high, and the brand column keeps its width whatever its row holds.

#include <gtest/gtest.h>

#include "kelvanor-desk/components/window_chrome/window_brand.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

struct BarView {
    bool secondary = true;
    kui::AnyElement render(kui::Window& window, kui::Context<BarView>& cx) {
        auto column = kui::div();
        column.id("bar-column").flex().flex_col().w_full();
        if (secondary) {
            column.child(secondary_title_bar(window, cx.app()));
        } else {
            std::vector<kui::AnyElement> content;
            content.push_back(kui::into_any(kui::div().w(kui::px(2000)).h(kui::px(10))));
            column.child(
                kui::div().h(kui::px(40)).w_full().flex().child(brand_row(std::move(content))));
        }
        column.child(
            kui::div().id("below").h(kui::px(10)).w_full().bg(design::design_color("danger")));
        return kui::into_any(std::move(column));
    }
};

struct BarWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::WindowHandle handle;
    explicit BarWindow(bool secondary) {
        orsolt::ui::init(test_app.app());
        kui::WindowOptions options;
        options.size = {500, 200};
        handle = *test_app.app().open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity_with(BarView{secondary}));
        });
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    kui::Window& window() { return test_app.window(handle); }
};

TEST(WindowBrand, SecondaryTitleBarAndDividerAreTheTitleBarTokenHigh) {
    BarWindow bar(true);
    const float expected = design::design_geometry("titlebar") * bar.window().rem_size();
    std::optional<float> below_top;
    for (const auto* quad : bar.window().scene().all<kui::QuadPrimitive>())
        if (quad->background && *quad->background == design::design_color("danger"))
            below_top = quad->bounds.top();
    ASSERT_TRUE(below_top);
    EXPECT_NEAR(*below_top, expected, 0.5);
    const auto svgs = bar.window().scene().all<kui::SvgPrimitive>();
    ASSERT_EQ(svgs.size(), 1u);
    EXPECT_EQ(svgs.front()->path.view(), "images/kelvanor-mark.svg");
}

// The line under a secondary window's bar is the kit's 1 px divider across the whole window,
// not the navigation line of the main window's page tabs.
TEST(WindowBrand, SecondaryTitleBarEndsInTheKitsDivider) {
    BarWindow bar(true);
    const float foot = design::design_geometry("titlebar") * bar.window().rem_size();
    const float one_px = bar.window().rem_size() / 14;
    const kui::QuadPrimitive* divider = nullptr;
    for (const auto* quad : bar.window().scene().all<kui::QuadPrimitive>())
        if (quad->background && *quad->background == design::design_color("border"))
            divider = quad;
    ASSERT_NE(divider, nullptr);
    EXPECT_NEAR(divider->bounds.top(), foot - one_px, 0.01);
    EXPECT_NEAR(divider->bounds.size.height, one_px, 0.01);
    EXPECT_NEAR(divider->bounds.left(), 0, 0.01);
    EXPECT_NEAR(divider->bounds.size.width, 500, 0.01);
    for (const auto* path : bar.window().scene().all<kui::PathPrimitive>())
        EXPECT_NE(path->color, design::design_color("navigation_border"));
}

TEST(WindowBrand, BrandColumnKeepsItsWidthBesideWideContent) {
    BarWindow bar(false);
    const auto svgs = bar.window().scene().all<kui::SvgPrimitive>();
    ASSERT_EQ(svgs.size(), 1u);
    const float unit = bar.window().rem_size() / 14;
    const float column = design::design_geometry("brand_column") * bar.window().rem_size();
    // The mark is centred in its column, which starts after the row's 8 of padding.
    EXPECT_NEAR(svgs.front()->bounds.left() + svgs.front()->bounds.size.width / 2,
                8 * unit + column / 2, 0.5);
}

}  // namespace
}  // namespace kelvanor::desk
