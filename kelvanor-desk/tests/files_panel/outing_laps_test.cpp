// A background lap refresh of an outing installs its laps only while nothing it was started from
// moved on: a newer refresh of the outing or a change of the track makes its result stale.

#include "kelvanor-desk/files_panel/outing_laps.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

struct RefreshedOuting {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<LoadedOuting>> outing;

    RefreshedOuting() {
        app.set_global(GlobalTrack{});
        const fs::path path = fs::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt";
        auto read = telemetry::open_telemetry_file(path);
        EXPECT_TRUE(read.has_value()) << path;
        if (!read)
            return;
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*read));
        outing = create_loaded_outing(app, file, path,
                                      detect_outing_laps(file, current_track_handle(app)));
    }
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
        refresh_outing_laps(f.app, *f.outing);
        c.while_running(f);
        f.test_app.run_until_parked();
        EXPECT_EQ(installs, c.installs);
        EXPECT_EQ(f.optimal() != optimal_before, c.installs > 0)
            << "a stale result leaves the outing's optimal lap as it was";
    }
}

}  // namespace
}  // namespace kelvanor::desk
