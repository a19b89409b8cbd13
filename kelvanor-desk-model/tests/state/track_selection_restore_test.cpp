/*
 * Checks which saved track selection comes back from storage. A test writes track_path.json,
 * track_selection.json or both into a temporary folder, then restore() loads that folder as the
 * program's own storage and asks for the selection. A definition embedded in track_selection.json
 * is used even when the path beside it names no file, while a path alone must lead to a track file
 * that loads. Input that gives neither yields an empty result.
 */
#include "kelvanor-desk-model/state/track_selection_restore.hpp"

#include <gtest/gtest.h>

#include "state/state_fixture.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

// A small closed outline with one sector, valid for analysis.
constexpr const char* ring =
    R"({"finish_point":{"lat":45.0,"lon":7.0},"points":[{"lat":45.0,"lon":7.0},)"
    R"({"lat":45.001,"lon":7.0},{"lat":45.001,"lon":7.001},{"lat":45.0,"lon":7.001}],)"
    R"("sectors":[{"name":"S1","start_point":{"lat":45.0,"lon":7.0}}],"name":"Ring"})";

struct TrackRestoreTest : ::testing::Test {
    testing::TempFolder root;
    // The writer reads the folder's path through this fixture, and members are destroyed in
    // reverse order, so declaring it after root keeps the path valid for the writer's whole life.
    PreferencesWriter writer{[this] { return root.path(); }};
    std::optional<RestoredTrackSelection> restore() {
        auto storage =
            PersistentStorage::load_from({.own = root.path(), .installed = std::nullopt}, writer);
        return restore_track_selection(storage);
    }
    std::filesystem::path saved_ring() {
        auto track = telemetry::track_from_json_value(nlohmann::ordered_json::parse(ring));
        EXPECT_TRUE(track) << track.error();
        const auto path = root / "ring.track";
        EXPECT_TRUE(telemetry::save_track_file(*track, path));
        return path;
    }
};

TEST_F(TrackRestoreTest, ADefinitionWinsOverThePathAndAPathAloneIsLoaded) {
    const auto file = saved_ring();
    testing::write_text(root / "track_path.json", "\"" + file.string() + "\"");
    auto from_path = restore();
    ASSERT_TRUE(from_path);
    EXPECT_EQ(from_path->origin, TrackOrigin::local);
    EXPECT_FALSE(from_path->from_definition);
    EXPECT_EQ(from_path->path, file);

    // track_path.json from the first half is still in the folder and its file loads, so getting
    // /gone.track back shows that track_selection.json takes precedence. Its origin is written as
    // an object with one null member and is still recognised.
    testing::write_text(root / "track_selection.json",
                        std::string(R"({"path":"/gone.track","origin":{"orsoltCloud":null},)") +
                            R"("definition":)" + ring + "}");
    auto from_definition = restore();
    ASSERT_TRUE(from_definition);
    EXPECT_TRUE(from_definition->from_definition);
    EXPECT_EQ(from_definition->origin, TrackOrigin::orsoltCloud);
    EXPECT_EQ(from_definition->path, std::filesystem::path("/gone.track"));
}

TEST_F(TrackRestoreTest, EveryMemberOfTheKeptSelectionMayBeLeftOutAndItsArrayFormReads) {
    const auto file = saved_ring();
    const std::string path = Json(file.string()).dump();
    for (const std::string& stored : {R"({"path":)" + path + "}", "[" + path + "]",
                                      R"({"path":)" + path + R"(,"preview":[1,2]})"}) {
        testing::write_text(root / "track_selection.json", stored);
        auto restored = restore();
        ASSERT_TRUE(restored) << stored;
        EXPECT_EQ(restored->origin, TrackOrigin::local) << stored;
        EXPECT_EQ(restored->path, file) << stored;
        EXPECT_FALSE(restored->from_definition) << stored;
    }
}

TEST_F(TrackRestoreTest, NothingUsableRestoresNothing) {
    const char* stored[] = {
        R"({"origin":"orsoltCloud"})",
        R"({"origin":"local","definition":{"finish_point":{"lat":45.0,"lon":7.0},)"
        R"("points":[{"lat":45.0,"lon":7.0}],"sectors":[{"name":"S","start_point":)"
        R"({"lat":45.0,"lon":7.0}}],"name":"One point"}})",
        R"({"origin":"elsewhere","path":"/x.track"})",
        R"({"origin":"local","path":"/no/such/file.track"})",
        R"({"origin":"Local","path":"/x.track"})",
        R"({"path":5})",
        "{}",
    };
    for (const char* value : stored) {
        testing::write_text(root / "track_selection.json", value);
        EXPECT_FALSE(restore()) << value;
    }
    // The loop above left its last stored file behind; with it removed and no track_path.json
    // written in this test, restore() meets a folder with neither selection.
    std::filesystem::remove(root / "track_selection.json");
    EXPECT_FALSE(restore());
}

}  // namespace
}  // namespace kelvanor::desk
