// Export packages written by the worker, opened with libzip as their readers
// open them, their rows checked against the telemetry library.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::admit_recorded_file;
using testing::AdmittedBoundary;
using testing::open_testdata;
using testing::query_of;
using testing::TempFolder;
using testing::WorkerProcess;
namespace fs = std::filesystem;

// The entries of a package by name.
std::map<std::string, std::string> read_package(const fs::path& path) {
    // ZIP_CHECKCONS makes libzip refuse an archive whose headers disagree, so opening is a check
    // in itself. The failure is an EXPECT because ASSERT cannot be used in a function that returns
    // a value; a null archive then skips the loop and gives an empty map.
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << error;
    std::map<std::string, std::string> entries;
    for (zip_int64_t i = 0; archive != nullptr && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The buffer takes the entry's uncompressed size from the stat, so a single read can fetch
        // the whole entry.
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        entries[stat.name] = std::move(bytes);
    }
    if (archive != nullptr) {
        zip_close(archive);
    }
    return entries;
}

// Returns only lines closed by CRLF: "a\r\nb\r\n" gives a and b, while "a\r\nb" gives a alone. A
// data file whose final row lacks its line ending therefore comes out one short in the tests'
// counts.
std::vector<std::string> csv_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Members are initialised in the order they are declared, and boundary is built from the worker,
// the id and the storage, so it has to stay after them.
struct IbtOuting {
    WorkerProcess worker;
    telemetry::StorageHandle storage = open_testdata("ibt/amg.ibt");
    Uuid id = Uuid::random_v4();
    AdmittedBoundary boundary = admit_recorded_file(worker, id, storage);
};

TEST(SampleExport, RecordedRowsArePackedAsTheLibraryReadsThem) {
    IbtOuting outing;
    TempFolder folder;
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(outing.storage);
    telemetry::ChannelName rpm;
    for (const auto& name : file.channels()) {
        if (name.name == "RPM") {
            rpm = name;
        }
    }
    // Both ends of the range are inclusive, so 1001 to 1001 is one row. It is checked here because
    // the loop below dereferences the same result without looking.
    ASSERT_TRUE(file.channel_values_in(rpm, 1001, 1001));
    for (const std::string format : {"csv", "json"}) {
        const fs::path destination = folder.path / ("rows-" + format + ".zip");
        // Offset 1000 and count 300 select rows 1000 to 1299. The checks below read the second of
        // them, row 1001, so an export that started one row early or late would show.
        const Json result = outing.worker.value_of(
            "telemetry", query_of(outing.id, outing.boundary,
                                  {{"query", "export"},
                                   {"destination", destination.string()},
                                   {"temporary", folder.staging()},
                                   {"format", format},
                                   {"offset", 1000},
                                   {"count", 300},
                                   {"channels", {{{"system", rpm.system}, {"name", rpm.name}}}}}));
        const Json& saved = result["result"];
        EXPECT_EQ(saved["path"], destination.string()) << format;
        EXPECT_EQ(saved["files"], Json::array({"channels." + format, "manifest.json"}));
        const auto entries = read_package(destination);
        ASSERT_EQ(entries.size(), 2u) << format;
        const std::string& data = entries.at("channels." + format);
        // The digest covers the data entry after unpacking, not the zip file, and must appear both
        // in the reply and in the manifest's asset.
        const auto digest = telemetry::to_hex(telemetry::sha256(
            std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
        EXPECT_EQ(saved["data_sha256"], digest);
        const Json manifest = Json::parse(entries.at("manifest.json"));
        EXPECT_EQ(manifest, saved["manifest"]);
        EXPECT_EQ(manifest["source"], outing.id.to_string());
        EXPECT_EQ(manifest["input_boundary"], outing.boundary.through);
        EXPECT_EQ(manifest["mode"], "raw");
        EXPECT_EQ(manifest["exported_count"], 300);
        EXPECT_EQ(manifest["source_count"], file.sample_count());
        EXPECT_EQ(manifest["asset"]["sha256"], digest);
        EXPECT_EQ(manifest["application_version"], "0.1.0");
        const double expected = *file.channel_values_in(rpm, 1001, 1001)->value_as_float(0);
        if (format == "csv") {
            const auto lines = csv_lines(data);
            // One header line and 300 rows make 301 lines, so lines[2] is the second row. With one
            // channel exported, all that follows the first comma is its value.
            ASSERT_EQ(lines.size(), 301u);
            EXPECT_EQ(lines[0].substr(0, 12), "timestamp_s,");
            const std::string row = lines[2];
            EXPECT_DOUBLE_EQ(std::stod(row.substr(row.find(',') + 1)), expected);
            EXPECT_DOUBLE_EQ(std::stod(row.substr(0, row.find(','))), file.time_at_sample(1001));
        } else {
            const Json content = Json::parse(data);
            ASSERT_EQ(content["samples"].size(), 300u);
            EXPECT_DOUBLE_EQ(content["samples"][1]["values"][0].get<double>(), expected);
            EXPECT_EQ(content["columns"][0]["name"],
                      Json({{"system", rpm.system}, {"name", rpm.name}}));
        }
    }
    // The same destination again is refused and the package stays as it was.
    const fs::path taken = folder.path / "rows-csv.zip";
    // The csv pass of the loop left this package behind. The request that follows asks for 10 rows
    // instead of 300, so a package written over it would be expected to differ in size.
    const auto before = fs::file_size(taken);
    const Json again = outing.worker.request(
        "telemetry", query_of(outing.id, outing.boundary,
                              {{"query", "export"},
                               {"destination", taken.string()},
                               {"temporary", folder.staging()},
                               {"format", "csv"},
                               {"offset", 0},
                               {"count", 10},
                               {"channels", {{{"system", rpm.system}, {"name", rpm.name}}}}}));
    EXPECT_EQ(again["error"]["code"], "conflict");
    EXPECT_EQ(fs::file_size(taken), before);
}

TEST(SampleExport, RecordedRowBoundsAreCheckedBeforeAnythingIsWritten) {
    IbtOuting outing;
    TempFolder folder;
    const std::uint64_t samples =
        telemetry::TelemetryFile::from_storage(outing.storage).sample_count();
    // The bounds do not depend on which channel is asked for, so the first one is taken; the name
    // rpm below does not mean that it is the RPM channel.
    const telemetry::ChannelName first =
        telemetry::TelemetryFile::from_storage(outing.storage).channels().front();
    const Json rpm = {{"system", first.system}, {"name", first.name}};
    // Every call names the same destination. That works because each request before the last is
    // refused and leaves no file to collide with.
    auto request = [&](std::uint64_t offset, std::uint64_t count, Json channels) {
        return outing.worker.request("telemetry",
                                     query_of(outing.id, outing.boundary,
                                              {{"query", "export"},
                                               {"destination", (folder.path / "b.zip").string()},
                                               {"temporary", folder.staging()},
                                               {"format", "csv"},
                                               {"offset", offset},
                                               {"count", count},
                                               {"channels", channels}}));
    };
    const std::string bounds =
        "Export 1–16 recorded channels and at most 100000 rows/200000 values per package.";
    const Json zero = request(0, 0, {rpm});
    ASSERT_TRUE(zero.contains("error")) << zero.dump();
    EXPECT_EQ(zero["error"]["message"], bounds);
    // 33 channels exceed the 16 allowed; 2,000,000 rows of 5 channels exceed 100,000 rows and, at
    // 10,000,000, also the 200,000 values; an offset of samples + 1 lies past the end.
    EXPECT_EQ(request(0, 10, Json(std::vector<Json>(33, rpm)))["error"]["message"], bounds);
    EXPECT_EQ(request(0, 2'000'000, Json(std::vector<Json>(5, rpm)))["error"]["message"], bounds);
    EXPECT_EQ(request(samples + 1, 10, {rpm})["error"]["message"], bounds);
    // Has to come before the next export, which succeeds with the same folder as its destination.
    EXPECT_TRUE(fs::is_empty(folder.path));
    // An offset at the end is inside the bounds and exports no rows.
    const Json empty = request(samples, 10, {rpm});
    // request returns the whole reply, so the result sits under value, a level that value_of takes
    // off in the other test.
    EXPECT_EQ(empty["value"]["result"]["manifest"]["exported_count"], 0);
}

}  // namespace
}  // namespace kelvanor::worker
