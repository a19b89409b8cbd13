/*
 * Drives a worker process with JSON telemetry requests and checks the replies, mostly against what
 * the telemetry library reads from the same storage. Each test starts its own worker, admits a
 * recorded outing and keeps the boundary that admission returns, since the queries built by
 * `query_of` are made against that boundary. Accepted queries are compared with a `TelemetryFile`
 * opened on the outing's storage or with values worked out by hand; refused ones are compared by
 * error code and message text. The order in which rules are checked is part of what is tested, so
 * many requests break several rules at once and expect one particular message. Later tests add
 * math channels defined in the request, batches of queries, and scripts evaluated over a query's
 * result.
 */
#include <gtest/gtest.h>

#include <set>

#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry_files/small_files.hpp"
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

// Sets only the last byte, so different arguments give different ids within a test. Some of these
// ids are never admitted and stand for a source the worker does not hold, such as `source_id(99)`
// and `source_id(98)` further down.
Uuid source_id(std::uint8_t last) {
    Uuid id;
    id.bytes[15] = last;
    return id;
}

Json channel_json(const telemetry::ChannelName& name) {
    return {{"system", name.system}, {"name", name.name}};
}

// Keeps the two sides of a comparison together: `storage` lets a test open the same data with the
// library, while `id` and `boundary` go into the queries sent to the worker.
struct AdmittedOuting {
    telemetry::StorageHandle storage;
    Uuid id;
    AdmittedBoundary boundary;
};

// The boundary starts empty and is filled by the admission, which needs the id and the storage
// first. A query built before that assignment would carry an empty boundary instead of the one the
// worker gave.
AdmittedOuting admit(WorkerProcess& worker, const std::string& file, std::uint8_t id) {
    AdmittedOuting outing{open_testdata(file), source_id(id), {}};
    outing.boundary = admit_recorded_file(worker, outing.id, outing.storage);
    return outing;
}

// The order of `channels` matters: the tests read column `c` of the reply as the channel at
// position `c` of this list, so the names are written in the order given.
Json raw_query(const AdmittedOuting& outing, std::uint64_t offset, std::uint64_t limit,
               const std::vector<telemetry::ChannelName>& channels) {
    Json names = Json::array();
    for (const auto& name : channels) {
        names.push_back(channel_json(name));
    }
    return query_of(outing.id, outing.boundary,
                    {{"query", "raw"}, {"offset", offset}, {"limit", limit}, {"channels", names}});
}

// Compares a raw page with the library's own reading of the same rows.
void expect_raw_page_matches(const Json& page, const telemetry::TelemetryFile& file,
                             std::uint64_t offset,
                             const std::vector<telemetry::ChannelName>& channels) {
    // The row count is taken from the reply, so this helper also fits a short page; a caller that
    // expects a certain length must check it separately. The ASSERT macros here only leave this
    // helper on failure, and the calling test goes on.
    const std::uint64_t count = page["returned_count"].get<std::uint64_t>();
    ASSERT_EQ(page["original_count"], file.sample_count());
    const auto times = file.timestamps_in(offset, offset + count);
    ASSERT_TRUE(times);
    for (std::uint64_t row = 0; row < count; ++row) {
        EXPECT_DOUBLE_EQ(page["timestamps"][row].get<double>(), (*times)[row]);
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const Json& values = page["columns"][c]["values"];
        ASSERT_EQ(values.size(), count);
        // Timestamps are compared at every row, channel values only at every 97th. For a page of
        // 500 rows that is rows 0, 97, 194, 291, 388 and 485. Each is read from the library as a
        // range of one row, so index 0 of `sample` is the row wanted.
        for (std::uint64_t row = 0; row < count; row += 97) {
            const auto sample = file.channel_values_in(channels[c], offset + row, offset + row);
            ASSERT_TRUE(sample);
            const auto expected = sample->value_as_float(0);
            // JSON has no number for NaN or infinity, so a sample that is missing or not finite
            // has to arrive as null. Reading such an entry with `get<double>()` would fail rather
            // than compare.
            if (!expected || !std::isfinite(*expected)) {
                EXPECT_TRUE(values[row].is_null());
            } else {
                EXPECT_DOUBLE_EQ(values[row].get<double>(), *expected) << channels[c].name << row;
            }
        }
    }
}

TEST(TelemetryQuery, AdmittedIbtOutingAnswersRawPagesAsTheLibraryReadsThem) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 1);
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(outing.storage);
    const auto all = file.channels();
    // With more than three channels, positions 0, 1 and the last are three different channels, so
    // a reply that mixed up its columns could be noticed.
    ASSERT_GT(all.size(), 3u);
    const std::vector<telemetry::ChannelName> channels = {all[0], all[1], all[all.size() - 1]};
    const Json reply = worker.value_of("telemetry", raw_query(outing, 1000, 500, channels));
    EXPECT_EQ(reply["source"], outing.id.to_string());
    EXPECT_EQ(reply["input_boundary"], outing.boundary.through);
    EXPECT_EQ(reply["native_revision"], outing.boundary.native_revision);
    EXPECT_EQ(reply["time_origin"], "seconds_since_outing_start");
    EXPECT_TRUE(reply["snapshot"].is_null());
    EXPECT_EQ(reply["result"]["mode"], "raw");
    // The offset 1000 and the 500 returned rows give 1500, the offset at which the following page
    // begins.
    EXPECT_EQ(reply["result"]["next_offset"], 1500);
    expect_raw_page_matches(reply["result"], file, 1000, channels);

    // The last page stops at the last sample.
    const std::uint64_t count = file.sample_count();
    // The offset lies ten rows before the end, and 4096 is the largest row limit a raw page takes.
    // The reply must therefore shorten the page to ten rows by itself and give null as the next
    // offset. The subtraction is unsigned, so the file needs at least ten samples.
    const Json last = worker.value_of("telemetry", raw_query(outing, count - 10, 4096, {all[0]}));
    EXPECT_EQ(last["result"]["returned_count"], 10);
    EXPECT_TRUE(last["result"]["next_offset"].is_null());
}

// A recorded outing's laps are detected only when a context is applied: a
// query without one sees the lap list as it stands (empty after admission),
// and a context without a track gives the laps of the outing's own finish point.
TEST(TelemetryQuery, LapsOfARecordedOutingComeFromItsAppliedContext) {
    WorkerProcess worker;
    for (const std::string file_name :
         {"ibt/amg.ibt", "vbo/25IR05_RdAm_FP1_Run05_TL.vbo", "vbo/25IR05_RdAm_FP1_Run01_KO.vbo"}) {
        // The three files are admitted in turn under the same id in one worker. The later check
        // for a total of 0 therefore also requires that laps applied to the previous file do not
        // show up for the next one.
        const AdmittedOuting outing = admit(worker, file_name, 2);
        const auto file = std::make_shared<const telemetry::TelemetryFile>(
            telemetry::TelemetryFile::from_storage(outing.storage));
        // The null track makes the library find laps without a track, which matches the trackless
        // context sent to the worker further down. An empty list would let the loop over the laps
        // pass without comparing anything, hence the assertion that follows.
        const auto expected = telemetry::whole_file_laps(file, nullptr);
        ASSERT_FALSE(expected.empty()) << file_name;
        const Json laps_kind = {
            {"query", "laps"}, {"offset", 0}, {"limit", 256}, {"sectors", true}};
        const Json without =
            worker.value_of("telemetry", query_of(outing.id, outing.boundary, laps_kind))["result"];
        EXPECT_EQ(without["total"], 0) << file_name;

        const Json page = worker.value_of(
            "telemetry", with_trackless_context(query_of(outing.id, outing.boundary, laps_kind),
                                                outing.boundary))["result"];
        // Stops the test on a mismatch because the loop below indexes the reply by the library's
        // lap count. The null `next_offset` checked next shows that the laps fit in this one page
        // of at most 256, so the indices can run over the whole list.
        ASSERT_EQ(page["total"], expected.size()) << file_name;
        EXPECT_TRUE(page["next_offset"].is_null());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Json& lap = page["laps"][i];
            EXPECT_EQ(lap["index"], i);
            EXPECT_DOUBLE_EQ(lap["start_file_index"].get<double>(), expected[i].start) << file_name;
            EXPECT_DOUBLE_EQ(lap["end_file_index"].get<double>(), expected[i].end) << file_name;
            // 36 characters is the length of a UUID in its hyphenated form: 32 hexadecimal digits
            // and four hyphens.
            EXPECT_EQ(lap["id"].get<std::string>().size(), 36u);
        }
        // The applied laps stay for a later query without a context, with
        // the same identities.
        const Json again = worker.value_of(
            "telemetry",
            query_of(
                outing.id, outing.boundary,
                {{"query", "laps"}, {"offset", 0}, {"limit", 1}, {"sectors", false}}))["result"];
        // The page holds at most one lap here, yet the total still has to count them all. It is
        // the number of laps in the outing, not the number returned.
        EXPECT_EQ(again["total"], expected.size()) << file_name;
        EXPECT_EQ(again["laps"][0]["id"], page["laps"][0]["id"]);
        EXPECT_FALSE(again["laps"][0].contains("sectors"));
    }
}

// The query kind is read by its record before anything else: its tag by
// name or index, then the kind's own members, each refusal naming the first
// member that breaks its rule.
TEST(TelemetryQuery, QueryKindsAreReadByTheirRecords) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 4);
    // This channel is not in the file. A query that reads correctly gets as far as looking for it
    // and is refused with "Recorded channel 'nope::nope' is unavailable.", so that message serves
    // below as proof that the reading itself succeeded.
    const Json channel = {{"system", "nope"}, {"name", "nope"}};
    // A resampled query that reads without fault and is the base for several cases. Its start is
    // the integer 0 on purpose: the request sent with it unchanged later shows that an integer is
    // accepted where a time is expected.
    const Json resampled = {
        {"query", "resampled"},      {"start", 0},           {"step", 0.5}, {"count", 4},
        {"interpolation", "linear"}, {"channels", {channel}}};
    // Takes the kind by value and returns the changed copy, so `resampled` stays intact for the
    // cases that follow.
    auto with = [](Json kind, const std::string& key, Json value) {
        kind[key] = std::move(value);
        return kind;
    };
    struct Case {
        Json kind;
        std::string message;
    };
    // The expected texts are exact. A tag may be an index: 14 is accepted and the reading goes on
    // to the missing `offset`, 16 is the first index out of range, and -1 is not taken as an index
    // at all. The two parsed cases hold the same members in opposite order and expect different
    // messages, so the test relies on the JSON type keeping members in the order they were
    // written.
    const std::vector<Case> cases = {
        {Json::object(), "missing field `query`"},
        {{{"query", 14}}, "missing field `offset`"},
        {{{"query", 16}}, "invalid value: integer `16`, expected variant index 0 <= i < 16"},
        {{{"query", -1}}, "invalid type: integer `-1`, expected variant identifier"},
        {{{"query", nullptr}}, "invalid type: null, expected variant identifier"},
        {{{"query", "laps"}, {"offset", 0}, {"limit", 20}}, "missing field `sectors`"},
        {{{"query", "laps"}, {"offset", 0}, {"limit", 20}, {"sectors", "true"}},
         "invalid type: string \"true\", expected a boolean"},
        {{{"query", "laps"}, {"page", 1}, {"offset", 0}, {"limit", 20}, {"sectors", true}},
         "unknown field `page`, expected one of `offset`, `limit`, `sectors`"},
        {{{"query", "plot"},
          {"offset", 0},
          {"count", 10},
          {"max_points", 2.0},
          {"channels", {channel}}},
         "invalid type: floating point `2.0`, expected usize"},
        {with(resampled, "interpolation", {{"linear", 1}}),
         "invalid type: integer `1`, expected unit"},
        {with(resampled, "interpolation", "nearest"),
         "unknown variant `nearest`, expected `linear` or `previous`"},
        {with(resampled, "channels", Json::object()), "invalid type: map, expected a sequence"},
        {{{"query", "aggregate"},
          {"offset", 0},
          {"count", 10},
          {"channels", {channel}},
          {"aggregations", {"average"}}},
         "data did not match any variant of untagged enum RangeAggregation"},
        // The first broken pair in the order written is the one reported.
        {Json::parse(R"({"query": "raw", "limit": -5, "bogus": 1})"),
         "invalid value: integer `-5`, expected usize"},
        {Json::parse(R"({"query": "raw", "bogus": 1, "limit": -5})"),
         "unknown field `bogus`, expected one of `offset`, `limit`, `channels`"},
        {{{"query", "events"}, {"x", 1}},
         "unknown field `x`, expected one of `start`, `end`, `offset`, `limit`, `filters`"},
        {{{"query", "events"}, {"end", 1.0}}, "missing field `start`"},
        {{{"query", "detector_events"}, {"x", 1}}, "unknown field `x`, expected `selection`"},
        {{{"query", "lap_channels"}, {"x", 1}}, "unknown field `x`, expected `selection`"},
        {{{"query", "optimal_lap"}, {"x", 1}}, "unknown field `x`, expected `selection`"},
        {{{"query", "export"}, {"x", 1}},
         "unknown field `x`, expected one of `destination`, `temporary`, `format`, `offset`, "
         "`count`, `channels`"},
        {{{"query", "export_lap_channels"}, {"x", 1}},
         "unknown field `x`, expected one of `destination`, `temporary`, `format`, `selection`"},
        {{{"query", "export"},
          {"destination", "/a"},
          {"temporary", "/b"},
          {"format", "csv"},
          {"offset", -1}},
         "invalid value: integer `-1`, expected usize"},
    };
    for (const Case& c : cases) {
        // `request` returns the whole reply with its error, which a refusal test needs, while the
        // tests use `value_of` where they expect an answer and go on to read its value.
        const Json reply =
            worker.request("telemetry", query_of(outing.id, outing.boundary, c.kind));
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << c.kind.dump();
        EXPECT_EQ(reply["error"]["message"], c.message) << c.kind.dump();
    }
    // A capitalised tag is an unknown variant; the members a kind does not
    // read, and a start written as an integer, are taken as they are.
    const Json capital =
        worker.request("telemetry", query_of(outing.id, outing.boundary, {{"query", "Laps"}}));
    // A search backwards from position 0 can only match at the very start, so a result of 0 means
    // that the message begins with this text. The rest of the list of kinds is left unchecked, and
    // a kind added after the first would not break the test.
    EXPECT_EQ(capital["error"]["message"].get<std::string>().rfind(
                  "unknown variant `Laps`, expected one of `prepare`", 0),
              0u)
        << capital.dump();
    // `inspect` accepts a member it does not read, whereas `laps` refuses an unknown `page` in the
    // table above. Strictness about extra members thus differs from kind to kind.
    EXPECT_TRUE(worker
                    .request("telemetry", query_of(outing.id, outing.boundary,
                                                   {{"query", "inspect"}, {"offset", 3}}))["error"]
                    .is_null());
    const Json integer_start =
        worker.request("telemetry", query_of(outing.id, outing.boundary, resampled));
    EXPECT_EQ(integer_start["error"]["message"], "Recorded channel 'nope::nope' is unavailable.");
    // An interpolation may also be written as an object with the variant's name as its key,
    // provided that it carries nothing: null and an empty object both pass. The table above has
    // the counterpart, where `linear` with the value 1 is refused because a unit was expected.
    for (const Json& interpolation :
         {Json{{"previous", nullptr}}, Json{{"linear", Json::object()}}}) {
        const Json reply = worker.request(
            "telemetry",
            query_of(outing.id, outing.boundary, with(resampled, "interpolation", interpolation)));
        EXPECT_EQ(reply["error"]["message"], "Recorded channel 'nope::nope' is unavailable.")
            << interpolation.dump();
    }
}

TEST(TelemetryQuery, RefusalsNameTheFirstBrokenRule) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 3);
    // A laps query that is valid as it stands. The variants below are built from it with one thing
    // changed at a time, so that the refusal can be put down to that change.
    const Json laps = {{"query", "laps"}, {"offset", 0}, {"limit", 10}, {"sectors", false}};
    struct Case {
        std::string name;
        Json query;
        std::string code;
        std::string message;
    };
    Json behind = query_of(outing.id, outing.boundary, laps);
    // One less than the admitted boundary is enough for a conflict, so the worker compares the
    // position exactly here and does not serve an older one from the newer data it holds.
    behind["through"] = outing.boundary.through - 1;
    Json without_revision = query_of(outing.id, outing.boundary, laps);
    // Leaving out the native revision counts as a conflict with the held boundary, not as a
    // malformed query. The code expected in the table is therefore `conflict`, unlike the missing
    // `sectors` below, which is `invalid_arguments`.
    without_revision.erase("native_revision");
    Json extra_member = query_of(outing.id, outing.boundary, laps);
    extra_member["axis"] = "time";
    Json missing_member = query_of(outing.id, outing.boundary, laps);
    missing_member.erase("sectors");
    Json unknown_kind = query_of(outing.id, outing.boundary, {{"query", "lap"}});
    // Braces go around the hyphenated form of a source only.
    Json braced_digits = query_of(outing.id, outing.boundary, laps);
    std::string digits = outing.id.to_string();
    std::erase(digits, '-');
    // Without its hyphens the id has 32 digits; the two braces bring the text to 34 characters,
    // which is the length the expected message reports.
    braced_digits["source"] = "{" + digits + "}";
    Json braced = query_of(outing.id, outing.boundary, laps);
    braced["source"] = "{" + outing.id.to_string() + "}";
    // The numeric limits are tried one step beyond the allowed range: 4097 rows where 4096 is the
    // most, and 257 laps where 256 is. A case with an empty message checks only the error code.
    const std::vector<Case> cases = {
        {"32 digits in braces", braced_digits, "invalid_arguments",
         "UUID parsing failed: invalid length: found 34"},
        {"not an object", Json::array(), "invalid_arguments", ""},
        {"unknown source", query_of(source_id(99), outing.boundary, laps), "unavailable",
         "The telemetry source is not in this worker."},
        {"boundary behind", behind, "conflict",
         "The worker does not hold the requested coherent telemetry boundary."},
        {"no native revision", without_revision, "conflict",
         "The worker does not hold the requested coherent telemetry boundary."},
        {"extra member", extra_member, "invalid_arguments",
         "unknown field `axis`, expected one of `offset`, `limit`, `sectors`"},
        {"missing member", missing_member, "invalid_arguments", "missing field `sectors`"},
        {"unknown kind", unknown_kind, "invalid_arguments", ""},
        {"raw limits", raw_query(outing, 0, 4097, {{"", "RPM"}}), "invalid_arguments",
         "Use 1–32 channels, 1–4096 rows and at most 32768 values per raw page."},
        {"raw channel", raw_query(outing, 0, 10, {{"nope", "nope"}}), "invalid_arguments",
         "Recorded channel 'nope::nope' is unavailable."},
        {"lap limit",
         query_of(outing.id, outing.boundary,
                  {{"query", "laps"}, {"offset", 0}, {"limit", 257}, {"sectors", false}}),
         "invalid_arguments", "Use 1–256 laps per page."},
    };
    for (const Case& c : cases) {
        const Json reply = worker.request("telemetry", c.query);
        ASSERT_TRUE(reply["error"].is_object()) << c.name;
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name;
        // An empty message means that the text is not compared for that case, so such a case
        // passes whatever wording comes with the right code.
        if (!c.message.empty()) {
            EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
        }
    }
    EXPECT_TRUE(worker.request("telemetry", braced)["error"].is_null())
        << "the hyphenated form in braces names the source";
    const Json events = worker.value_of("telemetry", query_of(outing.id, outing.boundary,
                                                              {{"query", "events"},
                                                               {"start", 0.0},
                                                               {"end", 1e9},
                                                               {"offset", 0},
                                                               {"limit", 256},
                                                               {"filters", Json::array()}}));
    EXPECT_EQ(events["result"]["source_kind"], "recorded");
    // Start 2.0 lies after end 1.0. Both are finite, and the limit and filters are within bounds,
    // so only the order of the range can cause this refusal. The query before it has its times in
    // order and is answered.
    const Json reversed = worker.request("telemetry", query_of(outing.id, outing.boundary,
                                                               {{"query", "events"},
                                                                {"start", 2.0},
                                                                {"end", 1.0},
                                                                {"offset", 0},
                                                                {"limit", 10},
                                                                {"filters", Json::array()}}));
    EXPECT_EQ(reversed["error"]["message"],
              "Use an ordered finite time range, 1–256 events and at most 32 filters.");
    // The extra member `ignored` does not stop a `prepare` query, while the `axis` member added to
    // a laps query above is refused. The answer has no content of its own, so its result is null.
    const Json prepare = worker.value_of(
        "telemetry", query_of(outing.id, outing.boundary, {{"query", "prepare"}, {"ignored", 1}}));
    EXPECT_TRUE(prepare["result"].is_null());
}

// Puts the finish and the start of each sector on the same point and leaves the list of track
// points empty. The cases using it differ in the number of sectors, and the accepted ones show
// that such a track still passes the geometry check.
Json track_with_sectors(telemetry::Point finish, std::size_t sectors) {
    const Json point = {{"lat", finish.lat}, {"lon", finish.lon}};
    Json list = Json::array();
    for (std::size_t i = 0; i < sectors; ++i) {
        list.push_back({{"name", "S" + std::to_string(i + 1)}, {"start_point", point}});
    }
    return {{"finish_point", point}, {"points", Json::array()}, {"sectors", list}, {"name", "t"}};
}

// The track is read whole before its limits are judged, so a track without
// sectors is over the limits, while a track that does not read gets the
// reader's words.
TEST(TelemetryQuery, ATrackContextIsReadThenHeldToTheAnalysisLimits) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 6);
    // Any place: only the reading and the limits are judged here.
    const auto finish = std::optional(telemetry::Point{47.0, 14.0});
    const std::string limits =
        "Track context exceeds the analysis limits or contains invalid geometry.";
    // Breaks two rules at once: the name is a number and there are no sectors. The expected
    // message is the one about the name, so this case would fail if the limits were judged before
    // the whole track had been read.
    Json unnamed = track_with_sectors(*finish, 0);
    unnamed["name"] = 7;
    struct Case {
        std::string name;
        Json track;
        std::string message;  // empty: accepted
    };
    // The accepted range is 1 to 64 sectors. The table takes both ends of it and the nearest
    // counts outside, 0 and 65.
    const std::vector<Case> cases = {
        {"no sector", track_with_sectors(*finish, 0), limits},
        {"65 sectors", track_with_sectors(*finish, 65), limits},
        {"no sector and a name that is no text", unnamed,
         "invalid type: number 7, expected a string"},
        {"one sector", track_with_sectors(*finish, 1), ""},
        {"64 sectors", track_with_sectors(*finish, 64), ""},
    };
    std::uint64_t revision = 0;
    for (const Case& c : cases) {
        Json query = query_of(outing.id, outing.boundary,
                              {{"query", "laps"}, {"offset", 0}, {"limit", 4}, {"sectors", false}});
        // The revision goes up for every case, the refused ones too. The first three cases use 1
        // to 3 and are refused, so "one sector" is sent with 4 and "64 sectors" with 5, and the
        // reply has to name exactly that number. Refused contexts therefore must not upset the
        // revisions of later ones.
        query["analysis_context"] = {{"revision", ++revision},
                                     {"native_revision", outing.boundary.native_revision},
                                     {"value", {{"track", c.track}}}};
        const Json reply = worker.request("telemetry", query);
        if (c.message.empty()) {
            EXPECT_EQ(reply["value"]["context_revision"], revision) << c.name << reply.dump();
            continue;
        }
        ASSERT_TRUE(reply["error"].is_object()) << c.name;
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << c.name;
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
    }
}

// A track's definition identity is the track's alone: two outings analysed with the same track
// name the same definition, the one the track library gives the track's file, while each names
// the track as loaded with it under its own source.
TEST(TelemetryQuery, OneTrackHasOneDefinitionWhicheverOutingItIsLoadedWith) {
    WorkerProcess worker;
    // The same file is admitted under two ids, so the two analyses differ in their source alone.
    // Any difference between the replies then comes from the outing's identity and not from its
    // data.
    const AdmittedOuting first = admit(worker, "ibt/amg.ibt", 21);
    const AdmittedOuting second = admit(worker, "ibt/amg.ibt", 22);
    const telemetry::Track track(
        47.0, 14.0, {{47.0, 14.0}, {47.001, 14.0}, {47.001, 14.002}, {47.0, 14.002}},
        {telemetry::Sector{.name = "S1", .start_point = {47.001, 14.0}}}, "Ring");
    // Both outings receive their context with revision 1, and the track is written anew from the
    // same object for each request, so the worker sees equal track content twice.
    auto analysed = [&](const AdmittedOuting& outing) {
        Json query = query_of(outing.id, outing.boundary,
                              {{"query", "laps"}, {"offset", 0}, {"limit", 4}, {"sectors", false}});
        query["analysis_context"] = {{"revision", 1},
                                     {"native_revision", outing.boundary.native_revision},
                                     {"value", {{"track", telemetry::track_to_json_value(track)}}}};
        return worker.value_of("telemetry", query);
    };
    const Json one = analysed(first);
    const Json other = analysed(second);
    // Must be a string before the comparisons: two null definitions would also be equal, and the
    // test would then prove nothing. The dumped reply is cut to 400 characters to keep a failure
    // readable.
    ASSERT_TRUE(one["track_definition"].is_string()) << one.dump().substr(0, 400);
    EXPECT_EQ(one["track_definition"], other["track_definition"]);
    EXPECT_NE(one["track"], other["track"]);
    EXPECT_NE(one["track"], one["track_definition"]);

    // The folder object has to stay alive until the library request has been answered, since the
    // worker reads the saved file by its path. The track is saved before that request for the same
    // reason.
    const testing::TempFolder folder;
    const auto file = folder.path / "Ring.ktrck";
    ASSERT_TRUE(telemetry::save_track_file(track, file));
    const Json inspected =
        worker.value_of("track_library", {{"root", folder.path.string()},
                                          {"operation", "inspect_file"},
                                          {"arguments", {{"path", file.string()}}}});
    EXPECT_EQ(inspected["track"]["id"], one["track_definition"]);
}

// The whole query is read, its kind's members too, before the source is looked for.
TEST(TelemetryQuery, AnAggregateQueryIsReadWholeBeforeItsSourceIsLookedFor) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 7);
    const Json channel =
        channel_json(telemetry::TelemetryFile::from_storage(outing.storage).channels()[0]);
    const std::string no_variant =
        "data did not match any variant of untagged enum RangeAggregation";
    // Has the shape of a script aggregation, although its source returns an empty table. With a
    // source that is not admitted the query is refused as unavailable, which shows that reading
    // the record does not depend on what the script returns.
    const Json script = {{"script", {{"source", "return {}"}, {"path", "a.luau"}}}};
    // The shared end of two aggregation scripts, including the brace that closes the table each of
    // them opens. It counts calls of `on_sample`: the state starts at 0, goes up by one per call,
    // and is the result.
    const std::string callbacks =
        "init = function() return { n = 0 } end, on_sample = function(state) state.n += 1 end, "
        "result = function(state) return state.n end }";
    // Declares a channel input `x` with neither a binding nor a default, so the script reads well
    // as a record but cannot be run. Only the case with an admitted source gets far enough to be
    // told so.
    const Json reads_channel = {
        {"script",
         {{"source",
           "return { kind = 'aggregation', name = 'c', inputs = { { name = 'x', kind = "
           "'channel' } }, " +
               callbacks}}}};
    const Json counts = {
        {"script", {{"source", "return { kind = 'aggregation', name = 'count', " + callbacks}}}};
    struct Case {
        std::string name;
        Json aggregations;
        bool admitted;
        std::string code;
        std::string message;
    };
    // Faults in reading are tried with an unadmitted source and still report `invalid_arguments`;
    // well-formed aggregations with the same source report `unavailable`. The two groups together
    // fix the order: the aggregations are read first, then the source is looked for.
    const std::vector<Case> cases = {
        {"unknown name, unadmitted source", {"average"}, false, "invalid_arguments", no_variant},
        {"a number, unadmitted source", {"min", 3}, false, "invalid_arguments", no_variant},
        {"a script without source",
         {{{"script", {{"path", "a.luau"}}}}},
         false,
         "invalid_arguments",
         no_variant},
        {"a script with an unknown member",
         {{{"script", {{"source", "x"}, {"nope", 1}}}}},
         false,
         "invalid_arguments",
         no_variant},
        {"a script, unadmitted source",
         {script},
         false,
         "unavailable",
         "The telemetry source is not in this worker."},
        {"names, unadmitted source",
         {"min", "current"},
         false,
         "unavailable",
         "The telemetry source is not in this worker."},
        {"a script with an unbound channel input, admitted source",
         {"min", reads_channel},
         true,
         "invalid_arguments",
         "Input 'x' of c: Bind a channel or declare a default."},
    };
    for (const Case& c : cases) {
        // The id 98 is not admitted in this test, but it is sent with the real outing's boundary,
        // so the missing source is the only thing wrong outside the query's own members.
        const Uuid id = c.admitted ? outing.id : source_id(98);
        const Json query = query_of(id, outing.boundary,
                                    {{"query", "aggregate"},
                                     {"offset", 0},
                                     {"count", 100},
                                     {"channels", {channel}},
                                     {"aggregations", c.aggregations}});
        const Json reply = worker.request("telemetry", query);
        ASSERT_TRUE(reply["error"].is_object()) << c.name << reply.dump();
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name;
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
    }
    const Json summaries =
        worker.value_of("telemetry", query_of(outing.id, outing.boundary,
                                              {{"query", "aggregate"},
                                               {"offset", 0},
                                               {"count", 100},
                                               {"channels", {channel}},
                                               {"aggregations", {"first", "max", counts}}}));
    // The summaries are read in the order the aggregations were asked for: index 2 is the counting
    // script, after `first` and `max`. Its count must equal the column's `valid_count`, which
    // means that `on_sample` ran once for each valid sample.
    const Json& column = summaries["result"]["columns"][0];
    ASSERT_EQ(column["summaries"].size(), 3u);
    EXPECT_EQ(column["summaries"][2]["status"], "complete") << column;
    EXPECT_EQ(column["summaries"][2]["value"], column["valid_count"]);

    // Bound to the same channel, the script reads it beside every sample.
    Json bound = reads_channel;
    bound["script"]["inputs"] = {{"x", {{"channel", channel}}}};
    const Json read = worker.value_of("telemetry", query_of(outing.id, outing.boundary,
                                                            {{"query", "aggregate"},
                                                             {"offset", 0},
                                                             {"count", 100},
                                                             {"channels", {channel}},
                                                             {"aggregations", {bound}}}));
    const Json& scripted = read["result"]["columns"][0]["summaries"][0];
    EXPECT_EQ(scripted["status"], "complete") << scripted.dump();
    EXPECT_EQ(scripted["channel_inputs"]["x"], channel);
    // The channel bound as an input must not turn up as a further column; only the channel listed
    // in `channels` gets one.
    EXPECT_EQ(read["result"]["columns"].size(), 1u);
}

TEST(TelemetryBatch, SixteenQueriesAnswerAsTheyDoAlone) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 4);
    const auto channels = telemetry::TelemetryFile::from_storage(outing.storage).channels();
    Json queries = Json::array();
    // Every fourth query asks for laps, that is those at positions 3, 7, 11 and 15. The other
    // twelve are raw pages of 64 rows starting at 100 times their position, from 0 to 1400, over
    // channels taken in turn. Mixed kinds and different pages would show up results placed under
    // the wrong query.
    for (std::uint64_t i = 0; i < 16; ++i) {
        queries.push_back(
            i % 4 == 3
                ? query_of(outing.id, outing.boundary,
                           {{"query", "laps"}, {"offset", 0}, {"limit", 8}, {"sectors", false}})
                : raw_query(outing, i * 100, 64, {channels[i % channels.size()]}));
    }
    const Json batch = worker.value_of("telemetry_batch", {{"queries", queries}});
    ASSERT_EQ(batch["count"], 16);
    EXPECT_EQ(batch["status"], "complete");
    EXPECT_EQ(batch["snapshot_semantics"], "one_coherent_revision_per_outing");
    for (std::size_t i = 0; i < 16; ++i) {
        // The same query is sent again alone and the two answers are compared whole, not only
        // their results, so a batch entry has to carry the same surrounding members as a single
        // reply.
        EXPECT_EQ(batch["results"][i], worker.value_of("telemetry", queries[i])) << i;
    }
}

TEST(TelemetryBatch, RefusalsEndTheBatchAndNameTheFailingQuery) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 5);
    const Json good = raw_query(
        outing, 0, 8, {telemetry::TelemetryFile::from_storage(outing.storage).channels()[0]});
    struct Case {
        std::string name;
        Json queries;
        std::string message;
        // Zero-based position of the query at fault. Without a value the index is not checked, as
        // in the cases where the batch has a wrong size or contains only a refused kind.
        std::optional<std::uint64_t> query_index;
    };
    // The case with a failure before a refused kind fixes the order of work: the bad channel at
    // position 1 is reported although an export follows at position 2, so the batch is not
    // screened for refused kinds beforehand. The sizes 0 and 17 lie just outside the allowed one
    // to sixteen.
    const std::vector<Case> cases = {
        {"empty", Json::array(), "Use one to sixteen queries per batch.", std::nullopt},
        {"seventeen", Json(std::vector<Json>(17, good)), "Use one to sixteen queries per batch.",
         std::nullopt},
        {"export", Json::array({query_of(outing.id, outing.boundary, {{"query", "export"}})}),
         "This operation is not a read-only batch query.", std::nullopt},
        {"third fails", Json::array({good, good, raw_query(outing, 0, 8, {{"x", "y"}})}),
         "Recorded channel 'x::y' is unavailable.", 2},
        {"a failure before a refused kind",
         Json::array({good, raw_query(outing, 0, 8, {{"x", "y"}}),
                      query_of(outing.id, outing.boundary, {{"query", "export"}})}),
         "Recorded channel 'x::y' is unavailable.", 1},
        {"prepared raw not stored",
         Json::array({query_of(outing.id, outing.boundary, {{"query", "__prepared_raw"}})}),
         "Prepared raw page does not match this batch entry.", 0},
    };
    for (const Case& c : cases) {
        const Json reply = worker.request("telemetry_batch", {{"queries", c.queries}});
        ASSERT_TRUE(reply["error"].is_object()) << c.name;
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
        if (c.query_index) {
            EXPECT_EQ(reply["error"]["details"]["query_index"], *c.query_index) << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

// Keeps the order of the list, because the tests match reply columns to their own channel lists by
// position.
Json names_json(const std::vector<telemetry::ChannelName>& channels) {
    Json names = Json::array();
    for (const auto& name : channels) {
        names.push_back(channel_json(name));
    }
    return names;
}

TEST(TelemetryQuery, ResampledAndPlotSeriesFollowTheRecordedSamples) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 6);
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(outing.storage);
    const auto channels = file.channels();
    std::vector<telemetry::ChannelName> floats;
    for (const auto& name : channels) {
        // Sample 0 alone decides whether a channel holds floats. The comparisons below read
        // expected values as floats and dereference them directly, so other value types are passed
        // over and the first three float channels are used.
        const auto sample = file.channel_values_in(name, 0, 0);
        if (sample && sample->is_float() && floats.size() < 3) {
            floats.push_back(name);
        }
    }
    ASSERT_EQ(floats.size(), 3u);
    // A grid on the samples' own times reads those samples, whichever interpolation.
    const double t0 = file.time_at_sample(100);
    const double step = file.time_at_sample(101) - t0;
    for (const char* interpolation : {"previous", "linear"}) {
        // With a count of 1 the grid consists of the start time alone, the time of sample 100.
        // Taking the previous sample and interpolating linearly must agree there, so one expected
        // value serves both modes.
        const Json result =
            worker.value_of("telemetry", query_of(outing.id, outing.boundary,
                                                  {{"query", "resampled"},
                                                   {"start", t0},
                                                   {"step", step},
                                                   {"count", 1},
                                                   {"interpolation", interpolation},
                                                   {"channels", names_json(floats)}}))["result"];
        ASSERT_EQ(result["mode"], "resampled") << interpolation;
        for (std::size_t c = 0; c < floats.size(); ++c) {
            const auto expected = file.channel_values_in(floats[c], 100, 100)->value_as_float(0);
            EXPECT_DOUBLE_EQ(result["columns"][c]["values"][0].get<double>(), *expected);
        }
    }
    // Before the recording there is no value.
    const Json before =
        worker.value_of("telemetry", query_of(outing.id, outing.boundary,
                                              {{"query", "resampled"},
                                               {"start", file.time_at_sample(0) - 10.0},
                                               {"step", 1.0},
                                               {"count", 2},
                                               {"interpolation", "previous"},
                                               {"channels", names_json({floats[0]})}}))["result"];
    EXPECT_TRUE(before["columns"][0]["values"][0].is_null());

    const std::uint64_t rows = file.sample_count();
    const Json plot =
        worker.value_of("telemetry", query_of(outing.id, outing.boundary,
                                              {{"query", "plot"},
                                               {"offset", 0},
                                               {"count", rows},
                                               {"max_points", 200},
                                               {"channels", names_json(floats)}}))["result"];
    EXPECT_EQ(plot["mode"], "plot");
    EXPECT_EQ(plot["original_count"], rows);
    for (const Json& column : plot["columns"]) {
        const auto& indices = column["indices"];
        // The plot may return fewer points than asked for but never more. The first and last rows
        // must be among them, so the drawn line spans the full range. Since `sparsified` has to be
        // true, the recording needs more than 200 rows.
        ASSERT_LE(indices.size(), 200u);
        EXPECT_EQ(indices.front(), 0);
        EXPECT_EQ(indices.back(), rows - 1);
        EXPECT_TRUE(column["sparsified"].get<bool>());
        // Finds the column's position by subtracting the address of the first element, which works
        // only because the loop variable is a reference into the same array. Looping over copies
        // would make the difference meaningless.
        const auto& name = floats[&column - &plot["columns"][0]];
        // The values are compared with the recorded samples at the returned indices, so the plot
        // has to pick existing rows and not average them. Every 17th point is checked, at most
        // twelve for 200 points.
        for (std::size_t k = 0; k < indices.size(); k += 17) {
            const auto expected = file.channel_values_in(name, indices[k].get<std::uint64_t>(),
                                                         indices[k].get<std::uint64_t>())
                                      ->value_as_float(0);
            EXPECT_DOUBLE_EQ(column["values"][k].get<double>(), *expected);
        }
    }
    // One display point is refused since, as the check above shows, a plot keeps both the first
    // and the last row. The offset and count are ordinary, which leaves `max_points` as the only
    // reason.
    const Json refused = worker.request("telemetry", query_of(outing.id, outing.boundary,
                                                              {{"query", "plot"},
                                                               {"offset", 0},
                                                               {"count", 10},
                                                               {"max_points", 1},
                                                               {"channels", names_json(floats)}}));
    EXPECT_EQ(refused["error"]["message"],
              "Use at least two display points and an offset inside the snapshot.");
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

TEST(TelemetryQuery, InspectDescribesEveryChannelAndThePredefinedOnes) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 8);
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(outing.storage);
    const Json inspection = worker.value_of(
        "telemetry", query_of(outing.id, outing.boundary, {{"query", "inspect"}}))["result"];
    EXPECT_EQ(inspection["samples"], file.sample_count());
    // The member is absent when no math channels were sent. The request at the end of this test
    // sends them and gets the member back.
    EXPECT_FALSE(inspection.contains("math_channels"));
    const auto channels = file.channels();
    ASSERT_EQ(inspection["channels"].size(), channels.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const Json& entry = inspection["channels"][i];
        EXPECT_EQ(entry["name"], channel_json(channels[i])) << i;
        ids.insert(entry["id"].get<std::string>());
    }
    EXPECT_EQ(ids.size(), channels.size());  // every channel its own id
    const Json& predefined = inspection["predefined"];
    // The predefined channels are checked by position, so the count and the order are both part of
    // the contract. Inserting a new one ahead of `delta_t` would move it from index 18 and fail
    // here.
    ASSERT_EQ(predefined.size(), 26u);
    EXPECT_EQ(predefined[0]["name"], "speed");
    EXPECT_EQ(predefined[0]["availability"], "available_by_mapping");
    EXPECT_EQ(predefined[18]["name"], "delta_t");
    // No reference lap and no track are given in this request. Channels that depend on them are
    // still listed, marked as unavailable with the reason, and are not left out.
    EXPECT_EQ(predefined[18]["availability"], "unavailable");
    EXPECT_EQ(predefined[18]["reason"], "A reference lap is required");
    EXPECT_EQ(predefined[18]["unit"], Json({{"Time", "Seconds"}}));
    EXPECT_EQ(predefined[17]["reason"], "Track geometry is required");
    EXPECT_EQ(inspection["channel_configuration"]["sample_time_unit"], "s");
    // What a source configuration change names as the configuration it was made against.
    EXPECT_EQ(inspection["channel_configuration"]["revision"],
              telemetry::Configuration::of_file(file).fingerprint());
    EXPECT_EQ(inspection["logical_session"].size(), 16u);

    // The 15 predefined channels as the file's configuration assigns them.
    const Json& configuration = inspection["channel_configuration"];
    const Json& mappings = configuration["mappings"];
    ASSERT_EQ(mappings.size(), 15u);
    const auto names = file.mandatory_channel_names();
    EXPECT_EQ(mappings[0]["label"], "Speed");
    EXPECT_EQ(mappings[0]["required"], true);
    EXPECT_EQ(mappings[0]["value_type"], "float");
    // The worker's mapping is compared with the channel the library names for the speed role in
    // the same file, so a change of the recording does not need a new expected name here.
    EXPECT_EQ(mappings[0]["channel"], channel_json(names.speed()));
    EXPECT_NE(mappings[0]["assignment"], "unavailable");
    EXPECT_EQ(mappings[0]["allowed_source_units"].size(), 4u);
    EXPECT_EQ(mappings[7]["name"], "Steering Angle");
    EXPECT_EQ(mappings[7]["value_type"], "any");
    EXPECT_EQ(mappings[10]["allowed_source_units"][0]["family"], "Rpm");
    EXPECT_EQ(configuration["allowed_time_units"][2],
              Json({{"value", {{"Time", "Seconds"}}}, {"label", "s"}, {"family", "Time"}}));

    // Math channel descriptions come back in request order.
    Json with_math = query_of(outing.id, outing.boundary, {{"query", "inspect"}});
    // These descriptions stand beside the query's other arguments. They hold a name only, with no
    // path or source, and the expected answer is the very same list, so `inspect` hands them back
    // without evaluating them.
    with_math["math_channels"] = Json::array({{{"name", "a"}}, {{"name", "b"}}});
    const Json described = worker.value_of("telemetry", with_math)["result"];
    EXPECT_EQ(described["math_channels"], with_math["math_channels"]);
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

// A math channel of twice the outing time at every sample.
Json doubled_time(const std::string& name) {
    // The name appears both in the record and inside the script. Since the emitted value depends
    // on nothing but the sample's time, tests can work out the expected result from the library's
    // timestamps without reading any channel.
    return {{"name", name},
            {"path", name + ".luau"},
            {"source", "return { name = \"" + name +
                           "\", kind = \"math\", unit = \"s\",\n"
                           "  on_sample = function(state, sample, emit)\n"
                           "    emit { timestamp = sample.time, value = sample.time * 2 }\n"
                           "  end }\n"}};
}

TEST(TelemetryQuery, RequestMathChannelsAreReadLikeRecordedOnes) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "vbo/25IR05_RdAm_FP1_Run05_TL.vbo", 9);
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(outing.storage);
    Json query = raw_query(outing, 200, 50, {{"math", "twice"}});
    Json with_module = doubled_time("twice");
    // The script does not load this module. It is there so that the description has a module to
    // list, which shows that modules sent with the definition are named whether the script uses
    // them or not.
    with_module["modules"] = {{"sources", {{"lib/gain.luau", "return 2"}}}};
    query["math"] = Json::array({with_module});
    const Json reply = worker.value_of("telemetry", query);
    ASSERT_TRUE(reply.contains("math"));
    ASSERT_EQ(reply["math"].size(), 1u);
    const Json& description = reply["math"][0];
    EXPECT_EQ(description["name"], "twice");
    EXPECT_EQ(description["channel"], Json({{"system", "math"}, {"name", "twice"}}));
    // Counts values over the whole file although the page holds only 50 rows. The script is
    // replayed from the start of the outing, and the requested page is then cut from its output.
    EXPECT_EQ(description["value_count"], file.sample_count());
    EXPECT_EQ(description["evaluation"], "replayed_from_outing_start");
    // Modules are named by the SHA-256 of their source, never with their text.
    EXPECT_EQ(description["modules"],
              Json({{"lib/gain.luau",
                     "8373f7e086bb27784827ef8f2f4ae118e05d58b67f513f82c2316dc57b0d896c"}}));
    const Json& values = reply["result"]["columns"][0]["values"];
    ASSERT_EQ(values.size(), 50u);
    for (std::size_t row = 0; row < 50; row += 7) {
        // Row `row` of the page is sample 200 + `row` of the file, and the script doubles its
        // time. The tolerance allows for rounding on the way from the script to the JSON text.
        EXPECT_NEAR(values[row].get<double>(), 2.0 * file.time_at_sample(200 + row), 1e-9);
    }
    // Each definition is read whole as its record before anything is evaluated.
    Json without_path = doubled_time("twice");
    without_path.erase("path");
    Json unknown = doubled_time("twice");
    unknown["unit"] = "s";
    // The array case shows that a definition may also be read by position: `["twice"]` is not
    // refused for being an array but for having one element where six are expected.
    for (const auto& [spec, message] : std::vector<std::pair<Json, std::string>>{
             {without_path, "missing field `path`"},
             {unknown,
              "unknown field `unit`, expected one of `name`, `path`, `source`, "
              "`modules`, `overrides`, `settings`"},
             {Json::array({"twice"}),
              "invalid length 1, expected struct MathSpec with 6 elements"}}) {
        Json refused = query;
        refused["math"] = Json::array({spec});
        EXPECT_EQ(worker.request("telemetry", refused)["error"]["message"], message);
    }
    // Without math the channel is not there, and the reply has no "math".
    const Json plain = worker.request("telemetry", raw_query(outing, 200, 50, {{"math", "twice"}}));
    EXPECT_EQ(plain["error"]["message"], "Recorded channel 'math::twice' is unavailable.");
    Json laps = query_of(outing.id, outing.boundary,
                         {{"query", "laps"}, {"offset", 0}, {"limit", 4}, {"sectors", false}});
    EXPECT_FALSE(worker.value_of("telemetry", laps).contains("math"));

    // Eight are evaluated, nine refused.
    Json eight = raw_query(outing, 0, 10, {{"math", "m7"}});
    for (int i = 0; i < 8; ++i) {
        eight["math"].push_back(doubled_time("m" + std::to_string(i)));
    }
    Json nine = eight;
    nine["math"].push_back(doubled_time("m8"));
    EXPECT_EQ(worker.value_of("telemetry", eight)["math"].size(), 8u);
    EXPECT_EQ(worker.request("telemetry", nine)["error"]["message"],
              "Select at most 8 math channels per request.");
    Json broken = raw_query(outing, 0, 10, {{"math", "x"}});
    broken["math"] = Json::array({{{"name", "x"}, {"source", "return 5"}}});
    EXPECT_EQ(worker.request("telemetry", broken)["error"]["code"], "invalid_arguments");
}

// A math channel of a channel input times a gain, the gain read from a setting.
Json scaled_speed(const std::string& name, Json overrides, Json settings) {
    return {
        {"name", name},
        {"path", name + ".luau"},
        {"source", "return { name = \"" + name +
                       "\", kind = \"math\", unit = \"m/s\",\n"
                       "  inputs = {\n"
                       "    { name = \"speed\", kind = \"channel\", default = { predefined = "
                       "\"speed\" } },\n"
                       "    { name = \"gain\", kind = \"number\", setting = \"gain\", default = 1 "
                       "},\n"
                       "  },\n"
                       "  init = function(params) return { gain = params.gain } end,\n"
                       "  on_sample = function(state, sample, emit)\n"
                       "    local v = sample.channels.speed\n"
                       "    emit { timestamp = sample.time, value = v and v * state.gain }\n"
                       "  end }\n"},
        {"overrides", std::move(overrides)},
        {"settings", std::move(settings)}};
}

TEST(TelemetryQuery, RequestMathAppliesItsOverridesAndSettings) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "vbo/25IR05_RdAm_FP1_Run05_TL.vbo", 11);
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(outing.storage);
    // The return type is deduced as a value, so the column is copied out of the temporary reply
    // before that is destroyed. Returning a reference here would leave the caller with a dangling
    // one.
    auto values_of = [&](Json spec) {
        Json query = raw_query(outing, 300, 20, {{"math", "scaled"}});
        query["math"] = Json::array({std::move(spec)});
        return worker.value_of("telemetry", query)["result"]["columns"][0]["values"];
    };
    const Json plain = values_of(scaled_speed("scaled", Json::object(), Json::object()));
    // Only the gain changes from the plain request, so each value must be three times the plain
    // one at the same row. A speed of 20 would have to arrive as 60.
    const Json tripled = values_of(
        scaled_speed("scaled", Json::object(), {{"gain", {{"value", 3.0}, {"unit", nullptr}}}}));
    // The input bound to the time channel in place of the speed.
    const Json on_time =
        values_of(scaled_speed("scaled", {{"speed", {{"predefined", "time"}}}}, Json::object()));
    ASSERT_EQ(plain.size(), 20u);
    for (std::size_t row = 0; row < 20; row += 3) {
        EXPECT_NEAR(tripled[row].get<double>(), 3 * plain[row].get<double>(), 1e-9);
        EXPECT_NEAR(on_time[row].get<double>(), file.time_at_sample(300 + row), 1e-9);
    }
    Json unknown = raw_query(outing, 0, 10, {{"math", "scaled"}});
    unknown["math"] = Json::array(
        {scaled_speed("scaled", {{"speed", {{"predefined", "warp"}}}}, Json::object())});
    EXPECT_EQ(worker.request("telemetry", unknown)["error"]["message"],
              "Math channel 'scaled': Unknown predefined channel 'warp'.");
}

// A small outing built in place: rows 1 and 2 share a time, as do rows 4 and 5,
// and a pedal channel plays the throttle role while the clutch role is unassigned.
AdmittedOuting admit_small(WorkerProcess& worker, std::uint8_t id) {
    namespace small = telemetry::testing;
    auto samples =
        small::samples_with({0.0, 1.0, 1.0, 2.0, 3.0, 3.0, 4.0},
                            {small::float_channel("pedal", {10, 20, 30, 40, 50, 60, 70})});
    // The role has to be assigned before `samples` is moved into the build below. The channel is
    // called `pedal` so that a binding to `throttle` can only succeed through the assigned role
    // and not through a matching name.
    EXPECT_TRUE(samples.mandatory_channel_names
                    .set(telemetry::LabeledChannel::Throttle, small::named("pedal"))
                    .has_value());
    // Takes the storage from the file built in memory, after which the outing is admitted in the
    // same way as one opened from test data.
    AdmittedOuting outing{small::build(std::move(samples)).storage(), source_id(id), {}};
    outing.boundary = admit_recorded_file(worker, outing.id, outing.storage);
    return outing;
}

TEST(TelemetryQuery, RequestMathGivesRowsThatShareATimeTheValueOfThatTime) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit_small(worker, 13);
    Json query = raw_query(outing, 0, 7, {{"math", "twice"}});
    query["math"] = Json::array({doubled_time("twice")});
    const Json reply = worker.value_of("telemetry", query);
    // The times are 0, 1, 1, 2, 3, 3 and 4, so doubling gives 2 at rows 1 and 2 and 6 at rows 4
    // and 5. Rows with the same time must both carry the value; neither may be null or dropped.
    EXPECT_EQ(reply["result"]["columns"][0]["values"], Json({0.0, 2.0, 2.0, 4.0, 6.0, 6.0, 8.0}));
    // Counts the seven rows, not the five distinct times among them.
    EXPECT_EQ(reply["math"][0]["value_count"], 7);
}

TEST(TelemetryQuery, RequestMathBindsOnlyThePredefinedRolesTheOutingAssigns) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit_small(worker, 14);
    // Binds the script's `speed` input to the given role and returns the whole reply, as one
    // caller expects a value and the other an error.
    const auto bound_to = [&](const char* predefined) {
        Json query = raw_query(outing, 0, 7, {{"math", "scaled"}});
        query["math"] = Json::array(
            {scaled_speed("scaled", {{"speed", {{"predefined", predefined}}}}, Json::object())});
        return worker.request("telemetry", query);
    };
    const Json throttle = bound_to("throttle");
    ASSERT_TRUE(throttle["error"].is_null()) << throttle.dump();
    // Row 0 of `pedal` is 10 and the gain is 1, so 10.0 shows that the throttle role led to that
    // channel.
    EXPECT_EQ(throttle["value"]["result"]["columns"][0]["values"][0], 10.0);
    // A role that exists but has no channel in this outing gets the same message as a name that
    // does not exist at all, such as `warp` in the test before. The reply does not tell the two
    // apart.
    for (const char* unassigned : {"clutch", "yaw_rate"}) {
        const Json refused = bound_to(unassigned)["error"];
        EXPECT_EQ(refused["code"], "invalid_arguments") << unassigned;
        EXPECT_EQ(refused["message"], std::string("Math channel 'scaled': Unknown predefined "
                                                  "channel '") +
                                          unassigned + "'.");
    }
}

TEST(TelemetryQuery, RequestMathRefusesWhatCannotBeEvaluatedAsDefined) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "vbo/25IR05_RdAm_FP1_Run05_TL.vbo", 12);
    // Returns only the error and leaves it to the caller to compare the message or the details.
    // The page always asks for the channel `m`, so the definitions passed in use that name.
    const auto refusal = [&](Json math) {
        Json query = raw_query(outing, 0, 10, {{"math", "m"}});
        query["math"] = std::move(math);
        return worker.request("telemetry", query)["error"];
    };
    const auto spec = [](std::string source) {
        return Json{{"name", "m"}, {"path", "m.luau"}, {"source", std::move(source)}};
    };
    // Ends with the brace that closes the table opened by the scripts below. It emits a constant
    // at each sample, so the refusals can come only from the inputs or the kind declared before
    // it.
    const std::string callback =
        "on_sample = function(state, sample, emit) emit { timestamp = sample.time, value = 1 } "
        "end }";
    const Json unbound = spec(
        "return { name = 'm', kind = 'math', inputs = { { name = 'speed', kind = 'channel' } }, " +
        callback);
    const Json unresolved = refusal(Json::array({unbound}));
    EXPECT_EQ(unresolved["message"],
              "Math channel 'm': m.luau has unresolved required inputs. Bind them with the "
              "arguments of a math definition.")
        << unresolved.dump();
    // Besides the message, the error carries the open inputs as data, so a caller can see which
    // one to bind without taking the text apart.
    EXPECT_EQ(unresolved["details"]["status"], "requires_configuration");
    ASSERT_EQ(unresolved["details"]["inputs"].size(), 1u);
    EXPECT_EQ(unresolved["details"]["inputs"][0]["name"], "speed");
    EXPECT_EQ(unresolved["details"]["inputs"][0]["mode"], "unavailable");

    const Json events = spec("return { name = 'm', kind = 'events', " + callback);
    EXPECT_EQ(refusal(Json::array({events}))["message"],
              "Math channel 'm': m.luau is an events script, not a math script.");

    EXPECT_EQ(refusal(Json::array({doubled_time("m"), doubled_time("m")}))["message"],
              "Math channel 'm' is defined twice.");

    const std::string size_text =
        "Math channel 'm': Scripts are limited to 512 KiB of source including required modules "
        "and 64 input bindings.";
    // A source of exactly 512 KiB is evaluated; one byte more is refused.
    Json at_limit = doubled_time("m");
    // The two hyphens begin a Luau comment on the last line, so the filling with `x` is part of
    // that comment and the script stays valid. The resize then sets the length to 524288 bytes,
    // which is 512 times 1024.
    std::string padded = at_limit["source"].get<std::string>() + "--";
    padded.resize(524'288, 'x');
    at_limit["source"] = padded;
    Json exact = raw_query(outing, 0, 10, {{"math", "m"}});
    exact["math"] = Json::array({at_limit});
    const Json evaluated = worker.request("telemetry", exact);
    EXPECT_TRUE(evaluated["error"].is_null()) << evaluated["error"].dump();
    Json large = at_limit;
    // A single further `x` still belongs to the comment, so the script would behave the same. The
    // size is the only thing that can be refused.
    large["source"] = padded + "x";
    EXPECT_EQ(refusal(Json::array({large}))["message"], size_text);

    // 65 bindings are refused before the script is read; 64 pass that check.
    const auto bound = [&](int count) {
        Json math = doubled_time("m");
        math["overrides"] = Json::object();
        for (int i = 0; i < count; ++i) {
            math["overrides"]["input_" + std::to_string(i)] = {{"number", i}};
        }
        return refusal(Json::array({math}))["message"];
    };
    EXPECT_NE(bound(64), size_text);
    EXPECT_EQ(bound(65), size_text);
}

}  // namespace
}  // namespace kelvanor::worker

namespace kelvanor::worker {
namespace {

// A malformed math definition or detector selection is a fault of the
// request's reading: it is refused before the source is looked up or any
// query is prepared.
TEST(TelemetryQuery, MalformedRecordsInsideTheArgumentsAreRefusedBeforeAnyWork) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 4);
    Json query = raw_query(outing, 0, 10, {{"math", "m"}});
    // This source is not the admitted one, and the math definition below has no `path`. Reporting
    // the missing field and not the unknown source shows which of the two is checked first.
    query["source"] = "00000000-0000-4000-8000-0000000000ff";
    query["math"] = Json::array({{{"name", "m"}, {"source", "return {}"}}});
    const Json unknown_source = worker.request("telemetry", query)["error"];
    EXPECT_EQ(unknown_source["code"], "invalid_arguments");
    EXPECT_EQ(unknown_source["message"], "missing field `path`");

    const Json spec = {{"name", "m"},
                       {"path", "m.luau"},
                       {"source", "return {}"},
                       {"overrides", {{"speed", {{"number", "fast"}}}}}};
    // The text "fast" fits no kind of binding where a number is expected. The target and the
    // reference are null in the same request, so the message about the binding shows that the math
    // records are read before those are judged.
    const Json reference = worker.request(
        "telemetry_reference", {{"target", nullptr},
                                {"reference", nullptr},
                                {"reference_lap", "00000000-0000-4000-8000-000000000001"},
                                {"selection", {{"query", "compare"}, {"laps", Json::array()}}},
                                {"math", Json::array({spec})}})["error"];
    EXPECT_EQ(reference["code"], "invalid_arguments");
    EXPECT_EQ(reference["message"], "data did not match any variant of untagged enum Binding");

    Json detector = query_of(outing.id, outing.boundary,
                             {{"query", "detector_events"}, {"selection", {{"limit", 5}}}});
    // Again two faults at once: an unknown source and a selection without its `page`. The
    // selection must be the one reported.
    detector["source"] = "00000000-0000-4000-8000-0000000000ff";
    const Json selection = worker.request("telemetry", detector)["error"];
    EXPECT_EQ(selection["code"], "invalid_arguments");
    EXPECT_EQ(selection["message"], "missing field `page`");
}

TEST(TelemetryQuery, AnEvaluatedQueryRunsTheScriptOverItsResult) {
    WorkerProcess worker;
    const AdmittedOuting outing = admit(worker, "ibt/amg.ibt", 10);
    const auto channel = telemetry::TelemetryFile::from_storage(outing.storage).channels()[0];
    // The script sees the query's answer as `data`. Luau counts from 1, so `columns[1]` is the
    // first and only column, and `#` gives the length of its values, 25 for the 25 rows requested.
    Json reply = worker.request("telemetry_evaluate", raw_query(outing, 0, 25, {channel}),
                                "return #data.result.columns[1].values");
    ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
    const Json& value = reply["value"];
    EXPECT_EQ(value["value"], 25);
    EXPECT_EQ(value["source"], outing.id.to_string());
    EXPECT_EQ(value["input_boundary"], outing.boundary.through);
    EXPECT_EQ(value["time_origin"], "seconds_since_outing_start");
    EXPECT_TRUE(value["track"].is_null());
    // The script's value takes the place of the full result, while the members that describe the
    // source, the boundary and the time origin stay. The page itself must not be sent along.
    EXPECT_FALSE(value.contains("result"));
    EXPECT_FALSE(value.contains("math"));
    // A failed query ends the operation before the script runs.
    Json failed = worker.request("telemetry_evaluate", raw_query(outing, 0, 25, {{"x", "y"}}),
                                 "while true do end");
    EXPECT_EQ(failed["error"]["message"], "Recorded channel 'x::y' is unavailable.");
}

}  // namespace
}  // namespace kelvanor::worker
