// The roads a job's telemetry takes into the built analysis worker: raw
// pages and recorded inspections that send no records, projections of the
// channels a query reads, and a live source's archived inputs.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/run_task.hpp"
#include "../support/temporary_folder.hpp"
#include "analysis/session/completed_input_sending.hpp"
#include "analysis/session/input_exchange.hpp"
#include "analysis/session/source_inputs.hpp"
#include "kelvanor-application/analysis/job_execution.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::application {
namespace {

using testing::run_task;

// A fixed id whose last byte is chosen by the test, so queries and transfers can name the same
// source again.
Uuid id_of(std::uint8_t last) {
    Uuid id;
    id.bytes[0] = 0x20;
    id.bytes[15] = last;
    return id;
}

// Opens the recorded test outing and captures its storage as a completed source, the kind that
// carries its whole recording instead of archive segments. Without the file there is nothing to
// return, so a failed open ends the program.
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

// Adds to a query the three members that tie it to a captured source: its id, its boundary and its
// native revision. The members of kind are copied in last, so one with the same key would replace
// the captured value.
Json query_on(const SourceSnapshot& source, Json kind) {
    Json query = Json::object();
    query["source"] = source.id.to_string();
    query["through"] = source.through;
    // A source captured without a native revision is queried with revision 0.
    query["native_revision"] = source.native_revision.value_or(0);
    for (auto& [key, value] : kind.items()) {
        query[key] = value;
    }
    return query;
}

// Builds a math channel script that emits twice the time of each sample, so the expected value can
// be worked out from the recording's clock alone: a sample at 12.5 s gives 25.0.
Json doubled_time(const std::string& name) {
    return {{"name", name},
            {"path", name + ".luau"},
            {"source", "return { name = \"" + name +
                           "\", kind = \"math\", unit = \"s\",\n"
                           "  on_sample = function(state, sample, emit)\n"
                           "    emit { timestamp = sample.time, value = sample.time * 2 }\n"
                           "  end }\n"}};
}

// Holds one worker process for the length of a test. The program can be chosen: the analysis
// program by default, or a fake worker where a test looks at the exchange itself and not at the
// answers.
struct Worker {
    asio::io_context io;
    WorkerProcess process;
    JobHandles job{
        .tracker = Responsiveness::create(), .token = JobToken(), .application_job = true};

    explicit Worker(const char* program = KELVANOR_ANALYSIS_PROGRAM) {
        auto spawned = spawn_analysis_worker(io.get_executor(), program);
        if (!spawned) {
            // The abort keeps a test from running on without a process, as a constructor cannot
            // return the failure.
            ADD_FAILURE() << spawned.error().message;
            std::abort();
        }
        process = std::move(*spawned);
    }
    ~Worker() { terminate_worker(std::move(process)); }

    // Takes the request by reference because running the job rewrites its operation and context.
    // The tests read them afterwards to see which road the query took.
    ExecutionResult execute(JobRequest& request) {
        ExecutionTimes times;
        return run_task(io, execute_analysis_job(request, process, job, times));
    }
    // Sends a retain input that names the source, then transfers its records and returns how many
    // went. A count equal to the source's boundary shows that the worker held none of them before,
    // which is how the tests prove that an earlier query sent no records.
    std::expected<std::uint64_t, ApplicationError> transfer(const SourceSnapshot& source) {
        const Json retain = {{"kind", "retain"}, {"sources", {source.id.to_string()}}};
        EXPECT_TRUE(run_task(io, send_input(job, process, retain)));
        return run_task(io, transfer_recorded_input(job, process, source));
    }
};

// Wraps one query and its source in a job request. Since execute() changes the request, each run
// needs a new one.
JobRequest telemetry_job(std::shared_ptr<const SourceSnapshot> source, Json query,
                         std::string operation = "telemetry") {
    JobRequest request;
    request.request = {
        .operation = std::move(operation), .source = "", .context = std::move(query)};
    request.sources = {std::move(source)};
    return request;
}

// A job can fail in two places: the outer result when it could not be carried out, and the error
// inside it when the answer itself reports one. Either is recorded as a test failure and gives
// null. An answer without a value also gives null, but records no failure.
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
    // Channels 0 and 2 leave out the one between them, so a page that just took the first two
    // channels of the recording would not match.
    const std::vector<telemetry::ChannelName> channels = {file.channels()[0], file.channels()[2]};
    const Json raw =
        query_on(*source, {{"query", "raw"},
                           {"offset", 100},
                           {"limit", 200},
                           {"channels", {channel_json(channels[0]), channel_json(channels[1])}}});
    JobRequest request = telemetry_job(source, raw);
    const Json value = value_of(worker.execute(request));
    // The job has replaced the plain telemetry operation with one answered from a page, and the
    // context now wraps the original query together with the recorded header.
    EXPECT_EQ(request.request.operation, "__recorded_raw");
    EXPECT_EQ(request.request.context, Json({{"header", source->header}, {"query", raw}}));
    const Json& result = value["result"];
    ASSERT_EQ(result["returned_count"], 200) << value.dump().substr(0, 400);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        // Every 19th row is compared, from 0 to 190, which makes 11 rows for each channel. Page
        // row 19 is sample 119 of the recording, as the page starts at 100.
        for (std::uint64_t row = 0; row < 200; row += 19) {
            const auto want =
                file.channel_values_in(channels[c], 100 + row, 100 + row)->value_as_float(0);
            const Json& got = result["columns"][c]["values"][row];
            // A sample without a value has to come back as null, and only such a sample may.
            ASSERT_EQ(got.is_null(), !want.has_value()) << c << " " << row;
            if (want) {
                EXPECT_DOUBLE_EQ(got.get<double>(), *want);
            }
        }
    }
    // The worker was sent the page only: the outing's records all still go.
    EXPECT_EQ(worker.transfer(*source), source->through);
}

// Reads one sample as a range of a single row, which is why index 0 is taken. The result is empty
// where the channel has no value at that row.
std::optional<double> sample_of(const telemetry::TelemetryFile& file,
                                const telemetry::ChannelName& channel, std::uint64_t row) {
    return file.channel_values_in(channel, row, row)->value_as_float(0);
}

// A plot or an aggregate reads a window wider than a raw listing may (4096
// rows): its page is still sent alone, and the records stay on this side.
TEST(JobInputRoads, PlotsAndAggregatesAreAnsweredFromAWidePageWithoutSendingRecords) {
    Worker worker;
    const auto source = recorded_outing(7);
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    const std::uint64_t offset = 100;
    const std::uint64_t count = 5'000;
    // The window covers samples 100 to 5099, so the recording must be longer than that; otherwise
    // the counts and end indices checked below would not hold.
    ASSERT_GT(file.sample_count(), offset + count);
    const std::vector<telemetry::ChannelName> channels = {file.channels()[0], file.channels()[2]};
    const Json names = {channel_json(channels[0]), channel_json(channels[1])};

    const Json aggregate = query_on(*source, {{"query", "aggregate"},
                                              {"offset", offset},
                                              {"count", count},
                                              {"channels", names},
                                              {"aggregations", {"first", "last", "max"}}});
    JobRequest aggregating = telemetry_job(source, aggregate);
    const Json aggregated = value_of(worker.execute(aggregating))["result"];
    EXPECT_EQ(aggregating.request.operation, "__recorded_raw");
    ASSERT_EQ(aggregated["original_count"], count) << aggregated.dump().substr(0, 400);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        // Works out the expected summaries straight from the recording, passing over rows without
        // a value. For the values none, 3, 5, 4 the first is 3, the last 4 and the maximum 5.
        std::optional<double> first, last, max;
        for (std::uint64_t row = offset; row < offset + count; ++row) {
            if (const auto value = sample_of(file, channels[c], row)) {
                first = first.value_or(*value);
                last = *value;
                max = std::max(max.value_or(*value), *value);
            }
        }
        // At least one row must have a value, or the three comparisons below would read empty
        // optionals.
        ASSERT_TRUE(first) << c;
        const Json& summaries = aggregated["columns"][c]["summaries"];
        // The summaries come back in the order in which the query listed its aggregations: first,
        // last, max.
        EXPECT_DOUBLE_EQ(summaries[0]["value"].get<double>(), *first) << c;
        EXPECT_DOUBLE_EQ(summaries[1]["value"].get<double>(), *last) << c;
        EXPECT_DOUBLE_EQ(summaries[2]["value"].get<double>(), *max) << c;
    }

    const Json plot = query_on(*source, {{"query", "plot"},
                                         {"offset", offset},
                                         {"count", count},
                                         {"max_points", 200},
                                         {"channels", names}});
    JobRequest plotting = telemetry_job(source, plot);
    const Json plotted = value_of(worker.execute(plotting))["result"];
    EXPECT_EQ(plotting.request.operation, "__recorded_raw");
    // The page ends where the next one would start, at 100 + 5000 = 5100.
    EXPECT_EQ(plotted["next_offset"], offset + count) << plotted.dump().substr(0, 400);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const Json& column = plotted["columns"][c];
        ASSERT_FALSE(column["indices"].empty()) << c;
        // Indices count from the start of the recording, not of the window, and the thinned plot
        // keeps both ends: 100 and 5099.
        EXPECT_EQ(column["indices"].front(), offset) << c;
        EXPECT_EQ(column["indices"].back(), offset + count - 1) << c;
    }
    EXPECT_EQ(worker.transfer(*source), source->through);
}

// A window past what one page may carry is refused, never cut short.
TEST(JobInputRoads, APlotWiderThanAPageIsRefused) {
    Worker worker;
    const auto source = recorded_outing(8);
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    // Three channels and 100000 rows are each within their own limit, but together they make
    // 300000 values, over the 200000 allowed.
    const Json plot =
        query_on(*source, {{"query", "plot"},
                           {"offset", 0},
                           {"count", 100'000},
                           {"max_points", 200},
                           {"channels",
                            {channel_json(file.channels()[0]), channel_json(file.channels()[1]),
                             channel_json(file.channels()[2])}}});
    JobRequest request = telemetry_job(source, plot);
    // Checked without value_of(), because the refusal is the expected outcome and arrives as the
    // outer error, not inside an answer.
    const auto refused = worker.execute(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message,
              "Use 1–16 channels, 1–100000 rows and at most 200000 values.");
    EXPECT_EQ(worker.transfer(*source), source->through);
}

// What a recording checks before it reads a page for a query: events per
// page, an ordered range, the count a kind needs and the size of a raw page.
TEST(JobInputRoads, ARecordingChecksAPagedQueryBeforeReadingIt) {
    Worker worker;
    const auto source = recorded_outing(12);
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    // The case that goes over the value limit asks for nine channels: 8 × 4096 is exactly 32768
    // values and passes, while 9 × 4096 is 36864 and is refused.
    ASSERT_GE(file.channels().size(), 9u);
    // Lists the first count channels of the recording, so a case can set the size of its page by
    // the number of channels.
    const auto names = [&](std::size_t count) {
        Json list = Json::array();
        for (std::size_t c = 0; c < count; ++c) {
            list.push_back(channel_json(file.channels()[c]));
        }
        return list;
    };
    // Varies only the time range and the page size. Offset and filters stay fixed, so a refusal
    // can come only from the values a case names.
    const auto events = [](double start, double end, std::uint64_t limit) {
        return Json{{"query", "events"}, {"start", start}, {"end", end},
                    {"offset", 0},       {"limit", limit}, {"filters", Json::array()}};
    };
    const std::string per_page = "Use 1–128 events per page.";
    const std::string missing = "Missing recorded range count.";
    // One query and what is to come of it: the exact text of its refusal, or an answer.
    struct Case {
        const char* what;
        Json kind;
        std::string refusal;  // empty: answered from the recording
    };
    // The event page size is tried on both sides of its limits: 0 and 129 are refused, 128 is
    // answered. A range whose start equals its end is still ordered. A raw page takes its row
    // count from limit and a plot from count, and giving one in place of the other counts as
    // missing, as does a null.
    const std::vector<Case> cases = {
        {"no events per page", events(0, 10, 0), per_page},
        {"too many events per page", events(0, 10, 129), per_page},
        {"the most events per page", events(0, 10, 128), ""},
        {"a reversed range", events(10, 5, 10), "Use an ordered finite event time range."},
        {"an empty range", events(5, 5, 10), ""},
        {"a raw page without its limit",
         {{"query", "raw"}, {"offset", 0}, {"count", 10}, {"channels", names(1)}},
         missing},
        {"a plot without its count",
         {{"query", "plot"},
          {"offset", 0},
          {"limit", 10},
          {"max_points", 10},
          {"channels", names(1)}},
         missing},
        {"a plot with a null count",
         {{"query", "plot"},
          {"offset", 0},
          {"count", nullptr},
          {"max_points", 10},
          {"channels", names(1)}},
         missing},
        {"the largest raw page",
         {{"query", "raw"}, {"offset", 0}, {"limit", 4096}, {"channels", names(8)}},
         ""},
        {"a raw page over its values",
         {{"query", "raw"}, {"offset", 0}, {"limit", 4096}, {"channels", names(9)}},
         "Use 1–16 channels, 1–4096 rows and at most 32768 values."},
        {"a raw page past the recording",
         {{"query", "raw"},
          {"offset", file.sample_count() + 1},
          {"limit", 1},
          {"channels", names(1)}},
         "Raw page offset is outside this snapshot."},
        {"a raw page without channels",
         {{"query", "raw"}, {"offset", 0}, {"limit", 1}},
         "missing field `channels`"},
    };
    // All cases run on the same worker, so a refused query must also leave it able to answer the
    // next one.
    for (const Case& item : cases) {
        JobRequest request = telemetry_job(source, query_on(*source, item.kind));
        const auto result = worker.execute(request);
        if (item.refusal.empty()) {
            ASSERT_TRUE(result) << item.what << ": " << result.error().message;
            // The job may succeed and still carry an error in its answer, so an answered case has
            // to pass both checks.
            EXPECT_FALSE(result->error) << item.what << ": " << result->error->message;
            EXPECT_EQ(request.request.operation, "__recorded_raw") << item.what;
            continue;
        }
        ASSERT_FALSE(result) << item.what;
        // Each refusal is reported as invalid arguments, whichever of the checks made it.
        EXPECT_EQ(result.error().code, ErrorCode::invalid_arguments) << item.what;
        EXPECT_EQ(result.error().message, item.refusal) << item.what;
    }
    // Nothing was captured for any of them: the records all still go.
    EXPECT_EQ(worker.transfer(*source), source->through);
}

TEST(JobInputRoads, AnExportIsWrittenFromItsPageWithoutSendingRecords) {
    Worker worker;
    const auto source = recorded_outing(9);
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    // The export writes real files, so it gets a folder of its own, which is removed at the end of
    // the test.
    const std::filesystem::path folder = testing::make_temporary_folder("kelvanor-roads");
    const std::filesystem::path destination = folder / "window.zip";
    // The window covers samples 50 to 4549. Its 4500 rows are more than a raw listing may have, so
    // an export is not held to that limit. The temporary file is placed in the destination's
    // folder under a random name.
    const Json exported = query_on(
        *source,
        {{"query", "export"},
         {"destination", destination.string()},
         {"temporary",
          (folder / (".kelvanor-export-" + Uuid::random_v4().to_string() + ".partial")).string()},
         {"format", "csv"},
         {"offset", 50},
         {"count", 4'500},
         {"channels", {channel_json(file.channels()[0])}}});
    JobRequest request = telemetry_job(source, exported);
    const Json value = value_of(worker.execute(request));
    EXPECT_EQ(request.request.operation, "__recorded_export");
    EXPECT_EQ(value["result"]["path"], destination.string()) << value.dump().substr(0, 400);
    // Only the presence of the finished file is checked here, not what it contains.
    EXPECT_TRUE(std::filesystem::is_regular_file(destination));
    EXPECT_EQ(worker.transfer(*source), source->through);
    std::filesystem::remove_all(folder);
}

// Events of a time range go as their own transfer: those that overlap the
// range, an event without an end only when it starts inside it.
TEST(JobInputRoads, AnEventsQueryIsAnsweredFromItsRangeWithoutSendingRecords) {
    Worker worker;
    auto opened = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) +
                                                 "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(opened) << opened.error().text();
    std::vector<std::string> expected;
    const double start = 30.0;
    const double end = 70.0;
    // Event k starts at 5 + 3k seconds, and each third one lasts 4 s while the others have no end.
    // Within 30 to 70 s this leaves events 9 to 21, 13 in all. Event 8 starts at 29 s without an
    // end and stays out; event 21 runs from 68 to 72 s and is in, although it ends after the
    // range.
    for (int k = 0; k < 40; ++k) {
        const double at = 5.0 + 3.0 * k;
        const auto last = k % 3 == 0 ? std::optional<double>(at + 4.0) : std::nullopt;
        ASSERT_TRUE(opened->insert_event(telemetry::TelemetryEvent{
            "event-" + std::to_string(k), at, last, k % 2 ? "marker" : "note", {}, {}}));
        // An event without an end is treated as ending where it starts, so the overlap test covers
        // both kinds.
        if (at <= end && last.value_or(at) >= start) {
            expected.push_back("event-" + std::to_string(k));
        }
    }
    // Captured after the events are inserted, so that the snapshot contains them.
    auto captured = capture_source_snapshot(id_of(10), opened->storage());
    ASSERT_TRUE(captured) << captured.error().message;
    const auto source = *captured;

    std::vector<std::string> got;
    // Reads the 13 expected events in pages of 5, at offsets 0, 5 and 10, the last page holding 3.
    for (std::uint64_t offset = 0; offset < expected.size(); offset += 5) {
        const Json events = query_on(*source, {{"query", "events"},
                                               {"start", start},
                                               {"end", end},
                                               {"offset", offset},
                                               {"limit", 5},
                                               {"filters", Json::array()}});
        JobRequest request = telemetry_job(source, events);
        const Json value = value_of(worker.execute(request));
        EXPECT_EQ(request.request.operation, "__recorded_raw");
        for (const Json& event : value["result"]["events"]) {
            got.push_back(event["id"].get<std::string>());
        }
    }
    // Comparing the whole lists also checks the order across pages, and that no event is repeated
    // or lost where one page meets the next.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(worker.transfer(*source), source->through);
}

// A range with more events than one transfer may carry is refused whole,
// never cut short; a narrower range of the same recording is answered next.
TEST(JobInputRoads, AnEventRangeOverItsCandidateLimitMustBeNarrowed) {
    Worker worker;
    auto opened = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) +
                                                 "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(opened) << opened.error().text();
    // One event more than the limit of 16384. They lie 1 ms apart from 10.0 s to 26.384 s, so the
    // range from 0 to 100 s takes in all of them.
    for (int k = 0; k < 16'385; ++k) {
        ASSERT_TRUE(opened->insert_event(telemetry::TelemetryEvent{
            "event-" + std::to_string(k), 10.0 + 0.001 * k, std::nullopt, "marker", {}, {}}));
    }
    auto captured = capture_source_snapshot(id_of(11), opened->storage());
    ASSERT_TRUE(captured) << captured.error().message;
    const auto source = *captured;
    // Both queries ask for the same page of 10 events, so the refusal depends on how many events
    // the range holds and not on how many are asked for.
    const auto events_between = [&](double start, double end) {
        return query_on(*source, {{"query", "events"},
                                  {"start", start},
                                  {"end", end},
                                  {"offset", 0},
                                  {"limit", 10},
                                  {"filters", Json::array()}});
    };

    JobRequest wide = telemetry_job(source, events_between(0.0, 100.0));
    const auto refused = worker.execute(wide);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Event range exceeds 16384 candidates. Narrow the time range.");

    // Events 0 to 9 start between 10.000 and 10.009 s. The range ends half a step later, so
    // rounding does not decide whether the tenth is included.
    JobRequest narrow = telemetry_job(source, events_between(10.0, 10.0095));
    const Json value = value_of(worker.execute(narrow));
    EXPECT_EQ(narrow.request.operation, "__recorded_raw");
    ASSERT_EQ(value["result"]["events"].size(), 10u) << value.dump().substr(0, 400);
    EXPECT_EQ(value["result"]["events"][0]["id"], "event-0");
}

TEST(JobInputRoads, AnInspectionIsAnsweredFromTheRecordedHeader) {
    Worker worker;
    const auto source = recorded_outing(2);
    const Json inspect = query_on(*source, {{"query", "inspect"}});
    JobRequest request = telemetry_job(source, inspect);
    const Json value = value_of(worker.execute(request));
    // An inspection has an operation of its own, apart from the one for raw pages, because it
    // needs the header and no rows.
    EXPECT_EQ(request.request.operation, "__recorded_inspect");
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    // The inspection lists each channel of the recording, not a selection.
    EXPECT_EQ(value["result"]["channels"].size(), file.channels().size());
    EXPECT_EQ(worker.transfer(*source), source->through);
}

// A query with math reads its recorded channels from a projection, widened
// by the channels the worker plans for the math scripts.
TEST(JobInputRoads, AQueryWithMathReadsAProjectionOfItsChannels) {
    Worker worker;
    const auto source = recorded_outing(3);
    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    // A recorded channel is asked for next to the math channel, so the answer has to join a
    // computed column with one read from the recording.
    const telemetry::ChannelName recorded = file.channels()[1];
    Json query = query_on(
        *source,
        {{"query", "raw"},
         {"offset", 200},
         {"limit", 50},
         {"channels", {Json({{"system", "math"}, {"name", "twice"}}), channel_json(recorded)}}});
    // The script travels in the query itself, and its name is what the channel of system math
    // above refers to.
    query["math"] = Json::array({doubled_time("twice")});
    JobRequest request = telemetry_job(source, query);
    const Json value = value_of(worker.execute(request));
    // The operation stays as it was: a math query is answered by the worker from records it is
    // sent, not from a prepared page.
    EXPECT_EQ(request.request.operation, "telemetry");
    const Json& columns = value["result"]["columns"];
    ASSERT_EQ(columns.size(), 2u) << value.dump().substr(0, 400);
    // Every seventh row is compared, from 0 to 49; page row 7 is sample 207.
    for (std::size_t row = 0; row < 50; row += 7) {
        // The script's result is compared with a small tolerance, the recorded column below as an
        // equal double.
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
    // Three kinds of query share one batch: two that the recording can answer by itself and one
    // that needs the worker to read records.
    JobRequest request =
        telemetry_job(source, {{"queries", {inspect, raw, laps}}}, "telemetry_batch");
    const Json value = value_of(worker.execute(request));
    // Refers to the context as the job rewrote it, so it has to be read after execute().
    const Json& sent = request.request.context["queries"];
    // The inspection and the raw page were replaced by entries prepared beforehand, while the laps
    // query goes out as written. Each keeps its place, so the results can be matched to the
    // queries by position.
    EXPECT_EQ(sent[0]["query"], "__prepared_raw");
    EXPECT_EQ(sent[1]["query"], "__prepared_raw");
    EXPECT_EQ(sent[2]["query"], "laps");
    ASSERT_EQ(value["count"], 3) << value.dump().substr(0, 600);
    EXPECT_EQ(value["status"], "complete");
    EXPECT_EQ(value["results"][0]["result"]["channels"].size(), file.channels().size());
    EXPECT_EQ(value["results"][1]["result"]["returned_count"], 16);

    // The laps query alone reads the same projection, which the worker holds.
    JobRequest alone = telemetry_job(source, laps);
    // The laps answer must be the same alone as in the batch, so preparing the other two queries
    // has no effect on it.
    EXPECT_EQ(value_of(worker.execute(alone)), value["results"][2]);
}

TEST(JobInputRoads, TheCompletedRoadRefusesABoundaryItsRecordingDoesNotHave) {
    Worker worker;
    const auto source = recorded_outing(5);
    SourceSnapshot short_one = *source;
    // The recording is unchanged, but the boundary now stops one record short of it.
    short_one.through -= 1;
    SourceSnapshot with_archive = *source;
    // An archive segment belongs to a live source. Here it is added to a source that also has its
    // completed recording, and even an empty segment is enough for a refusal.
    with_archive.newest_segment = std::make_shared<ArchiveSegment>();
    for (const SourceSnapshot* bad : {&short_one, &with_archive}) {
        auto sent = worker.transfer(*bad);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().code, ErrorCode::internal);
        EXPECT_EQ(sent.error().message, "Completed input boundary disagrees with its encoder.");
    }
    // Both refusals came before any record was taken by the worker, which still needs all of them.
    EXPECT_EQ(worker.transfer(*source), source->through);
}

// A job that may no longer go on reads nothing more of its recording: the
// completed road opens no projection, and neither road takes another record
// or page from what it has open.
TEST(JobInputRoads, ACancelledJobOpensAndTakesNothingMoreOfItsRecording) {
    Worker worker(KELVANOR_FAKE_WORKER);
    // Cancelled before the first call, so each step below has to notice it before it touches the
    // recording.
    worker.job.token.cancel();
    const auto source = recorded_outing(7);
    // Takes any outcome type, since the three calls return different ones. A failed assertion
    // leaves only this lambda, so the later steps are still checked.
    auto expect_cancelled = [](const auto& outcome, const char* step) {
        ASSERT_FALSE(outcome) << step;
        EXPECT_EQ(outcome.error().message, "The job was cancelled.") << step;
    };

    // Opened, this projection would be refused for naming too many channels.
    SourceSnapshot projected = *source;
    // One channel over the limit. If the projection were opened before the cancellation is looked
    // at, the error would be about the channels and not about the cancelled job.
    projected.projection = std::vector<telemetry::ChannelName>(
        telemetry::recorded_channel_limit + 1, telemetry::ChannelName("t", "c"));
    expect_cancelled(
        run_task(worker.io, transfer_completed_input(worker.job, worker.process, projected, 0)),
        "opening");

    // Two captures of the same storage: the first goes through the cancelled send, the second is
    // left alone and shows what the first chunk should be.
    auto records = telemetry::RecordedSnapshot::capture(*source->completed, source->id.bytes);
    auto untouched = telemetry::RecordedSnapshot::capture(*source->completed, source->id.bytes);
    ASSERT_TRUE(records && untouched);
    expect_cancelled(run_task(worker.io, send_completed_records(worker.job, worker.process, *source,
                                                                *records, 0)),
                     "records");
    // Taking a chunk moves a capture on, so equal chunks show that the cancelled send took none.
    EXPECT_TRUE(records->next_chunk().value() == untouched->next_chunk().value())
        << "the first record is still the next one";

    const auto file = telemetry::TelemetryFile::from_storage(*source->completed);
    const Json raw = query_on(*source, {{"query", "raw"},
                                        {"offset", 0},
                                        {"limit", 50},
                                        {"channels", {channel_json(file.channels()[0])}}});
    // The same comparison for pages: one query result goes through the cancelled send and its twin
    // does not.
    auto pages = query_recorded_source(*source->completed, raw);
    auto fresh = query_recorded_source(*source->completed, raw);
    // A query result has two layers, an error or an optional page source, and both must be there
    // before they are dereferenced twice below.
    ASSERT_TRUE(pages && *pages && fresh && *fresh);
    expect_cancelled(
        run_task(worker.io, send_raw_pages(worker.job, worker.process, *source, **pages)), "pages");
    EXPECT_TRUE(next_page_chunk(**pages).value() == next_page_chunk(**fresh).value())
        << "the first page is still the next one";
}

TEST(JobInputRoads, PreviewDependenciesAreBoundToTheSourceChannelLimit) {
    Worker worker(KELVANOR_FAKE_WORKER);
    const auto source = recorded_outing(6);
    // The largest number that passes and the first that does not. The script names no dependencies
    // itself; the number travels in the overrides.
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
        // Going over this limit has its own error code, distinct from the invalid arguments of a
        // malformed page query.
        EXPECT_EQ(result.error().code, ErrorCode::limit_exceeded);
        EXPECT_EQ(result.error().message, "Preview dependencies exceed the source channel limit.");
    }
}

// A record goes to the worker in "fragment" requests of at most 64 KiB, cut
// at multiples of 64 KiB, one request each (an empty record as one empty
// fragment), and the acknowledgement of each fragment before the record's
// last names the record before it.
TEST(RecordFragments, EachFragmentIsARequestOfItsOwn) {
    struct Case {
        std::size_t payload;
        std::vector<std::size_t> lengths;
    };
    // The sizes lie around the cut: exactly 65536 bytes stay one fragment, with no empty one after
    // it, and one byte more makes a second fragment of length 1.
    const std::vector<Case> cases = {
        {0, {0}},
        {1, {1}},
        {65'536, {65'536}},
        {65'537, {65'536, 1}},
        {3 * 65'536 + 5, {65'536, 65'536, 65'536, 5}},
    };
    for (const Case& c : cases) {
        // A new worker for each case, so the list of received fragments holds those of this record
        // only.
        Worker worker(KELVANOR_FAKE_WORKER);
        const std::vector<std::uint8_t> payload(c.payload, 7);
        const input_exchange::RecordToSend record{.source = id_of(9),
                                                  .ordinal = 12,
                                                  .decision = InputDecision::accepted,
                                                  .native_revision = 3,
                                                  .payload = payload};
        // The last argument, 11, is the boundary before this record. Acknowledgements of the
        // earlier fragments have to name it, and the one for the last fragment names 12.
        auto ack = run_task(worker.io,
                            input_exchange::send_record(worker.job, worker.process, record, 11));
        ASSERT_TRUE(ack) << ack.error().message;
        ASSERT_TRUE(ack->has_value()) << c.payload;
        EXPECT_EQ((*ack)->through, 12u) << c.payload;
        EXPECT_EQ((*ack)->native_revision, 3u) << c.payload;
        Json expected = Json::array();
        std::size_t offset = 0;
        // Offsets are the sum of the lengths before them: the largest payload gives 0, 65536,
        // 131072 and 196608, the last with 5 bytes.
        for (const std::size_t length : c.lengths) {
            expected.push_back({{"ordinal", 12}, {"offset", offset}, {"length", length}});
            offset += length;
        }
        // The fake worker reports the fragments it was sent, so the comparison covers what arrived
        // and not what the sender meant to send.
        const auto received = run_task(
            worker.io, worker_round_trip(
                           worker.job, worker.process,
                           {.operation = "fragments_received", .source = "", .context = nullptr}));
        ASSERT_TRUE(received && received->value) << c.payload;
        EXPECT_EQ(*received->value, expected) << c.payload;
    }
}

TEST(ProjectedDescriptor, KeepsTheOriginalsPublicationMembersAndMustMatchItsBoundary) {
    SourceSnapshot captured;
    captured.through = 40;
    captured.native_revision = 7;
    // The publication members and the channel list stand only in the captured header, not in the
    // projected one, so finding them in the result shows that they were carried over.
    captured.header = {{"publication_generation", 3},
                       {"download", {{"id", "d"}}},
                       {"stream", {{"channels", {"a", "b"}}}}};
    const Json projected = {{"revision", 7}, {"projection_source_records", 40}};
    const auto kept = projected_descriptor(captured, projected);
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["publication_generation"], 3);
    EXPECT_EQ((*kept)["download"], captured.header["download"]);
    // The full channel list of the original is kept under a name of its own, so the channels left
    // out of a projection can still be listed.
    EXPECT_EQ((*kept)["projection_catalog"], Json({"a", "b"}));

    // Each entry breaks one condition: a count one too low, no count, a negative count, another
    // revision, no revision. The count of -40 must be refused as a number, not matched by its
    // size.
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
    // Without a captured revision there is nothing to compare, so a projection that names none is
    // accepted as long as its record count matches.
    unrevised.native_revision.reset();
    EXPECT_TRUE(projected_descriptor(unrevised, {{"projection_source_records", 40}}));
}

}  // namespace
}  // namespace kelvanor::application
