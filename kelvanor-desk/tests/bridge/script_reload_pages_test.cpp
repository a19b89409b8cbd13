// The script reload lane reads the pages from the main window's root view: an upgrade fits the
// page only while the root view publishes it with the same configuration and summary, and its
// install is an update of the root view.

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_driver.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "ui-framework/entity_revisions.hpp"

namespace kelvanor::desk {
namespace {

using testing::DeskBridgeWindow;
using SavedTrace = application::records::plot::PersistedTelemetryPlotChannel;

// The first trace the saved page holds, as its trace records it.
std::optional<traces::PersistedTelemetryPlotChannel> first_trace(const application::Json& value) {
    // Depth-first search: an object's own "channels" array is tried before its members. Only the
    // front element is read, and one that does not decode as a SavedTrace is no error, because
    // control falls through to the search below.
    if (value.is_object()) {
        const auto channels = value.find("channels");
        if (channels != value.end() && channels->is_array() && !channels->empty()) {
            auto saved = application::read_value<application::Record<SavedTrace>>(
                application::Json(channels->front()));
            if (saved)
                return traces::PersistedTelemetryPlotChannel{
                    .id = saved->id.bytes, .channel = saved->channel, .display_unit_override = {}};
        }
    }
    // Arrays and objects are both walked, an object by its values. A scalar has no members, so the
    // recursion ends there with nullopt.
    if (value.is_structured())
        for (const auto& member : value)
            if (auto found = first_trace(member))
                return found;
    return std::nullopt;
}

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

    const auto trace = first_trace(listed->configuration->whole());
    ASSERT_TRUE(trace);
    // The upgrade is bound to the page as published at this moment. work() only computes a result,
    // and still_valid() then decides whether that result may be installed.
    std::optional<BackgroundUpgrade> upgrade = BackgroundUpgrade::for_page(page, *trace, w.app);
    ASSERT_TRUE(upgrade);
    std::any result = upgrade->work();
    EXPECT_TRUE(upgrade->still_valid(result, w.app));
    // The rename touches neither the trace nor the result already computed, yet publishing the
    // page again is enough to make that result unfit.
    w.app.update(w.page(0), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.name = "Renamed";
        cx.notify();
    });
    EXPECT_FALSE(upgrade->still_valid(result, w.app)) << "the page was published anew";

    // The first upgrade stays refused, so a second one starts from the renamed page.
    std::optional<BackgroundUpgrade> fresh = BackgroundUpgrade::for_page(page, *trace, w.app);
    ASSERT_TRUE(fresh);
    std::any fresh_result = fresh->work();
    ASSERT_TRUE(fresh->still_valid(fresh_result, w.app));
    // The pointer form of any_cast gives null for another type instead of throwing, and the shared
    // pointer inside may itself be empty, so both are checked.
    const auto* patched = std::any_cast<std::shared_ptr<const PageForm>>(&fresh_result);
    ASSERT_TRUE(patched && *patched) << "the page's saved form, patched with the trace";
    // This copy keeps the form alive and comparable: install() below takes fresh_result by move,
    // after which `patched` must not be read.
    const std::shared_ptr<const PageForm> installed = *patched;
    const auto root = *root::root_of_window(w.handle, w.app);
    // Both counters are read before the install, so the checks below measure its effect alone.
    const std::uint64_t before = kui::entity_revision(w.app, root);
    const std::uint64_t revision = w.root().layout_revision();
    int saved = 0;
    // Set only now, so the earlier rename cannot add to the count.
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++saved; }});
    fresh->install(std::move(fresh_result), w.app);
    EXPECT_GT(kui::entity_revision(w.app, root), before) << "the root view took the result";
    EXPECT_EQ(w.root().layout_revision(), revision + 1);
    EXPECT_EQ(saved, 1) << "the workspace is saved with the reloaded page";
    // Shared pointers compare by address, so an equal copy of the form would fail here.
    EXPECT_EQ(w.root().snapshot_for_publication().pages.front(), installed)
        << "the page is published with the patched form";
    // The patch was made from the renamed page, so installing it does not bring back "Basic
    // Telemetry".
    EXPECT_EQ(script_reloads(w.app).published_page(page, w.app)->summary->name, "Renamed");
}

}  // namespace
}  // namespace kelvanor::desk
