#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::admit_recorded_file;
using testing::AdmittedBoundary;
using testing::open_testdata;
using testing::query_of;
using testing::WorkerProcess;

Json laps_query(const Uuid& id, const AdmittedBoundary& boundary) {
    return query_of(id, boundary,
                    {{"query", "laps"}, {"offset", 0}, {"limit", 64}, {"sectors", false}});
}

// A track whose finish lies far from the outing, so that its laps differ from
// those of the outing's own finish point.
Json far_track_context(std::uint64_t revision, const AdmittedBoundary& boundary) {
    const Json point = {{"lat", -33.0}, {"lon", 151.0}};
    return {{"revision", revision},
            {"native_revision", boundary.native_revision},
            {"value",
             {{"track",
               {{"finish_point", point},
                {"points", Json::array()},
                {"sectors", {{{"name", "S1"}, {"start_point", point}}}},
                {"name", "far"}}}}}};
}

// Queries that only read their source run side by side, but a query that
// changes the source (here by applying an analysis context) waits for those
// before it and is seen by those after it: the batch answers exactly as the
// same queries sent one by one.
TEST(TelemetryBatch, AContextChangeInABatchIsSeenOnlyByTheQueriesAfterIt) {
    const telemetry::StorageHandle storage = open_testdata("ibt/amg.ibt");
    Uuid id;
    id.bytes[15] = 9;
    WorkerProcess batched;
    const AdmittedBoundary boundary = admit_recorded_file(batched, id, storage);
    const auto channels = telemetry::TelemetryFile::from_storage(storage).channels();
    const Json channel = {{"system", channels[0].system}, {"name", channels[0].name}};
    Json with_context = laps_query(id, boundary);
    with_context["analysis_context"] = far_track_context(1, boundary);
    const Json raw = query_of(
        id, boundary, {{"query", "raw"}, {"offset", 0}, {"limit", 32}, {"channels", {channel}}});
    const Json queries = {laps_query(id, boundary),
                          raw,
                          laps_query(id, boundary),
                          with_context,
                          raw,
                          laps_query(id, boundary),
                          laps_query(id, boundary),
                          raw};
    const Json batch = batched.value_of("telemetry_batch", {{"queries", queries}});
    ASSERT_EQ(batch["count"], queries.size());

    WorkerProcess alone;
    ASSERT_EQ(admit_recorded_file(alone, id, storage).through, boundary.through);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(batch["results"][i], alone.value_of("telemetry", queries[i])) << i;
    }
    EXPECT_TRUE(batch["results"][2]["context_revision"].is_null());
    EXPECT_EQ(batch["results"][5]["context_revision"], 1);
    EXPECT_NE(batch["results"][2]["result"], batch["results"][5]["result"]);
}

}  // namespace
}  // namespace kelvanor::worker
