// Samples along a composed optimal lap over the worker's pipes: pages with
// their source sectors and seams, checked against the library's optimal lap,
// and the same samples saved as an export package read back with libzip.
#include <gtest/gtest.h>
#include <zip.h>

#include "circuit_outing.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using testing::AdmittedBoundary;
using testing::CircuitOuting;
using testing::TempFolder;

// Asks the worker for samples along an optimal lap composed from recorded laps and checks the
// rows, seams, refusals and saved packages it answers with. A test starts a CircuitOuting, reads
// its lap ids, builds a selection with selection_of and sends it as telemetry_optimal, mostly
// wrapped by optimal_request. Replies are read through value_of where an answer is expected and
// through request where the error member matters. The two-outing test admits a second recording
// into the same worker, and the export test reads its packages back through package_entry.
const Json speed_channel = {{"system", "test"}, {"name", "speed"}};

// The optimal lap of the three flying laps, asked with a sample selection.
Json optimal_request(const CircuitOuting& outing, const Json& ids, Json selection) {
    Json context = outing.query({{"query", "prepare"}});
    // Laps 1 to 3 are the sources and ids[0] stays out, which lets the refusal test use ids[0] as
    // a reference outside the sources. The list must hold at least four ids.
    return {{"outings", {{{"context", context}, {"laps", {ids[1], ids[2], ids[3]}}}}},
            {"selection", std::move(selection)}};
}

// Column 0 of a reply is speed and column 1 the travelled distance. With two channels, a page of
// 2049 rows asks for 4098 values, well under 16384, so its refusal comes from the row limit alone.
// Tests that need other channels or a reference overwrite those members afterwards.
Json selection_of(std::uint64_t offset, std::uint64_t limit, const char* axis = "time") {
    return {{"channels", {speed_channel, {{"predefined", "distance_traveled"}}}},
            {"axis", axis},
            {"offset", offset},
            {"limit", limit},
            {"reference", nullptr}};
}

// Returns the uncompressed bytes of one entry, or an empty string when the archive does not open
// or has no entry of that name. A missing entry raises no failure here; the caller meets it as
// empty text that does not parse or compare.
std::string package_entry(const std::filesystem::path& path, const char* name) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << error;
    // EXPECT_NE records the failure but lets the function go on, and ASSERT macros cannot be used
    // in a function that returns a value, so this return keeps a null archive away from zip_stat.
    if (archive == nullptr) {
        return {};
    }
    zip_stat_t stat;
    std::string bytes;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        bytes.resize(stat.size);
        zip_file_t* file = zip_fopen(archive, name, 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
    }
    zip_close(archive);
    return bytes;
}

// A limit of 2048 is the largest page, so the first reply holds the whole lap and serves as the
// yardstick for the short pages further down.
TEST(OptimalSamples, PagesFollowTheComposedLapAndMarkWhereTheSourceSectorChanges) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    const Json whole = outing.worker.value_of("telemetry_optimal",
                                              optimal_request(outing, ids, selection_of(0, 2048)));
    ASSERT_EQ(whole["status"], "complete");
    const Json& page = whole["samples"];
    EXPECT_EQ(page["mode"], "native_optimal_samples");
    EXPECT_EQ(page["coordinate_unit"], "s");
    const std::uint64_t count = page["original_count"];
    ASSERT_GT(count, 100u);
    ASSERT_LE(count, 2048u);
    EXPECT_EQ(page["returned_count"], count);
    EXPECT_TRUE(page["next_offset"].is_null());
    // One seam where each later sector begins, each from its own lap.
    ASSERT_EQ(page["sector_seams"].size(), 2u);
    const Json& sources = page["sources"];
    // Sector 0 begins at row 0 and sector k at sector_seams[k - 1], so three sectors need just two
    // seams. Lap k + 1 is fastest in sector k: for k = 2 the row at sector_seams[1] must name
    // sector 2 and ids[3].
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint64_t first = k == 0 ? 0 : page["sector_seams"][k - 1].get<std::uint64_t>();
        EXPECT_EQ(sources[first]["sector"], k);
        EXPECT_EQ(sources[first]["lap"], ids[k + 1]) << k;
        EXPECT_EQ(sources[first]["outing"], outing.id.to_string());
    }
    // The last time is the library's optimal lap time.
    std::vector<telemetry::LapPtr> regular;
    // The same three laps as in optimal_request, so index 0 is left out here too; another set
    // could give the library a different composed lap.
    for (std::size_t i = 1; i <= 3; ++i) {
        regular.push_back(std::make_shared<const telemetry::Lap>(outing.library_laps()[i]));
    }
    const auto library = telemetry::OptimalLap::from_laps(regular);
    ASSERT_TRUE(library && library->samples);
    EXPECT_EQ(count, library->samples->size());
    EXPECT_NEAR(page["timestamps"][count - 1].get<double>(), library->times.back(), 0.1);
    ASSERT_EQ(page["columns"].size(), 2u);
    EXPECT_EQ(page["columns"][0]["status"], "available");
    EXPECT_EQ(page["columns"][0]["values"].size(), count);

    // A page starting on the second seam lists its first row; two pages
    // together list the seams of one.
    const std::uint64_t seam = page["sector_seams"][1];
    // Seams are counted from the start of the page, next_offset from the start of the lap. A page
    // of 10 rows starting on the seam therefore reports seam 0, while its next offset is seam +
    // 10.
    const Json from_seam = outing.worker.value_of(
        "telemetry_optimal", optimal_request(outing, ids, selection_of(seam, 10)));
    EXPECT_EQ(from_seam["samples"]["sector_seams"], Json::array({0}));
    EXPECT_EQ(from_seam["samples"]["next_offset"], seam + 10);
    // An offset equal to the row count is still accepted and gives an empty page with no next
    // offset, so a reader that steps exactly to the end gets an answer and not a refusal.
    const Json at_end = outing.worker.value_of(
        "telemetry_optimal", optimal_request(outing, ids, selection_of(count, 10)));
    EXPECT_EQ(at_end["samples"]["returned_count"], 0);
    EXPECT_TRUE(at_end["samples"]["next_offset"].is_null());
}

TEST(OptimalSamples, WindowsAndReferencesAreRefusedWithTheirRule) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    Json other_reference = selection_of(0, 10);
    other_reference["reference"] = ids[0];
    Json unknown = selection_of(0, 10);
    unknown["channels"] = {{{"predefined", "no_such_channel"}}};
    const struct {
        const char* name;
        Json selection;
        std::string message;
    } cases[] = {
        {"2049 rows", selection_of(0, 2049),
         "Select 1–32 channels, 1–2048 rows, and at most 16384 returned values."},
        {"no rows", selection_of(0, 0),
         "Select 1–32 channels, 1–2048 rows, and at most 16384 returned values."},
        {"a reference outside the sources", other_reference,
         "The reference must be one of the selected sealed source laps."},
        {"an offset past the lap", selection_of(1'000'000, 10),
         "Page offset is outside the optimal lap."},
        {"an unknown predefined channel", unknown, "Unknown predefined channel 'no_such_channel'."},
    };
    for (const auto& c : cases) {
        const Json reply =
            outing.worker.request("telemetry_optimal", optimal_request(outing, ids, c.selection));
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name << ": " << reply.dump();
    }
}

// A second recording of the same three laps admitted into the outing's worker,
// its travelled distance recorded under a channel name of its own.
struct SecondOuting {
    application::Uuid id;
    AdmittedBoundary boundary;
    Json context;
    // Lap ids in the order the worker lists them, so laps[k] is the counterpart of ids[k] in the
    // first outing.
    Json laps;
};

SecondOuting admit_second_outing(CircuitOuting& outing, const std::string& distance) {
    SecondOuting second;
    // The id tells the two recordings apart in the shared worker and must be set before the file
    // is admitted and the queries are built, since both use it.
    second.id.bytes[15] = 8;
    second.boundary = admit_recorded_file(
        outing.worker, second.id, testing::three_lap_outing(outing.spec, distance)->storage());
    auto query = [&](Json kind) {
        Json query = testing::query_of(second.id, second.boundary, std::move(kind));
        // The first outing's analysis context is borrowed so that both recordings are analysed
        // under the same one. Its revision is then replaced, because it belongs to the first
        // recording and the query is about the second.
        query["analysis_context"] = outing.query({{"query", "prepare"}})["analysis_context"];
        query["analysis_context"]["native_revision"] = second.boundary.native_revision;
        return query;
    };
    second.context = query({{"query", "prepare"}});
    const Json page = outing.worker.value_of(
        "telemetry", query({{"query", "laps"}, {"offset", 0}, {"limit", 256}, {"sectors", false}}));
    for (const Json& lap : page["result"]["laps"]) {
        second.laps.push_back(lap["id"]);
    }
    return second;
}

// Lap k of each outing is fastest in sector k - 1, so the laps chosen decide which outing supplies
// which sector; only the laps that supply a sector must map the recorded distance alike.
TEST(OptimalSamples, TheRecordedDistanceJoinsOnlyWhenEverySectorsSourceMapsItToOneChannel) {
    const struct {
        const char* name;
        std::string second_distance;
        std::vector<std::size_t> first_laps;
        std::vector<std::size_t> second_laps;
        bool joined;
    } cases[] = {
        {"the second outing supplies a sector under the same name", "distance", {1, 2}, {3}, true},
        {"the second outing supplies a sector under another name", "odometer", {1, 2}, {3}, false},
        // Its lap ties with the first outing's, whose lap wins the sector.
        {"the second outing supplies no sector", "odometer", {1, 2, 3}, {1}, true},
    };
    // A fresh worker for each case keeps the second outing, admitted under the same id each time,
    // from meeting the one of the case before.
    for (const auto& c : cases) {
        CircuitOuting outing;
        const Json ids = outing.lap_ids();
        const SecondOuting second = admit_second_outing(outing, c.second_distance);
        ASSERT_EQ(second.laps.size(), ids.size()) << c.name;
        Json selection = selection_of(0, 2048);
        // The predefined distance is the recorded one, which depends on each source's channel
        // mapping, unlike the distance_traveled that selection_of asks for.
        selection["channels"] = {{{"predefined", "distance"}}};
        Json first_laps = Json::array();
        for (const std::size_t lap : c.first_laps)
            first_laps.push_back(ids[lap]);
        Json second_laps = Json::array();
        for (const std::size_t lap : c.second_laps)
            second_laps.push_back(second.laps[lap]);
        const Json request = {
            {"outings",
             {{{"context", outing.query({{"query", "prepare"}})}, {"laps", first_laps}},
              {{"context", second.context}, {"laps", second_laps}}}},
            {"selection", selection}};
        const Json reply = outing.worker.request("telemetry_optimal", request);
        if (c.joined) {
            ASSERT_TRUE(reply["error"].is_null()) << c.name << ": " << reply.dump();
            const Json& column = reply["value"]["samples"]["columns"][0];
            EXPECT_EQ(column["status"], "available") << c.name;
            continue;
        }
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << c.name << ": " << reply.dump();
        EXPECT_EQ(reply["error"]["message"],
                  "Recorded distance mappings differ between optimal sources. Use "
                  "distance_traveled for the composed lap or query each outing's recorded "
                  "distance separately.")
            << c.name;
        // The composed lap's own distance is still answered.
        Json traveled = request;
        // Same outings and laps, other channel: an answer here shows that the recorded mapping
        // caused the refusal, not the mix of outings.
        traveled["selection"]["channels"] = {{{"predefined", "distance_traveled"}}};
        const Json answered = outing.worker.value_of("telemetry_optimal", traveled);
        EXPECT_EQ(answered["samples"]["columns"][0]["status"], "available") << c.name;
    }
}

TEST(OptimalSamples, AnExportPackagesTheRowsAndDescribesThemInItsManifest) {
    CircuitOuting outing;
    const Json ids = outing.lap_ids();
    const TempFolder folder;
    for (const std::string format : {"csv", "json"}) {
        const auto destination = folder.path / ("optimal-" + format + ".zip");
        // 100,000 rows of two channels exceed both the 2048 rows and the 16384 values of a page,
        // so this also shows that an export is not held to the page limits.
        Json request = optimal_request(outing, ids, selection_of(0, 100'000));
        request["export"] = {{"destination", destination.string()},
                             {"temporary", folder.staging()},
                             {"format", format}};
        const Json reply = outing.worker.request("telemetry_optimal", request);
        ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
        const Json manifest = Json::parse(package_entry(destination, "manifest.json"));
        const Json& samples = manifest["samples"];
        EXPECT_FALSE(samples.contains("sources"));
        EXPECT_FALSE(samples.contains("timestamps"));
        EXPECT_FALSE(samples["columns"][0].contains("values"));
        EXPECT_EQ(manifest["missing_value_encoding"], format == "csv" ? "empty field" : "null");
        EXPECT_EQ(manifest["csv_header_formula_prefix_escaped"], format == "csv");
        const std::string content = package_entry(destination, ("channels." + format).c_str());
        const std::uint64_t count = samples["original_count"];
        if (format == "json") {
            EXPECT_EQ(Json::parse(content)["sources"].size(), count);
            continue;
        }
        EXPECT_EQ(content.substr(0, content.find("\r\n")),
                  "optimal_timestamp_s,coordinate_s,source_outing,source_lap,source_track,"
                  "source_sector,source_file_index,source_outing_timestamp_s,sector_seam,"
                  "discontinuity,\"1: test / speed [m/s]\",\"2: Distance Traveled [m]\"");
        std::size_t lines = 0;
        // Steps past each CRLF it finds. The last row ends in CRLF too, so 500 rows give 501 line
        // ends with the header.
        for (std::size_t at = 0; (at = content.find("\r\n", at)) != std::string::npos; at += 2) {
            ++lines;
        }
        EXPECT_EQ(lines, count + 1);
    }
}

}  // namespace
}  // namespace kelvanor::worker
