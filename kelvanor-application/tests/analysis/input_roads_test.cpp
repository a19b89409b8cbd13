// The roads a job's telemetry takes into the built analysis worker: raw
// pages and recorded inspections that send no records, projections of the
// channels a query reads, and a live source's archived inputs.
#include <gtest/gtest.h>

#include "../support/run_task.hpp"
#include "analysis/session/source_inputs.hpp"
#include "kelvanor-application/analysis/job_execution.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::application {
namespace {

using testing::run_task;

Uuid id_of(std::uint8_t last) {
    Uuid id;
    id.bytes[0] = 0x20;
    id.bytes[15] = last;
    return id;
}

std::shared_ptr<const SourceSnapshot> recorded_outing(std::uint8_t last) {
    auto file = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) +
                                               "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    if (!file) {
        ADD_FAILURE() << file.error().text();
        std::abort();
    }
    auto source = capture_source_snapshot(id_of(last), file->storage());
    EXPECT_TRUE(source) << source.error().message;
    return *source;
}

Json channel_json(const telemetry::ChannelName& name) {
    return {{"system", name.system}, {"name", name.name}};
}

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

Json doubled_time(const std::string& name) {
    return {{"name", name},
            {"path", name + ".luau"},
            {"source", "return { name = \"" + name +
                           "\", kind = \"math\", unit = \"s\",\n"
                           "  on_sample = function(state, sample, emit)\n"
                           "    emit { timestamp = sample.time, value = sample.time * 2 }\n"
                           "  end }\n"}};
}

struct Worker {
    asio::io_context io;
    WorkerProcess process;
    JobHandles job{
        .tracker = Responsiveness::create(), .token = JobToken(), .application_job = true};

    explicit Worker(const char* program = KELVANOR_ANALYSIS_PROGRAM) {
        auto spawned = spawn_analysis_worker(io.get_executor(), program);
        if (!spawned) {
            ADD_FAILURE() << spawned.error().message;
            std::abort();
        }
        process = std::move(*spawned);
    }
    ~Worker() { terminate_worker(std::move(process)); }

    ExecutionResult execute(JobRequest& request) {
        ExecutionTimes times;
        return run_task(io, execute_analysis_job(request, process, job, times));
    }
    std::expected<std::uint64_t, ApplicationError> transfer(const SourceSnapshot& source) {
        const Json retain = {{"kind", "retain"}, {"sources", {source.id.to_string()}}};
        EXPECT_TRUE(run_task(io, send_input(job, process, retain)));
        return run_task(io, transfer_recorded_input(job, process, source));
    }
};

JobRequest telemetry_job(std::shared_ptr<const SourceSnapshot> source, Json query,
                         std::string operation = "telemetry") {
    JobRequest request;
    request.request = {
        .operation = std::move(operation), .source = "", .context = std::move(query)};
    request.sources = {std::move(source)};
    return request;
}

Json value_of(const ExecutionResult& result) {
    if (!result) {
        ADD_FAILURE() << result.error().message;
        return nullptr;
    }
    if (result->error) {
        ADD_FAILURE() << result->error->message;
        return nullptr;
    }
    return result->value.value_or(Json(nullptr));
}

TEST(JobInputRoads, ARawQueryIsAnsweredFromItsPageWithoutSendingRecords) {
    Worker worker;
    const auto source = recorded_outing(1);
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    const std::vector<telemetry::ChannelName> channels = {file.channels()[0], file.channels()[2]};
    const Json raw =
        query_on(*source, {{"query", "raw"},
                           {"offset", 100},
                           {"limit", 200},
                           {"channels", {channel_json(channels[0]), channel_json(channels[1])}}});
    JobRequest request = telemetry_job(source, raw);
    const Json value = value_of(worker.execute(request));
    EXPECT_EQ(request.request.operation, "__recorded_raw");
    EXPECT_EQ(request.request.context, Json({{"header", source->header}, {"query", raw}}));
    const Json& result = value["result"];
    ASSERT_EQ(result["returned_count"], 200) << value.dump().substr(0, 400);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        for (std::uint64_t row = 0; row < 200; row += 19) {
            const auto want =
                file.channel_values_in(channels[c], 100 + row, 100 + row)->value_as_float(0);
            const Json& got = result["columns"][c]["values"][row];
            ASSERT_EQ(got.is_null(), !want.has_value()) << c << " " << row;
            if (want) {
                EXPECT_DOUBLE_EQ(got.get<double>(), *want);
            }
        }
    }
    // The worker was sent the page only: the outing's records all still go.
    EXPECT_EQ(worker.transfer(*source), source->through);
}

TEST(JobInputRoads, AnInspectionIsAnsweredFromTheRecordedHeader) {
    Worker worker;
    const auto source = recorded_outing(2);
    const Json inspect = query_on(*source, {{"query", "inspect"}});
    JobRequest request = telemetry_job(source, inspect);
    const Json value = value_of(worker.execute(request));
    EXPECT_EQ(request.request.operation, "__recorded_inspect");
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    EXPECT_EQ(value["result"]["channels"].size(), file.channels().size());
    EXPECT_EQ(worker.transfer(*source), source->through);
}

// A query with math reads its recorded channels from a projection, widened
// by the channels the worker plans for the math scripts.
TEST(JobInputRoads, AQueryWithMathReadsAProjectionOfItsChannels) {
    Worker worker;
    const auto source = recorded_outing(3);
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    const telemetry::ChannelName recorded = file.channels()[1];
    Json query = query_on(
        *source,
        {{"query", "raw"},
         {"offset", 200},
         {"limit", 50},
         {"channels", {Json({{"system", "math"}, {"name", "twice"}}), channel_json(recorded)}}});
    query["math"] = Json::array({doubled_time("twice")});
    JobRequest request = telemetry_job(source, query);
    const Json value = value_of(worker.execute(request));
    EXPECT_EQ(request.request.operation, "telemetry");
    const Json& columns = value["result"]["columns"];
    ASSERT_EQ(columns.size(), 2u) << value.dump().substr(0, 400);
    for (std::size_t row = 0; row < 50; row += 7) {
        EXPECT_NEAR(columns[0]["values"][row].get<double>(), 2.0 * file.time_at_sample(200 + row),
                    1e-9);
        const auto want = file.channel_values_in(recorded, 200 + row, 200 + row)->value_as_float(0);
        ASSERT_TRUE(want);
        EXPECT_DOUBLE_EQ(columns[1]["values"][row].get<double>(), *want);
    }
}

TEST(JobInputRoads, ABatchStoresWhatTheRecordingAnswersAndSendsTheRest) {
    Worker worker;
    const auto source = recorded_outing(4);
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    const Json inspect = query_on(*source, {{"query", "inspect"}});
    const Json raw = query_on(*source, {{"query", "raw"},
                                        {"offset", 0},
                                        {"limit", 16},
                                        {"channels", {channel_json(file.channels()[0])}}});
    const Json laps =
        query_on(*source, {{"query", "laps"}, {"offset", 0}, {"limit", 4}, {"sectors", false}});
    JobRequest request =
        telemetry_job(source, {{"queries", {inspect, raw, laps}}}, "telemetry_batch");
    const Json value = value_of(worker.execute(request));
    const Json& sent = request.request.context["queries"];
    EXPECT_EQ(sent[0]["query"], "__prepared_raw");
    EXPECT_EQ(sent[1]["query"], "__prepared_raw");
    EXPECT_EQ(sent[2]["query"], "laps");
    ASSERT_EQ(value["count"], 3) << value.dump().substr(0, 600);
    EXPECT_EQ(value["status"], "complete");
    EXPECT_EQ(value["results"][0]["result"]["channels"].size(), file.channels().size());
    EXPECT_EQ(value["results"][1]["result"]["returned_count"], 16);

    // The laps query alone reads the same projection, which the worker holds.
    JobRequest alone = telemetry_job(source, laps);
    EXPECT_EQ(value_of(worker.execute(alone)), value["results"][2]);
}

TEST(JobInputRoads, TheCompletedRoadRefusesABoundaryItsRecordingDoesNotHave) {
    Worker worker;
    const auto source = recorded_outing(5);
    SourceSnapshot short_one = *source;
    short_one.through -= 1;
    SourceSnapshot with_archive = *source;
    with_archive.newest_segment = std::make_shared<ArchiveSegment>();
    for (const SourceSnapshot* bad : {&short_one, &with_archive}) {
        auto sent = worker.transfer(*bad);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().code, ErrorCode::internal);
        EXPECT_EQ(sent.error().message, "Completed input boundary disagrees with its encoder.");
    }
    EXPECT_EQ(worker.transfer(*source), source->through);
}

TEST(JobInputRoads, PreviewDependenciesAreBoundToTheSourceChannelLimit) {
    Worker worker(KELVANOR_FAKE_WORKER);
    const auto source = recorded_outing(6);
    for (const int dependencies : {512, 513}) {
        const Json preview = query_on(*source, {{"query", "preview"},
                                                {"script", "return {}"},
                                                {"overrides", {{"dependencies", dependencies}}}});
        JobRequest request = telemetry_job(source, preview);
        const auto result = worker.execute(request);
        if (dependencies == 512) {
            EXPECT_TRUE(result) << result.error().message;
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, ErrorCode::limit_exceeded);
        EXPECT_EQ(result.error().message, "Preview dependencies exceed the source channel limit.");
    }
}

TEST(ProjectedDescriptor, KeepsTheOriginalsPublicationMembersAndMustMatchItsBoundary) {
    SourceSnapshot captured;
    captured.through = 40;
    captured.native_revision = 7;
    captured.header = {{"publication_generation", 3},
                       {"download", {{"id", "d"}}},
                       {"stream", {{"channels", {"a", "b"}}}}};
    const Json projected = {{"revision", 7}, {"projection_source_records", 40}};
    const auto kept = projected_descriptor(captured, projected);
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["publication_generation"], 3);
    EXPECT_EQ((*kept)["download"], captured.header["download"]);
    EXPECT_EQ((*kept)["projection_catalog"], Json({"a", "b"}));

    const Json mismatches[] = {
        {{"revision", 7}, {"projection_source_records", 39}},
        {{"revision", 7}},
        {{"revision", 7}, {"projection_source_records", -40}},
        {{"revision", 8}, {"projection_source_records", 40}},
        {{"projection_source_records", 40}},
    };
    for (const Json& bad : mismatches) {
        const auto refused = projected_descriptor(captured, bad);
        ASSERT_FALSE(refused) << bad.dump();
        EXPECT_EQ(refused.error().code, ErrorCode::internal);
        EXPECT_EQ(refused.error().message,
                  "Recorded projection does not match its captured source.");
    }
    SourceSnapshot unrevised = captured;
    unrevised.native_revision.reset();
    EXPECT_TRUE(projected_descriptor(unrevised, {{"projection_source_records", 40}}));
}

}  // namespace
}  // namespace kelvanor::application
