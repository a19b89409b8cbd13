// The job service driving the built analysis worker over real outings.
#include <gtest/gtest.h>

#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/analysis/job_execution.hpp"
#include "service_fixture.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::application {
namespace {

using testing::client_a;
using testing::ServiceFixture;
using testing::state_of;

// Opens a recording from the test data folder and captures it as a source snapshot under a chosen
// id. Only the last byte comes from the caller, so the same file can be captured twice, with 2 and
// 3 say, and count as two different sources.
std::shared_ptr<const SourceSnapshot> captured(const std::string& relative, std::uint8_t last) {
    auto file = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/" + relative);
    // The function returns a value, so a fatal gtest assertion cannot be used here. ADD_FAILURE
    // records the reason, and abort ends the whole test program before the missing file is
    // dereferenced.
    if (!file) {
        ADD_FAILURE() << relative << " does not open: " << file.error().text();
        std::abort();
    }
    Uuid id;
    id.bytes[0] = 0x10;
    id.bytes[15] = last;
    auto source = capture_source_snapshot(id, file->storage());
    EXPECT_TRUE(source) << source.error().message;
    return *source;
}

// Builds the fields that tie a query to one snapshot, then copies the entries of kind over them. A
// key that kind shares with those fields replaces the value set here. A source with no native
// revision is written as revision 0.
Json query_on(const SourceSnapshot& source, Json kind) {
    Json query = Json::object();
    query["source"] = source.id.to_string();
    query["through"] = source.through;
    query["native_revision"] = source.native_revision.value_or(0);
    for (auto& [key, value] : kind.items()) {
        query[key] = value;
    }
    return query;
}

// Mixes two kinds of query, sixteen in all, the largest batch the service accepts. Indexes 3, 7,
// 11 and 15 ask for laps; the other twelve ask for 64 raw records of one channel, starting at i *
// 100, so index 6 starts at 600.
Json sixteen_queries(const SourceSnapshot& source) {
    auto file = telemetry::TelemetryFile::from_storage(*source.completed);
    const auto channels = file.channels();
    Json queries = Json::array();
    for (std::uint64_t i = 0; i < 16; ++i) {
        // Wraps around when the file has fewer than sixteen channels: with five, index 6 takes
        // channel 1. The file must have at least one channel, or the remainder divides by zero.
        const auto& name = channels[i % channels.size()];
        queries.push_back(
            i % 4 == 3
                ? query_on(source,
                           {{"query", "laps"}, {"offset", 0}, {"limit", 8}, {"sectors", false}})
                : query_on(source, {{"query", "raw"},
                                    {"offset", i * 100},
                                    {"limit", 64},
                                    {"channels", Json::array({{{"system", name.system},
                                                               {"name", name.name}}})}}));
    }
    return queries;
}

TEST(AnalysisServiceWithTheWorker, ABatchOfSixteenQueriesRunsOverATransferredOuting) {
    ServiceFixture fixture(KELVANOR_ANALYSIS_PROGRAM);
    const auto source = captured("ibt/amg.ibt", 1);
    const Json queries = sixteen_queries(*source);
    // The snapshot list goes along with the request because the queries name their source only by
    // id; the id must match one of the snapshots handed over here.
    auto id = testing::run_task(
        fixture.io,
        fixture.service.submit_batch(
            client_a,
            {.operation = "telemetry_batch", .source = "", .context = {{"queries", queries}}},
            {source}));
    ASSERT_TRUE(id) << id.error().message;
    const Json batch = fixture.finished(*id);
    // Checked fatally before the result is read, since a failed job carries an error in place of a
    // value. The dump is cut to 2000 characters to keep the failure message readable.
    ASSERT_EQ(state_of(batch), "completed") << batch.dump().substr(0, 2000);
    const Json& value = batch["result"]["value"];
    EXPECT_EQ(value["count"], 16);
    EXPECT_EQ(value["status"], "complete");
    EXPECT_TRUE(batch["result"]["worker_instance"].is_string());

    // The same worker already holds the outing: a single query is answered
    // alike without sending its records again.
    auto single = testing::run_task(
        fixture.io,
        fixture.service.submit_batch(
            client_a, {.operation = "telemetry", .source = "", .context = queries[3]}, {source}));
    const Json alone = fixture.finished(*single);
    ASSERT_EQ(state_of(alone), "completed") << alone.dump().substr(0, 2000);
    // Query 3 is the first laps query of the batch. Comparing it with entry 3 of the results also
    // checks that the batch answers in the order the queries were given.
    EXPECT_EQ(alone["result"]["value"], value["results"][3]);
    // Equal instances show that one worker process served both jobs; a restarted worker would have
    // had to receive the outing again.
    EXPECT_EQ(alone["result"]["worker_instance"], batch["result"]["worker_instance"]);
}

TEST(AnalysisServiceWithTheWorker, BatchQueriesMustNameCapturedSources) {
    ServiceFixture fixture(KELVANOR_ANALYSIS_PROGRAM);
    const auto source = captured("ibt/amg.ibt", 2);
    // Same recording as source but another id, so the foreign source case can differ from a valid
    // query only in the id it names.
    const auto other = captured("ibt/amg.ibt", 3);
    struct Case {
        const char* name;
        Json context;
        const char* message;
    };
    // One query above the limit of sixteen. Each is valid by itself, so only their number can
    // cause the refusal.
    Json seventeen = Json::array();
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back(query_on(*source, {{"query", "laps"}}));
    }
    // Covers the queries key being absent, both ends of the permitted count, a query without a
    // source, and a query whose source was not handed over with the job.
    const Case cases[] = {
        {"no queries", Json::object(), "Missing batch queries."},
        {"empty", {{"queries", Json::array()}}, "Use one to sixteen queries per batch."},
        {"seventeen", {{"queries", seventeen}}, "Use one to sixteen queries per batch."},
        {"no source",
         {{"queries", Json::array({Json{{"query", "laps"}}})}},
         "Missing batch source."},
        {"foreign source",
         {{"queries", Json::array({query_on(*other, {{"query", "laps"}})})}},
         "Batch source was not captured."},
    };
    for (const Case& c : cases) {
        auto id = testing::run_task(
            fixture.io,
            fixture.service.submit_batch(
                client_a, {.operation = "telemetry_batch", .source = "", .context = c.context},
                {source}));
        // Submission succeeds even for a malformed batch. The refusal shows up later, in the
        // finished record, as a failed state with the message.
        ASSERT_TRUE(id) << c.name;
        const Json record = fixture.finished(*id);
        EXPECT_EQ(state_of(record), "failed") << c.name;
        EXPECT_EQ(record["result"]["error"]["message"], c.message) << c.name;
    }
}

TEST(AnalysisServiceWithTheWorker, AMemoryBombFailsItsJobAndTheNextScriptStillRuns) {
    ServiceFixture fixture(KELVANOR_ANALYSIS_PROGRAM);
    // The loop has no exit, so only a limit can end it. Every turn keeps another string of 65536
    // characters, about 1 MiB per 16 turns, and the appended count makes each string different
    // from the others.
    auto bomb =
        fixture.submit(client_a, "evaluate", Json::object(),
                       "local t = {}\nwhile true do t[#t + 1] = string.rep('x', 65536) .. #t end");
    ASSERT_TRUE(bomb);
    const Json refused = fixture.finished(*bomb);
    EXPECT_EQ(state_of(refused), "failed");
    EXPECT_EQ(refused["result"]["error"]["code"], "limit_exceeded");
    EXPECT_EQ(refused["result"]["error"]["message"], "script exceeded the memory limit");
    // The job's context is visible to the script as data, so n = 41 gives 42.
    auto next = fixture.submit(client_a, "evaluate", Json{{"n", 41}}, "data.n + 1");
    const Json answered = fixture.finished(*next);
    EXPECT_EQ(answered["result"]["value"], 42) << answered.dump();
    // The worker that refused the script serves the next one.
    EXPECT_EQ(answered["result"]["worker_instance"], refused["result"]["worker_instance"]);
}

TEST(AnalysisServiceWithTheWorker, TelemetrySubmissionsOfCatalogSnapshotsRunAsJobs) {
    ServiceFixture fixture(KELVANOR_ANALYSIS_PROGRAM);
    auto file = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    ASSERT_TRUE(file);
    auto boundary = std::make_shared<AcceptedBoundary>();
    boundary->source_id = Uuid::random_v4();
    auto snapshot = std::make_shared<CatalogSnapshot>();
    snapshot->boundary = boundary;
    snapshot->recording = std::make_shared<CompletedRecording>(CompletedRecording{*file, 0});
    // A downloaded outing: its origin travels with the header and comes back with the answer.
    const Json download = {{"download_id", "d1"}, {"bytes", 1234}};
    snapshot->metadata = std::make_shared<const Json>(Json{{"download", download}});
    // Converted here only to fill in the query's id, end and native revision. The submission below
    // carries the catalog snapshot itself, and the two must agree on those fields.
    auto source = source_of(*snapshot);
    ASSERT_TRUE(source) << source.error().message;
    const AnalysisServiceSubmitter submitter(fixture.service);
    AnalysisSubmission submission{
        .client = client_a,
        .request = {.operation = "telemetry",
                    .source = "",
                    .context = query_on(
                        **source,
                        {{"query", "laps"}, {"offset", 0}, {"limit", 8}, {"sectors", false}})},
        .inputs = {snapshot},
        .staging = nullptr};
    auto id = testing::run_task(fixture.io, submitter.submit(std::move(submission)));
    ASSERT_TRUE(id) << id.error().message;
    const Json record = fixture.finished(*id);
    EXPECT_EQ(state_of(record), "completed") << record.dump().substr(0, 1000);
    EXPECT_EQ(record["result"]["value"]["download"], download) << record.dump().substr(0, 1000);
}

// An outing published again (its laps timed for another track) starts its context revisions
// over, so the worker must not take the outing it holds under the same revision for it: the
// publication's generation goes with the header and makes the worker start over.
TEST(AnalysisServiceWithTheWorker, ARepublishedOutingIsSentAgainUnderAnEqualContextRevision) {
    // Drives the worker directly, without the service, because the test needs the number each
    // transfer returns, which a job record does not show.
    asio::io_context io;
    auto worker = spawn_analysis_worker(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM);
    ASSERT_TRUE(worker) << worker.error().message;
    const JobHandles job{
        .tracker = Responsiveness::create(), .token = JobToken(), .application_job = true};
    auto file = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    ASSERT_TRUE(file);
    const Uuid id = Uuid::random_v4();
    // Builds a fresh snapshot on every call with the same id, recording and context revision 0.
    // The publication generation in the metadata is the only thing that varies, so a different
    // transfer result must come from it.
    auto published = [&](std::uint64_t generation) {
        auto boundary = std::make_shared<AcceptedBoundary>();
        boundary->source_id = id;
        auto snapshot = std::make_shared<CatalogSnapshot>();
        snapshot->boundary = boundary;
        snapshot->recording = std::make_shared<CompletedRecording>(CompletedRecording{*file, 0});
        snapshot->metadata =
            std::make_shared<const Json>(Json{{"publication_generation", generation}});
        snapshot->context = std::make_shared<const PublishedContext>(
            PublishedContext{.document = Json::object(), .generation = 1, .revision = 0});
        auto source = source_of(*snapshot);
        EXPECT_TRUE(source) << source.error().message;
        return *source;
    };
    // A failed transfer also yields 0, the value expected when nothing is sent. The EXPECT_TRUE
    // keeps such a failure from passing as a skipped transfer.
    auto transfer = [&](const SourceSnapshot& snapshot) {
        auto sent = testing::run_task(io, transfer_recorded_input(job, *worker, snapshot));
        EXPECT_TRUE(sent) << sent.error().message;
        return sent.value_or(0);
    };
    const auto first = published(1);
    // The first transfer sends everything up to through. Generation 1 again sends nothing, and
    // generation 2 sends it all once more. The order matters, as each call depends on what the
    // worker holds from the one before.
    ASSERT_EQ(transfer(*first), first->through);
    EXPECT_EQ(transfer(*published(1)), 0u);
    EXPECT_EQ(transfer(*published(2)), first->through);
    terminate_worker(std::move(*worker));
}

// Before each job the service tells the worker which outing and context the job reads. A worker
// that already holds the outing under that context keeps it and is sent nothing again; told no
// context, it must start over, since its laps may belong to another track.
TEST(AnalysisServiceWithTheWorker, AJobUnderTheContextTheWorkerHoldsSendsNoRecordsAgain) {
    asio::io_context io;
    auto worker = spawn_analysis_worker(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM);
    ASSERT_TRUE(worker) << worker.error().message;
    const JobHandles job{
        .tracker = Responsiveness::create(), .token = JobToken(), .application_job = true};
    // Copied because captured returns a const snapshot and the context revision has to be set on
    // it.
    auto source = std::make_shared<SourceSnapshot>(*captured("ibt/amg.ibt", 4));
    source->context_revision = 7;
    auto transfer = [&](const SourceSnapshot& snapshot) {
        // The retain message precedes every transfer and names the outing to keep, so the worker
        // has been told before the transfer settles what must be sent.
        const Json retain = {{"kind", "retain"}, {"sources", {snapshot.id.to_string()}}};
        auto retained = testing::run_task(io, send_input(job, *worker, retain));
        EXPECT_TRUE(retained) << retained.error().message;
        auto sent = testing::run_task(io, transfer_recorded_input(job, *worker, snapshot));
        EXPECT_TRUE(sent) << sent.error().message;
        return sent.value_or(0);
    };
    ASSERT_EQ(transfer(*source), source->through);

    Json query =
        query_on(*source, {{"query", "laps"}, {"offset", 0}, {"limit", 8}, {"sectors", false}});
    // Revision 7 matches the context revision set on the source above, so the job runs under the
    // context the outing was transferred with.
    query["analysis_context"] = {{"revision", 7},
                                 {"native_revision", source->native_revision.value_or(0)},
                                 {"value", {{"track", nullptr}, {"finished", true}}}};
    auto answered = testing::run_task(
        io, worker_round_trip(job, *worker,
                              {.operation = "telemetry", .source = "", .context = query}));
    // Two levels can fail: the round trip itself, and then the job inside the worker, which
    // reports its error in the reply.
    ASSERT_TRUE(answered) << answered.error().message;
    ASSERT_FALSE(answered->error) << answered->error->message;

    // Nothing is sent although a job ran in between, so answering a query leaves the held outing
    // in place.
    EXPECT_EQ(transfer(*source), 0u);
    // The id and the records stay the same and only the context revision is dropped, so the full
    // transfer that follows is due to the missing context alone.
    SourceSnapshot without_context = *source;
    without_context.context_revision.reset();
    EXPECT_EQ(transfer(without_context), source->through);
    terminate_worker(std::move(*worker));
}

}  // namespace
}  // namespace kelvanor::application
