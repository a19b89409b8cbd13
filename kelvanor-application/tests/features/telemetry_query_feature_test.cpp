/*
 * Checks what the telemetry query feature answers and what it would send to an analysis worker,
 * mostly through an IPC service and in a few tests by direct calls. Reads answer at once from the
 * sources. Queries capture a snapshot, hand a request to the recording submitter and answer with a
 * job id beside the capture's details. No analysis runs here: tests read back the stored
 * submissions, and an empty or unchanged list shows that a refused request was not queued. Sources
 * are published before they are queried, with their context already stored.
 */
#include "kelvanor-application/features/telemetry_query_feature.hpp"

#include <gtest/gtest.h>

#include "support/run_task.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_service.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::RecordingSubmitter;
using testing::SourcesFixture;

// The order counts, because expect_capture_context_then compares the keys of an answer in
// sequence.
constexpr std::array<const char*, 10> capture_members = {"source",
                                                         "snapshot",
                                                         "download",
                                                         "input_boundary",
                                                         "native_revision",
                                                         "context_revision",
                                                         "snapshot_reuse_age_ms",
                                                         "sealed_at_unix_ms",
                                                         "retention_ms",
                                                         "freshness"};

// The remaining bytes are random, so two calls with the same number give different ids. A test has
// to keep the result to name its source again.
Uuid id_of(std::uint8_t last) {
    Uuid id = Uuid::random_v4();
    id.bytes[0] = last;  // sources order by their first byte
    return id;
}

// The telemetry feature behind the real IPC service, as an outside client reaches it.
struct TelemetryService {
    std::shared_ptr<RecordingSubmitter> submitter = std::make_shared<RecordingSubmitter>();
    std::unique_ptr<SourcesFixture> fixture;
    std::shared_ptr<TelemetryQueryFeature> feature;
    std::unique_ptr<testing::TestService> service;

    // The service hands its tracker to the callback, so the fixture is built there and shares that
    // tracker with the service. The fixture comes before the feature, which takes its sources.
    TelemetryService() {
        service = std::make_unique<testing::TestService>(false, [this](const auto& tracker) {
            fixture = std::make_unique<SourcesFixture>(tracker);
            feature = std::make_shared<TelemetryQueryFeature>(fixture->sources, submitter);
            return std::vector<std::shared_ptr<FeatureHandler>>{feature};
        });
    }
    // Takes the service down while the feature and the fixture's thread still exist. Reverse
    // declaration order does the same as long as service is the last member; the explicit reset
    // keeps it so if members are moved.
    ~TelemetryService() { service.reset(); }

    Outcome call(const std::string& operation, Json arguments) {
        return service->call("feature.execute", Json{{"feature", "telemetry"},
                                                     {"operation", operation},
                                                     {"arguments", std::move(arguments)}});
    }
    // Returns once the context is stored, so a query may follow at once without meeting a busy
    // answer.
    SourceHandle publish(const Uuid& id, const char* file = "ibt/valid_test_file.ibt") {
        return fixture->publish_ready(id, testing::testdata(file));
    }
};

// Compares the full key list, so a missing, extra or reordered member fails. With the tail {"id",
// "state"} twelve keys are expected, with an empty tail the ten capture members alone.
void expect_capture_context_then(const Json& result, std::vector<std::string> tail) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.items()) {
        keys.push_back(key);
    }
    std::vector<std::string> expected(capture_members.begin(), capture_members.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(keys, expected);
}

TEST(TelemetryQueryFeatureTest, DescribesTwentyFourOperationsWithTheMathNoteOnEleven) {
    // Both dependencies are null, so building the descriptor must not touch the sources or the
    // submitter.
    TelemetryQueryFeature feature(nullptr, nullptr);
    const FeatureDescriptor descriptor = feature.descriptor();
    EXPECT_EQ(descriptor.id, "telemetry");
    EXPECT_EQ(descriptor.version, 2u);
    ASSERT_EQ(descriptor.operations.size(), 24u);
    EXPECT_EQ(descriptor.operations.front().name, "list_outings");
    EXPECT_EQ(descriptor.operations.back().name, "evaluate");
    std::size_t noted = 0;
    std::vector<std::string> writers;
    for (const auto& operation : descriptor.operations) {
        // Adds 0 or 1 for each operation. The note has to close the description, since one
        // followed by more text would not be counted.
        noted += operation.description.ends_with(
            "Results carry math provenance: script, revision, "
            "modules, resolved inputs and value/missing counts.");
        if (!operation.read_only) {
            writers.push_back(operation.name);
        }
        EXPECT_EQ(operation.output_schema["title"], "AnyValue") << operation.name;
    }
    EXPECT_EQ(noted, 11u);
    // The five exports are the operations not marked read-only, which leaves nineteen that are.
    // The comparison also fixes the order in which the descriptor lists them.
    EXPECT_EQ(writers, (std::vector<std::string>{"export_channels", "export_lap_channels",
                                                 "export_with_reference", "export_optimal_channels",
                                                 "export_script"}));
}

TEST(TelemetryQueryFeatureTest, ListsOutingsInSourceOrderThroughTheService) {
    TelemetryService telemetry;
    auto empty = telemetry.call("list_outings", Json::object());
    ASSERT_TRUE(empty.has_value()) << empty.error().message;
    EXPECT_EQ(*empty, (Json{{"outings", Json::array()},
                            {"scope", "published_loaded_sources"},
                            {"archive_bytes", 0}}));

    // Published in the reverse of the expected order, 0xf0 before 0x10, so a list in publication
    // order would fail.
    const Uuid later = id_of(0xf0), earlier = id_of(0x10);
    auto b = telemetry.publish(later);
    auto a = telemetry.publish(earlier);
    auto listed = telemetry.call("list_outings", Json::object());
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ((*listed)["outings"].size(), 2u);
    EXPECT_EQ((*listed)["outings"][0]["id"], earlier.to_string());
    EXPECT_EQ((*listed)["outings"][1]["id"], later.to_string());
    EXPECT_EQ((*listed)["outings"][0]["lap_metadata"], "published");
    // Both outings come from the same file under different ids, so equal boundaries show that the
    // id plays no part in them.
    EXPECT_EQ((*listed)["outings"][0]["input_boundary"], (*listed)["outings"][1]["input_boundary"]);

    // The operation takes no arguments, and an unknown one is refused rather than ignored.
    auto refused = telemetry.call("list_outings", Json{{"extra", 1}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
}

TEST(TelemetryQueryFeatureTest, ChannelCatalogAndSnapshotNameTheirExactInput) {
    TelemetryService telemetry;
    const Uuid id = id_of(0x20);
    auto handle = telemetry.publish(id, "ibt/amg.ibt");

    auto snapshot = telemetry.call("snapshot", Json{{"source", id.to_string()}});
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message;
    expect_capture_context_then(*snapshot, {});
    EXPECT_EQ((*snapshot)["source"], id.to_string());
    // The same thirty seconds after which the source catalog stops serving a snapshot.
    EXPECT_EQ((*snapshot)["retention_ms"], 30000);
    const Json listed = (*telemetry.call("list_outings", Json::object()))["outings"][0];
    EXPECT_EQ((*snapshot)["input_boundary"], listed["input_boundary"]);
    EXPECT_EQ((*snapshot)["native_revision"], listed["native_revision"]);

    // Naming the snapshot ties the catalog to the input captured above; without it the feature
    // would be free to capture anew and the ids could differ.
    auto catalog = telemetry.call(
        "channel_catalog", Json{{"source", id.to_string()}, {"snapshot", (*snapshot)["snapshot"]}});
    ASSERT_TRUE(catalog.has_value()) << catalog.error().message;
    EXPECT_EQ((*catalog)["snapshot"], (*snapshot)["snapshot"]);
    EXPECT_EQ((*catalog)["samples"], 3371);
    // A lower bound, unlike the exact sample count above, so additional listed channels do not
    // fail the test.
    EXPECT_GE((*catalog)["channels"].size(), 267u) << "every recorded variable is listed";
    EXPECT_FALSE(catalog->contains("math_channels")) << "the script library has not published";

    auto unknown = telemetry.call("snapshot", Json{{"source", Uuid::random_v4().to_string()}});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message, "This telemetry source is unavailable or has been closed.");
}

TEST(TelemetryQueryFeatureTest, APlotQueryAnswersWithItsJobAndTheInputItWillRead) {
    TelemetryService telemetry;
    const Uuid id = id_of(0x30);
    auto handle = telemetry.publish(id);
    const Json arguments = {{"source", id.to_string()},
                            {"offset", 0},
                            {"count", 100},
                            {"max_points", 50},
                            {"channels", {{{"system", "iRacing"}, {"name", "Speed"}}}}};
    auto queued = telemetry.call("query_plot", arguments);
    ASSERT_TRUE(queued.has_value()) << queued.error().message;
    // A queued query repeats the capture details that a plain snapshot gives and adds the job's id
    // and state behind them.
    expect_capture_context_then(*queued, {"id", "state"});
    EXPECT_EQ((*queued)["state"], "queued");

    // The submitter stores the job without running it, so the request can be inspected just as the
    // feature built it.
    const auto taken = telemetry.submitter->taken();
    ASSERT_EQ(taken.size(), 1u);
    const WorkerRequest& request = taken[0].request;
    EXPECT_EQ(request.operation, "telemetry");
    // This is the script text for the worker, empty for a query without one; evaluate puts its
    // snippet here. The outing's id travels in the context under the same word.
    EXPECT_EQ(request.source, "");
    std::vector<std::string> keys;
    for (const auto& [key, value] : request.context.items()) {
        keys.push_back(key);
    }
    // The selection comes first with "query" put in front, then what the feature adds. The
    // outing's "source", first in the arguments, therefore moves behind "channels".
    EXPECT_EQ(keys, (std::vector<std::string>{"query", "offset", "count", "max_points", "channels",
                                              "source", "through", "native_revision", "snapshot",
                                              "analysis_context"}));
    EXPECT_EQ(request.context["snapshot"], (*queued)["snapshot"]);
    // The job carries the snapshot that the answer names, which ties the data to be read to the
    // data described to the caller.
    ASSERT_EQ(taken[0].inputs.size(), 1u);
    EXPECT_EQ(taken[0].inputs[0]->snapshot_id.to_string(), (*queued)["snapshot"]);
}

// An evaluation is sent as one whatever its snippet holds, with the query object that a batch
// entry of the same selection on the same snapshot carries.
TEST(TelemetryQueryFeatureTest, AnEvaluationGoesToTheWorkerAsOneEvenWithAnEmptySnippet) {
    TelemetryService telemetry;
    const Uuid id = id_of(0x38);
    auto handle = telemetry.publish(id);
    const Json raw = {{"query", "raw"},
                      {"offset", 0},
                      {"limit", 10},
                      {"channels", {{{"system", "iRacing"}, {"name", "Speed"}}}}};
    auto batch = telemetry.call(
        "query_batch", Json{{"queries", {{{"source", id.to_string()}, {"selection", raw}}}}});
    ASSERT_TRUE(batch.has_value()) << batch.error().message;
    // Both evaluations reuse the batch's snapshot. Fresh captures would have ids of their own, and
    // the comparison of the contexts below would fail.
    const Json snapshot = (*batch)["snapshots"][0]["snapshot"];
    for (const std::string snippet : {"", "return data.result.returned_count"}) {
        auto queued = telemetry.call("evaluate", Json{{"source", id.to_string()},
                                                      {"snapshot", snapshot},
                                                      {"selection", raw},
                                                      {"snippet", snippet}});
        ASSERT_TRUE(queued.has_value()) << queued.error().message;
        expect_capture_context_then(*queued, {"id", "state"});
    }
    const auto taken = telemetry.submitter->taken();
    ASSERT_EQ(taken.size(), 3u);
    // Index 0 is the batch; 1 and 2 are the evaluations in loop order, the empty snippet first.
    const Json& batch_entry = taken[0].request.context["queries"][0];
    for (std::size_t i : {1u, 2u}) {
        const WorkerRequest& request = taken[i].request;
        // With an empty snippet the request's source looks like that of a plain query, so the
        // operation is what tells the worker to evaluate.
        EXPECT_EQ(request.operation, "telemetry_evaluate") << "snippet " << request.source;
        EXPECT_EQ(request.source, i == 1 ? "" : "return data.result.returned_count");
        EXPECT_EQ(request.context, batch_entry);
    }
}

TEST(TelemetryQueryFeatureTest, RawPagesAndAggregationsAreCheckedBeforeAnythingIsCaptured) {
    TelemetryService telemetry;
    const Uuid id = id_of(0x40);
    auto handle = telemetry.publish(id);
    auto channels = [](std::size_t n) {
        Json list = Json::array();
        for (std::size_t i = 0; i < n; ++i) {
            list.push_back({{"system", "iRacing"}, {"name", "C" + std::to_string(i)}});
        }
        return list;
    };
    struct Case {
        std::size_t channels;
        std::uint64_t limit;
        bool accepted;
    };
    // Each limit is met and then passed. 16 channels by 2048 rows give exactly 32768 values, and
    // one row more gives 32784. 17 channels fail with a single row, and 4097 rows fail with a
    // single channel, although both stay far below the value limit. Zero rows are refused too.
    for (const Case& c : {Case{16, 2048, true}, Case{16, 2049, false}, Case{17, 1, false},
                          Case{1, 0, false}, Case{1, 4096, true}, Case{1, 4097, false}}) {
        auto outcome = telemetry.call("query_raw", Json{{"source", id.to_string()},
                                                        {"offset", 0},
                                                        {"limit", c.limit},
                                                        {"channels", channels(c.channels)}});
        EXPECT_EQ(outcome.has_value(), c.accepted) << c.channels << " x " << c.limit;
        if (!c.accepted) {
            EXPECT_EQ(outcome.error().message,
                      "Use 1–16 channels, 1–4096 rows and at most 32768 values per raw page.");
        }
    }
    // Repeats "mean" n times, so the limit counts entries and not distinct names: eight equal ones
    // are accepted.
    auto aggregations = [&](std::size_t n) {
        return telemetry.call("aggregate",
                              Json{{"source", id.to_string()},
                                   {"offset", 0},
                                   {"count", 10},
                                   {"channels", channels(1)},
                                   {"aggregations", Json(std::vector<std::string>(n, "mean"))}});
    };
    EXPECT_TRUE(aggregations(8).has_value());
    EXPECT_EQ(aggregations(9).error().message, "Use one to eight aggregations.");
    EXPECT_EQ(aggregations(0).error().message, "Use one to eight aggregations.");
    // Two raw pages, 16 by 2048 and 1 by 4096, and the request with eight aggregations make three.
    EXPECT_EQ(telemetry.submitter->taken().size(), 3u) << "only accepted queries were queued";
}

// A preview's path, modules and settings may be left off the positional form only together with
// everything after them, so a selection that stops within them is counted as far as the lap.
TEST(TelemetryQueryFeatureTest, AShortPositionalPreviewIsRefusedAtItsLap) {
    TelemetryService telemetry;
    const Uuid id = id_of(0x48);
    auto handle = telemetry.publish(id);
    // Begins with a space because it follows the comma that ends each row's own count.
    const std::string short_at =
        " expected struct variant ReferencedSelection::Preview with 7 elements";
    struct Case {
        Json selection;
        std::string message;
    };
    // The count leaves out the "preview" tag. With nothing after it the answer is 0. With one to
    // four elements it is 4, the snippet plus the three that may be left off, whether those were
    // given or not. A fifth element makes it 5, still short of seven.
    const Case cases[] = {
        {Json::parse(R"(["preview"])"), "invalid length 0," + short_at},
        {Json::parse(R"(["preview", "return 1"])"), "invalid length 4," + short_at},
        {Json::parse(R"(["preview", "return 1", "a.luau"])"), "invalid length 4," + short_at},
        {Json::parse(R"(["preview", "return 1", null, {"sources": {}}])"),
         "invalid length 4," + short_at},
        {Json::parse(R"(["preview", "return 1", null, {"sources": {}}, null])"),
         "invalid length 4," + short_at},
        {Json::parse(R"(["preview", "return 1", null, {"sources": {}}, null, null])"),
         "invalid length 5," + short_at},
    };
    for (const Case& c : cases) {
        // The outing and the form of the reference are valid, and the expected text concerns the
        // selection, so the random lap id plays no part in the refusal.
        auto outcome = telemetry.call(
            "query_with_reference",
            Json{
                {"source", id.to_string()},
                {"reference", {{"source", id.to_string()}, {"lap", Uuid::random_v4().to_string()}}},
                {"selection", c.selection}});
        ASSERT_FALSE(outcome.has_value()) << c.selection.dump();
        EXPECT_EQ(outcome.error().code, ErrorCode::invalid_arguments) << c.selection.dump();
        EXPECT_EQ(outcome.error().message, c.message) << c.selection.dump();
    }
    EXPECT_TRUE(telemetry.submitter->taken().empty()) << "nothing was queued";
}

TEST(TelemetryQueryFeatureTest, ABatchSharesOneSnapshotPerOutingInSourceOrder) {
    TelemetryService telemetry;
    // Out of order on purpose, so that the sorted snapshots and the request order kept by the
    // queries cannot be mistaken for each other.
    std::vector<Uuid> outings = {id_of(0x90), id_of(0x50), id_of(0x70), id_of(0x60)};
    std::vector<SourceHandle> handles;
    for (const Uuid& id : outings) {
        handles.push_back(telemetry.publish(id));
    }
    Json queries = Json::array();
    // The index modulo 4 gives each outing four queries: 0, 4, 8 and 12 go to the first one. This
    // reaches both limits of a batch, sixteen queries and four outings.
    for (int i = 0; i < 16; ++i) {
        queries.push_back(
            {{"source", outings[i % 4].to_string()},
             {"selection",
              {{"query", "laps"}, {"offset", 0}, {"limit", 10}, {"sectors", i % 2 == 0}}}});
    }
    auto batch = telemetry.call("query_batch", Json{{"queries", queries}});
    ASSERT_TRUE(batch.has_value()) << batch.error().message;
    EXPECT_EQ((*batch)["query_count"], 16);
    EXPECT_EQ((*batch)["snapshot_semantics"], "one_coherent_revision_per_outing");
    ASSERT_EQ((*batch)["snapshots"].size(), 4u);
    std::vector<std::string> order;
    for (const Json& context : (*batch)["snapshots"]) {
        order.push_back(context["source"].get<std::string>());
    }
    // Comparing text is enough, because the first bytes of the ids differ and stand at the front
    // of the string.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    const auto taken = telemetry.submitter->taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].request.operation, "telemetry_batch");
    // The inputs hold one snapshot per outing, not one per query.
    EXPECT_EQ(taken[0].inputs.size(), 4u);
    const Json& sent = taken[0].request.context["queries"];
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent[0]["snapshot"], sent[4]["snapshot"]) << "one outing, one snapshot";
    EXPECT_EQ(sent[0]["source"], outings[0].to_string()) << "request order is kept";

    // Repeats a query already in the batch, so the outings stay at four and the seventeenth query
    // alone causes the refusal.
    queries.push_back(queries[0]);
    EXPECT_EQ(telemetry.call("query_batch", Json{{"queries", queries}}).error().message,
              "Use one to sixteen queries across at most four outings.");
}

// Every name here is refused before the worker runs: white space of any kind is no name,
// and a real name after a no-break space gets as far as asking which channel selects it.
TEST(TelemetryQueryFeatureTest, AMathChannelNamedOnlyByWhiteSpaceIsRefusedBeforeTheWorker) {
    TelemetryService telemetry;
    const Uuid id = id_of(0x98);
    auto handle = telemetry.publish(id);
    // A laps selection names no channels, so no definition sent with it can be selected. That is
    // what the row with a real name runs into once its name has been accepted.
    const Json laps = {{"query", "laps"}, {"offset", 0}, {"limit", 1}, {"sectors", false}};
    const std::string blank = "Math channel names need 1\u2013256 characters.";
    struct Case {
        std::string name;
        std::string refusal;
    };
    // Besides ASCII blanks the rows hold the next-line character, the no-break space, the
    // ideographic space, the line separator and the narrow no-break space, so a test for ASCII
    // blanks would let some through. The last row's refusal quotes the name with its leading
    // no-break space, which shows that it is not trimmed.
    const Case cases[] = {
        {"   ", blank},
        {"\t\r\n", blank},
        {"\v\f", blank},
        {"\u0085", blank},
        {"\u00a0", blank},
        {"\u3000\u2028\u202f", blank},
        {"\u00a0Brake",
         "Math definition '\u00a0Brake' is not selected by any channel. Select it as "
         "{\"system\":\"math\",\"name\":\"\u00a0Brake\"}."},
    };
    for (const Case& c : cases) {
        auto batch = telemetry.call(
            "query_batch", Json{{"queries", {{{"source", id.to_string()}, {"selection", laps}}}},
                                {"math", {{{"name", c.name}, {"script", "brake.luau"}}}}});
        ASSERT_FALSE(batch.has_value()) << c.name;
        EXPECT_EQ(batch.error().code, ErrorCode::invalid_arguments) << c.name;
        EXPECT_EQ(batch.error().message, c.refusal) << c.name;
    }
    EXPECT_TRUE(telemetry.submitter->taken().empty());
}

// Ten samples of the five channels every outing has and of a math channel, "Brake balance", that
// the file records as its own.
telemetry::TelemetryFile recording_with_a_math_channel() {
    using namespace telemetry;
    TelemetrySamples samples =
        TelemetrySamples::with_names(MandatoryChannelNames::for_system("test"));
    // Ten values for each channel, to go with the ten timestamps added below.
    const std::vector<std::optional<double>> values(10, 1.0);
    for (const char* role : {"speed", "heading", "latitude", "longitude", "distance"}) {
        samples.channels.push_back(TelemetryChannel{ChannelValues::from_optional_floats(values),
                                                    ChannelName("test", role),
                                                    CanonicalUnit::Distance});
    }
    // Recorded under "math", the system name by which requests also select computed channels, so
    // the name alone does not tell a recorded channel from a scripted one.
    samples.channels.push_back(TelemetryChannel{ChannelValues::from_optional_floats(values),
                                                ChannelName("math", "Brake balance"),
                                                CanonicalUnit::Percentage});
    for (int i = 0; i < 10; ++i) {
        samples.timestamps.push_back(0.1 * i);
    }
    return *TelemetryFile::from_samples(std::move(samples));
}

// Builds one entry of the "scripts" document. The channel's name stands in meta, apart from the
// path, so a script in "bb.luau" can define "Brake balance".
Json library_math_script(const std::string& path, const std::string& name) {
    return Json{{"kind", "math"},
                {"path", path},
                {"error", nullptr},
                {"revision", "r-" + path},
                {"meta", Json{{"name", name}}}};
}

// A loaded file's own math channel is read like any recorded channel: never computed in its place
// by a library script of the same name, and listed as the conflict it is.
TEST(TelemetryQueryFeatureTest, AMathChannelALoadedFileRecordsIsReadAsRecordedAndNeverShadowed) {
    auto tracker = Responsiveness::create();
    // There is no service in this test, so access is switched on by hand; with it off, jobs are
    // refused before they are queued.
    tracker->set_assistant_access(true);
    SourcesFixture fixture{tracker};
    auto submitter = std::make_shared<RecordingSubmitter>();
    TelemetryQueryFeature feature{fixture.sources, submitter};
    const Uuid id = Uuid::random_v4();
    auto handle = fixture.publish_ready(id, recording_with_a_math_channel());
    asio::io_context io;
    // Publishes the given library in a new snapshot for each run, so calls on the same source can
    // differ in their scripts alone.
    auto run = [&](const char* operation, const Json& arguments, const Json& library) {
        auto published = std::make_shared<PublishedSnapshot>();
        published->documents["scripts"] = std::make_shared<const Json>(library);
        return testing::run_task(
            io, feature.run_background(operation, arguments, Uuid::random_v4(), published));
    };
    const Json raw = {{"source", id.to_string()},
                      {"offset", 0},
                      {"limit", 4},
                      {"channels", {{{"system", "math"}, {"name", "Brake balance"}}}}};

    // This library defines "Speed x2" but nothing called "Brake balance", so the query goes
    // through and carries no math definitions.
    auto recorded =
        run("query_raw", raw, Json::array({library_math_script("x2.luau", "Speed x2")}));
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message;
    ASSERT_EQ(submitter->taken().size(), 1u);
    EXPECT_FALSE(submitter->taken()[0].request.context.contains("math"))
        << "a recorded channel is read, not computed";

    const Json library = Json::array({library_math_script("x2.luau", "Speed x2"),
                                      library_math_script("bb.luau", "Brake balance")});
    // The same query as before. The one added script that shares the recorded channel's name is
    // enough to have it refused.
    auto shadowed = run("query_raw", raw, library);
    ASSERT_FALSE(shadowed.has_value());
    EXPECT_EQ(shadowed.error().message,
              "This outing records a channel {\"system\":\"math\",\"name\":\"Brake balance\"}, "
              "and the script library defines a math channel of that name. A math channel never "
              "replaces recorded data: give the math channel another name with a request `math` "
              "definition, or rename the library script.");

    auto inspected = run("channels", Json{{"source", id.to_string()}}, library);
    ASSERT_TRUE(inspected.has_value()) << inspected.error().message;
    // The refused query left no submission, so the count goes from one to two and index 1 is the
    // inspection.
    ASSERT_EQ(submitter->taken().size(), 2u);
    const Json listed = submitter->taken()[1].request.context["math_channels"];
    ASSERT_EQ(listed.size(), 2u) << listed.dump();
    // Inspecting is allowed where the query was refused. The scripts are listed in library order,
    // and the conflicting one is marked instead of stopping the operation.
    EXPECT_EQ(listed[0]["status"], "available");
    EXPECT_EQ(listed[1]["status"], "conflicts_with_recorded_channel");
}

TEST(TelemetryQueryFeatureTest, ABatchRefusesTwoSnapshotsOfOneOuting) {
    TelemetryService telemetry;
    const Uuid id = id_of(0xa0);
    auto handle = telemetry.publish(id);
    const Json older = *telemetry.call("snapshot", Json{{"source", id.to_string()}});
    const Json laps = {{"query", "laps"}, {"offset", 0}, {"limit", 1}, {"sectors", false}};
    // The first query names no snapshot and the second names the older one. The batch would then
    // read one outing in two states, which its promise of one coherent revision per outing rules
    // out.
    auto mixed =
        telemetry.call("query_batch", Json{{"queries",
                                            {{{"source", id.to_string()}, {"selection", laps}},
                                             {{"source", id.to_string()},
                                              {"snapshot", older["snapshot"]},
                                              {"selection", laps}}}}});
    ASSERT_FALSE(mixed.has_value());
    EXPECT_EQ(mixed.error().code, ErrorCode::conflict);

    // With the older snapshot named in both queries the same batch is accepted, and the answer
    // lists that snapshot once.
    auto shared = telemetry.call(
        "query_batch",
        Json{{"queries",
              {{{"source", id.to_string()}, {"snapshot", older["snapshot"]}, {"selection", laps}},
               {{"source", id.to_string()},
                {"snapshot", older["snapshot"]},
                {"selection", laps}}}}});
    ASSERT_TRUE(shared.has_value()) << shared.error().message;
    ASSERT_EQ((*shared)["snapshots"].size(), 1u);
    EXPECT_EQ((*shared)["snapshots"][0]["snapshot"], older["snapshot"]);
}

TEST(TelemetryQueryFeatureTest, AdmissionRefusalsAndExportDestinationsPassThroughUnchanged) {
    TelemetryService telemetry;
    const Uuid id = id_of(0xb0);
    auto handle = telemetry.publish(id);
    const auto folder = testing::make_temporary_folder("kelvanor-export-");
    const Json export_arguments = {{"source", id.to_string()},
                                   {"destination", (folder / "laps.zip").string()},
                                   {"format", "csv"},
                                   {"offset", 0},
                                   {"count", 10},
                                   {"channels", {{{"system", "iRacing"}, {"name", "Speed"}}}}};
    auto exported = telemetry.call("export_channels", export_arguments);
    ASSERT_TRUE(exported.has_value()) << exported.error().message;
    const auto taken = telemetry.submitter->taken();
    ASSERT_EQ(taken.size(), 1u);
    const std::string temporary = taken[0].request.context["temporary"].get<std::string>();
    // The worker is given a temporary file in the destination's own folder. The expected folder
    // goes through canonical() because the feature sends a resolved path, and a temporary
    // directory behind a symbolic link would differ as text.
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), std::filesystem::canonical(folder));
    EXPECT_TRUE(
        std::filesystem::path(temporary).filename().string().starts_with(".kelvanor-export-"));

    Json relative = export_arguments;
    relative["destination"] = "laps.zip";
    EXPECT_EQ(telemetry.call("export_channels", relative).error().message,
              "Export could not be saved: Choose an absolute destination.");
    // Share and device paths, with forward or backward slashes. They count as absolute in form, so
    // the check for a relative destination does not cover them.
    for (const char* device : {"//server/share/laps.zip", "\\\\server\\share\\laps.zip",
                               "\\\\?\\C:\\laps.zip", "\\\\.\\pipe\\laps.zip"}) {
        // A copy of the arguments that were accepted above, so the destination is the one thing
        // that can cause the refusal.
        Json share = export_arguments;
        share["destination"] = device;
        auto refused = telemetry.call("export_channels", share);
        ASSERT_FALSE(refused.has_value()) << device;
        EXPECT_EQ(refused.error().code, ErrorCode::unavailable) << device;
    }

    // Set after the export has been admitted, so it affects the next submission only.
    telemetry.submitter->refuse_with(
        ApplicationError::retry_later(ErrorCode::busy, "Analysis admission queue is full.", 250));
    auto busy = telemetry.call("query_events", Json{{"source", id.to_string()},
                                                    {"start", 0},
                                                    {"end", 10},
                                                    {"offset", 0},
                                                    {"limit", 10},
                                                    {"filters", Json::array()}});
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().message, "Analysis admission queue is full.");
    EXPECT_EQ(busy.error().retry_after_ms, 250u);
    // Still the export alone, because a refusing submitter records nothing. The error's text and
    // its 250 ms come back just as the submitter gave them.
    EXPECT_EQ(telemetry.submitter->taken().size(), 1u);
    std::filesystem::remove_all(folder);
}

TEST(TelemetryQueryFeatureTest, JobsAndTheSnapshotReadStopAtTheAccessGate) {
    auto tracker = Responsiveness::create();
    tracker->set_assistant_access(true);
    SourcesFixture fixture(tracker);
    const Uuid id = id_of(0xc0);
    auto handle = fixture.publish_ready(id, testing::testdata("ibt/valid_test_file.ibt"));
    auto submitter = std::make_shared<RecordingSubmitter>();
    TelemetryQueryFeature feature(fixture.sources, submitter);
    // Switched off after the source is ready, since publish_ready waits by capturing snapshots.
    // The refusals below then come from the gate and not from a missing source.
    tracker->set_assistant_access(false);

    const Json source = {{"source", id.to_string()}};
    EXPECT_EQ(feature.read_operation("snapshot", nullptr, source).error().code,
              ErrorCode::disabled);
    // Listing still answers with access off, while the snapshot read above is refused.
    EXPECT_TRUE(feature.read_operation("list_outings", nullptr, Json::object()).has_value());
    // A query is not known as a read, and further down a read is not known as a job. The arguments
    // lack a channel selection, but the name is refused first.
    EXPECT_EQ(feature.read_operation("query_raw", nullptr, source).error().message,
              "Unknown telemetry read.");

    asio::io_context io;
    auto outcome = testing::run_task(
        io, feature.run_background("channels", source, Uuid::random_v4(), nullptr));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message, "Assistant access is disabled.");
    auto read_as_job = testing::run_task(
        io, feature.run_background("list_outings", Json::object(), Uuid::random_v4(), nullptr));
    // Access is still off, yet the answer is about the unknown operation, so the name is checked
    // before the gate.
    EXPECT_EQ(read_as_job.error().message, "Unknown telemetry operation.");
    EXPECT_TRUE(submitter->taken().empty());
}

}  // namespace
}  // namespace kelvanor::application
