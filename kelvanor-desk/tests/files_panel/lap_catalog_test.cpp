/*
 * Checks the JSON catalog that build_lap_catalog makes of an outing's laps, and the outing state
 * that recorded_outing_state wraps around it. Each lap goes in with an identity from
 * catalog_lap_identity, which has to be given the same source, file and track as the catalog. The
 * tests compare these identities with the ones lap_identity publishes for the panel's laps, then
 * try missing tracks, starts past the recording and the limits on size and count.
 */
#include "kelvanor-desk/files_panel/lap_catalog.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;
using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

// The source for tests that have no panel outing to take one from. The parsed value is
// dereferenced unchecked, so the text must stay a valid UUID.
const Uuid source = *application::parse_uuid("6f1c2a3b-4d5e-4f60-8a71-92b3c4d5e6f7");

telemetry::FileHandle three_lap_outing() {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    // Five seconds at a 60 s pace cover 5 / 60 * 360 = 30 degrees, up to the line. Three whole
    // laps of 60, 58 and 61 s follow, and the last five seconds pass the line again.
    builder.drive(5, 60).drive(60, 60).drive(58, 58).drive(61, 61).drive(5, 60);
    return builder.build();
}

// Pairs each lap with its identity and keeps the order of the laps.
std::vector<CatalogLap> catalog_laps_of(const telemetry::TelemetryFile& file,
                                        const telemetry::TrackHandle& track,
                                        const std::vector<telemetry::LapPtr>& laps) {
    std::vector<CatalogLap> out;
    for (const auto& lap : laps)
        out.push_back({.lap = lap, .id = catalog_lap_identity(source, file, track, *lap)});
    return out;
}

TEST(LapCatalog, ListsEveryLapWithTheWorkersIdentitiesAndNamesItsSnapshot) {
    testing::PanelWindow window;
    const auto track = telemetry::testing::make_circuit_track({});
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           window.app);
    auto outing = window.add(three_lap_outing(), "circuit");
    const LoadedOuting& loaded = window.app.read(outing);
    ASSERT_GE(loaded.laps.size(), 3u);

    // The identities are made from the outing's own source, not the fixed one above, because the
    // selection's identities are compared with them below.
    std::vector<CatalogLap> laps;
    for (const auto& entity : loaded.laps)
        laps.push_back({.lap = *window.app.read(entity).lap,
                        .id = catalog_lap_identity(loaded.source, *loaded.telemetry, track,
                                                   **window.app.read(entity).lap)});
    const auto catalog = build_lap_catalog(loaded.source, *loaded.telemetry, track, laps);
    ASSERT_TRUE(catalog);

    // The names are compared in order, and the expected order is not alphabetical, so this also
    // requires the JSON object to keep the order of insertion.
    std::vector<std::string> keys;
    for (const auto& [key, value] : catalog->items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "source", "native_revision",
                                              "track_definition", "laps"}));
    EXPECT_EQ((*catalog)["version"], 1);
    EXPECT_EQ((*catalog)["source"], loaded.source.to_string());
    EXPECT_EQ((*catalog)["native_revision"], loaded.telemetry->revision());
    EXPECT_EQ((*catalog)["track_definition"], track_definition_identity(*track).to_string());

    const Json& entries = (*catalog)["laps"];
    // The loop below uses one index for the entries and the loaded laps, so a difference in size
    // has to stop the test here.
    ASSERT_EQ(entries.size(), loaded.laps.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The selection publishes the same lap under the same identity.
        const auto published = lap_identity(window.app, LapHandle::of_lap(loaded.laps[i], outing));
        ASSERT_TRUE(published.id);
        EXPECT_EQ(entries[i]["id"], published.id->to_string());
        EXPECT_EQ(entries[i]["index"], i);
        ASSERT_TRUE(entries[i]["sectors"].is_array());
        // A lap has one place for each sector of the track, and a place may be null. Position `s`
        // therefore means the same sector in each lap, and the sector's identity is derived from
        // the lap's identity and that position.
        EXPECT_EQ(entries[i]["sectors"].size(), track->sectors().size());
        for (std::size_t s = 0; s < entries[i]["sectors"].size(); ++s)
            if (!entries[i]["sectors"][s].is_null()) {
                EXPECT_EQ(entries[i]["sectors"][s]["id"],
                          analysis::sector_identity(*published.id, s).to_string());
            }
    }

    const Json state = recorded_outing_state(track, catalog);
    EXPECT_EQ(state["finished"], true);
    EXPECT_FALSE(state["track"].is_null());
    EXPECT_EQ(state["lap_catalog"], *catalog);
}

TEST(LapCatalog, TrackDefinitionsFollowTheTrackAndAnOutingWithoutOneHasNull) {
    const auto file = three_lap_outing();
    const auto laps = detect_outing_laps(file, nullptr).laps;
    const auto catalog =
        build_lap_catalog(source, *file, nullptr, catalog_laps_of(*file, nullptr, laps));
    ASSERT_TRUE(catalog);
    // The member is there and null, as the track is in the state below; neither is left out.
    EXPECT_TRUE((*catalog)["track_definition"].is_null());
    EXPECT_EQ((*catalog)["laps"].size(), laps.size());
    const Json state = recorded_outing_state(nullptr, catalog);
    EXPECT_TRUE(state["track"].is_null());
    EXPECT_TRUE(state.contains("lap_catalog"));

    const auto track = telemetry::testing::make_circuit_track({});
    const auto same = telemetry::testing::make_circuit_track({});
    const auto other = telemetry::testing::make_circuit_track({.radius = 401.0});
    // Two tracks made separately from the same values share an identity, so it comes from the
    // content and not from the object; another radius is enough to change it.
    EXPECT_EQ(track_definition_identity(*track), track_definition_identity(*same));
    EXPECT_NE(track_definition_identity(*track), track_definition_identity(*other));
    // The definition is the track's alone, whichever source loads it: the tracks publication
    // names the same track with it.
    EXPECT_EQ(track_definition_identity(*track),
              analysis::identity_digest(Uuid::nil(), "track", telemetry::track_to_json(*track)));
}

// A lap names the sample it starts at; one whose start lies past the recording, however far,
// names none, and the selection publishes it under the identity the catalog gives it.
TEST(LapCatalog, ALapStartingPastTheRecordingNamesNoStartSample) {
    testing::PanelWindow window;
    const auto outing = window.add(three_lap_outing(), "circuit");
    const Uuid outing_source = window.app.read(outing).source;
    const telemetry::FileHandle file = window.app.read(outing).telemetry;
    const auto laps = detect_outing_laps(file, nullptr).laps;
    ASSERT_FALSE(laps.empty());
    const auto count = static_cast<double>(file->sample_count());
    // For 100 samples the starts are 99, the last sample, then 100, the first position past the
    // end. The two others fit no integer index, and converting such a double to an integer is
    // undefined in C++, so the bound has to be tested on the double itself.
    for (const double start : {count - 1.0, count, 1e30, std::numeric_limits<double>::infinity()}) {
        // The detected laps are shared and constant, so the start is changed on a copy.
        telemetry::Lap moved = *laps.front();
        moved.start = start;
        const auto shared = std::make_shared<const telemetry::Lap>(moved);
        const CatalogLap lap{.lap = shared,
                             .id = catalog_lap_identity(outing_source, *file, nullptr, moved)};
        const auto catalog = build_lap_catalog(outing_source, *file, nullptr, {lap});
        ASSERT_TRUE(catalog) << start;
        EXPECT_EQ((*catalog)["laps"][0]["start_sample"].is_null(), start >= count) << start;
        // The entity holds the same lap object the catalog was given, so both identities are
        // worked out from the same moved start.
        const auto entity = create_outing_lap(window.app, shared, outing.id());
        const auto published = lap_identity(window.app, LapHandle::of_lap(entity, outing));
        ASSERT_TRUE(published.id) << start;
        EXPECT_EQ((*catalog)["laps"][0]["id"], published.id->to_string()) << start;
    }
}

TEST(LapCatalog, IsCompleteOrAbsentAtItsLimits) {
    const auto file = three_lap_outing();
    const auto laps = detect_outing_laps(file, nullptr).laps;
    ASSERT_FALSE(laps.empty());
    const CatalogLap one{.lap = laps.front(), .id = source};
    // All copies carry the same lap and identity, so the entries differ in their index alone and
    // their size can be predicted.
    auto copies = [&](std::size_t count) { return std::vector<CatalogLap>(count, one); };
    const std::size_t entry_bytes =
        telemetry::json::write_json(
            (*build_lap_catalog(source, *file, nullptr, copies(1)))["laps"][0])
            .size();
    // The index grows a few digits; the largest entry is at most 4 bytes longer than the first.
    const std::size_t fits = lap_catalog_entries_limit_bytes / (entry_bytes + 4);
    // Integer division rounds down, so one lap more always passes the limit. With entries of 300
    // bytes and the 256 KiB of the case names, 262144 / 304 gives 862 laps that fit, and 262144 /
    // 300 + 1 gives 874, which take at least 262200 bytes.
    const std::size_t passes = lap_catalog_entries_limit_bytes / entry_bytes + 1;

    struct Case {
        const char* name;
        std::size_t laps;
        bool catalog;
    };
    // The lap counts are capped so that the byte cases do not break the count limit. If entries
    // were as small as 200 bytes, `passes` would be 1311, the cap would leave 1024 laps that still
    // fit, and the third case would expect a catalog.
    const Case cases[] = {
        {"no laps", 0, true},
        {"entries within 256 KiB", std::min(fits, lap_catalog_max_laps), true},
        {"entries past 256 KiB", std::min(passes, lap_catalog_max_laps),
         passes > lap_catalog_max_laps},
        {"1025 laps", lap_catalog_max_laps + 1, false},
    };
    for (const Case& c : cases) {
        const auto catalog = build_lap_catalog(source, *file, nullptr, copies(c.laps));
        EXPECT_EQ(catalog != nullptr, c.catalog) << c.name;
        if (catalog) {
            // A catalog that is built holds all the laps it was given; past a limit there is none,
            // not a shortened one.
            EXPECT_EQ((*catalog)["laps"].size(), c.laps) << c.name;
        }
    }
    // Without a catalog the state has only its track and the finished mark.
    const Json bare = recorded_outing_state(nullptr, nullptr);
    // The track counts as a member even though it is null here.
    EXPECT_EQ(bare.size(), 2u);
    EXPECT_FALSE(bare.contains("lap_catalog"));
}

}  // namespace
}  // namespace kelvanor::desk
