// The lap kinds of the telemetry query, driven over the worker's pipes and
// checked against the laps the telemetry library detects itself.
#include <gtest/gtest.h>

#include <cmath>

#include "circuit_outing.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::admit_recorded_file;
using testing::AdmittedBoundary;
using testing::open_testdata;
using testing::query_of;
using testing::with_trackless_context;
using testing::WorkerProcess;

using testing::CircuitOuting;

// The worker's five laps and the library's are matched by index, with lap 1 as the reference. A
// delta is the lap's time less the reference's, so a slower lap gets a positive one.
TEST(LapAnalysis, CompareLapsGivesLibraryLapTimesAndDeltasToTheReference) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    const auto laps = outing.library_laps();
    // Both counts are asserted first because the reference and the loop index the two lists by the
    // same number.
    ASSERT_EQ(laps.size(), 5u);
    ASSERT_EQ(ids.size(), laps.size());
    const std::size_t reference = 1;
    const Json result = outing.worker.value_of(
        "telemetry", outing.query({{"query", "compare_laps"},
                                   {"selection", {{"laps", ids}, {"reference", ids[reference]}}}}));
    const Json& comparison = result["result"];
    EXPECT_EQ(comparison["reference"], ids[reference]);
    EXPECT_EQ(comparison["unit"], "s");
    EXPECT_EQ(comparison["delta_sign"], "positive_is_slower");
    EXPECT_NEAR(comparison["reference_time"].get<double>(), laps[reference].duration(), 1e-9);
    ASSERT_EQ(comparison["laps"].size(), laps.size());
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const Json& entry = comparison["laps"][i];
        EXPECT_EQ(entry["lap"], ids[i]);
        EXPECT_NEAR(entry["time"].get<double>(), laps[i].duration(), 1e-9) << i;
        // Complete means regular in the library's sense. The out and in laps still report their
        // time, but with one of them on either side the delta is null.
        EXPECT_EQ(entry["complete"], laps[i].kind.is_regular()) << i;
        if (laps[i].kind.is_regular() && laps[reference].kind.is_regular()) {
            EXPECT_NEAR(entry["delta"].get<double>(),
                        laps[i].duration() - laps[reference].duration(), 1e-9);
        } else {
            EXPECT_TRUE(entry["delta"].is_null()) << i;
        }
        // Incomplete laps list all three sectors too, so the position of a sector in the list does
        // not depend on the lap.
        EXPECT_EQ(entry["sectors"].size(), 3u);
    }
    // The reference compared with itself is no slower.
    EXPECT_EQ(comparison["laps"][reference]["delta"], 0.0);
}

// Laps 1 to 3 were each driven fast in a different sector. The best lap therefore takes one sector
// of about 20 s from each, 60 s in all, and the library's own composition of the same laps gives
// the exact time to expect.
TEST(LapAnalysis, OptimalLapTakesEachSectorFromItsFastestLap) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    const auto laps = outing.library_laps();
    ASSERT_EQ(laps.size(), 5u);
    std::vector<telemetry::LapPtr> regular;
    for (std::size_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(laps[i].kind.is_regular()) << i;
        // The library composes from shared laps, so each regular lap is copied into a pointer of
        // its own. Laps 0 and 4 are left out.
        regular.push_back(std::make_shared<const telemetry::Lap>(laps[i]));
    }
    const auto expected = telemetry::OptimalLap::from_laps(regular);
    ASSERT_TRUE(expected);
    const Json selection = {{"laps", {ids[1], ids[2], ids[3]}}};
    const Json result = outing.worker.value_of(
        "telemetry", outing.query({{"query", "optimal_lap"}, {"selection", selection}}));
    const Json& optimal = result["result"];
    EXPECT_EQ(optimal["status"], "complete");
    EXPECT_EQ(optimal["sources"], selection["laps"]);
    // The last of the composed lap's times is its whole duration. The looser check against 60 s
    // ties that number to the way the outing was driven, not just to the library.
    EXPECT_NEAR(optimal["time"].get<double>(), expected->times.back(), 1e-9);
    EXPECT_NEAR(optimal["time"].get<double>(), 60.0, 0.2);
    EXPECT_EQ(optimal["track"], result["track"]);
    ASSERT_EQ(optimal["sectors"].size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        // Lap k + 1 was driven fast in sector k.
        EXPECT_EQ(optimal["sectors"][k]["source_lap"], ids[k + 1]) << k;
        EXPECT_NEAR(optimal["sectors"][k]["time"].get<double>(), 20.0, 0.2) << k;
    }
    EXPECT_EQ(optimal["algorithm"], "native_fastest_complete_sector");
    // The same laps in another order compose the same lap.
    const Json reordered = outing.worker.value_of(
        "telemetry", outing.query({{"query", "optimal_lap"},
                                   {"selection", {{"laps", {ids[3], ids[1], ids[2]}}}}}));
    EXPECT_EQ(reordered["result"]["id"], optimal["id"]);

    // The out lap alone has no complete first sector: no optimal lap, and that is an answer.
    const Json out_lap = outing.worker.value_of(
        "telemetry", outing.query({{"query", "optimal_lap"}, {"selection", {{"laps", {ids[0]}}}}}));
    EXPECT_EQ(out_lap["result"]["status"], "unavailable");
    EXPECT_EQ(out_lap["result"]["reason"],
              "No coherent complete sector set exists for the selected laps and track.");
    // The laps asked for are named even when no lap could be composed from them.
    EXPECT_EQ(out_lap["result"]["sources"], Json::array({ids[0]}));
}

// Pages two laps from row 10 with four columns: a predefined channel, a recorded one, the time
// delta to the reference and one that does not exist. Columns come back in the order of the
// selection, which the indexes 0 to 3 below rely on.
TEST(LapAnalysis, LapChannelsPageTheLapsOwnSamples) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    const auto laps = outing.library_laps();
    const telemetry::TelemetryFile& file = *outing.file;
    // Taken from the file, so the test holds no recorded channel's name of its own.
    const telemetry::ChannelName recorded = file.channels().back();
    const Json selection = {{"laps", {ids[1], ids[2]}},
                            {"reference", ids[1]},
                            {"channels",
                             {{{"predefined", "speed"}},
                              {{"system", recorded.system}, {"name", recorded.name}},
                              {{"predefined", "delta_t"}},
                              {{"system", "nope"}, {"name", "nope"}}}},
                            {"axis", "time"},
                            {"offset", 10},
                            {"limit", 50}};
    const Json page = outing.worker.value_of(
        "telemetry", outing.query({{"query", "lap_channels"}, {"selection", selection}}))["result"];
    EXPECT_EQ(page["mode"], "native_lap_samples");
    EXPECT_EQ(page["reference"], ids[1]);
    ASSERT_EQ(page["laps"].size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const telemetry::Lap& lap = laps[k + 1];
        const Json& entry = page["laps"][k];
        // The original count covers the whole lap whatever the page; the next offset is 10 + 50 =
        // 60, as the lap goes on past this page.
        EXPECT_EQ(entry["original_count"], lap.all_sample_positions().size());
        EXPECT_EQ(entry["returned_count"], 50);
        EXPECT_EQ(entry["next_offset"], 60);
        // A lap may begin between two samples, so its row 0 is the next whole index. A start at
        // 100.3 puts row 0 at 101 and row 10 at 111.
        const double first = std::ceil(lap.start) + 10.0;
        EXPECT_DOUBLE_EQ(entry["file_indices"][0].get<double>(), first);
        // On the time axis the coordinates are the times since the lap start.
        EXPECT_EQ(entry["coordinates"], entry["lap_timestamps"]);
        // Time is counted from the exact, possibly fractional, start of the lap and not from its
        // first sample, so row 0 need not be at zero.
        EXPECT_NEAR(entry["lap_timestamps"][0].get<double>(),
                    file.time_at_index(first) - file.time_at_index(lap.start), 1e-9);
        const Json& columns = entry["columns"];
        ASSERT_EQ(columns.size(), 4u);
        // First and last index are the same, so the range holds one sample, read as value 0.
        const auto value = file.channel_values_in(recorded, static_cast<std::uint64_t>(first),
                                                  static_cast<std::uint64_t>(first));
        ASSERT_TRUE(value);
        EXPECT_EQ(columns[1]["status"], "available");
        EXPECT_DOUBLE_EQ(columns[1]["values"][0].get<double>(), *value->value_as_float(0));
        EXPECT_EQ(columns[0]["status"], "available");
        EXPECT_EQ(columns[2]["status"], "available");
        // A channel that is not there spoils its own column and no other: the page is still
        // answered, with a reason in place of the values.
        EXPECT_EQ(columns[3]["status"], "unavailable");
        EXPECT_EQ(columns[3]["reason"], "This channel is not mapped or recorded in the source.");
        EXPECT_TRUE(columns[3]["unit"].is_null());
    }
    // The reference lap against itself loses no time.
    for (const Json& delta : page["laps"][0]["columns"][2]["values"]) {
        // Rows for which no delta could be given are null and passed over; the first lap of the
        // page is the reference itself, so those that have one must be zero.
        if (!delta.is_null()) {
            EXPECT_NEAR(delta.get<double>(), 0.0, 1e-9);
        }
    }
}

// Bad selections must be refused as invalid_arguments, with the message of the rule they break.
// The good ids come from the outing itself, so what is wrong with a case is what its name says.
TEST(LapAnalysis, LapKindRefusalsNameTheirRule) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    Json unknown = ids[0];
    // Has the form of a lap id but belongs to no lap of this outing.
    unknown = Uuid::random_v4().to_string();
    const Json speed = Json::array({{{"predefined", "speed"}}});
    // Without a reference argument the member is sent as null, not left out. The last query of the
    // test uses this to ask for a delta with nothing to compare to.
    auto channels = [&](Json laps, Json list, std::uint64_t offset, std::uint64_t limit,
                        Json reference = nullptr) {
        return outing.query({{"query", "lap_channels"},
                             {"selection",
                              {{"laps", laps},
                               {"reference", reference},
                               {"channels", list},
                               {"axis", "time"},
                               {"offset", offset},
                               {"limit", limit}}}});
    };
    struct Case {
        std::string name;
        Json query;
        std::string message;
    };
    // The limits are tried just past their edge: no lap at all, and 4097 rows where 4096 are
    // allowed. A repeated lap gets the same message as an empty list, since one rule covers count
    // and distinctness.
    const std::vector<Case> cases = {
        {"no laps",
         outing.query({{"query", "optimal_lap"}, {"selection", {{"laps", Json::array()}}}}),
         "Select 1–32 distinct laps from this source snapshot."},
        {"repeated lap",
         outing.query({{"query", "optimal_lap"}, {"selection", {{"laps", {ids[0], ids[0]}}}}}),
         "Select 1–32 distinct laps from this source snapshot."},
        {"unknown lap",
         outing.query({{"query", "compare_laps"},
                       {"selection", {{"laps", {ids[0], unknown}}, {"reference", ids[0]}}}}),
         "Lap ObjectId(" + unknown.get<std::string>() + ") is not in this source snapshot."},
        {"unknown reference first",
         outing.query({{"query", "compare_laps"},
                       {"selection", {{"laps", {unknown}}, {"reference", unknown}}}}),
         "Lap ObjectId(" + unknown.get<std::string>() + ") is not in this source snapshot."},
        {"no channels", channels({ids[0]}, Json::array(), 0, 10),
         "Use 1–32 channels, 1–4096 rows per lap and at most 32768 returned values."},
        {"rows over", channels({ids[0]}, speed, 0, 4097),
         "Use 1–32 channels, 1–4096 rows per lap and at most 32768 returned values."},
        {"offset past lap", channels({ids[1]}, speed, 1'000'000, 10),
         "Page offset is outside a selected lap."},
        {"lap not a uuid", channels(Json::array({ids[1], nullptr}), speed, 0, 10), ""},
        {"laps an object", channels(Json::object({{"x", nullptr}}), speed, 0, 10), ""},
        {"unknown predefined", channels({ids[1]}, Json::array({{{"predefined", "warp"}}}), 0, 10),
         "Unknown predefined channel 'warp'. Inspect channels for valid names."},
    };
    for (const Case& c : cases) {
        // request gives the whole reply, so that its error can be read; value_of, used elsewhere,
        // gives the value of a reply that succeeded.
        const Json reply = outing.worker.request("telemetry", c.query);
        ASSERT_TRUE(reply["error"].is_object()) << c.name;
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << c.name;
        // An empty message in the table means that only the error code is checked.
        if (!c.message.empty()) {
            EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
        }
    }
    // A reference-dependent channel without a reference is an unavailable column.
    const Json page = outing.worker.value_of(
        "telemetry", channels({ids[1]}, Json::array({{{"predefined", "delta_t"}}}), 0, 10));
    const Json& column = page["result"]["laps"][0]["columns"][0];
    EXPECT_EQ(column["status"], "unavailable");
    EXPECT_EQ(column["reason"], "A reference lap is required.");
    EXPECT_TRUE(column["values"].is_null());
    // The unit stays known without a reference, in contrast to a channel that is not mapped, whose
    // unit is null.
    EXPECT_FALSE(column["unit"].is_null());
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

// Takes a recorded file first without a track and then with a very bare one. The steps depend on
// each other: the first laps query yields the ids that the queries without a context go on to use.
TEST(LapAnalysis, RealOutingLapsPageAndCompareWithoutATrack) {
    WorkerProcess worker;
    const auto storage = open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    Uuid id;
    id.bytes[15] = 9;
    const AdmittedBoundary boundary = admit_recorded_file(worker, id, storage);
    // The context without a track gives the laps of the outing's own finish
    // point, and they stay for the queries that follow without a context.
    const Json laps = worker.value_of(
        "telemetry",
        with_trackless_context(
            query_of(id, boundary,
                     {{"query", "laps"}, {"offset", 0}, {"limit", 16}, {"sectors", false}}),
            boundary));
    // Two laps are indexed next, so fewer must end the test here.
    ASSERT_GE(laps["result"]["laps"].size(), 2u);
    const Json ids = {laps["result"]["laps"][0]["id"], laps["result"]["laps"][1]["id"]};
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(storage);
    const auto recorded = file.channels().back();
    const Json page = worker.value_of(
        "telemetry", query_of(id, boundary,
                              {{"query", "lap_channels"},
                               {"selection",
                                {{"laps", ids},
                                 {"reference", ids[0]},
                                 {"channels",
                                  {{{"predefined", "speed"}},
                                   {{"system", recorded.system}, {"name", recorded.name}},
                                   {{"predefined", "delta_t"}},
                                   {{"predefined", "track_distance"}}}},
                                 {"axis", "distance"},
                                 {"offset", 0},
                                 {"limit", 100}}}}))["result"];
    ASSERT_EQ(page["laps"].size(), 2u);
    const Json& first = page["laps"][0];
    EXPECT_EQ(first["returned_count"], 100);
    // Row 0 of the first lap is expected to be the file's sample 0, which holds when that lap
    // starts with the recording.
    const auto value = file.channel_values_in(recorded, 0, 0);
    ASSERT_TRUE(value);
    EXPECT_DOUBLE_EQ(first["columns"][1]["values"][0].get<double>(), *value->value_as_float(0));
    // Missing geometry affects only the column that needs it; the recorded channel in the same
    // page was checked just before.
    EXPECT_EQ(first["columns"][3]["reason"], "Track geometry is required.");

    const Json comparison = worker.value_of(
        "telemetry", query_of(id, boundary,
                              {{"query", "compare_laps"},
                               {"selection", {{"laps", ids}, {"reference", ids[1]}}}}))["result"];
    // Neither the out lap nor the in lap is complete: times without deltas.
    EXPECT_TRUE(comparison["laps"][0]["delta"].is_null());
    // Without a track there are no sectors to time, and the answer is an empty list, not null.
    EXPECT_EQ(comparison["laps"][0]["sectors"], Json::array());

    // A track of a finish line and one sector, without an outline.
    const Json finish = {{"lat", file.finish_point()->lat}, {"lon", file.finish_point()->lon}};
    // The context repeats the native revision the file was admitted with, and gives the finish
    // point also as the start of the single sector, so the track holds no other position.
    const Json context = {{"revision", 2},
                          {"native_revision", boundary.native_revision},
                          {"value",
                           {{"track",
                             {{"finish_point", finish},
                              {"points", Json::array()},
                              {"sectors", Json::array({{{"name", "S1"}, {"start_point", finish}}})},
                              {"name", "finish only"}}}}}};
    Json tracked_laps = query_of(
        id, boundary, {{"query", "laps"}, {"offset", 0}, {"limit", 16}, {"sectors", true}});
    // query_of is called without a context, so the track is added by hand. The channels query
    // further down carries the same context, from which its lap ids were taken.
    tracked_laps["analysis_context"] = context;
    const Json under_track = worker.value_of("telemetry", tracked_laps)["result"]["laps"];
    ASSERT_EQ(under_track.size(), 2u);
    // The ids are read anew under the track; those from the trackless laps are not reused.
    const Json tracked_ids = {under_track[0]["id"], under_track[1]["id"]};
    Json tracked =
        query_of(id, boundary,
                 {{"query", "lap_channels"},
                  {"selection",
                   {{"laps", tracked_ids},
                    {"reference", tracked_ids[1]},
                    {"channels", {{{"predefined", "delta_t"}}, {{"predefined", "speed"}}}},
                    {"axis", "time"},
                    {"offset", 10},
                    {"limit", 50}}}});
    tracked["analysis_context"] = context;
    // Only that the query is answered with a value is checked, not its numbers. The dump puts the
    // worker's error into the failure message if there is none.
    const Json reply = worker.request("telemetry", tracked);
    EXPECT_TRUE(reply["value"].is_object()) << reply.dump();
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

// One lap with a 15 s middle sector between slower ones.
telemetry::FileHandle fast_middle_outing(const telemetry::testing::CircuitSpec& spec) {
    // The three long drives take 30, 15 and 30 s and make up the 75 s lap. The short ones before
    // and after it belong to an out lap and an in lap, so the outing has three laps with the timed
    // one at index 1.
    telemetry::testing::OutingBuilder builder(spec, 20.0, -30.0);
    builder.drive(5.0, 60.0).drive(30.0, 90.0).drive(15.0, 45.0).drive(30.0, 90.0).drive(5.0, 60.0);
    return builder.build();
}

// Joins two outings in one worker. Laps 1 and 3 of the first give their 20 s sectors and the
// second outing gives its 15 s middle one: 20 + 15 + 20 = 55 s, less than either outing can reach
// alone.
TEST(LapAnalysis, OptimalLapAcrossOutingsTakesEachSectorFromTheFastestOfAll) {
    CircuitOuting first;
    const Json first_ids = first.lap_ids();
    Uuid second_id;
    second_id.bytes[15] = 8;
    const auto second_file = fast_middle_outing(first.spec);
    const AdmittedBoundary second_boundary =
        admit_recorded_file(first.worker, second_id, second_file->storage());
    // Pairs an outing's own native revision with the first outing's track, so that the sectors of
    // both are cut at the same places and can be exchanged. The query has to be prepare; another
    // one is refused further down.
    auto prepared = [&](const Uuid& id, const AdmittedBoundary& boundary) {
        Json context = query_of(id, boundary, {{"query", "prepare"}});
        context["analysis_context"] = {
            {"revision", 1},
            {"native_revision", boundary.native_revision},
            {"value", {{"track", telemetry::track_to_json_value(*first.track_handle)}}}};
        return context;
    };
    Json second_laps = prepared(second_id, second_boundary);
    // update turns the prepare query into a laps query but leaves its context alone, so the lap
    // ids come from the same context that the later request names.
    second_laps.update({{"query", "laps"}, {"offset", 0}, {"limit", 8}, {"sectors", false}});
    const Json second_page = first.worker.value_of("telemetry", second_laps)["result"]["laps"];
    ASSERT_EQ(second_page.size(), 3u);
    // Three laps of the first outing and the timed lap of the second. Lap 2 of the first is
    // offered as well, but its 20 s middle sector loses to the 15 s one.
    const Json request = {
        {"outings",
         {{{"context", prepared(first.id, first.boundary)},
           {"laps", {first_ids[1], first_ids[2], first_ids[3]}}},
          {{"context", prepared(second_id, second_boundary)}, {"laps", {second_page[1]["id"]}}}}}};
    const Json optimal = first.worker.value_of("telemetry_optimal", request);
    EXPECT_EQ(optimal["status"], "complete");
    EXPECT_NEAR(optimal["time"].get<double>(), 55.0, 0.3);
    ASSERT_EQ(optimal["sectors"].size(), 3u);
    EXPECT_EQ(optimal["sectors"][0]["source_lap"], first_ids[1]);
    // Each sector names both its lap and its outing, as the laps of one answer no longer share a
    // source.
    EXPECT_EQ(optimal["sectors"][1]["source_lap"], second_page[1]["id"]);
    EXPECT_EQ(optimal["sectors"][1]["source_outing"], second_id.to_string());
    EXPECT_EQ(optimal["sectors"][2]["source_lap"], first_ids[3]);
    EXPECT_EQ(optimal["snapshot_semantics"], "one_coherent_revision_per_outing");
    ASSERT_EQ(optimal["outings"].size(), 2u);
    EXPECT_FALSE(optimal["outings"][0].contains("result"));
    EXPECT_EQ(optimal["selection"]["outings"][1]["source"], second_id.to_string());

    // An outing's source and snapshot are read as every record reads UUID text.
    Json spelled = request;
    // The braced and the URN spelling are both read, and the selection in the answer gives the
    // plain hyphenated form for either.
    spelled["outings"][1]["context"]["source"] = "{" + second_id.to_string() + "}";
    spelled["outings"][1]["context"]["snapshot"] = "urn:uuid:" + second_id.to_string();
    Json read = first.worker.value_of("telemetry_optimal", spelled);
    EXPECT_EQ(read["time"], optimal["time"]);
    EXPECT_EQ(read["selection"]["outings"][1]["source"], second_id.to_string());
    EXPECT_EQ(read["selection"]["outings"][1]["snapshot"], second_id.to_string());

    // Refusals before any outing is prepared.
    Json inspect = request;
    inspect["outings"][0]["context"]["query"] = "inspect";
    Json same_source = request;
    // The entry is copied whole, so two outings share one source. The message is the same as for a
    // repeated lap, as one rule covers both.
    same_source["outings"][1] = same_source["outings"][0];
    Json repeated = request;
    repeated["outings"][0]["laps"] = {first_ids[1], first_ids[1]};
    // A number is refused under its own value, while a source that is absent is reported as null.
    // Both messages come from reading the identity, not from looking for the outing.
    Json numbered_source = request;
    numbered_source["outings"][1]["context"]["source"] = 5;
    Json no_source = request;
    no_source["outings"][1]["context"].erase("source");
    Json misspelled_snapshot = request;
    misspelled_snapshot["outings"][0]["context"]["snapshot"] = "0123";
    // An export is accepted only along with a selection of samples, which this request lacks.
    Json export_only = request;
    export_only["export"] = {
        {"destination", "/tmp/x.zip"}, {"temporary", "/tmp/y"}, {"format", "csv"}};
    const std::string selection =
        "Select 1–32 distinct laps in total from 1–4 distinct outings, with one snapshot per "
        "outing.";
    // Messages are compared word for word. The request may also be given as an array of its
    // members in order, which is why the one-element array is refused for its length and not for
    // being an array.
    const std::vector<std::pair<Json, std::string>> refusals = {
        {inspect, "Optimal sources require prepared boundaries."},
        {same_source, selection},
        {repeated, selection},
        {numbered_source, "invalid type: integer `5`, expected a formatted UUID string"},
        {no_source, "invalid type: null, expected a formatted UUID string"},
        {misspelled_snapshot, "UUID parsing failed: invalid length: found 4"},
        {export_only, "Optimal exports require a sample selection."},
        {{{"outings", Json::object()}}, "invalid type: map, expected a sequence"},
        {{{"outings", request["outings"]}, {"limit", 3}},
         "unknown field `limit`, expected one of `outings`, `selection`, `export`"},
        {Json::array({request["outings"]}),
         "invalid length 1, expected struct Request with 3 elements"},
        {{{"outings", {{{"laps", Json::array()}}}}}, "missing field `context`"},
    };
    for (const auto& [arguments, message] : refusals) {
        EXPECT_EQ(first.worker.request("telemetry_optimal", arguments)["error"]["message"],
                  message);
    }
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

// Measures laps of one outing against the timed lap of another. The two are admitted to the same
// worker, and the answer must say on what ground their tracks were found comparable.
TEST(LapAnalysis, ReferenceAnalysisComparesLapsWithALapOfAnotherOuting) {
    CircuitOuting first;
    const Json first_ids = first.lap_ids();
    Uuid second_id;
    second_id.bytes[15] = 8;
    const auto second_file = fast_middle_outing(first.spec);
    const AdmittedBoundary second_boundary =
        admit_recorded_file(first.worker, second_id, second_file->storage());
    // Both sides get the first outing's track, which is what the answer
    // matching_geometry_and_sector_boundaries rests on. Just the identity and the native revision
    // differ between them.
    auto prepared = [&](const Uuid& id, const AdmittedBoundary& boundary) {
        Json context = query_of(id, boundary, {{"query", "prepare"}});
        context["analysis_context"] = {
            {"revision", 1},
            {"native_revision", boundary.native_revision},
            {"value", {{"track", telemetry::track_to_json_value(*first.track_handle)}}}};
        return context;
    };
    Json second_laps = prepared(second_id, second_boundary);
    second_laps.update({{"query", "laps"}, {"offset", 0}, {"limit", 8}, {"sectors", false}});
    // Index 1 is the timed lap; index 0 is the out lap, which would give no delta.
    const Json reference_lap =
        first.worker.value_of("telemetry", second_laps)["result"]["laps"][1]["id"];
    const Json compare = first.worker.value_of(
        "telemetry_reference", {{"target", prepared(first.id, first.boundary)},
                                {"reference", prepared(second_id, second_boundary)},
                                {"reference_lap", reference_lap},
                                {"selection", {{"query", "compare"}, {"laps", {first_ids[2]}}}}});
    EXPECT_EQ(compare["track_compatibility"], "matching_geometry_and_sector_boundaries");
    EXPECT_EQ(compare["reference_context"]["lap"], reference_lap);
    EXPECT_FALSE(compare["reference_context"].contains("result"));
    const Json& lap = compare["result"]["laps"][0];
    // Lap 2 (70 s, 20 s middle sector) against the 75 s reference (15 s middle sector).
    EXPECT_NEAR(lap["delta"].get<double>(), -5.0, 0.3);
    // The lap is faster as a whole and still slower in this sector, so a sector's delta has to
    // come from the sector's own times and not from a share of the total.
    EXPECT_NEAR(lap["sectors"][1]["delta"].get<double>(), 5.0, 0.3);

    // The selection names no reference itself. The lap given beside it serves as one, so delta_t
    // is available here, while the plain telemetry query answers it as unavailable when its
    // reference is null.
    const Json channels = first.worker.value_of(
        "telemetry_reference", {{"target", prepared(first.id, first.boundary)},
                                {"reference", prepared(second_id, second_boundary)},
                                {"reference_lap", reference_lap},
                                {"selection",
                                 {{"query", "channels"},
                                  {"laps", {first_ids[1]}},
                                  {"channels", {{{"predefined", "delta_t"}}}},
                                  {"axis", "distance"},
                                  {"offset", 0},
                                  {"limit", 100}}}});
    EXPECT_EQ(channels["result"]["laps"][0]["columns"][0]["status"], "available");

    // A reference in the same outing must come from the same snapshot.
    Json other_snapshot = prepared(first.id, first.boundary);
    // The source stays the target's and only the snapshot differs. That is answered as a conflict
    // and not as invalid arguments, because the request is well formed but its two halves
    // disagree.
    other_snapshot["snapshot"] = Uuid::random_v4().to_string();
    const Json conflict = first.worker.request(
        "telemetry_reference", {{"target", prepared(first.id, first.boundary)},
                                {"reference", other_snapshot},
                                {"reference_lap", first_ids[1]},
                                {"selection", {{"query", "compare"}, {"laps", {first_ids[2]}}}}});
    EXPECT_EQ(conflict["error"]["code"], "conflict");
    EXPECT_EQ(conflict["error"]["message"],
              "A reference in the same outing must use the same coherent snapshot.");

    // The request is read whole by its record before any source is prepared.
    const Json target = prepared(first.id, first.boundary);
    const Json reference = prepared(second_id, second_boundary);
    const Json selection = {{"query", "compare"}, {"laps", {first_ids[2]}}};
    // The members in the record's order: target, reference, reference_lap, selection and export,
    // here null. The sixth, math, may be left off the end.
    const Json positional = Json::array({target, reference, reference_lap, selection, nullptr});
    Json four = positional;
    // Takes away the null export. Even a member that may be null has to be present when the
    // request is an array, so four elements are too few.
    four.erase(4);
    // Null stands for no export but not for no math: that member has to be a sequence or be left
    // out altogether.
    Json math_null = {{"target", target},
                      {"reference", reference},
                      {"reference_lap", reference_lap},
                      {"selection", selection},
                      {"math", nullptr}};
    Json unknown = math_null;
    unknown.erase("math");
    unknown["limit"] = 1;
    const std::vector<std::pair<Json, std::string>> refusals = {
        {four, "invalid length 4, expected struct Request with 6 elements"},
        {math_null, "invalid type: null, expected a sequence"},
        {unknown,
         "unknown field `limit`, expected one of `target`, `reference`, `reference_lap`, "
         "`selection`, `export`, `math`"},
    };
    for (const auto& [arguments, message] : refusals) {
        EXPECT_EQ(first.worker.request("telemetry_reference", arguments)["error"]["message"],
                  message);
    }
    // Run last and in full, to show that the array form is not merely accepted but gives the same
    // result as the named members did.
    const Json five = first.worker.value_of("telemetry_reference", positional);
    EXPECT_EQ(five["result"], compare["result"]);
}

// The same JSON with the members of every object, at every depth, in reverse order.
Json members_reversed(const Json& value) {
    // Arrays keep their order, since it is part of what they say; only the objects inside them are
    // turned round.
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value) {
            out.push_back(members_reversed(element));
        }
        return out;
    }
    if (!value.is_object()) {
        return value;
    }
    // Gathered first and written back from the end, with each value already reversed inside:
    // {"a":1,"b":{"c":2,"d":3}} becomes {"b":{"d":3,"c":2},"a":1}. This works only with a Json
    // whose objects keep the order of insertion.
    std::vector<std::pair<std::string, Json>> members;
    for (const auto& [key, member] : value.items()) {
        members.emplace_back(key, members_reversed(member));
    }
    Json out = Json::object();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        out[it->first] = std::move(it->second);
    }
    return out;
}

TEST(LapAnalysis, ASameOutingReferenceIsTheTargetsQueryWhateverTheOrderOfItsMembers) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    const Json target = outing.query({{"query", "prepare"}});
    const Json reference = members_reversed(target);
    // Guards the test itself: were the members sorted, or an object left as it was, both queries
    // would be written alike and the comparison would prove nothing. The outermost object and the
    // track deep inside are both looked at.
    ASSERT_NE(reference.begin().key(), target.begin().key());
    ASSERT_NE(reference["analysis_context"]["value"]["track"].begin().key(),
              target["analysis_context"]["value"]["track"].begin().key());
    const Json selection = {{"query", "compare"}, {"laps", {ids[2]}}};
    const Json reply = outing.worker.value_of("telemetry_reference", {{"target", target},
                                                                      {"reference", reference},
                                                                      {"reference_lap", ids[1]},
                                                                      {"selection", selection}});
    // Equal contexts are told apart from merely matching tracks: two different outings on one
    // track are answered with matching_geometry_and_sector_boundaries instead.
    EXPECT_EQ(reply["track_compatibility"], "same_analysis_context");
    EXPECT_EQ(reply["reference_context"]["lap"], ids[1]);

    // Still the target's source, but a revision written as a float is not the target's query.
    Json float_revision = reference;
    float_revision["analysis_context"]["revision"] = 1.0;
    const Json conflict =
        outing.worker.request("telemetry_reference", {{"target", target},
                                                      {"reference", float_revision},
                                                      {"reference_lap", ids[1]},
                                                      {"selection", selection}});
    EXPECT_EQ(conflict["error"]["code"], "conflict");
    EXPECT_EQ(conflict["error"]["message"],
              "A reference in the same outing must use the same coherent snapshot.");
}

// A reference in another outing is compared only over the very same track
// geometry and sector boundaries; the refusal comes before any analysis.
TEST(LapAnalysis, AReferenceInAnotherOutingNeedsTheSameTrackGeometry) {
    CircuitOuting first;
    const Json first_ids = first.lap_ids();
    Uuid second_id;
    second_id.bytes[15] = 8;
    const auto second_file = fast_middle_outing(first.spec);
    const AdmittedBoundary second_boundary =
        admit_recorded_file(first.worker, second_id, second_file->storage());
    // The track is an argument here, because the two sides must be prepared with different ones.
    auto prepared = [&](const Uuid& id, const AdmittedBoundary& boundary, Json track) {
        Json context = query_of(id, boundary, {{"query", "prepare"}});
        context["analysis_context"] = {{"revision", 1},
                                       {"native_revision", boundary.native_revision},
                                       {"value", {{"track", std::move(track)}}}};
        return context;
    };
    // The same circle with its outline drawn through one more point.
    telemetry::testing::CircuitSpec finer = first.spec;
    // One point more changes the list of points while the circle they follow stays the same. A
    // refusal therefore shows that the points themselves are compared and not the shape they draw.
    finer.outline_points += 1;
    const Json other_track =
        telemetry::track_to_json_value(*telemetry::testing::make_circuit_track(finer));
    const Json target =
        prepared(first.id, first.boundary, telemetry::track_to_json_value(*first.track_handle));
    const Json reference = prepared(second_id, second_boundary, other_track);
    // The lap is looked up under the reference's own track, so it exists there and the refusal can
    // be laid to the geometry alone.
    Json laps = reference;
    laps.update({{"query", "laps"}, {"offset", 0}, {"limit", 8}, {"sectors", false}});
    // The out lap will do, as the request is refused before the lap would be measured.
    const Json reference_lap = first.worker.value_of("telemetry", laps)["result"]["laps"][0]["id"];
    const Json refused = first.worker.request(
        "telemetry_reference", {{"target", target},
                                {"reference", reference},
                                {"reference_lap", reference_lap},
                                {"selection", {{"query", "compare"}, {"laps", {first_ids[2]}}}}});
    // Two different outings on different tracks are invalid arguments; conflict is kept for a
    // reference in the target's own outing.
    EXPECT_EQ(refused["error"]["code"], "invalid_arguments");
    EXPECT_EQ(refused["error"]["message"],
              "The outings use different track geometry or sector boundaries. Load the same track "
              "definition before comparing them.");
}

// Paging a whole lap by its next offsets visits every native sample once, in
// order, with the recorded values and the times since the lap start that the
// file itself gives.
TEST(LapAnalysis, PagingALapByItsNextOffsetsGivesEveryRawSampleOnce) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    const auto laps = outing.library_laps();
    const telemetry::TelemetryFile& file = *outing.file;
    const telemetry::ChannelName recorded = file.channels().back();
    // A regular lap between others, so neither its start nor its end is that of the recording.
    const telemetry::Lap& lap = laps[2];
    const auto positions = lap.all_sample_positions();
    std::vector<double> values;
    std::vector<double> timestamps;
    std::vector<double> indices;
    Json offset = 0;
    // The next offset turns null after the last page and ends the loop. With 97 rows to a page and
    // more than 291 samples in the lap, as asserted below, there are at least four pages.
    while (!offset.is_null()) {
        const Json selection = {
            {"laps", {ids[2]}},
            {"channels", {{{"system", recorded.system}, {"name", recorded.name}}}},
            {"axis", "time"},
            {"offset", offset},
            {"limit", 97}};
        const Json entry = outing.worker.value_of(
            "telemetry", outing.query({{"query", "lap_channels"},
                                       {"selection", selection}}))["result"]["laps"][0];
        ASSERT_EQ(entry["columns"][0]["status"], "available");
        // Row for row, the indices, the timestamps and the column values of a page describe the
        // same sample, so the three lists grow together.
        for (std::size_t row = 0; row < entry["file_indices"].size(); ++row) {
            indices.push_back(entry["file_indices"][row]);
            timestamps.push_back(entry["lap_timestamps"][row]);
            values.push_back(entry["columns"][0]["values"][row]);
        }
        offset = entry["next_offset"];
    }
    // The equal count, with the check of each index in its place below, rules out a sample that is
    // skipped or repeated where two pages meet.
    ASSERT_EQ(indices.size(), positions.size());
    ASSERT_GT(positions.size(), 3u * 97u);  // several pages
    for (std::size_t k = 0; k < indices.size(); ++k) {
        // Indices travel as floating-point numbers; rounding gives the whole index under which the
        // file is asked for the sample.
        const auto index = static_cast<std::uint64_t>(std::llround(indices[k]));
        // Positions count from the lap's fractional start: with a start at 100.3, position 0.7 is
        // the sample at index 101.
        ASSERT_NEAR(indices[k], lap.start + positions.at(k), 1e-9) << k;
        const auto sample = file.channel_values_in(recorded, index, index);
        ASSERT_TRUE(sample) << k;
        EXPECT_DOUBLE_EQ(values[k], *sample->value_as_float(0)) << k;
        EXPECT_NEAR(timestamps[k], file.time_at_index(indices[k]) - file.time_at_index(lap.start),
                    1e-9)
            << k;
    }
}

}  // namespace
}  // namespace kelvanor::worker
