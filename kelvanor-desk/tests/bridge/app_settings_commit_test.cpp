// The assistant's font, unit and vehicle geometry changes, committed through the foreground loop:
// each answers the settings revision the change left, so that the next command the assistant
// prepares with it commits in turn.

#include <gtest/gtest.h>

#include <functional>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/app_settings_feature.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"
#include "kelvanor-desk-model/state/unit_system_feature.hpp"
#include "kelvanor-desk/bridge/state_areas.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// Owns the window and plays the assistant's part in it: run() prepares an operation and commits it
// in one call, and revision() reads the shared settings counter that the answers are compared
// with.
struct SettingsCommits {
    DeskBridgeWindow w;
    SettingsCommits() {
        register_state_areas(w.app);
        add_state_commit_adapters(w.app);
        add_state_publication_recipes(*w.scheduler);
    }
    std::uint64_t revision() const { return w.app.global<AppSettingsRevision>().counter->load(); }

    // Prepares the operation against the settings as they are published now and commits it.
    application::UiCommitResult run(const application::FeatureHandler& feature,
                                    std::string operation, Json arguments, std::uint64_t expected) {
        application::PublishedSnapshot snapshot = w.published();
        // Only the settings document is replaced, so the preparation sees what earlier commits in
        // the same window left.
        snapshot.documents[std::string(app_settings_area)] =
            std::make_shared<const Json>(w.published_now(app_settings_area));
        // The revision travels twice, inside the arguments and as the request's own field, and
        // both must agree. The arguments were taken by value, so the caller's JSON stays
        // unchanged.
        arguments["expected_revision"] = expected;
        const std::string id = feature.descriptor().id;
        auto staged = feature.prepare_commit(snapshot, {.feature = id,
                                                        .operation = operation,
                                                        .arguments = arguments,
                                                        .expected_revision = expected});
        // A refused preparation comes back as run()'s own error, and nothing is committed.
        if (!staged)
            return std::unexpected(staged.error());
        // The operation and arguments can be moved here because the preparation was given copies.
        return w.commit({.feature = id,
                         .operation = std::move(operation),
                         .arguments = std::move(arguments),
                         .expected_revision = expected,
                         .prepared = std::move(*staged)});
    }
};

// Only the width varies, so two geometries differ in that value alone.
Json geometry(double width) {
    return {
        {"settings",
         {{"car_width_m", width}, {"gps_sensor_offset_x_m", 0.5}, {"gps_sensor_offset_y_m", 0}}}};
}

TEST(AppSettingsCommit, EachChangeAnswersTheRevisionItLeftAndTheNextCommandCommitsWithIt) {
    SettingsCommits s;
    // The font handler shares the very counter that revision() reads.
    const AppSettingsFeature fonts{s.w.app.global<AppSettingsRevision>().counter};
    const settings_units::UnitSystemFeature units;
    const VehicleGeometryFeature geometries;
    struct Case {
        const char* name;
        const application::FeatureHandler& feature;
        const char* operation;
        Json first;
        Json second;
    };
    const Case cases[] = {
        {"font size", fonts, "set_font_size", {{"font_size", "Large"}}, {{"font_size", "Small"}}},
        {"unit set", units, "set", {{"unit_set", "Imperial"}}, {{"unit_set", "Metric"}}},
        {"vehicle geometry", geometries, "configure", geometry(1.9), geometry(2.1)},
    };
    // The cases share one window, so the counter carries over and each case starts from the
    // revision it finds. If that is 4, the first commit must answer 6, and the second is prepared
    // with 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = s.revision();
        const auto first = s.run(c.feature, c.operation, c.first, before);
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_TRUE(first->changed);
        // The commit's own change notice and the settings' observer each count the change.
        EXPECT_EQ(s.revision(), before + 2);
        EXPECT_EQ(first->revision, s.revision()) << "the answer is the latest revision";

        // Uses the revision from the answer instead of reading the counter again, as an assistant
        // that knows only the answer would.
        const auto second = s.run(c.feature, c.operation, c.second, first->revision);
        ASSERT_TRUE(second) << second.error().message;
        EXPECT_EQ(second->revision, s.revision());

        const std::uint64_t settled = s.revision();
        // Repeats the second change with a current revision, so it is accepted but has nothing to
        // alter.
        const auto same = s.run(c.feature, c.operation, c.second, settled);
        ASSERT_TRUE(same) << same.error().message;
        EXPECT_FALSE(same->changed);
        EXPECT_EQ(s.revision(), settled) << "a commit that changed nothing counts nothing";
        EXPECT_EQ(same->revision, settled);
    }
    // The second value of a case is what remains, here still in place after the later cases
    // committed their own settings.
    EXPECT_EQ(read_app_settings(s.w.app).font_size, FontSizeVariant::Small);
    EXPECT_EQ(read_app_settings(s.w.app).satellite_view.car_width_m, 2.1);
}

}  // namespace
}  // namespace kelvanor::desk
