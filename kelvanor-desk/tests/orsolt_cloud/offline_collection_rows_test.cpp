// The collection tables drawn from local copies: the row each copy gives, their order, and the
// tables the panel shows while it cannot show the cloud's pages.

#include "kelvanor-desk/orsolt_cloud/offline_collection_rows.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "browser_fixture.hpp"
#include "support/screenshot.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvanor::desk {
namespace {

ManagedDownload local_copy(std::string id, std::string name, std::string imported_at,
                           std::optional<ManagedResourceSnapshot> resource = std::nullopt,
                           std::optional<std::string> track = std::nullopt) {
    ManagedDownload made;
    made.key.resource_id = std::move(id);
    made.name = std::move(name);
    made.imported_at = std::move(imported_at);
    made.resource = std::move(resource);
    made.track_name = std::move(track);
    return made;
}

catalog::LapSummary lap_summary(std::string recorded_at) {
    catalog::LapSummary lap;
    lap.id = "l-1";
    lap.name = "Summary name";
    lap.recorded_at = std::move(recorded_at);
    return lap;
}

TEST(OfflineCollectionRow, TheCopysSummaryCountsOnlyWhenItIsOfTheTablesKind) {
    const std::string imported = "2026-03-05T14:07:00Z";
    const std::string recorded = "2025-01-02T08:30:00Z";
    catalog::LapSummary lap = lap_summary(recorded);
    lap.track.emplace();
    lap.track->name = "Summary Ring";
    lap.tags = {"wet", "race"};
    lap.lap_time_ms = 83'456;
    catalog::OutingSummary outing;
    outing.id = "o-2";
    outing.event = catalog::NamedResourceRef{.id = "e-1", .name = "Spring Round"};
    outing.track_name = "Summary Ring";
    outing.start_timestamp = recorded;
    outing.duration_seconds = 3725;
    outing.total_distance_m = 12'345;
    outing.lap_count = 14;
    outing.fastest_lap_ms = 81'002;
    catalog::TrackDefinitionSummary definition;
    definition.name = "Summary GP";
    definition.sector_count = 3;
    definition.length_m = 4'300;
    definition.updated_at = recorded;

    // A lap copy in the Laps table shows what its online row showed, with the copy's own name
    // and track name.
    CloudResourceRow row = offline_collection_row(
        local_copy("l-1", "Fast lap", imported, lap, "Ring West"), ManagedResourceKind::Lap);
    EXPECT_EQ(row.id, "l-1");
    EXPECT_EQ(row.cells, (std::vector<std::string>{"Fast lap", format_cloud_timestamp(recorded),
                                                   "Ring West", "1:23.456", "wet, race"}));
    EXPECT_EQ(row.tags, (std::vector<std::string>{"wet", "race"}));

    row = offline_collection_row(local_copy("o-2", "Run", imported, outing, "Summary Ring"),
                                 ManagedResourceKind::Outing);
    EXPECT_EQ(row.cells,
              (std::vector<std::string>{"Run", format_cloud_timestamp(recorded), "Summary Ring",
                                        "1:02:05", "12.35 km", "14", "1:21.002", "Spring Round"}));
    EXPECT_EQ(row.assignment, (CloudWebTarget{"events", "e-1"}));

    row = offline_collection_row(local_copy("t-1", "GP", imported, definition),
                                 ManagedResourceKind::TrackDefinition);
    EXPECT_EQ(row.cells, (std::vector<std::string>{"GP", "Unknown", "3",
                                                   format_cloud_timestamp(recorded), "4.30 km"}));

    // The same lap summary read in the Outings table is no outing's: the import time, no event.
    row = offline_collection_row(local_copy("o-1", "Run", imported, lap),
                                 ManagedResourceKind::Outing);
    EXPECT_EQ(row.cells,
              (std::vector<std::string>{"Run", format_cloud_timestamp(imported), "Unknown",
                                        "\u2014", "\u2014", "\u2014", "\u2014", "Unassigned"}));
    EXPECT_FALSE(row.assignment);

    // Without a summary a track definition has no sector count to show.
    row = offline_collection_row(local_copy("t-1", "GP", imported),
                                 ManagedResourceKind::TrackDefinition);
    EXPECT_EQ(row.cells, (std::vector<std::string>{"GP", "Unknown", "\u2014",
                                                   format_cloud_timestamp(imported), "\u2014"}));
}

TEST(OfflineCollectionOrder, NamesSortByteWiseTracksWithoutCaseAndDatesByTheTablesDate) {
    catalog::LapSummary old_lap = lap_summary("2024-01-01T00:00:00Z");
    old_lap.lap_time_ms = 90'000;
    std::vector<ManagedDownload> items = {
        local_copy("1", "alpha", "2026-06-01T00:00:00Z", std::nullopt, "b ring"),
        local_copy("2", "Zeta", "2026-01-01T00:00:00Z", old_lap, "A Ring"),
        local_copy("3", "beta", "2025-01-01T00:00:00Z", std::nullopt, std::nullopt),
    };
    auto order = [&](std::string key, bool descending) {
        std::vector<ManagedDownload> sorted = items;
        std::ranges::stable_sort(sorted, [&](const auto& a, const auto& b) {
            return compare_offline_items(ManagedResourceKind::Lap, {key, descending}, a, b);
        });
        std::string ids;
        for (const ManagedDownload& d : sorted)
            ids += d.key.resource_id;
        return ids;
    };
    struct Case {
        const char* key;
        bool descending;
        const char* ids;
    };
    for (const Case& c : {
             Case{"name", false, "213"},  // upper-case Z before lower-case a
             Case{"name", true, "312"},
             Case{"track", false, "321"},  // no track counts as empty
             // The lap's own date for copy 2 (2024), the import time of the others.
             Case{"recordedAt", true, "132"},
             // The kept lap time of copy 2; those without one count as below every time.
             Case{"lapTime", false, "132"},
             Case{"lapTime", true, "213"},
         })
        EXPECT_EQ(order(c.key, c.descending), c.ids) << c.key << (c.descending ? " desc" : "");
}

// The panel as a view of its own, drawn anew whenever the cloud state changes.
struct PanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

struct OfflineTables : testing::BrowserFixture {
    kui::Entity<PanelView> panel = w.app.new_entity_with(PanelView{cloud});
    OfflineTables() {
        add_scope("team-1", "2026-12-01T00:00:00Z");
        add(key(ManagedResourceKind::Lap, "lap-b"));
        add(key(ManagedResourceKind::Lap, "lap-a"));
        add(key(ManagedResourceKind::Lap, "lap-gone"), std::nullopt, false);
        add(key(ManagedResourceKind::Lap, "lap-other-team", "team-2"));
        change([](OrsoltCloud& c) { c.tab = CloudTab::laps; });
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.width_value = kui::px(1200);
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(1150))
                                                               .h(kui::px(600))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
    }
    bool shows(std::string_view label) { return w.node(kui::AccessRole::label, label) != nullptr; }
    // The names of the rows drawn, top to bottom.
    std::vector<std::string> row_names() {
        w.settle();
        std::vector<std::pair<float, std::string>> found;
        for (const auto& node : w.window.access_nodes()) {
            const std::string label(node.info.label.view());
            if (node.info.role == kui::AccessRole::label && label.starts_with("lap-"))
                found.emplace_back(node.bounds.origin.y, label);
        }
        std::ranges::sort(found);
        std::vector<std::string> names;
        for (auto& [y, name] : found)
            names.push_back(name);
        return names;
    }
};

// A copy imported from the cloud's row keeps what its offline row and the local filters read.
TEST_F(OfflineTables, AnImportKeepsTheRowsSummaryForTheCopysOfflineRow) {
    catalog::LapSummary lap;
    lap.id = "l-9";
    lap.name = "Quick";
    lap.tags = {"wet"};
    lap.recorded_at = "2026-02-01T10:00:00Z";
    lap.track.emplace();
    lap.track->name = "Ring West";
    lap.lap_time_ms = 61'005;
    run([&](OrsoltCloud& c, auto& cx) { c.import_cloud_resource(collection_row(lap), cx); });
    const ManagedDownloadRequest& asked =
        state().running_downloads.at(state().last_upload_id).request;
    ManagedDownload kept;
    kept.name = asked.name;
    kept.key = asked.key;
    kept.track_name = asked.track_name;
    kept.resource = asked.resource;
    kept.imported_at = "2026-12-29T00:00:00Z";
    const CloudResourceRow row = offline_collection_row(kept, ManagedResourceKind::Lap);
    EXPECT_EQ(row.cells, (std::vector<std::string>{"Quick", format_cloud_timestamp(lap.recorded_at),
                                                   "Ring West", "1:01.005", "wet"}));
    EXPECT_EQ(row.tags, lap.tags);
}

// Offline, the Laps tab lists the team's local copies whose file exists, in the tab's order,
// each with an Import that opens it; the cloud's rows are not drawn.
TEST_F(OfflineTables, OfflineTheTabListsTheTeamsLocalCopiesEachImportable) {
    change([](OrsoltCloud& c) {
        c.loaded[1].rows = {CloudResourceRow{.kind = ManagedResourceKind::Lap,
                                             .id = "cloud-only",
                                             .name = "lap-cloud-only",
                                             .cells = {"lap-cloud-only"}}};
        c.collections[1].sort_key = "name";
        c.collections[1].sort_descending = false;
    });
    go_offline();
    EXPECT_EQ(row_names(), (std::vector<std::string>{"lap-a", "lap-b"}));
    EXPECT_TRUE(shows("Offline \u2014 showing locally available content"));
    EXPECT_NE(w.button("Reload"), nullptr) << "Reload tries the cloud again";
    int enabled_imports = 0;
    for (const auto& node : w.window.access_nodes())
        enabled_imports += node.info.role == kui::AccessRole::button &&
                           node.info.label == "Import" && !node.info.state.disabled;
    EXPECT_EQ(enabled_imports, 2);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_offline_laps.png"));

    change([](OrsoltCloud& c) { c.tab = CloudTab::live_devices; });
    EXPECT_TRUE(shows("Connect to Orsolt Cloud to discover live devices."));
    change([](OrsoltCloud& c) { c.tab = CloudTab::laps; });
    // Online again, the cloud's rows come back.
    change([](OrsoltCloud& c) { c.offline = false; });
    sign_in(testing::teams(1), "team-1");
    EXPECT_EQ(row_names(), (std::vector<std::string>{"lap-cloud-only"}));
    change([](OrsoltCloud& c) {
        c.tab = CloudTab::live_devices;
        c.discovery_running = false;
        c.live_devices.clear();
        c.live_devices_error.reset();
    });
    EXPECT_TRUE(shows("No devices are publishing live telemetry for this team."));
}

TEST_F(OfflineTables, WithoutLocalCopiesTheTableSaysNothingIsAvailableOffline) {
    go_offline();
    change([](OrsoltCloud& c) { c.collections[1].search.text = "no such lap"; });
    w.settle();
    EXPECT_TRUE(shows("No laps are available offline."));
    EXPECT_TRUE(row_names().empty());
}

// With no usable session the copies are listed but none can be imported: there is no team
// to hold them for. Nothing is there to reload either.
TEST_F(OfflineTables, WithNoUsableSessionTheCopiesShowWithoutImport) {
    run([](OrsoltCloud& c, auto&) { apply_session_event(c, SessionSignedOut{}); });
    EXPECT_TRUE(state().connecting);
    // Every team's copies, in the order they were kept (none has a date to sort by).
    EXPECT_EQ(row_names(), (std::vector<std::string>{"lap-b", "lap-a", "lap-other-team"}));
    for (const auto& node : w.window.access_nodes()) {
        if (node.info.role == kui::AccessRole::button && node.info.label == "Import") {
            EXPECT_TRUE(node.info.state.disabled);
        }
    }
    EXPECT_EQ(w.button("Reload"), nullptr);
}

}  // namespace
}  // namespace kelvanor::desk
