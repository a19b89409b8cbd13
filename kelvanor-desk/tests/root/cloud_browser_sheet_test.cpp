#include <gtest/gtest.h>

#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/root/cloud_browser_sheet.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/root/root.hpp"
#include "root/root_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::RootFixture;

TEST(CloudSheetGeometry, FitsTheWindowWithItsMarginsAndNeverVanishes) {
    struct Case {
        float width, height, rem;
        root::CloudSheetGeometry expected;
    };
    const Case cases[] = {
        {1920, 1080, 14, {1180, 800, 140}},  {1000, 600, 14, {936, 504, 48}},
        {40, 60, 14, {1, 1, 29.5F}},         {40, 1, 14, {1, 1, 1}},
        {3000, 2000, 28, {2360, 1600, 200}},
    };
    for (const Case& c : cases) {
        const auto got = root::cloud_sheet_geometry(c.width, c.height, c.rem);
        EXPECT_NEAR(got.width, c.expected.width, 0.05) << c.width << "x" << c.height;
        EXPECT_NEAR(got.height, c.expected.height, 0.05) << c.width << "x" << c.height;
        EXPECT_NEAR(got.top, c.expected.top, 0.05) << c.width << "x" << c.height;
    }
}

bool kit_sheet_open(RootFixture& f) {
    bool open = false;
    (void)f.app.update_window(f.handle, [&](kui::Window& w, kui::App& a) {
        open = orsolt::ui::Root::read(w, a).sheet_open();
    });
    return open;
}

void toggle(RootFixture& f) {
    (void)f.app.update_window(f.handle, [](kui::Window& w, kui::App&) {
        EXPECT_TRUE(w.dispatch_action(ToggleOrsoltCloud{}));
    });
    f.settle();
}

TEST(CloudBrowserSheet, TheToolbarActionOpensTheSheetAndClosingItClearsTheOpenFlag) {
    RootFixture f;
    toggle(f);
    EXPECT_TRUE(kit_sheet_open(f));
    EXPECT_TRUE(f.app.read(f.root()).cloud_browser_open());

    // Escape inside the sheet is the kit's close gesture; the sheet lets it travel on.
    (void)f.app.update_window(f.handle, [](kui::Window& w, kui::App&) {
        (void)w.dispatch_action(orsolt::ui::ui::Cancel{});
    });
    f.settle();
    EXPECT_FALSE(kit_sheet_open(f));
    EXPECT_FALSE(f.app.read(f.root()).cloud_browser_open());

    toggle(f);  // opens again after a close
    EXPECT_TRUE(kit_sheet_open(f));
    EXPECT_TRUE(f.app.read(f.root()).cloud_browser_open());
}

TEST(CloudBrowserSheet, TogglingAnOpenBrowserClosesIt) {
    RootFixture f;
    toggle(f);
    ASSERT_TRUE(kit_sheet_open(f));
    (void)f.app.update_window(
        f.handle, [](kui::Window& w, kui::App& a) { root::toggle_cloud_browser(w, a); });
    f.settle();
    EXPECT_FALSE(kit_sheet_open(f));
    EXPECT_FALSE(f.app.read(f.root()).cloud_browser_open());
}

TEST(CloudBrowserSheet, TheSheetTakesTheWindowsSize) {
    RootFixture f;
    (void)f.app.update_window(f.handle, [](kui::Window& w, kui::App& a) {
        const auto sheet = root::cloud_browser_sheet(orsolt::ui::Sheet::make(), w, a);
        const auto expected = root::cloud_sheet_geometry(w.viewport_size().width,
                                                         w.viewport_size().height, w.rem_size());
        EXPECT_EQ(sheet.size_value, kui::DefiniteLength(kui::px(expected.height)));
        EXPECT_TRUE(sheet.close_callback);
        EXPECT_EQ(sheet.children.size(), 1U);
    });
}

}  // namespace
}  // namespace kelvanor::desk
