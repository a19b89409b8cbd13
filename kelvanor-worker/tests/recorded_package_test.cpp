// Recorded packages described by their header alone, over the worker's pipes:
// the inspection as the library opens the header, the lap catalog the
// desktop program publishes, page by page, and raw rows from the one page the
// desktop program streams for a projection.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "telemetry-lib/laps/event_range_projection.hpp"
#include "telemetry-lib/recorded/raw_page_transfer.hpp"
#include "telemetry-lib/recorded/recorded_header_json.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::WorkerProcess;

// Queries a recorded package through its header alone, and through pages of rows or events
// streamed into the worker, and compares the answers with the library reading the same storage.
// Package captures the storage and builds the queries and analysis contexts. The inspection tests
// send a header and a query with no page; the projection tests first stream records as raw
// fragments through __input, then send the request that uses them up. That order matters: a page
// serves one projection, so the tests stream again before the next. The batch test stores such
// answers by index.
struct Package {
    telemetry::StorageHandle storage = testing::open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    // The members below are derived from the ones above them in declaration order. A Package given
    // another storage, as in the events test, therefore captures its snapshot, header and source
    // from that storage without further steps.
    telemetry::RecordedSnapshot snapshot =
        *telemetry::RecordedSnapshot::capture(storage, Uuid::random_v4().bytes);
    Json header = snapshot.header_json();
    // Queries name the recording by the logical session id in its own stream header, so source and
    // header agree from the start.
    Uuid source{.bytes = snapshot.header().stream.logical_session_id};

    Json query(Json kind, Json context = nullptr) const {
        Json query = {{"source", source.to_string()},
                      {"through", snapshot.record_count()},
                      {"native_revision", snapshot.header().revision}};
        // The members of the kind are merged beside the boundary, so a kind such as laps or raw
        // brings its own offset and limit. The analysis context is set after the merge and would
        // replace one given in the kind.
        query.update(kind);
        query["analysis_context"] = std::move(context);
        return query;
    }

    // Three published laps, the middle one last in its members after `sectors`.
    Json context(Json catalog_change = Json::object(), bool finished = true) const {
        // The laps are lap-0 to lap-2 with times 60, 61 and 62. The member order id, sectors,
        // time, number matters, because one test compares a returned lap as text.
        Json laps = Json::array();
        for (int i = 0; i < 3; ++i) {
            laps.push_back({{"id", "lap-" + std::to_string(i)},
                            {"sectors", Json::array({1.0, 2.0})},
                            {"time", 60.0 + i},
                            {"number", i}});
        }
        Json catalog = {{"version", 1},
                        {"source", source.to_string()},
                        {"native_revision", snapshot.header().revision},
                        {"track_definition", nullptr},
                        {"laps", laps}};
        // Changes are laid over a valid catalog, so a refusal case spoils one member, such as
        // version 2, and keeps the rest matching the source.
        catalog.update(catalog_change);
        return {{"revision", 2},
                {"native_revision", snapshot.header().revision},
                {"value", {{"finished", finished}, {"lap_catalog", catalog}}}};
    }
};

Json laps_kind(std::uint64_t offset, std::uint64_t limit, bool sectors) {
    return {{"query", "laps"}, {"offset", offset}, {"limit", limit}, {"sectors", sectors}};
}

TEST(RecordedInspection, TheHeaderAloneAnswersTheInspectionAndThePublishedLaps) {
    WorkerProcess worker;
    const Package package;
    const Json inspected = worker.value_of(
        "__recorded_inspect",
        {{"header", package.header}, {"query", package.query({{"query", "inspect"}})}});
    EXPECT_EQ(inspected["source"], package.source.to_string());
    EXPECT_EQ(inspected["input_boundary"], package.snapshot.record_count());
    // The expected channel count comes from the library opening the whole storage, while the
    // worker was given no more than the header.
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(package.storage);
    EXPECT_EQ(inspected["result"]["channels"].size(), file.channels().size())
        << inspected["result"].dump().substr(0, 400);

    // One lap from offset 1 out of three: the page must hold lap-1 and point on to offset 2, and
    // total still counts the whole catalog.
    const Json page =
        worker.value_of("__recorded_inspect",
                        {{"header", package.header},
                         {"query", package.query(laps_kind(1, 1, false), package.context())}});
    const Json& result = page["result"];
    EXPECT_EQ(result["total"], 3);
    EXPECT_EQ(result["next_offset"], 2);
    ASSERT_EQ(result["laps"].size(), 1u);
    // Without sectors the lap's last member stands where they stood.
    const Json expected = {{"id", "lap-1"}, {"number", 1}, {"time", 61.0}};
    // Compared as text so that the member order counts. The lap was published as id, sectors,
    // time, number; taking sectors out moves number into its place and gives id, number, time.
    EXPECT_EQ(result["laps"][0].dump(), expected.dump());
    // The limit of 5 reaches beyond the catalog, which is allowed: offset 2 leaves one lap, and
    // next_offset is null because nothing follows it.
    const Json last = worker.value_of(
        "__recorded_inspect", {{"header", package.header},
                               {"query", package.query(laps_kind(2, 5, true), package.context())}});
    EXPECT_TRUE(last["result"]["next_offset"].is_null());
    EXPECT_TRUE(last["result"]["laps"][0].contains("sectors"));

    // A recorded evaluation of the laps runs its script over the same answer.
    const Json evaluated =
        worker.request("__recorded_evaluate",
                       {{"header", package.header},
                        {"query", package.query(laps_kind(0, 3, false), package.context())}},
                       "return data.result.total");
    // The outer value belongs to the reply and the inner one is what the script returned, here the
    // total of the three published laps.
    EXPECT_EQ(evaluated["value"]["value"], 3) << evaluated.dump();
}

// The request is its header and its query, by key or by position; the
// header is any value to the request and is read as a header after it.
TEST(RecordedInspection, TheRequestReadsByKeyOrPositionAndItsHeaderAfterwards) {
    WorkerProcess worker;
    const Package package;
    const Json query = package.query({{"query", "inspect"}});
    const Json by_key =
        worker.value_of("__recorded_inspect", {{"header", package.header}, {"query", query}});
    // By position, the header comes first and the query second, with no room for a third element.
    const Json by_position =
        worker.value_of("__recorded_inspect", Json::array({package.header, query}));
    EXPECT_EQ(by_position["result"], by_key["result"]);
    // The first five rows fail while the request or its query is read. In the last, a null header
    // passes as a value of the request and is refused later, when it is read as a header, so its
    // message names RecordedHeader.
    const struct {
        const char* name;
        Json arguments;
        std::string message;
    } refusals[] = {
        {"one position", Json::array({package.header}),
         "invalid length 1, expected struct Request with 2 elements"},
        {"three positions", Json::array({package.header, query, nullptr}),
         "invalid length 3, expected fewer elements in array"},
        {"another key",
         {{"header", package.header}, {"query", query}, {"version", 1}},
         "unknown field `version`, expected `header` or `query`"},
        {"no query", {{"header", package.header}}, "missing field `query`"},
        {"a query that is text",
         {{"header", package.header}, {"query", "inspect"}},
         "invalid type: string \"inspect\", expected struct Query"},
        {"a null header",
         {{"header", nullptr}, {"query", query}},
         "invalid type: null, expected struct RecordedHeader"},
    };
    for (const auto& c : refusals) {
        const Json reply = worker.request("__recorded_inspect", c.arguments);
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << c.name;
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
    }
}

TEST(RecordedInspection, TheTrackIdentitiesAreThoseTheContextsProvenanceNames) {
    WorkerProcess worker;
    const Package package;
    const Uuid track = Uuid::random_v4();
    const Uuid definition = Uuid::random_v4();
    // Sends an inspection whose context carries the given provenance, with a second value in the
    // place of the track. That value is null unless a test supplies one, so most calls name the
    // track through the provenance alone.
    const auto inspect = [&](Json provenance, Json beside = nullptr) {
        Json context = package.context();
        context["value"]["track_provenance"] = std::move(provenance);
        context["value"]["track"] = std::move(beside);
        return worker.request("__recorded_inspect",
                              {{"header", package.header},
                               {"query", package.query({{"query", "inspect"}}, context)}});
    };
    // The context is trimmed of its track: the provenance alone names it.
    const Json named =
        inspect({{"track", track.to_string()}, {"definition", definition.to_string()}});
    EXPECT_EQ(named["value"]["track"], track.to_string()) << named.dump().substr(0, 300);
    EXPECT_EQ(named["value"]["track_definition"], definition.to_string());

    // The track beside the provenance is only carried, never read: one with no
    // sector, or a value that is no track at all, leaves the named identities.
    const Json point = {{"lat", 1.0}, {"lon", 2.0}};
    const Json no_sector = {{"finish_point", point},
                            {"points", Json::array()},
                            {"sectors", Json::array()},
                            {"name", "x"}};
    // If the worker tried to read this value as a track, the plain string at least would have to
    // fail; both must give the same identities as before.
    for (const Json& beside : {no_sector, Json("no track")}) {
        const Json carried =
            inspect({{"track", track.to_string()}, {"definition", definition.to_string()}}, beside);
        EXPECT_EQ(carried["value"]["track"], track.to_string()) << carried.dump().substr(0, 300);
        EXPECT_EQ(carried["value"]["track_definition"], definition.to_string());
    }

    // Null identities are a valid provenance and come back as null, not as an error.
    const Json none = inspect({{"track", nullptr}, {"definition", nullptr}});
    EXPECT_TRUE(none["value"]["track"].is_null());
    EXPECT_TRUE(none["value"]["track_definition"].is_null());

    // The identities are read as every record reads UUID text, in any of its spellings.
    Json spelled = inspect({{"track", "{" + track.to_string() + "}"},
                            {"definition", "urn:uuid:" + definition.to_string()}});
    // The braced and the URN spelling are both answered in the plain form that to_string gives, so
    // clients see one spelling whatever was stored.
    EXPECT_EQ(spelled["value"]["track"], track.to_string()) << spelled.dump().substr(0, 300);
    EXPECT_EQ(spelled["value"]["track_definition"], definition.to_string());
    // Wrong text, a number and an array each have their own message. The text "not a uuid" is ten
    // characters long, hence "found 10".
    const std::pair<Json, std::string> refusals[] = {
        {"not a uuid", "UUID parsing failed: invalid length: found 10"},
        {5, "invalid type: integer `5`, expected a formatted UUID string"},
        {Json::array(), "invalid type: sequence, expected a formatted UUID string"},
    };
    for (const auto& [identity, message] : refusals) {
        Json bad = inspect({{"track", nullptr}, {"definition", identity}});
        EXPECT_EQ(bad["error"]["code"], "invalid_arguments") << bad.dump();
        EXPECT_EQ(bad["error"]["message"], message) << identity;
    }
}

TEST(RecordedInspection, RefusalsNameTheirRule) {
    WorkerProcess worker;
    const Package package;
    // The added member marks the header as that of a projection, and inspection accepts the
    // original header alone.
    Json projection = package.header;
    projection["projection_source_records"] = 10;
    // One record short of the header's own count is enough to make the boundary differ.
    Json behind = package.query({{"query", "inspect"}});
    behind["through"] = package.snapshot.record_count() - 1;
    const std::string page_rule = "Use 1–128 laps per page and an offset within this snapshot.";
    const std::string mismatch = "Published laps do not match this source and track boundary.";
    const std::string no_catalog = "This snapshot has no published lap catalog.";
    // Two codes are told apart: conflict when a catalog was published but does not fit this
    // source, as with an unfinished outing or another revision, and invalid_arguments when the
    // request itself cannot be served. The page cases sit around the rule: 0 and 129 laps against
    // 1 to 128, and offset 4 against three laps.
    const struct {
        const char* name;
        Json header;
        Json query;
        std::string code;
        std::string message;
    } cases[] = {
        {"a projection's header", projection, package.query({{"query", "inspect"}}),
         "invalid_arguments",
         "Metadata inspection requires the original recorded header and an inspect or "
         "published-lap query."},
        {"another boundary", package.header, behind, "invalid_arguments",
         "Recorded metadata does not match the requested source boundary."},
        {"no context", package.header, package.query(laps_kind(0, 1, false)), "invalid_arguments",
         no_catalog},
        {"catalog version 2", package.header,
         package.query(laps_kind(0, 1, false), package.context({{"version", 2}})),
         "invalid_arguments", no_catalog},
        {"catalog version as text", package.header,
         package.query(laps_kind(0, 1, false), package.context({{"version", "1"}})),
         "invalid_arguments", no_catalog},
        {"an unfinished outing", package.header,
         package.query(laps_kind(0, 1, false), package.context(Json::object(), false)), "conflict",
         mismatch},
        {"another revision", package.header,
         package.query(laps_kind(0, 1, false), package.context({{"native_revision", 999}})),
         "conflict", mismatch},
        {"129 laps a page", package.header,
         package.query(laps_kind(0, 129, false), package.context()), "invalid_arguments",
         page_rule},
        {"no lap a page", package.header, package.query(laps_kind(0, 0, false), package.context()),
         "invalid_arguments", page_rule},
        {"an offset past the laps", package.header,
         package.query(laps_kind(4, 1, false), package.context()), "invalid_arguments", page_rule},
    };
    for (const auto& c : cases) {
        const Json reply =
            worker.request("__recorded_inspect", {{"header", c.header}, {"query", c.query}});
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name << ": " << reply.dump();
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
    }
}

// Streams a raw page of the package into the worker as raw fragments, each
// record in pieces of at most 64 KiB.
void stream_raw_page(WorkerProcess& worker, const Package& package, std::uint64_t offset,
                     std::uint64_t limit, const std::vector<telemetry::ChannelName>& channels) {
    auto transfer =
        telemetry::RawPageTransfer::open_raw_page(package.storage, offset, limit, channels);
    // ASSERT leaves this helper and not the calling test, so after a failure here the test goes on
    // and its next request finds no page.
    ASSERT_TRUE(transfer) << transfer.error();
    std::uint64_t ordinal = 0;
    // The outer dereference takes the chunk out of the result, and an empty optional inside it
    // ends the loop. Records are numbered from 1 in the order the library yields them.
    while (auto bytes = *transfer->next_chunk()) {
        ++ordinal;
        // Cuts the record into pieces of 65,536 bytes, the most one fragment may carry: a record
        // of 100,000 bytes goes out as 65,536 at offset 0 and 34,464 at offset 65,536. The total
        // stays that of the whole record in both.
        for (std::size_t at = 0; at == 0 || at < bytes->size(); at += 65'536) {
            const std::size_t length = std::min<std::size_t>(65'536, bytes->size() - at);
            Json fragment = {{"kind", "raw_fragment"},
                             {"source", package.source.to_string()},
                             {"ordinal", ordinal},
                             {"offset", at},
                             {"total", bytes->size()}};
            fragment["bytes"] =
                std::vector<std::uint8_t>(bytes->begin() + at, bytes->begin() + at + length);
            const Json ack = worker.value_of("__input", fragment);
            // The acknowledgement names the last complete record. While pieces of record 2 are
            // still arriving it stays at 1, and the piece that ends at the total moves it to 2.
            EXPECT_EQ(ack["through"], at + length == bytes->size() ? ordinal : ordinal - 1);
        }
    }
}

TEST(RecordedProjection, RawRowsComeFromTheStreamedPageOnceAndMatchTheFile) {
    WorkerProcess worker;
    const Package package;
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(package.storage);
    const std::vector<telemetry::ChannelName> channels = {file.channels()[0], file.channels()[1]};
    Json names = Json::array();
    for (const auto& channel : channels) {
        names.push_back({{"system", channel.system}, {"name", channel.name}});
    }
    // Offset, limit and channels must equal those of the page streamed below, since the worker
    // checks the page against the request before answering.
    const Json raw =
        package.query({{"query", "raw"}, {"offset", 40}, {"limit", 300}, {"channels", names}});
    const Json request = {{"header", package.header}, {"query", raw}};

    stream_raw_page(worker, package, 40, 300, channels);
    const Json page = worker.value_of("__recorded_raw", request);
    EXPECT_EQ(page["input_boundary"], package.snapshot.record_count());
    const Json& result = page["result"];
    EXPECT_EQ(result["mode"], "raw");
    EXPECT_EQ(result["returned_count"], 300);
    EXPECT_EQ(result["next_offset"], 340);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        // Samples every 37th row, so nine rows of each column are checked, from row 0 to row 296.
        // Row 37 of the page is position 77 of the file, because the page starts at 40.
        for (std::uint64_t row = 0; row < 300; row += 37) {
            const auto want =
                file.channel_values_in(channels[c], 40 + row, 40 + row)->value_as_float(0);
            const Json& got = result["columns"][c]["values"][row];
            // A sample without a value must come back as null, and null must stand for nothing
            // else, so presence is compared before the number.
            ASSERT_EQ(got.is_null(), !want.has_value()) << c << " " << row;
            if (want) {
                EXPECT_DOUBLE_EQ(got.get<double>(), *want) << c << " " << row;
            }
        }
    }
    // The page served one projection; the next needs it streamed again.
    EXPECT_EQ(worker.request("__recorded_raw", request)["error"]["message"],
              "No complete raw page for this source.");

    // A refusal before the page is taken leaves it for the right request.
    stream_raw_page(worker, package, 40, 300, channels);
    // Both this refusal and the one for the shorter boundary come before the page is used. The
    // successful request at the end proves it, for no page is streamed in between.
    EXPECT_EQ(worker.request("__recorded_export", request)["error"]["message"],
              "Use the explicit export operation for a recorded package.");
    Json behind = request;
    behind["query"]["through"] = package.snapshot.record_count() - 1;
    EXPECT_EQ(worker.request("__recorded_raw", behind)["error"]["message"],
              "Raw projection source boundary does not match its header.");
    EXPECT_EQ(worker.value_of("__recorded_raw", request)["result"]["returned_count"], 300);

    // Fragments out of their order drop the page.
    Json late = {{"kind", "raw_fragment"},
                 {"source", package.source.to_string()},
                 {"ordinal", 2},
                 {"offset", 0},
                 {"total", 4}};
    // The raw request above used up the page, so a fragment of record 2 finds none begun.
    late["bytes"] = std::vector<std::uint8_t>{1, 2};
    EXPECT_EQ(worker.request("__input", late)["error"]["message"], "Begin the raw page first.");
    // A fragment's place and length are unsigned 64-bit numbers.
    for (const char* key : {"offset", "total"}) {
        // The message is about the number and not about a page that was not begun, so the fields
        // are read before the state of the page is looked at.
        Json negative = late;
        negative[key] = -1;
        EXPECT_EQ(worker.request("__input", negative)["error"]["message"],
                  "invalid value: integer `-1`, expected u64")
            << key;
    }
}

TEST(RecordedProjection, TheRequestTellsItsQuerysFaultBeforeLaterKeysAndTheHeaders) {
    WorkerProcess worker;
    const Json bad_query = {{"query", "raw"}};
    const Json bad_header = {{"format", "kelvanor_recorded_v1"}};
    // Both expected messages are taken from the readers themselves, so the test checks which fault
    // is told and does not repeat its wording.
    const std::string query_fault =
        application::records::worker::read_telemetry_query(bad_query).error();
    const std::string header_fault =
        telemetry::recorded_header_from_json(bad_header).error().message;
    // Were the two messages equal, the cases below could not tell which fault the worker had
    // reported.
    ASSERT_NE(query_fault, header_fault);
    struct Case {
        Json request;
        std::string message;
    };
    // The query is read where it stands among the keys, the header after the whole request. A bad
    // query therefore wins over an unknown key behind it and over a bad header before it, while an
    // unknown key wins over a bad header.
    const std::vector<Case> cases = {
        {{{"header", bad_header}, {"query", bad_query}}, query_fault},
        {{{"query", bad_query}, {"limit", 1}, {"header", bad_header}}, query_fault},
        {{{"header", bad_header}, {"limit", 1}},
         "unknown field `limit`, expected `header` or `query`"},
    };
    for (const Case& c : cases) {
        const Json answer = worker.request("__recorded_raw", c.request);
        EXPECT_EQ(answer["error"]["code"], "invalid_arguments") << c.request.dump();
        EXPECT_EQ(answer["error"]["message"], c.message) << c.request.dump();
    }
}

// A recorded query reads its math specs and detector selection as any query
// does: a malformed one is refused before the header, the page or the kind.
TEST(RecordedProjection, MalformedMathAndDetectorSelectionsAreRefusedBeforeAnyWork) {
    WorkerProcess worker;
    const Package package;
    // The spec is well formed apart from its override, which binds a number to the text "fast".
    const Json bad_math = Json::array({{{"name", "m"},
                                        {"path", "m.luau"},
                                        {"source", ""},
                                        {"overrides", {{"k", {{"number", "fast"}}}}}}});
    // The kind is spelled "Raw" where the other queries use "raw", so the message about the
    // binding shows that the math is read before the kind is judged.
    Json with_math = package.query({{"query", "Raw"}});
    with_math["math"] = bad_math;
    // This selection has a limit but no page, and the missing field is what the refusal must name.
    const Json detector =
        package.query({{"query", "detector_events"}, {"selection", {{"limit", 5}}}});
    struct Case {
        Json header;
        Json query;
        std::string message;
    };
    // Each query is sent once with a good header and once with an empty object. The same message
    // for both shows that the query is refused before the header is read.
    const std::vector<Case> cases = {
        {package.header, with_math, "data did not match any variant of untagged enum Binding"},
        {Json::object(), with_math, "data did not match any variant of untagged enum Binding"},
        {package.header, detector, "missing field `page`"},
        {Json::object(), detector, "missing field `page`"},
    };
    // Four operations share the same reading of the query, so the cases run through each of them.
    // The script goes along in every call, so the loop needs no special case for the evaluation.
    for (const char* operation :
         {"__recorded_raw", "__recorded_export", "__recorded_inspect", "__recorded_evaluate"}) {
        for (const Case& c : cases) {
            const Json answer =
                worker.request(operation, {{"header", c.header}, {"query", c.query}}, "return 1");
            EXPECT_EQ(answer["error"]["code"], "invalid_arguments") << operation;
            EXPECT_EQ(answer["error"]["message"], c.message)
                << operation << " " << c.query.dump().substr(0, 200);
        }
    }
}

TEST(RecordedProjection, PlotsAndAggregatesComeFromTheDecodedPageOfTheirRange) {
    WorkerProcess worker;
    const Package package;
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(package.storage);
    const std::vector<telemetry::ChannelName> channels = {file.channels()[0], file.channels()[1]};
    Json names = Json::array();
    for (const auto& channel : channels) {
        names.push_back({{"system", channel.system}, {"name", channel.name}});
    }
    const auto request = [&](Json kind) {
        return Json{{"header", package.header}, {"query", package.query(std::move(kind))}};
    };
    // Offset 40 and count 300 cover exactly the rows of the page streamed next. The order of the
    // aggregations fixes the order of the summaries read further down.
    const Json aggregate = request({{"query", "aggregate"},
                                    {"offset", 40},
                                    {"count", 300},
                                    {"channels", names},
                                    {"aggregations", {"first", "last", "max"}}});
    stream_raw_page(worker, package, 40, 300, channels);
    const Json aggregated = worker.value_of("__recorded_raw", aggregate)["result"];
    EXPECT_EQ(aggregated["mode"], "aggregate");
    EXPECT_EQ(aggregated["offset"], 40);
    EXPECT_EQ(aggregated["original_count"], 300);
    // Computed here from the file's samples of the same rows.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::optional<double> first, last, max;
        // Rows 40 to 339, the same 300 as in the request. Rows without a value are skipped, so
        // first and last are the outermost rows that have one.
        for (std::uint64_t row = 40; row < 340; ++row) {
            const auto value = file.channel_values_in(channels[c], row, row)->value_as_float(0);
            if (!value) {
                continue;
            }
            // value_or keeps the value once it is set, so later rows leave first as it is, while
            // last is overwritten each time. For values 3, 5, 4 this gives first 3, last 4 and,
            // below, max 5.
            first = first.value_or(*value);
            last = *value;
            max = std::max(max.value_or(*value), *value);
        }
        const Json& summaries = aggregated["columns"][c]["summaries"];
        // Without a single value in the range the dereferences below would have nothing to read,
        // so the test stops here.
        ASSERT_TRUE(first) << c;
        EXPECT_DOUBLE_EQ(summaries[0]["value"].get<double>(), *first) << c;
        EXPECT_DOUBLE_EQ(summaries[1]["value"].get<double>(), *last) << c;
        EXPECT_DOUBLE_EQ(summaries[2]["value"].get<double>(), *max) << c;
    }

    // The aggregate used up the page, so the same rows are streamed again for the plot.
    stream_raw_page(worker, package, 40, 300, channels);
    const Json plotted =
        worker.value_of("__recorded_raw", request({{"query", "plot"},
                                                   {"offset", 40},
                                                   {"count", 300},
                                                   {"max_points", 100},
                                                   {"channels", names}}))["result"];
    EXPECT_EQ(plotted["mode"], "plot");
    EXPECT_EQ(plotted["offset"], 40);
    // The source count is that of the whole file and not of the range, and the next offset is 40 +
    // 300.
    EXPECT_EQ(plotted["source_count"], file.sample_count());
    EXPECT_EQ(plotted["next_offset"], 340);
    EXPECT_EQ(plotted["columns"].size(), 2u);
    // Every kept row is named by its position in the source, with the source's value there.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const Json& column = plotted["columns"][c];
        // Asserted because front and back need at least one entry. The plot must keep the first
        // and the last row of the range, 40 and 339, whatever it drops between them.
        ASSERT_FALSE(column["indices"].empty());
        EXPECT_EQ(column["indices"].front(), 40) << c;
        EXPECT_EQ(column["indices"].back(), 339) << c;
        for (std::size_t k = 0; k < column["indices"].size(); ++k) {
            const std::uint64_t index = column["indices"][k].get<std::uint64_t>();
            // The index is a position in the source and not in the page, so it can be looked up in
            // the file without adding the offset.
            EXPECT_DOUBLE_EQ(column["timestamps"][k].get<double>(), file.time_at_sample(index));
        }
    }

    // A page of other rows, and a script that would read another channel.
    stream_raw_page(worker, package, 41, 300, channels);
    // The page holds rows 41 to 340 and the request wants 40 to 339. One row of difference is
    // enough to refuse it, even though most rows are there.
    EXPECT_EQ(worker.request("__recorded_raw", aggregate)["error"]["code"], "invalid_arguments");
    // The script declares a channel input, so it needs samples beyond the column it aggregates,
    // and a decoded range cannot supply them.
    const Json reads_channel = {
        {"script",
         {{"source",
           "return { kind = 'aggregation', name = 'c', inputs = { { name = 'x', kind = "
           "'channel' } }, init = function() return {} end, on_sample = function() end, "
           "result = function() return 1 end }"}}}};
    Json scripted = aggregate;
    scripted["query"]["aggregations"] = Json::array({reads_channel});
    // The right page is streamed this time, so the script is the one thing left to refuse. The
    // code is unavailable and not invalid_arguments, since the same script could be served from
    // the source file.
    stream_raw_page(worker, package, 40, 300, channels);
    const Json refused = worker.request("__recorded_raw", scripted)["error"];
    EXPECT_EQ(refused["code"], "unavailable");
    EXPECT_EQ(refused["message"],
              "Aggregation scripts with channel inputs read the source file; this range was "
              "decoded without it.");
}

// One entry of a zip package.
std::string package_entry(const std::filesystem::path& path, const std::string& name) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << error;
    // The expectation above records the failure but does not leave the function; without this
    // return the null archive would go on to zip_stat.
    if (archive == nullptr) {
        return {};
    }
    std::string bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0) {
        // zip_stat reports the uncompressed size, so the string has room for the whole entry
        // before it is read. An entry that is not found leaves the string empty.
        bytes.resize(stat.size);
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
    }
    zip_close(archive);
    return bytes;
}

TEST(RecordedProjection, AnExportSavesTheDecodedRowsAsAHeldSourceSavesThem) {
    WorkerProcess worker;
    const Package package;
    const testing::TempFolder folder;
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(package.storage);
    const std::vector<telemetry::ChannelName> channels = {file.channels()[0], file.channels()[1]};
    Json names = Json::array();
    for (const auto& channel : channels) {
        names.push_back({{"system", channel.system}, {"name", channel.name}});
    }
    // Both exports are built here and differ in nothing but the file name, so any difference
    // between the two packages comes from the way the rows reached the worker.
    const auto export_kind = [&](const std::string& name) {
        return Json{{"query", "export"},
                    {"destination", (folder.path / name).string()},
                    {"temporary", folder.staging()},
                    {"format", "csv"},
                    {"offset", 40},
                    {"count", 300},
                    {"channels", names}};
    };
    stream_raw_page(worker, package, 40, 300, channels);
    const Json saved = worker.value_of(
        "__recorded_export",
        {{"header", package.header}, {"query", package.query(export_kind("package.zip"))}});
    EXPECT_EQ(saved["result"]["path"], (folder.path / "package.zip").string());
    const Json manifest = Json::parse(package_entry(folder.path / "package.zip", "manifest.json"));
    EXPECT_EQ(manifest["source"], package.source.to_string());
    EXPECT_EQ(manifest["source_status"], "complete");
    // The exported count is that of the range, while the source count is that of the whole file.
    EXPECT_EQ(manifest["exported_count"], 300);
    EXPECT_EQ(manifest["source_count"], file.sample_count());
    // The session and epoch identities as the stream header records them: 16 bytes each.
    const auto& stream = package.snapshot.header().stream;
    // The identity is written as an array of byte values and not as UUID text, so it is compared
    // with a vector of the same 16 bytes.
    EXPECT_EQ(manifest["logical_session"],
              Json(std::vector<std::uint8_t>(stream.logical_session_id.begin(),
                                             stream.logical_session_id.end())));
    EXPECT_EQ(manifest["stream_epoch"],
              Json(std::vector<std::uint8_t>(stream.stream_epoch_id.begin(),
                                             stream.stream_epoch_id.end())));

    // The same rows exported from the file held whole.
    const Uuid held = Uuid::random_v4();
    // The whole file is admitted into the same worker under a random id, so it stands beside the
    // package as a separate source.
    const auto boundary = testing::admit_recorded_file(worker, held, package.storage);
    worker.value_of("telemetry", testing::query_of(held, boundary, export_kind("held.zip")));
    const std::string rows = package_entry(folder.path / "package.zip", "channels.csv");
    // More than one byte per row must be there. This also keeps two empty strings, which
    // package_entry returns for missing entries, from passing as equal in the comparison below.
    EXPECT_GT(rows.size(), 300u);
    EXPECT_EQ(rows, package_entry(folder.path / "held.zip", "channels.csv"));
    // A held source's export names its identities the same way.
    const Json held_manifest =
        Json::parse(package_entry(folder.path / "held.zip", "manifest.json"));
    // The shape alone is checked here: arrays of 16 entries, as in the package's manifest.
    for (const char* identity : {"logical_session", "stream_epoch"}) {
        EXPECT_TRUE(held_manifest[identity].is_array()) << identity;
        EXPECT_EQ(held_manifest[identity].size(), 16u) << identity;
    }
}

// Streams records into the worker's raw page as fragments of at most 64 KiB.
void stream_records(WorkerProcess& worker, const Uuid& source,
                    const std::vector<std::vector<std::uint8_t>>& records) {
    // Takes records already collected, where stream_raw_page reads them from a transfer. Tests can
    // therefore drop or pick records first. Ordinals start at 1 on every call, so a call begins a
    // new page and does not continue the last one.
    std::uint64_t ordinal = 0;
    for (const auto& bytes : records) {
        ++ordinal;
        for (std::size_t at = 0; at == 0 || at < bytes.size(); at += 65'536) {
            const std::size_t length = std::min<std::size_t>(65'536, bytes.size() - at);
            Json fragment = {{"kind", "raw_fragment"},
                             {"source", source.to_string()},
                             {"ordinal", ordinal},
                             {"offset", at},
                             {"total", bytes.size()}};
            fragment["bytes"] =
                std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + length);
            worker.value_of("__input", fragment);
        }
    }
}

std::vector<std::vector<std::uint8_t>> event_transfer(const telemetry::TelemetryFile& file,
                                                      double start, double end) {
    auto projection = telemetry::EventRangeProjection::create(file, start, end);
    // ASSERT is not possible in a function that returns a value, so a failed projection is
    // recorded here and the caller has to be given a range that works.
    EXPECT_TRUE(projection) << projection.error();
    std::vector<std::vector<std::uint8_t>> records;
    // The loop ends at the empty optional that follows the last record. The chunk is moved out,
    // since the projection yields a new one on the next call.
    while (auto chunk = *projection->next_chunk()) {
        records.push_back(std::move(*chunk));
    }
    return records;
}

// The records of a raw page of rows, the end record last.
std::vector<std::vector<std::uint8_t>> raw_page_records(
    const telemetry::StorageHandle& storage, std::uint64_t offset, std::uint64_t limit,
    const std::vector<telemetry::ChannelName>& channels) {
    auto transfer = telemetry::RawPageTransfer::open_raw_page(storage, offset, limit, channels);
    EXPECT_TRUE(transfer) << transfer.error();
    std::vector<std::vector<std::uint8_t>> records;
    while (auto chunk = *transfer->next_chunk()) {
        records.push_back(std::move(*chunk));
    }
    return records;
}

telemetry::StorageHandle outing_with_events() {
    auto storage = testing::open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(storage);
    // Forty events start at 5, 8, 11 and so on up to 122 seconds. Every third one, from k = 0,
    // lasts 4 seconds; the others have no end and count as points in time.
    for (int k = 0; k < 40; ++k) {
        const double at = 5.0 + 3.0 * k;
        const auto end = k % 3 == 0 ? std::optional<double>(at + 4.0) : std::nullopt;
        // The events go into the storage through a file opened on it, and the storage is returned
        // with them, so a snapshot has to be captured after this function to hold them.
        EXPECT_TRUE(file.insert_event(telemetry::TelemetryEvent{
            "event-" + std::to_string(k), at, end, k % 2 ? "marker" : "note", {}, {}}));
    }
    return storage;
}

TEST(RecordedProjection, EventsComeFromTheStreamedTransferOfTheirRange) {
    WorkerProcess worker;
    // The storage is replaced before the other members are initialised, so the snapshot and header
    // already describe the recording with its events.
    const Package package{.storage = outing_with_events()};
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(package.storage);
    const double start = 30.0;
    const double end = 70.0;
    const auto events_query = [&](double from, double to, std::uint64_t offset) {
        return Json{{"header", package.header},
                    {"query", package.query({{"query", "events"},
                                             {"start", from},
                                             {"end", to},
                                             {"offset", offset},
                                             {"limit", 5},
                                             {"filters", Json::array()}})}};
    };
    // Computed here from the inserted events: those overlapping the range
    // inclusively, in start order.
    std::vector<std::string> expected;
    // Works out the range test independently of the worker. Event 9 starts at 32 and event 21 at
    // 68, while event 8 is a point at 29 and event 22 starts at 71, so 13 events from 9 to 21 are
    // expected.
    for (int k = 0; k < 40; ++k) {
        const double at = 5.0 + 3.0 * k;
        const double last = k % 3 == 0 ? at + 4.0 : at;
        if (at <= end && last >= start) {
            expected.push_back("event-" + std::to_string(k));
        }
    }
    ASSERT_GT(expected.size(), 10u);

    std::vector<std::string> got;
    // The transfer is sent anew for each page of answers, because a request uses it up even when
    // it returns just 5 of its events.
    for (std::uint64_t offset = 0; offset < expected.size(); offset += 5) {
        stream_records(worker, package.source, event_transfer(file, start, end));
        const Json page = worker.value_of("__recorded_raw", events_query(start, end, offset));
        const Json& result = page["result"];
        EXPECT_EQ(result["source_kind"], "recorded");
        for (const Json& event : result["events"]) {
            got.push_back(event["id"].get<std::string>());
        }
        // With 13 events the offsets are 0, 5 and 10. The last page holds 3 events, and it alone
        // has no next offset, since 10 + 5 reaches past 13.
        const bool last = offset + 5 >= expected.size();
        EXPECT_EQ(result["next_offset"].is_null(), last) << offset;
    }
    EXPECT_EQ(got, expected);

    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> records;
        Json request;
        const char* message;
    };
    // Each row pairs streamed records with a request that does not fit them in one respect: the
    // range, the recording, the kind of transfer or a missing end record.
    const std::vector<Case> cases = {
        {"another range", event_transfer(file, start, end), events_query(start, end + 1.0, 0),
         "Event transfer does not match the requested source range."},
        // The same events in range, taken from a recording with one more event elsewhere.
        {"another recording's event count",
         [&] {
             const auto other = outing_with_events();
             const telemetry::TelemetryFile more = telemetry::TelemetryFile::from_storage(other);
             // The extra event lies at 6 seconds, outside 30 to 70, so the events in range stay
             // the same. What differs is the recording's total, 41 against 40.
             EXPECT_TRUE(more.insert_event(
                 telemetry::TelemetryEvent{"extra", 6.0, std::nullopt, "note", {}, {}}));
             return event_transfer(more, start, end);
         }(),
         events_query(start, end, 0), "Event transfer does not match the requested source range."},
        {"an event transfer read as rows", event_transfer(file, start, end),
         Json{{"header", package.header},
              {"query", package.query({{"query", "raw"},
                                       {"offset", 0},
                                       {"limit", 10},
                                       {"channels", Json::array({{{"system", file.channels()[0].system},
                                                                  {"name", file.channels()[0].name}}})}})}},
         "Expected a recorded sample range."},
        // Every record read whole, the last of them not the end: the page is this source's,
        // and what it holds is not the page asked for.
        {"an event transfer without its end",
         [&] {
             auto records = event_transfer(file, start, end);
             // The end record is the last one, so removing it leaves a transfer whose remaining
             // records are complete and in order.
             records.pop_back();
             return records;
         }(),
         events_query(start, end, 0), "Event transfer does not match the requested source range."},
        {"a row page without its end",
         [&] {
             auto records = raw_page_records(package.storage, 0, 10, {file.channels()[0]});
             records.pop_back();
             return records;
         }(),
         Json{{"header", package.header},
              {"query", package.query({{"query", "raw"},
                                       {"offset", 0},
                                       {"limit", 10},
                                       {"channels", Json::array({{{"system", file.channels()[0].system},
                                                                  {"name", file.channels()[0].name}}})}})}},
         "Raw transfer does not match the requested source page."},
    };
    for (const auto& c : cases) {
        // The first record begins a new page, so whatever the case before left in the worker does
        // not affect this one.
        stream_records(worker, package.source, c.records);
        const Json reply = worker.request("__recorded_raw", c.request);
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name << ": " << reply.dump();
    }
    // A page whose last record is only partly received serves no query: the header record
    // whole, then half of the first batch.
    const auto records = event_transfer(file, start, end);
    // At least a header record, one batch and the end record are needed for a batch to be cut in
    // half.
    ASSERT_GT(records.size(), 2u);
    // A list of one record gets ordinal 1, so the half batch that follows must carry ordinal 2.
    stream_records(worker, package.source, {records[0]});
    const std::vector<std::uint8_t>& batch = records[1];
    Json half = {{"kind", "raw_fragment"},
                 {"source", package.source.to_string()},
                 {"ordinal", 2},
                 {"offset", 0},
                 {"total", batch.size()}};
    half["bytes"] = std::vector<std::uint8_t>(batch.begin(), batch.begin() + batch.size() / 2);
    // Half a record does not count: the last complete record is still the header, number 1.
    EXPECT_EQ(worker.value_of("__input", half)["through"], 1);
    EXPECT_EQ(worker.request("__recorded_raw", events_query(start, end, 0))["error"]["message"],
              "No complete raw page for this source.");
    // A raw page read as events.
    stream_raw_page(worker, package, 0, 10, {file.channels()[0]});
    // The reverse of the case above in which an event transfer was read as rows.
    EXPECT_EQ(worker.request("__recorded_raw", events_query(start, end, 0))["error"]["message"],
              "Expected a recorded event range.");
}

// Answers stored ahead of a batch: one per index below 16, each a raw
// projection of the page just streamed or a header answer.
TEST(StoredRawBatches, EachIndexHoldsOneAnswerOfThePageStreamedForIt) {
    WorkerProcess worker;
    const Package package;
    // An inspection needs no streamed page, so the index rules can be tested on it by themselves.
    const Json inspect = {{"header", package.header},
                          {"query", package.query({{"query", "inspect"}})}};
    // 15 is the highest index allowed. The reply names the index and leaves out the stored answer.
    EXPECT_EQ(worker.value_of("__store_recorded_raw", {{"index", 15}, {"request", inspect}}),
              (Json{{"index", 15}}));
    // 16 is one too many. 3.0 is refused although its value is whole, because the index must be
    // written as an integer.
    const std::vector<Json> refused_indices = {Json(16), Json(3.0), Json(-1), Json("1"),
                                               Json(nullptr)};
    for (const Json& index : refused_indices) {
        EXPECT_EQ(worker.request("__store_recorded_raw",
                                 {{"index", index}, {"request", inspect}})["error"]["message"],
                  "Invalid raw batch index.")
            << index.dump();
    }
    // Index 15 was filled by the first call, and a second answer for it is refused and not put in
    // its place.
    EXPECT_EQ(worker.request("__store_recorded_raw",
                             {{"index", 15}, {"request", inspect}})["error"]["message"],
              "Duplicate raw batch index.");

    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(package.storage);
    const std::vector<telemetry::ChannelName> channels = {file.channels()[0]};
    const Json names = Json::array({{{"system", channels[0].system}, {"name", channels[0].name}}});
    const Json raw = {
        {"header", package.header},
        {"query",
         package.query({{"query", "raw"}, {"offset", 0}, {"limit", 50}, {"channels", names}})}};
    // Without its page the projection fails and nothing is stored or charged.
    EXPECT_EQ(worker.request("__store_recorded_raw",
                             {{"index", 0}, {"request", raw}})["error"]["message"],
              "No complete raw page for this source.");
    stream_raw_page(worker, package, 0, 50, channels);
    // Index 0 is accepted although an earlier call used it: that call failed without its page and
    // so did not occupy the index. Otherwise this would be refused as a duplicate.
    EXPECT_EQ(worker.value_of("__store_recorded_raw", {{"index", 0}, {"request", raw}}),
              (Json{{"index", 0}}));

    // A recorded evaluation projects the page and runs its script over the answer.
    stream_raw_page(worker, package, 0, 50, channels);
    const Json evaluated =
        worker.request("__recorded_evaluate", raw, "return data.result.returned_count");
    // The script sees the projected answer as data.result, so it returns the 50 rows of the page
    // streamed just before.
    EXPECT_EQ(evaluated["value"]["value"], 50) << evaluated.dump().substr(0, 300);
}

}  // namespace
}  // namespace kelvanor::worker
