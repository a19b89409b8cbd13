// A background lap refresh of an outing installs its laps only while nothing it was started from
// moved on: a newer refresh of the outing or a change of the track makes its result stale.

#include "kelvanor-desk/files_panel/outing_laps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

// Loads a recorded file and makes an outing of it with its laps detected. If the file cannot be
// read the outing stays empty, so each test checks it before use.
struct RefreshedOuting {
    kui::TestApp test_app;
    // Refers into test_app and must be declared after it, because members are initialised in the
    // order of declaration.
    kui::App& app = test_app.app();
    std::optional<kui::Entity<LoadedOuting>> outing;

    RefreshedOuting() {
        // Set before the laps are detected, since the detection asks the app for its current
        // track. The test of a changed track later raises the generation held here.
        app.set_global(GlobalTrack{});
        const fs::path path = fs::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt";
        auto read = telemetry::open_telemetry_file(path);
        // A fatal assertion returns from its function with a value, which a constructor does not
        // allow. The failure is therefore recorded here and the constructor left by hand.
        EXPECT_TRUE(read.has_value()) << path;
        if (!read)
            return;
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*read));
        outing = create_loaded_outing(app, file, path,
                                      detect_outing_laps(file, current_track_handle(app)));
    }
    // Gives the id of the entity and not its contents, so a new optimal-lap entity shows as a
    // change even if its lap is the same.
    std::optional<kui::EntityId> optimal() const {
        const auto& held = outing->read(app).optimal;
        return held ? std::optional(held->id()) : std::nullopt;
    }
};

TEST(OutingLaps, ARefreshInstallsItsLapsUnlessANewerRefreshOrATrackChangeCameFirst) {
    struct Case {
        const char* name;
        std::function<void(RefreshedOuting&)> while_running;
        int installs;
    };
    // With a second refresh two are started but only one installs, because the newer makes the
    // older stale. In the last case only the generation number rises, and that alone is enough to
    // drop the result.
    const Case cases[] = {
        {"nothing moved", [](RefreshedOuting&) {}, 1},
        {"a second refresh started",
         [](RefreshedOuting& f) { refresh_outing_laps(f.app, *f.outing); }, 1},
        {"the track changed",
         [](RefreshedOuting& f) { ++f.app.global_mut<GlobalTrack>().generation; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefreshedOuting f;
        ASSERT_TRUE(f.outing);
        const auto optimal_before = f.optimal();
        int installs = 0;
        auto watching = f.app.observe(
            *f.outing, [&](const kui::Entity<LoadedOuting>&, kui::App&) { ++installs; });
        // The refresh only starts here. The case's change is made before run_until_parked lets the
        // background work finish, so it falls between start and installation.
        refresh_outing_laps(f.app, *f.outing);
        c.while_running(f);
        f.test_app.run_until_parked();
        EXPECT_EQ(installs, c.installs);
        EXPECT_EQ(f.optimal() != optimal_before, c.installs > 0)
            << "a stale result leaves the outing's optimal lap as it was";
    }
}

// New laps for a file take its old lap entities out of the selection, with an origin that tells
// no interaction (a followed live outing goes on being followed); laps of other outings stay, and
// a file none of whose laps is selected leaves the selection alone.
TEST(OutingLaps, InstalledLapsTakeTheOldLapsOutOfTheSelectionAsNoInteraction) {
    RefreshedOuting f;
    ASSERT_TRUE(f.outing);
    install_interaction_changes(f.app);
    install_selected_laps(f.app);
    const auto& first = f.outing->read(f.app);
    ASSERT_FALSE(first.laps.empty());
    // Made from the same telemetry as the first outing but with lap entities of its own. Its
    // selected lap must stay, which shows that laps are removed by entity and not by the recording
    // they come from.
    const auto other = create_loaded_outing(f.app, first.telemetry, "other.ibt",
                                            detect_outing_laps(first.telemetry, nullptr));
    const auto selection = f.app.global<SelectedLapsEntity>().entity;
    f.app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        for (const auto& lap : f.outing->read(f.app).laps)
            select_lap(laps, cx, LapHandle::of_lap(lap, *f.outing), 0);
        select_lap(laps, cx, LapHandle::of_lap(other.read(f.app).laps.front(), other), 0);
    });
    const kui::EntityId kept = other.read(f.app).laps.front().id();
    // The ids are noted before the refresh, because afterwards the outing holds new laps and the
    // old ones could no longer be listed from it.
    std::vector<kui::EntityId> old_laps;
    for (const auto& lap : f.outing->read(f.app).laps)
        old_laps.push_back(lap.id());
    std::vector<SelectedLapsEvent> events;
    std::vector<InteractionChange> interactions;
    // Subscribed only after the laps were selected, so the lists hold what the refresh causes and
    // none of the selecting above.
    auto heard = f.app.subscribe<SelectedLapsEvent>(
        selection, [&](const auto&, SelectedLapsEvent e, kui::App&) { events.push_back(e); });
    auto recorded = f.app.subscribe<InteractionChange>(
        f.app.global<InteractionChangesEntity>().entity,
        [&](const auto&, const InteractionChange& c, kui::App&) { interactions.push_back(c); });

    refresh_outing_laps(f.app, *f.outing);
    f.test_app.run_until_parked();
    const SelectedLaps& after = selection.read(f.app);
    for (const kui::EntityId lap : old_laps)
        EXPECT_FALSE(after.contains(lap)) << lap;
    ASSERT_EQ(after.entries.size(), 1u);
    EXPECT_EQ(after.entries.front().lap.id(), kept);
    // At least one removal is expected for each old lap; further events are allowed.
    EXPECT_GE(std::count(events.begin(), events.end(), SelectedLapsEvent::Removed),
              static_cast<std::ptrdiff_t>(old_laps.size()));
    EXPECT_TRUE(interactions.empty()) << "the removal is no interaction";

    // The first refresh left the outing with new laps that nobody selected. Replacing those must
    // raise no event at all, and the other outing's lap stays the only entry.
    events.clear();
    refresh_outing_laps(f.app, *f.outing);
    f.test_app.run_until_parked();
    EXPECT_TRUE(events.empty()) << "nothing of the file was selected";
    EXPECT_EQ(selection.read(f.app).entries.size(), 1u);
}

}  // namespace
}  // namespace kelvanor::desk
