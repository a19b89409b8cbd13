/*
 * Checks that the maps install id is drawn once, kept for the run and found again by a later run
 * over the same state folder. A run is modelled by an app with its own preferences writer and a
 * storage loaded from that folder, so its writes must be flushed before the next one loads.
 */
#include "kelvanor-desk/track_editor/maps_install_id.hpp"

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace kelvanor::desk {
namespace {

bool is_install_id(const std::string& id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(MapsInstallId, OneIdIsDrawnKeptAndReadBackInTheNextRun) {
    testing::TemporaryFolder folder;
    const auto state = folder.path() / "state";
    std::string first;
    {
        kui::TestApp test_app;
        PreferencesWriter writer([&] { return state; });
        test_app.app().set_global(PersistentStorage::load_from({.own = state}, writer));
        first = maps_install_id(test_app.app());
        EXPECT_TRUE(is_install_id(first)) << first;
        EXPECT_EQ(maps_install_id(test_app.app()), first) << "one id for every map of the run";
        // The id reaches the folder through the writer, so without this flush the next run could
        // load before it is there.
        ASSERT_TRUE(writer.flush_with_deadline(std::chrono::seconds(5)));
    }
    kui::TestApp next_run;
    PreferencesWriter writer([&] { return state; });
    next_run.app().set_global(PersistentStorage::load_from({.own = state}, writer));
    EXPECT_EQ(maps_install_id(next_run.app()), first);

    // A stored value is used as it is.
    std::ofstream(state / "maps_install_id.json") << R"("not-checked")";
    kui::TestApp third_run;
    PreferencesWriter third_writer([&] { return state; });
    third_run.app().set_global(PersistentStorage::load_from({.own = state}, third_writer));
    EXPECT_EQ(maps_install_id(third_run.app()), "not-checked");
}

// No PersistentStorage is set here, so the id can come back the same only from what the run keeps
// in memory.
TEST(MapsInstallId, WithoutPersistedValuesTheRunKeepsOneId) {
    kui::TestApp test_app;
    const std::string id = maps_install_id(test_app.app());
    EXPECT_TRUE(is_install_id(id));
    EXPECT_EQ(maps_install_id(test_app.app()), id);
    EXPECT_NE(random_install_id(), random_install_id());
}

}  // namespace
}  // namespace kelvanor::desk
