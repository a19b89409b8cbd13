// Recorded packages described by their header alone, over the worker's pipes:
// the inspection as the library opens the header, and the lap catalog the
// desktop program publishes, page by page.
#include <gtest/gtest.h>

#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "worker_process.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::WorkerProcess;

// The members depend on their order: each initialiser reads ones declared above it, the snapshot
// from the storage, then the header and the source from the snapshot. The id is random for each
// package, so the source is read back from the header instead of being written out.
struct Package {
    telemetry::StorageHandle storage = testing::open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    telemetry::RecordedSnapshot snapshot =
        *telemetry::RecordedSnapshot::capture(storage, Uuid::random_v4().bytes);
    Json header = snapshot.header_json();
    Uuid source{.bytes = snapshot.header().stream.logical_session_id};

    Json query(Json kind, Json context = nullptr) const {
        // By default the query asks for the whole snapshot at its own revision. A test for another
        // boundary changes through afterwards.
        Json query = {{"source", source.to_string()},
                      {"through", snapshot.record_count()},
                      {"native_revision", snapshot.header().revision}};
        // The kind's members are merged in, and would replace a common member of the same name.
        // The context follows separately and stays null unless given, which means that no laps are
        // published.
        query.update(kind);
        query["analysis_context"] = std::move(context);
        return query;
    }

    // Three published laps, the middle one last in its members after `sectors`.
    Json context(Json catalog_change = Json::object(), bool finished = true) const {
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
        // Applied over a catalog that is otherwise good, so a case can spoil a single member:
        // {"version", 2} leaves the source, revision and laps as they were. The finished flag sits
        // beside the catalog, not in it, and therefore has its own parameter.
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
    // The worker is sent the header and the query but none of the recording's chunks.
    const Json inspected = worker.value_of(
        "__recorded_inspect",
        {{"header", package.header}, {"query", package.query({{"query", "inspect"}})}});
    EXPECT_EQ(inspected["source"], package.source.to_string());
    EXPECT_EQ(inspected["input_boundary"], package.snapshot.record_count());
    // The library opens the full recording here, giving a channel count to hold the header's
    // answer against.
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(package.storage);
    EXPECT_EQ(inspected["result"]["channels"].size(), file.channels().size())
        << inspected["result"].dump().substr(0, 400);

    // One lap from offset 1 is the middle one of three. The total still counts all three, and the
    // next page starts at 1 + 1 = 2.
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
    // The dumped text is compared, so order counts. The lap went in as id, sectors, time, number;
    // taking out sectors and moving number into its place gives id, number, time.
    EXPECT_EQ(result["laps"][0].dump(), expected.dump());
    // From offset 2 a limit of 5 reaches beyond the three laps. That is no error: the page holds
    // what is left, and a null next_offset says that no page follows.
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
    // The outer value belongs to the worker's reply, the inner one to the script's result.
    EXPECT_EQ(evaluated["value"]["value"], 3) << evaluated.dump();
}

TEST(RecordedInspection, RefusalsNameTheirRule) {
    WorkerProcess worker;
    const Package package;
    Json projection = package.header;
    // This one added member is enough to have the header refused, even for a plain inspect query.
    projection["projection_source_records"] = 10;
    Json behind = package.query({{"query", "inspect"}});
    // One record short of the header's count, so the boundary must match exactly and not merely
    // lie within the recording.
    behind["through"] = package.snapshot.record_count() - 1;
    // Both ends of the page size are tried, 0 and 129. With three laps, offset 4 lies beyond even
    // the position just after the last lap.
    const std::string page_rule = "Use 1–128 laps per page and an offset within this snapshot.";
    const std::string mismatch = "Published laps do not match this source and track boundary.";
    // Shared by three cases: no context at all, an unknown version, and a version given as the
    // text "1" instead of a number.
    const std::string no_catalog = "This snapshot has no published lap catalog.";
    // Catalogs that cannot be used are invalid arguments, whereas a readable one that belongs to
    // an unfinished outing or another revision is a conflict. Keep the two codes apart when adding
    // cases.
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
    // One worker answers all the cases in turn, so a refusal must also leave it able to take the
    // next request.
    for (const auto& c : cases) {
        const Json reply =
            worker.request("__recorded_inspect", {{"header", c.header}, {"query", c.query}});
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name << ": " << reply.dump();
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::mcp::worker
