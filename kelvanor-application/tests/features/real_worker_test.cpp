// Telemetry queries of the assistant over a real outing, queued through the
// analysis job service and answered by the built analysis worker.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/features/telemetry_query_feature.hpp"
#include "support/run_task.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry_fixture.hpp"

namespace kelvanor::application {
namespace {

// Joins the parts a query passes through: published sources, the feature, the job service and the
// worker program. The member order matters, since each initializer uses members above it.
// Destruction runs in reverse, so the feature and the service are gone before the io_context they
// run on.
struct RealWorker {
    // One tracker is shared by the service and the fixture. Assistant access is switched on before
    // either of them receives it.
    std::shared_ptr<Responsiveness> tracker = [] {
        auto t = Responsiveness::create();
        t->set_assistant_access(true);
        return t;
    }();
    asio::io_context io;
    AnalysisService service =
        AnalysisService::start(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);
    testing::SourcesFixture fixture{tracker};
    TelemetryQueryFeature feature{fixture.sources,
                                  std::make_shared<AnalysisServiceSubmitter>(service)};

    // Follows a queued job by its id until it leaves the queued and running states, then returns
    // the view, whether the job completed or failed. Callers have to check the state themselves.
    Json finished(const Json& queued) {
        const Uuid job = *parse_uuid(queued["id"].get<std::string>());
        // Three waits of up to ten seconds give a job about thirty seconds in all. A wait can
        // return while the job is still running, hence the loop.
        for (int round = 0; round < 3; ++round) {
            auto view =
                testing::run_task(io, service.wait_for(job, std::chrono::seconds(10), true));
            if (!view) {
                // A failed wait is returned as JSON in place of a view, so that its text can show
                // up in the caller's failure message.
                return to_json(view.error());
            }
            const std::string state = (*view)["status"]["state"];
            if (state != "queued" && state != "running") {
                return *view;
            }
        }
        return Json("still running");
    }
    // Runs the operation on the io_context of the service until it answers. For a job, success
    // only means that it was queued: the outcome holds the id to pass to finished. No snapshot is
    // supplied, so a request that needs published documents cannot go through here.
    Outcome run(const std::string& operation, Json arguments) {
        return testing::run_task(io, feature.run_background(operation, std::move(arguments),
                                                            Uuid::random_v4(), nullptr));
    }
};

TEST(RealWorkerTest, RawSpeedAndABatchOfLapQueriesAreAnsweredOverARealOuting) {
    RealWorker worker;
    const Uuid id = Uuid::random_v4();
    auto handle = worker.fixture.publish_ready(id, testing::testdata("ibt/amg.ibt"));
    const Json catalog =
        *worker.feature.read_operation("channel_catalog", nullptr, {{"source", id.to_string()}});
    Json rpm;
    // Keeps the whole name object, not just the text "RPM", because queries identify a channel by
    // its system and name together.
    for (const Json& channel : catalog["channels"]) {
        if (channel["name"]["name"] == "RPM") {
            rpm = channel["name"];
        }
    }
    ASSERT_TRUE(rpm.is_object()) << "the catalog lists RPM";
    // One record only, so the answer can hold a single RPM value to compare.
    auto raw = worker.run(
        "query_raw",
        {{"source", id.to_string()}, {"offset", 1001}, {"limit", 1}, {"channels", {rpm}}});
    ASSERT_TRUE(raw.has_value()) << raw.error().message;
    const Json answer = worker.finished(*raw);
    ASSERT_EQ(answer["status"]["state"], "completed") << answer.dump().substr(0, 2000);
    // The value is looked for in the dumped text, so further decimals do not matter: 991.8901
    // would match as well as 991.89.
    EXPECT_NE(answer["result"]["value"].dump().find("991.89"), std::string::npos)
        << "RPM at record 1001: " << answer["result"]["value"].dump().substr(0, 1000);

    // Sixteen queries for laps, all tied to the snapshot that the raw query reported when it was
    // queued, so the batch reads the same state of the source.
    Json queries = Json::array();
    for (int i = 0; i < 16; ++i) {
        queries.push_back(
            {{"source", id.to_string()},
             {"snapshot", (*raw)["snapshot"]},
             {"selection", {{"query", "laps"}, {"offset", 0}, {"limit", 4}, {"sectors", false}}}});
    }
    auto batch = worker.run("query_batch", {{"queries", queries}});
    ASSERT_TRUE(batch.has_value()) << batch.error().message;
    const Json batch_answer = worker.finished(*batch);
    ASSERT_EQ(batch_answer["status"]["state"], "completed") << batch_answer.dump().substr(0, 2000);
    // Counts the answered queries, not the laps in them: sixteen queries of up to four laps each
    // still give 16.
    EXPECT_EQ(batch_answer["result"]["value"]["count"], 16);
}

// The entries of a written package, by name, with their bytes.
std::map<std::string, std::string> package_entries(const std::filesystem::path& path) {
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // A package that cannot be opened gives an empty map, so the caller's check for an entry fails
    // with a message instead of a crash.
    if (archive == nullptr) {
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // stat.size is the uncompressed size, which is also what zip_fread delivers, so the buffer
        // fits the whole entry.
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        // stat.name points into memory of the archive. The map key makes a copy, which stays valid
        // after zip_close.
        entries[stat.name] = std::move(bytes);
    }
    zip_close(archive);
    return entries;
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so the names are sorted to make the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Exports through the assistant write a new package into a folder that
// already exists (and holds nothing), and leave no staging file beside it.
TEST(RealWorkerTest, ExportsWriteANewPackageIntoAnExistingFolder) {
    RealWorker worker;
    const Uuid id = Uuid::random_v4();
    auto handle = worker.fixture.publish_ready(id, testing::testdata("ibt/amg.ibt"));
    const Json catalog =
        *worker.feature.read_operation("channel_catalog", nullptr, {{"source", id.to_string()}});
    const Json channel = catalog["channels"][0]["name"];
    const auto folder = testing::make_temporary_folder("kelvanor-real-export-");
    std::vector<std::string> written;
    // The order of the formats matters for the last check: "samples-csv.zip" sorts before
    // "samples-json.zip", so written ends up in the same order as the sorted folder listing.
    for (const std::string format : {"csv", "json"}) {
        const auto destination = folder / ("samples-" + format + ".zip");
        auto queued = worker.run("export_channels", {{"source", id.to_string()},
                                                     {"destination", destination.string()},
                                                     {"format", format},
                                                     {"offset", 10},
                                                     {"count", 100},
                                                     {"channels", {channel}}});
        ASSERT_TRUE(queued.has_value()) << format << ": " << queued.error().message;
        const Json answer = worker.finished(*queued);
        ASSERT_EQ(answer["status"]["state"], "completed") << format << ": " << answer.dump();
        EXPECT_EQ(answer["result"]["value"]["result"]["path"], destination.string());
        const auto entries = package_entries(destination);
        // The data entry is named after the format, for instance "channels.csv", and the manifest
        // must point to that same name.
        const std::string entry = "channels." + format;
        ASSERT_TRUE(entries.contains(entry)) << format;
        ASSERT_TRUE(entries.contains("manifest.json")) << format;
        EXPECT_EQ(Json::parse(entries.at("manifest.json"))["asset"]["file"], entry);
        if (format == "json") {
            // Json::parse throws on malformed text, so this checks that the entry is valid JSON as
            // well as not null.
            EXPECT_FALSE(Json::parse(entries.at(entry)).is_null());
        } else {
            // The 100 requested samples and the header make 101 lines. The count comes out only if
            // the last line ends in a newline too.
            EXPECT_EQ(std::count(entries.at(entry).begin(), entries.at(entry).end(), '\n'), 101)
                << "a header and a line per sample";
        }
        written.push_back(destination.filename().string());
    }
    // Comparing the full listing, and not just looking for the two packages, is what would reveal
    // a leftover staging file.
    EXPECT_EQ(folder_names(folder), written);
    std::filesystem::remove_all(folder);
}

// What is already at an export's name is refused when the worker publishes
// the package, not before: a file keeps its bytes, a link is not written
// through, and no staging file is left beside them.
TEST(RealWorkerTest, AnExportNeverReplacesOrWritesThroughWhatIsAtItsName) {
    RealWorker worker;
    const Uuid id = Uuid::random_v4();
    auto handle = worker.fixture.publish_ready(id, testing::testdata("ibt/amg.ibt"));
    const Json catalog =
        *worker.feature.read_operation("channel_catalog", nullptr, {{"source", id.to_string()}});
    const Json channel = catalog["channels"][0]["name"];
    const auto folder = testing::make_temporary_folder("kelvanor-taken-export-");
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the worker starts.
    std::ofstream(folder / "taken.zip") << "kept";
    std::ofstream(folder / "target") << "kept";
    // The link points to a file that exists, so a write through it would succeed and show up as
    // changed bytes in "target".
    std::filesystem::create_symlink(folder / "target", folder / "link.zip");
    for (const char* name : {"taken.zip", "link.zip"}) {
        auto queued = worker.run("export_channels", {{"source", id.to_string()},
                                                     {"destination", (folder / name).string()},
                                                     {"format", "csv"},
                                                     {"offset", 0},
                                                     {"count", 10},
                                                     {"channels", {channel}}});
        // Queueing must succeed even though the name is taken. The conflict belongs to the
        // finished job, which is checked next.
        ASSERT_TRUE(queued.has_value()) << name << ": " << queued.error().message;
        const Json answer = worker.finished(*queued);
        EXPECT_EQ(answer["status"]["state"], "failed") << name << ": " << answer.dump();
        EXPECT_EQ(answer["result"]["error"]["code"], "conflict") << name << ": " << answer.dump();
    }
    // Reads "target" and not the link, since that is the file a write through the link would have
    // changed.
    for (const char* name : {"taken.zip", "target"}) {
        std::ifstream kept(folder / name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept") << name;
    }
    // The link is listed under its own name. If it had been removed or a staging file left behind,
    // the three names would not match.
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"link.zip", "taken.zip", "target"}));
    std::filesystem::remove_all(folder);
}

// A library math script whose two inputs a request definition binds: the base
// channel in the recorded-channel form and the factor as a bare number. Both
// reach the worker as bindings it reads, and the values follow them.
constexpr const char* kScaledScript = R"luau(
return {
    name = "Scaled", kind = "math", unit = "m/s",
    inputs = {
        { name = "base", kind = "channel", default = { predefined = "throttle" } },
        { name = "factor", kind = "number", default = 1 },
    },
    init = function(params) return { factor = params.factor } end,
    on_sample = function(state, sample, emit)
        local value = sample.channels.base
        emit { timestamp = sample.time, value = value and value * state.factor }
    end,
}
)luau";

TEST(RealWorkerTest, ARequestDefinitionBindsANumberAndARecordedChannel) {
    RealWorker worker;
    const auto library = testing::make_temporary_folder("kelvanor-math-library-");
    std::ofstream(library / "scaled.luau") << kScaledScript;
    // A second feature over the same sources and service, because the one inside worker was built
    // without a library folder and could not find the script.
    TelemetryQueryFeature feature{worker.fixture.sources,
                                  std::make_shared<AnalysisServiceSubmitter>(worker.service),
                                  library};
    // The published list of scripts. Its path is relative to the library folder and is the name
    // that the definition below uses to pick the script.
    auto published = std::make_shared<PublishedSnapshot>();
    published->documents["scripts"] = std::make_shared<const Json>(Json::array(
        {Json{{"kind", "math"},
              {"path", "scaled.luau"},
              {"error", nullptr},
              {"revision", "r1"},
              {"meta", Json{{"name", "Scaled"}, {"description", ""}, {"unit", "m/s"}}}}}));
    const SnapshotRef snapshot = published;

    const Uuid id = Uuid::random_v4();
    auto handle = worker.fixture.publish_ready(id, testing::testdata("ibt/amg.ibt"));
    const Json catalog =
        *worker.feature.read_operation("channel_catalog", nullptr, {{"source", id.to_string()}});
    Json rpm;
    for (const Json& channel : catalog["channels"]) {
        if (channel["name"]["name"] == "RPM") {
            rpm = channel["name"];
        }
    }
    ASSERT_TRUE(rpm.is_object()) << "the catalog lists RPM";
    // The name has to equal the one in the definition below: that is how the query reaches the
    // computed channel.
    const Json math_channel = {{"system", "math"}, {"name", "Tripled RPM"}};
    Json query = {
        {"source", id.to_string()},
        {"selection", {{"query", "raw"}, {"offset", 1000}, {"limit", 1}, {"channels", {rpm}}}}};
    // A copy of the first query with only the channel replaced, so both read record 1000 and their
    // values can be compared.
    Json math_query = query;
    math_query["selection"]["channels"] = Json::array({math_channel});
    // Both inputs are given, so neither default is used: the script would otherwise scale the
    // throttle by 1. The recorded channel is written here as "system" and "channel".
    const Json definition = {
        {"name", "Tripled RPM"},
        {"script", "scaled.luau"},
        {"arguments",
         {{"factor", 3}, {"base", {{"system", rpm["system"]}, {"channel", rpm["name"]}}}}}};
    // Called directly and not through worker.run, which uses the other feature and passes no
    // snapshot with the script list.
    auto queued = testing::run_task(
        worker.io, feature.run_background("query_batch",
                                          {{"queries", Json::array({query, math_query})},
                                           {"math", Json::array({definition})}},
                                          Uuid::random_v4(), snapshot));
    ASSERT_TRUE(queued.has_value()) << queued.error().message;
    const Json answer = worker.finished(*queued);
    ASSERT_EQ(answer["status"]["state"], "completed") << answer.dump().substr(0, 2000);
    const Json results = answer["result"]["value"]["results"];
    ASSERT_EQ(results.size(), 2u) << answer.dump().substr(0, 2000);
    // One value per query, in the order of the queries: values[0] is the recorded RPM, values[1]
    // the computed channel.
    std::vector<double> values;
    for (const Json& result : results) {
        const Json& columns = result["result"]["columns"];
        ASSERT_TRUE(columns.is_array() && columns.size() == 1) << result.dump().substr(0, 2000);
        values.push_back(columns[0]["values"][0].get<double>());
    }
    // The bindings come back in their resolved form: the channel as an object with system and
    // name, and the bare 3 as a number binding of 3.0.
    EXPECT_EQ(results[1]["math"][0]["arguments"],
              Json::parse(R"({"base":{"channel":{"system":"ibt","name":"RPM"}},)"
                          R"("factor":{"number":3.0}})"));
    // A recorded 1000 must give 3000. The tolerance leaves room for rounding only, so a value from
    // a neighbouring record would not pass unless it were equal.
    EXPECT_NEAR(values[1], 3 * values[0], 1e-9);
    std::filesystem::remove_all(library);
}

}  // namespace
}  // namespace kelvanor::application
