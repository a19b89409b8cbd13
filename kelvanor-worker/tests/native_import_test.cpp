// "__prepare_native_import" driven over the worker's pipes with a real file:
// the archive it writes is read back as the desktop program reads it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "circuit_outing.hpp"
#include "kelvanor-worker/imports/native_import_preparation.hpp"
#include "support/file_size_limit.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/native_import/prepared_import_receiver.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::TempFolder;
using testing::WorkerProcess;

namespace fs = std::filesystem;

// A real run of several laps whose recorded finish line lies at another
// circuit, about 2,150 km away.
const std::string vbo_path = testing::testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");

// The whole file is read into memory and its digest written as hex. The same text serves as the
// file_revision of a request and as the value the reply's archive_sha256 must equal. The extra
// parentheses around the first iterator keep the line from being parsed as a function declaration.
std::string file_sha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return telemetry::to_hex(telemetry::sha256(bytes));
}

// Opens the run in the test's own process, not through the worker, so the sample counts and laps
// compared with a reply come straight from the library.
telemetry::FileHandle vbo_file() {
    auto file = telemetry::open_telemetry_file(vbo_path);
    EXPECT_TRUE(file);
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*file));
}

// A one-sector track along the run's own path (a point every 20 m), its
// finish beside the path at 20 s.
telemetry::TrackHandle path_track(const telemetry::TelemetryFile& file) {
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i) {
        const auto position = file.position_at_sample(i);
        // Samples without a position are skipped. The first one with a position is kept because
        // the outline is still empty; after that a point is added once it lies 20 m or more from
        // the last one kept, not from the previous sample.
        if (position &&
            (outline.empty() || telemetry::haversine_distance(outline.back(), *position) >= 20.0)) {
            outline.push_back(*position);
        }
    }
    // Both this sample and the one after it must carry a position, since the finish is placed
    // between the two. If no sample is found, value() throws and the test fails here.
    const std::uint64_t index = file.first_sample_at_time(20.0, 21.0).value();
    const telemetry::Point a = *file.position_at_sample(index);
    const telemetry::Point b = *file.position_at_sample(index + 1);
    // Midway between two neighbouring samples, then moved 3 m in latitude: dividing metres by
    // metres_per_degree gives degrees. Longitude is only averaged, so the point ends up beside the
    // path and not on a recorded sample.
    const telemetry::Point finish{(a.lat + b.lat) / 2.0 + 3.0 / telemetry::metres_per_degree,
                                  (a.lon + b.lon) / 2.0};
    return std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, std::move(outline),
        std::vector<telemetry::Sector>{telemetry::Sector{std::nullopt, finish}}, "run");
}

// A fixed identity, because the request that names the source and the receiver that checks the
// archive must use the same one. It is not nil: a nil source is refused, as the last test shows.
Uuid import_id() {
    Uuid id;
    id.bytes[0] = 0x42;
    id.bytes[15] = 0x01;
    return id;
}

// A short drive east along a parallel, one row a second, in a CSV whose
// columns the user maps: it records no finish line.
fs::path write_csv(const fs::path& folder) {
    const fs::path path = folder / "drive.csv";
    std::ofstream out(path);
    out << "Time,Velocity,Bearing,Lat,Lon,Dist,Pedal\n";
    // Thirty rows at 0 to 29 s. Each step of 1.3e-4 degrees of longitude at 45 degrees north is
    // about 10 m, in line with Dist growing by 10 and with 36 read as km/h, which is 10 m/s. Pedal
    // climbs from 0 to 90 and starts again every ten rows.
    for (int i = 0; i < 30; ++i) {
        out << i << ",36,90,45.0," << 7.0 + 1.3e-4 * i << "," << 10 * i << "," << (i % 10) * 10
            << "\n";
    }
    // The stream is closed when the function returns, so the rows are on disk before a caller
    // hashes the file or sends its path to the worker.
    return path;
}

// Pairs the label the importer needs with the column that supplies it. Time and Pedal are left
// unmapped, and a null source_unit names no unit. The circuit CSV uses the same column names, so
// these mappings serve it too.
Json csv_mappings() {
    Json mappings = Json::array();
    for (const auto& [label, column] :
         std::vector<std::pair<std::string, std::string>>{{"Speed", "Velocity"},
                                                          {"Heading", "Bearing"},
                                                          {"Latitude", "Lat"},
                                                          {"Longitude", "Lon"},
                                                          {"Distance", "Dist"}}) {
        mappings.push_back({{"label", label},
                            {"channel", {{"system", "csv"}, {"name", column}}},
                            {"source_unit", nullptr}});
    }
    return mappings;
}

// The smallest complete request; tests add consent, mappings or existing sources to the result.
// The revision is hashed during this call, so the file must already hold its final bytes. A null
// track handle is sent as JSON null, meaning no track was selected.
Json prepare(const fs::path& output, const telemetry::TrackHandle& track,
             const fs::path& file = vbo_path) {
    return {{"path", file.string()},
            {"file_revision", file_sha256(file)},
            {"source", import_id().to_string()},
            {"output", output.string()},
            {"track", track ? telemetry::track_to_json_value(*track) : Json(nullptr)}};
}

// Plays the desktop program's part: the reply's byte count, digest and lap count become the
// receipt, and the archive is opened and validated against that receipt, the source identity and
// the given track. A failure in opening, validating or receiving comes back as its error text.
std::expected<telemetry::PreparedImport, std::string> receive(const fs::path& path,
                                                              const Json& reply,
                                                              telemetry::TrackHandle track) {
    const telemetry::PreparedImportReceipt receipt{
        .bytes = reply["archive_bytes"].get<std::uint64_t>(),
        .sha256 = reply["archive_sha256"].get<std::string>(),
        .laps = reply["lap_count"].get<std::uint64_t>(),
        .confirmed_prefix = std::nullopt};
    auto reader = telemetry::NativeArchiveReader::open(path);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto receiver = telemetry::validate_prepared_import_receipt(
        std::move(*reader), import_id().bytes, std::move(track), receipt, {});
    if (!receiver) {
        return std::unexpected(receiver.error());
    }
    // The import arrives in steps. An error ends the loop, an empty optional means there is more
    // to receive, and a filled one holds the finished import, which is moved out.
    while (true) {
        auto step = receiver->receive_frozen_import();
        if (!step) {
            return std::unexpected(step.error());
        }
        if (*step) {
            return std::move(**step);
        }
    }
}

TEST(NativeImport, ARealFileArrivesWithTheLapsTheLibraryDetects) {
    WorkerProcess worker;
    const TempFolder folder;
    const fs::path output = folder.path / "run.knimport";
    const telemetry::FileHandle file = vbo_file();
    const telemetry::TrackHandle track = path_track(*file);
    // The expected laps are found in this process from the same file and track that the worker is
    // given, so the test needs no fixed lap count. Only an empty result would make the comparison
    // meaningless, hence the assertion.
    const auto expected = telemetry::LapDetector::from_track(file, track).detect_all_laps();
    ASSERT_FALSE(expected.empty());
    std::vector<telemetry::LapPtr> shared;
    for (const telemetry::Lap& lap : expected) {
        shared.push_back(std::make_shared<const telemetry::Lap>(lap));
    }
    // Whether these laps yield an optimal lap is asked of the library and not assumed; the reply
    // and the received import must both agree with the answer.
    const bool has_optimal = telemetry::OptimalLap::from_laps(shared).has_value();

    // The file's own finish line makes it far from any track here.
    const Json far = worker.request("__prepare_native_import", prepare(output, track));
    EXPECT_EQ(far["error"]["message"],
              "The file is far from the selected track. Choose the matching track or explicitly "
              "keep the current one.");
    // The status and the distance are given as separate fields, so a caller can offer the choice
    // without parsing the message. The bound of 2,000,000 m sits below the real distance of
    // roughly 2,150 km.
    EXPECT_EQ(far["error"]["details"]["status"], "requires_track_choice");
    EXPECT_GT(far["error"]["details"]["distance_meters"].get<double>(), 2'000'000.0);
    EXPECT_FALSE(fs::exists(output));

    // The same request with consent added. It can reuse the output path because the refusal
    // created no file there.
    Json kept = prepare(output, track);
    kept["allow_distant_track"] = true;
    const Json reply = worker.value_of("__prepare_native_import", kept);
    EXPECT_EQ(reply["path"], fs::canonical(vbo_path).string());
    EXPECT_EQ(reply["file_revision"], file_sha256(vbo_path));
    EXPECT_EQ(reply["file_bytes"], fs::file_size(vbo_path));
    EXPECT_EQ(reply["source_id"], import_id().to_string());
    // Size and digest are taken from the file on disk after the reply, so the receipt must
    // describe the finished archive.
    EXPECT_EQ(reply["archive_bytes"], fs::file_size(output));
    EXPECT_EQ(reply["archive_sha256"], file_sha256(output));
    EXPECT_EQ(reply["lap_count"], expected.size());
    EXPECT_EQ(reply["sample_count"], file->sample_count());
    EXPECT_EQ(reply["optimal_available"], has_optimal);
    // No existing sources were named, so the global optimal lap has only this file's laps to draw
    // on and is available exactly when the file's own optimal lap is.
    EXPECT_EQ(reply["global_optimal_available"], has_optimal);
    EXPECT_EQ(reply["telemetry_loaded"], false);
    // The receipt's keys follow the import description's own.
    std::vector<std::string> keys;
    // The order seen here is the order in which the keys were inserted. Were they sorted,
    // archive_bytes would come before name and the first check would fail.
    for (const auto& [key, value] : reply.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys.front(), "name");
    EXPECT_EQ(keys.back(), "remembered_choices_applied");

    const auto import = receive(output, reply, track);
    ASSERT_TRUE(import) << import.error();
    EXPECT_EQ(import->file->sample_count(), file->sample_count());
    // This stops the test on a mismatch, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(import->laps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(import->laps[i]->duration(), expected[i].duration()) << i;
    }
    EXPECT_EQ(import->optimal.lap.has_value(), has_optimal);
    EXPECT_EQ(import->global_optimal.lap.has_value(), has_optimal);
    // Read against another track, the laps no longer belong.
    EXPECT_FALSE(receive(output, reply, nullptr));
}

TEST(NativeImport, TheUsersChannelChoicesConfigureTheFileAndAnUntimedOutingNeedsConsent) {
    WorkerProcess worker;
    const TempFolder folder;
    const fs::path csv = write_csv(folder.path);
    const Json unmapped = worker.request("__prepare_native_import",
                                         prepare(folder.path / "a.knimport", nullptr, csv));
    // Without mappings the worker cannot tell which columns hold the channels it needs. The
    // details list what is missing and name the tool that offers the choices.
    EXPECT_EQ(unmapped["error"]["code"], "invalid_arguments");
    EXPECT_EQ(unmapped["error"]["details"]["status"], "requires_configuration");
    EXPECT_EQ(unmapped["error"]["details"]["choices_tool"], "imports__inspect_file");
    EXPECT_FALSE(unmapped["error"]["details"]["missing"].empty());

    Json mapped = prepare(folder.path / "b.knimport", nullptr, csv);
    mapped["mappings"] = csv_mappings();
    const Json untimed = worker.request("__prepare_native_import", mapped);
    EXPECT_EQ(untimed["error"]["message"],
              "Select a track, or explicitly load this file as an outing without lap timing.");
    // With the channels settled, the next obstacle is the missing track. It has the same status as
    // a distant track but its own message, and again no archive is created.
    EXPECT_EQ(untimed["error"]["details"]["status"], "requires_track_choice");
    EXPECT_FALSE(fs::exists(folder.path / "b.knimport"));

    // Consent is added to the request that was just refused; the mappings stay in it.
    mapped["allow_without_track"] = true;
    const Json reply = worker.value_of("__prepare_native_import", mapped);
    // Without a track there is no lap timing, so the drive arrives as a single lap and there is no
    // optimal lap to offer. All 30 CSV rows come through as samples.
    EXPECT_EQ(reply["lap_count"], 1);
    EXPECT_EQ(reply["optimal_available"], false);
    EXPECT_EQ(reply["configuration_complete"], true);
    const auto import = receive(folder.path / "b.knimport", reply, nullptr);
    ASSERT_TRUE(import) << import.error();
    EXPECT_EQ(import->laps.size(), 1u);
    EXPECT_EQ(import->file->sample_count(), 30u);
    EXPECT_TRUE(import->file->position_at_sample(3));
}

// The archive is written beside its name and then takes it; bytes the disk refuses are
// reported with the system's reason, and the file beside the name is gone.
TEST(NativeImport, AnOutingAlreadyLoadedOnAnotherTrackGivesNoGlobalOptimalLap) {
    // The outing brings its own worker, which already holds laps on the test circuit; the requests
    // must go to that worker, since no other knows those lap identities.
    testing::CircuitOuting outing;
    const TempFolder folder;
    // The track keeps its own copies of the points, so it stays valid after the temporary file
    // handle is gone.
    const telemetry::TrackHandle track = path_track(*vbo_file());
    Json arguments = prepare(folder.path / "joined.knimport", track);
    arguments["allow_distant_track"] = true;
    // The braces build an array with one object in it, one entry per source. The later cases reach
    // into it through index 0.
    arguments["existing"] = {
        {{"boundary", outing.query({{"query", "prepare"}})}, {"laps", outing.lap_ids()}}};
    const Json reply = outing.worker.value_of("__prepare_native_import", arguments);
    // The request still succeeds. The new laps lie on the run's path and the held ones on the test
    // circuit, so no single lap can be joined from both; only the global optimal lap is withheld.
    EXPECT_EQ(reply["global_optimal_available"], false);

    Json unknown = arguments;
    // Each variation gets a path of its own. joined.knimport already exists by now, and an
    // existing file at the output path is itself a reason for refusal.
    unknown["output"] = (folder.path / "unknown.knimport").string();
    // The nil identity stands in place of the first lap, so the list keeps its length but names a
    // lap the worker does not hold.
    unknown["existing"][0]["laps"][0] = Uuid().to_string();
    EXPECT_EQ(outing.worker.request("__prepare_native_import", unknown)["error"]["code"],
              "conflict");
    EXPECT_FALSE(fs::exists(folder.path / "unknown.knimport"));

    // A loaded outing takes part with all of its published laps, in order, or not at all.
    Json fewer = arguments;
    fewer["output"] = (folder.path / "fewer.knimport").string();
    // One list is a lap short, the other complete but with its first two laps exchanged. Both get
    // the same refusal, so neither a subset nor the right set in another order is accepted.
    fewer["existing"][0]["laps"].erase(0);
    Json reordered = arguments;
    reordered["output"] = (folder.path / "reordered.knimport").string();
    std::swap(reordered["existing"][0]["laps"][0], reordered["existing"][0]["laps"][1]);
    for (const Json& refused : {fewer, reordered}) {
        const Json reply = outing.worker.request("__prepare_native_import", refused);
        EXPECT_EQ(reply["error"]["message"],
                  "Native and published lap membership differ. Wait for track preparation to "
                  "finish.")
            << reply.dump();
    }
    EXPECT_FALSE(fs::exists(folder.path / "fewer.knimport"));
}

// Laps around the test circuit, 90 s each and so slower in every sector than
// the outings the worker holds, in a CSV of mapped columns.
fs::path write_circuit_csv(const fs::path& folder, const telemetry::testing::CircuitSpec& spec,
                           int laps = 2, double rate_hz = 10.0) {
    telemetry::testing::OutingBuilder builder(spec, rate_hz, -30.0);
    // The timed laps lie between two 5 s stretches at a 60 s lap pace, so the first and last lap
    // can be complete. With the defaults that is 5 + 180 + 5 = 190 s, or about 1,900 rows at 10
    // Hz.
    builder.drive(5.0, 60.0).drive(90.0 * laps, 90.0).drive(5.0, 60.0);
    const telemetry::FileHandle drive = builder.build();
    const fs::path path = folder / ("circuit-" + std::to_string(laps) + ".csv");
    std::ofstream out(path);
    // The stream's default of six significant digits would turn 45.123456 into 45.1235, a shift of
    // about 5 m. Twelve digits keep the positions, and so the finish crossings, where the builder
    // put them.
    out.precision(12);
    out << "Time,Velocity,Bearing,Lat,Lon,Dist\n";
    double distance = 0.0;
    std::optional<telemetry::Point> previous;
    for (std::uint64_t i = 0; i < drive->sample_count(); ++i) {
        const telemetry::Point position = drive->position_at_sample(i).value();
        if (previous) {
            // Distance is the running sum of the steps between neighbouring positions. The first
            // row has no predecessor and stays at 0.
            distance += telemetry::haversine_distance(*previous, position);
        }
        previous = position;
        // Velocity and Bearing are constants that only fill their mapped columns; time, position
        // and distance are what trace the laps.
        out << drive->time_at_sample(i) << ",28,90," << position.lat << "," << position.lon << ","
            << distance << "\n";
    }
    return path;
}

// An outing the worker holds, with its laps, as an existing source of an import.
struct HeldOuting {
    // A reference, so the worker must outlive every outing made from it. existing() asks this
    // worker for its laps each time it is called.
    testing::WorkerProcess& worker;
    Uuid id;
    telemetry::TrackHandle track;
    testing::AdmittedBoundary boundary;

    // Adds the analysis context to a query: the outing's own track, and the native revision its
    // admission returned, so the query refers to the state that was admitted.
    Json query(Json kind) const {
        Json query = testing::query_of(id, boundary, std::move(kind));
        query["analysis_context"] = {
            {"revision", 1},
            {"native_revision", boundary.native_revision},
            {"value", {{"track", telemetry::track_to_json_value(*track)}}}};
        return query;
    }

    Json existing() const {
        // The lap identities come from the worker itself and are kept in the order it lists them,
        // since a source must name all its published laps in that order. One page of 256 is ample
        // for these outings.
        const Json page = worker.value_of(
            "telemetry",
            query({{"query", "laps"}, {"offset", 0}, {"limit", 256}, {"sectors", false}}));
        Json ids = Json::array();
        for (const Json& lap : page["result"]["laps"]) {
            ids.push_back(lap["id"]);
        }
        return {{{"boundary", query({{"query", "prepare"}})}, {"laps", ids}}};
    }
};

// A held lap recorded at 5 kHz gives the global optimal lap 300,000 samples,
// more than its transfer carries.
HeldOuting hold_dense_outing(testing::WorkerProcess& worker,
                             const telemetry::testing::CircuitSpec& spec,
                             const telemetry::TrackHandle& track) {
    // The one timed lap lasts 60 s, and 60 × 5,000 gives the 300,000 samples. The 5 s before and
    // after it bring the recording to about 350,000.
    telemetry::testing::OutingBuilder builder(spec, 5000.0, -30.0);
    builder.drive(5.0, 60.0).drive(60.0, 60.0).drive(5.0, 60.0);
    const telemetry::FileHandle dense = builder.build();
    Uuid id;
    // This differs from the identity of the plain outing, which ends in 3, because one test admits
    // both to the same worker.
    id.bytes[15] = 4;
    return {worker, id, track, testing::admit_recorded_file(worker, id, dense->storage())};
}

TEST(NativeImport, AGlobalOptimalLapOverItsSampleLimitIsRefusedBeforeTheArchiveExists) {
    const telemetry::testing::CircuitSpec spec{};
    const telemetry::TrackHandle track = telemetry::testing::make_circuit_track(spec);
    const TempFolder folder;
    const fs::path csv = write_circuit_csv(folder.path, spec);
    testing::WorkerProcess worker;
    // Builds a fresh request for each held outing. Track, CSV and mappings stay the same, so the
    // two results differ only through the source that is named.
    auto import_with = [&](const HeldOuting& held, const fs::path& output) {
        Json arguments = prepare(output, track, csv);
        arguments["mappings"] = csv_mappings();
        arguments["existing"] = held.existing();
        return arguments;
    };

    // Beside laps of the same track definition the new laps join a global
    // optimal lap, although the track arrives as its own copy.
    Uuid plain_id;
    plain_id.bytes[15] = 3;
    const telemetry::FileHandle plain = testing::three_lap_outing(spec);
    const HeldOuting plain_outing{worker, plain_id, track,
                                  testing::admit_recorded_file(worker, plain_id, plain->storage())};
    const Json joined = worker.value_of("__prepare_native_import",
                                        import_with(plain_outing, folder.path / "joined.knimport"));
    EXPECT_EQ(joined["optimal_available"], true);
    EXPECT_EQ(joined["global_optimal_available"], true);

    // The worker now holds both outings, but the request names only the dense one. Its 60 s lap
    // beats the CSV's 90 s laps in every sector, so the global optimal lap is made of its samples
    // and becomes too large.
    const HeldOuting dense_outing = hold_dense_outing(worker, spec, track);
    const fs::path output = folder.path / "dense.knimport";
    const Json refused =
        worker.request("__prepare_native_import", import_with(dense_outing, output));
    EXPECT_EQ(refused["error"]["code"], "limit_exceeded");
    EXPECT_EQ(refused["error"]["message"],
              "Prepared optimal lap exceeds its native storage limit.");
    EXPECT_FALSE(fs::exists(output));
}

// More laps than an archive holds are refused with the lap transfer, which is
// prepared after the optimal laps' transfers: beside an outing whose laps make
// the global optimal lap too large, that refusal comes first.
TEST(NativeImport, MoreLapsThanAnArchiveHoldsAreRefusedAfterTheOptimalTransfers) {
    const telemetry::testing::CircuitSpec spec{};
    const telemetry::TrackHandle track = telemetry::testing::make_circuit_track(spec);
    const TempFolder folder;
    // Two laps more than the 128 allowed. At 2 Hz the drive of 11,710 s needs only about 23,400
    // rows, and an optimal lap from this file alone has about 180 samples, so the lap count is the
    // only limit it exceeds.
    const fs::path csv = write_circuit_csv(folder.path, spec, 130, 2.0);
    testing::WorkerProcess worker;
    const HeldOuting dense_outing = hold_dense_outing(worker, spec, track);
    struct Case {
        std::string name;
        Json existing;
        std::string message;
    };
    // Both requests carry too many laps. Only the second also has an oversized global optimal lap,
    // so its different message shows which check runs first.
    const std::vector<Case> cases = {
        {"alone", Json::array(), "Native import supports at most 128 laps."},
        {"beside the dense outing", dense_outing.existing(),
         "Prepared optimal lap exceeds its native storage limit."},
    };
    for (const Case& c : cases) {
        const fs::path output = folder.path / (c.name + ".knimport");
        Json arguments = prepare(output, track, csv);
        arguments["mappings"] = csv_mappings();
        arguments["existing"] = c.existing;
        const Json reply = worker.request("__prepare_native_import", arguments);
        EXPECT_EQ(reply["error"]["code"], "limit_exceeded") << c.name;
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
        EXPECT_FALSE(fs::exists(output)) << c.name;
    }
}

// The archive is written under its own name from the start: a write that fails leaves what
// was written there for the desktop program, which owns the path, and nothing beside it.
TEST(NativeImport, AnArchiveThatCannotBeWrittenWholeStaysPartialAtItsPath) {
    const TempFolder folder;
    const fs::path output = folder.path / "run.knimport";
    constexpr rlim_t limit = 16384;
    // The limit has to be in force while the worker starts, because a child process inherits its
    // parent's resource limits. Resetting it straight afterwards frees this process again, while
    // the worker keeps the limit.
    std::optional<telemetry::testing::FileSizeLimit> limited(std::in_place, limit);
    WorkerProcess worker;
    limited.reset();
    Json arguments = prepare(output, path_track(*vbo_file()));
    arguments["allow_distant_track"] = true;
    const Json refused = worker.request("__prepare_native_import", arguments);
    EXPECT_EQ(refused["error"]["code"], "unavailable");
    // The system's reason, as the archive's writer met it.
    EXPECT_EQ(refused["error"]["message"],
              "The telemetry file could not be inspected: File too large");
    ASSERT_TRUE(fs::exists(output));
    // Some bytes got through and none past the limit, so the write stopped partway. The marker
    // read below shows that what remains is the beginning of an archive.
    EXPECT_GT(fs::file_size(output), 0u);
    EXPECT_LE(fs::file_size(output), limit);
    std::ifstream in(output, std::ios::binary);
    std::string magic(9, '\0');
    in.read(magic.data(), 9);
    EXPECT_EQ(magic, "KNIMPORT3");
    // The partial archive is the folder's only entry, so no temporary file was left next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// A processor clock that stands still until the archive exists and then has run far past the
// slice. Each reading before that takes a little wall time, so the clock is read again at the
// next tick rather than given from its last reading; it starts before its first reading, so that
// the first tick reads it too.
class ClockPastTheSliceOnceWriting {
  public:
    // The path is moved into the callback, which therefore does not depend on the constructor's
    // argument when it is called later. The file's existence is the switch between the two
    // readings: 0 s before, 1,000 s after.
    explicit ClockPastTheSliceOnceWriting(fs::path output) {
        telemetry::install_execution_clock(
            [output = std::move(output)]() -> std::optional<telemetry::ExecutionDuration> {
                if (fs::exists(output))
                    return std::chrono::seconds(1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                return std::chrono::seconds(0);
            },
            std::chrono::steady_clock::now());
    }
    // The installed clock is shared by the whole process, so it has to be removed before other
    // tests run. Copying is disabled because a copy's destructor would remove the clock while the
    // first object still relies on it.
    ~ClockPastTheSliceOnceWriting() { telemetry::remove_execution_clock(); }
    ClockPastTheSliceOnceWriting(const ClockPastTheSliceOnceWriting&) = delete;
    ClockPastTheSliceOnceWriting& operator=(const ClockPastTheSliceOnceWriting&) = delete;
};

// The writer checks the slice before each of its writes, the header's too: a slice that runs out
// once the archive exists is the transfer's overrun, and the file stays, holding nothing.
TEST(NativeImport, RunningOutOfTheSliceOnceTheArchiveExistsStopsItsFirstWrite) {
    const TempFolder folder;
    const fs::path output = folder.path / "drive.knimport";
    Json arguments = prepare(output, nullptr, write_csv(folder.path));
    arguments["mappings"] = csv_mappings();
    arguments["allow_without_track"] = true;
    WorkerTelemetryState state;
    // Installed once the CSV and the arguments are ready, and declared last so that it is removed
    // first. The preparation is called directly here, since a worker in another process would not
    // see this clock.
    const ClockPastTheSliceOnceWriting clock(output);
    const auto refused = prepare_worker_native_import(state, arguments);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(refused.error().message,
              "The telemetry file could not be inspected: Native import transfer exceeded its "
              "execution slice.");
    ASSERT_TRUE(fs::exists(output));
    // The archive had been created, but its header was not yet written.
    EXPECT_EQ(fs::file_size(output), 0u);
}

TEST(NativeImport, AFileBeyondTheArchiveLimitsIsRefusedBeforeAnythingIsWritten) {
    WorkerProcess worker;
    const TempFolder folder;
    // 267 channels of 3371 rows: more than a native import archive holds.
    const std::string ibt = testing::testdata("ibt/amg.ibt");
    Json arguments = prepare(folder.path / "amg.knimport", nullptr, ibt);
    arguments["allow_without_track"] = true;
    const Json refused = worker.request("__prepare_native_import", arguments);
    EXPECT_EQ(refused["error"]["code"], "limit_exceeded");
    EXPECT_EQ(refused["error"]["message"], "Native import exceeds its storage or metadata limits.");
    // The whole folder is checked and not just the output path, so a temporary file would fail the
    // test as well.
    EXPECT_TRUE(fs::is_empty(folder.path));
}

// The drive with twelve more columns whose names of 100,000 bytes each the archive's header
// carries: more than its 1 MiB of metadata, although every limit on the file's size holds.
TEST(NativeImport, AHeaderPastItsByteLimitIsRefusedBeforeTheArchiveExists) {
    WorkerProcess worker;
    const TempFolder folder;
    const fs::path csv = folder.path / "named.csv";
    {
        std::ifstream drive(write_csv(folder.path));
        std::ofstream out(csv);
        std::string line;
        // The flag is true only for the header line. That line gains twelve names, one for each
        // letter from a to l, together 1,200,000 bytes against a limit of 1,048,576; each data row
        // gains only twelve short values.
        for (bool first = true; std::getline(drive, line); first = false) {
            out << line;
            for (char column = 'a'; column < 'm'; ++column) {
                out << ',' << (first ? std::string(100'000, column) : "1");
            }
            out << '\n';
        }
    }
    const fs::path output = folder.path / "named.knimport";
    Json arguments = prepare(output, nullptr, csv);
    arguments["mappings"] = csv_mappings();
    arguments["allow_without_track"] = true;
    const Json refused = worker.request("__prepare_native_import", arguments);
    // The reply is cut to 300 characters so that a failure does not flood the log.
    EXPECT_EQ(refused["error"]["code"], "limit_exceeded") << refused.dump().substr(0, 300);
    EXPECT_EQ(refused["error"]["message"], "Native import metadata exceeds its byte limit.");
    EXPECT_FALSE(fs::exists(output));
}

TEST(NativeImport, RequestsThatCannotBePreparedAreRefusedAndLeaveFilesAlone) {
    WorkerProcess worker;
    const TempFolder folder;
    const telemetry::TrackHandle track = path_track(*vbo_file());
    const fs::path existing = folder.path / "existing.knimport";
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // request runs.
    std::ofstream(existing) << "keep me";

    Json stale = prepare(folder.path / "s.knimport", track);
    // Has the length of a real digest, so it is refused for not matching the file and not for its
    // form. No consent to a distant track is given either, which shows that the revision is
    // checked before the distance.
    stale["file_revision"] = std::string(64, 'a');
    Json nil_source = prepare(folder.path / "n.knimport", track);
    nil_source["source"] = Uuid().to_string();
    Json relative = prepare("relative.knimport", track);
    Json unknown_key = prepare(folder.path / "k.knimport", track);
    Json taken = prepare(existing, track);
    // With consent given, the distance to the track cannot be the reason for refusal; the request
    // gets as far as the archive path and fails because a file is already there.
    taken["allow_distant_track"] = true;
    unknown_key["colour"] = "red";
    // The track is read with the arguments: before the file is looked at.
    Json stale_with_unreadable_track = stale;
    stale_with_unreadable_track["track"] = {{"name", "x"}};
    // One source more than the three allowed, plus an unknown key and no path at all. The reply
    // names the count, so that check comes before the others.
    Json four_existing = Json::object({{"existing", Json::array()}, {"colour", "red"}});
    for (int i = 0; i < 4; ++i) {
        four_existing["existing"].push_back(
            {{"boundary", Json::object()}, {"laps", Json::array()}});
    }
    Json unprepared_existing = prepare(folder.path / "u.knimport", track);
    // The boundary names a query and a source but is not one that a worker prepared, so it is
    // refused although its lap list is empty.
    unprepared_existing["existing"] = Json::array(
        {{{"boundary", {{"query", "__prepare_laps"}, {"source", import_id().to_string()}}},
          {"laps", Json::array()}}});
    struct Case {
        Json arguments;
        std::string code;
        std::string message;
    };
    const std::string identity_text =
        "Native import needs an application-owned source identity and archive path.";
    // An empty message means that only the error code is compared.
    const std::vector<Case> cases = {
        {Json::array(), "invalid_arguments", "Import arguments must be an object."},
        {four_existing, "invalid_arguments",
         "Import preparation supports three existing sources and 128 existing laps."},
        {unprepared_existing, "invalid_arguments",
         "Import sources require exact prepared boundaries."},
        {stale, "conflict",
         "The file changed since its previous inspection. Inspect the first page again."},
        {stale_with_unreadable_track, "invalid_arguments", "missing field `finish_point`"},
        {nil_source, "invalid_arguments", identity_text},
        {relative, "invalid_arguments", identity_text},
        {unknown_key, "invalid_arguments", ""},
        {taken, "unavailable", ""},
    };
    for (const Case& c : cases) {
        const Json reply = worker.request("__prepare_native_import", c.arguments);
        EXPECT_EQ(reply["error"]["code"], c.code) << c.message;
        if (!c.message.empty()) {
            EXPECT_EQ(reply["error"]["message"], c.message);
        }
    }
    // The refused request must neither truncate nor replace the file that was already at its
    // output path.
    std::ifstream kept(existing);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
    // No refused request left a file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kelvanor::worker
