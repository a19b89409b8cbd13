/*
 * Checks how script settings are stored on a page through a target that holds the page weakly:
 * accepted settings are shared with the page, refused ones leave the earlier set in place, and a
 * closed page reads as empty.
 */
#include "kelvanor-desk/page/page_script_settings_target.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// The names s0, s1 and so on never repeat, so the result holds exactly `count` settings.
ScriptSettings numbered(std::size_t count) {
    ScriptSettings settings;
    for (std::size_t i = 0; i < count; ++i)
        settings.emplace("s" + std::to_string(i), SettingValue{.value = 1.0, .unit = std::nullopt});
    return settings;
}

// The page is optional so that a test can drop it, and the target gets a downgraded handle that
// does not keep it alive. The members initialise in this order, each from the one before.
struct PageTarget : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<TelemetryPage>> page =
        app.new_entity_with(TelemetryPage::with_rows("Laps", {}));
    PageScriptSettingsTarget target{page->downgrade()};
};

TEST_F(PageTarget, StoresValidSettingsAsThePagesOwn) {
    ASSERT_TRUE(target.apply(numbered(256), app));
    EXPECT_EQ(target.current(app)->size(), 256u);
    EXPECT_EQ(target.current(app), page->read(app).settings) << "shared, not copied";
}

TEST_F(PageTarget, RefusesWhatTheCheckRefusesAndKeepsTheEarlierSettings) {
    ASSERT_TRUE(target.apply(numbered(2), app));
    // 257 is one more than the limit that the first test fills exactly.
    EXPECT_EQ(target.apply(numbered(257), app),
              std::unexpected(std::string("Use at most 256 settings.")));
    ScriptSettings spaced;
    spaced.emplace(" lead", SettingValue{.value = 1.0, .unit = std::nullopt});
    EXPECT_FALSE(target.apply(spaced, app));
    EXPECT_EQ(target.current(app)->size(), 2u);
}

TEST_F(PageTarget, AClosedPageReadsEmptyAndRefusesChanges) {
    ASSERT_TRUE(target.apply(numbered(3), app));
    page.reset();
    test_app.run_until_parked();
    EXPECT_TRUE(target.current(app)->empty());
    EXPECT_EQ(target.apply(numbered(1), app), std::unexpected(std::string("The page was closed.")));
}

}  // namespace
}  // namespace kelvanor::desk
