// The script reload lane reads the pages from the main window's root view: an upgrade fits the
// page only while the root view publishes it with the same configuration and summary, and its
// install is an update of the root view.

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_driver.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "ui-framework/entity_revisions.hpp"

namespace kelvanor::desk {
namespace {

using testing::DeskBridgeWindow;

TEST(ScriptReloadPages, AnUpgradeFitsThePageAsTheRootViewPublishesItAndIsInstalledThere) {
    DeskBridgeWindow w;
    ApplicationBridge bridge;
    bridge.responsiveness = w.tracker;
    bridge.main_window = w.handle;
    w.app.set_global(std::move(bridge));
    start_script_reload_lane(w.app);
    const kui::EntityId page = w.page(0).id();

    const auto listed = script_reloads(w.app).published_page(page, w.app);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->configuration, w.root().shared_page_records(w.app).front())
        << "the page's saved form, shared";
    EXPECT_EQ(listed->summary->name, "Basic Telemetry");
    EXPECT_TRUE(script_reloads(w.app).published_page(page, w.app)->same_handles(*listed))
        << "an unchanged page keeps its handles";
    EXPECT_FALSE(script_reloads(w.app).published_page(kui::EntityId{page + 1'000'000}, w.app));

    std::optional<BackgroundUpgrade> upgrade = BackgroundUpgrade::for_page(page, w.app);
    ASSERT_TRUE(upgrade);
    std::any result = upgrade->work();
    EXPECT_TRUE(upgrade->still_valid(result, w.app));
    w.app.update(w.page(0), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.name = "Renamed";
        cx.notify();
    });
    EXPECT_FALSE(upgrade->still_valid(result, w.app)) << "the page was published anew";

    std::optional<BackgroundUpgrade> fresh = BackgroundUpgrade::for_page(page, w.app);
    ASSERT_TRUE(fresh);
    std::any fresh_result = fresh->work();
    ASSERT_TRUE(fresh->still_valid(fresh_result, w.app));
    const auto root = *root::root_of_window(w.handle, w.app);
    const std::uint64_t before = kui::entity_revision(w.app, root);
    fresh->install(std::move(fresh_result), w.app);
    EXPECT_GT(kui::entity_revision(w.app, root), before) << "the root view took the result";
    EXPECT_EQ(script_reloads(w.app).published_page(page, w.app)->summary->name, "Renamed");
}

}  // namespace
}  // namespace kelvanor::desk
