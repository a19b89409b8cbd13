// A real file imported through the real analysis worker, checked against the worker's receipt,
// read back and added to the real files panel offscreen.
#include "kelvanor-desk/files_panel/native_import.hpp"
#include "files_panel/service_thread.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/published_source.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/prepared_outing_build.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;
using testing::PanelWindow;

namespace fs = std::filesystem;

// Runs imports through the analysis service and follows their outcome: prepared laps, channels and
// bests are built step by step into a files panel, and refusals are matched by error code and
// message. WorkerRig owns the service thread, and its import call returns the finished result;
// file_sha256 and path_track supply the revision and the track that requests carry. Assistant
// access on the rig's tracker starts switched off, which stops a request that carries the tracker
// as its gate. The receipt checks at the end need no service at all.
struct WorkerRig {
    testing::ServiceThread service;

    std::expected<PreparedNativeImport, application::ApplicationError> import(
        NativeImportRequest request) {
        // The request is a by-value copy, so the id filled in here does not reach the caller. A
        // request without a source can therefore be imported repeatedly and gets a new id each
        // time; the id in use is read from the result.
        if (request.source.is_nil())
            request.source = Uuid::random_v4();
        return service.run(prepare_native_import(service.analysis, std::move(request)));
    }
};

// Hashes the raw bytes, hence the binary mode, and gives the digest in hex, the form a request's
// file_revision takes.
std::string file_sha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return telemetry::to_hex(telemetry::sha256(bytes));
}

// A one-sector track along the run's own path (a point every 20 m), its finish beside the path
// at 20 s.
telemetry::TrackHandle path_track(const telemetry::TelemetryFile& file) {
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i) {
        const auto position = file.position_at_sample(i);
        // Samples without a position are skipped, and the empty check comes first because back()
        // needs an element. The distance is measured from the last point kept, not from the
        // previous sample: on a straight path with samples 8 m apart, the points kept lie at 0, 24
        // and 48 m.
        if (position &&
            (outline.empty() || telemetry::haversine_distance(outline.back(), *position) >= 20.0))
            outline.push_back(*position);
    }
    // The recording needs a sample in the window from 20 to 21 s, since value() throws when there
    // is none, and a position at that sample and at the next one.
    const std::uint64_t index = file.first_sample_at_time(20.0, 21.0).value();
    const telemetry::Point a = *file.position_at_sample(index);
    const telemetry::Point b = *file.position_at_sample(index + 1);
    // Midway between two consecutive samples, then 3 m to the north, because 3 / metres_per_degree
    // is added to the latitude only.
    const telemetry::Point finish{(a.lat + b.lat) / 2.0 + 3.0 / telemetry::metres_per_degree,
                                  (a.lon + b.lon) / 2.0};
    return std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, std::move(outline),
        std::vector<telemetry::Sector>{telemetry::Sector{std::nullopt, finish}}, "run");
}

TEST(NativeImport, ARealFileJoinsThePanelWithTheLapsTheLibraryDetects) {
    const fs::path path = testing::testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    auto opened = telemetry::open_telemetry_file(path);
    ASSERT_TRUE(opened);
    const auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    const telemetry::TrackHandle track = path_track(*file);
    // The reference comes from the detector run directly on the same file and track. It must not
    // be empty, as the checks below index the first lap.
    const auto expected = telemetry::LapDetector::from_track(file, track).detect_all_laps();
    ASSERT_FALSE(expected.empty());

    WorkerRig rig;
    // The file records a finish line at another circuit, so the track counts as distant.
    auto prepared = rig.import({.path = path,
                                .file_revision = file_sha256(path),
                                .track = track,
                                .allow_distant_track = true});
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_EQ(prepared->file->sample_count(), file->sample_count());
    ASSERT_EQ(prepared->laps.size(), expected.size());

    EXPECT_EQ(prepared->best_lap_time, telemetry::best_times(prepared->laps, 1).best_lap);
    EXPECT_EQ(prepared->best_sector_times.size(), 1u);
    for (const RecordedChannelItem& item : outing_channel_items(*prepared->file))
        EXPECT_TRUE(prepared->channels.members->contains({item.system, item.channel}));
    // Copied out because prepared is moved into the build below, while the expected bests are
    // still to be computed from these laps.
    const std::vector<telemetry::LapPtr> prepared_laps = prepared->laps;

    PanelWindow w;
    // The track is set first, so that the generation handed to begin is read with this track in
    // place.
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           w.app);
    const Uuid source = prepared->source;
    auto built = PreparedOutingBuild::begin(w.app, std::move(*prepared), path,
                                            current_track_generation(w.app));
    ASSERT_TRUE(built) << built.error();
    // One lap entity per step, then the entry made from them.
    const std::size_t lap_count = expected.size();
    // step returns false while it makes laps and true on the call after the last of them: with 3
    // laps, calls 1 to 3 return false and call 4, after the loop, returns true.
    for (std::size_t step = 1; step <= lap_count; ++step) {
        ASSERT_FALSE(built->step(w.app)) << step;
        EXPECT_EQ(built->laps_made(), step);
    }
    ASSERT_TRUE(built->step(w.app));
    // With no outing loaded before it, the bests are the new outing's own, and the channels
    // offered are its channels.
    const telemetry::BestTimes bests = telemetry::best_times(prepared_laps, 1);
    auto outing = show_built_outing(w.app, built->take(w.app, true));
    ASSERT_TRUE(outing) << outing.error();
    EXPECT_FALSE(w.state().settling) << "the panel takes the bests over";
    EXPECT_EQ(w.state().best_lap_time, bests.best_lap);
    EXPECT_EQ(w.state().best_sector_times, bests.best_sectors);
    // Up to here the bests are those carried over from the build. Marking the panel changed and
    // settling makes it work them out itself, and both ways must give the same values.
    w.app.update(*files_panel(w.app),
                 [](FilesPanel& state, kui::Context<FilesPanel>& cx) { mark_changed(state, cx); });
    w.settle();
    ASSERT_EQ(w.state().outings.size(), 1u);
    EXPECT_EQ(w.state().best_lap_time, bests.best_lap) << "the panel's own pass agrees";
    const LoadedOuting& loaded = w.app.read(*outing);
    EXPECT_EQ(loaded.source, source);
    ASSERT_EQ(loaded.laps.size(), expected.size());
    EXPECT_LT(loaded.laps.back().id(), outing->id()) << "the laps are made before their entry";
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(w.app.read(loaded.laps[i]).lap.value()->duration(), expected[i].duration())
            << i;
    EXPECT_NE(w.lap_row(loaded.laps[0].id()), nullptr);

    // A panel that would list more than 128 laps refuses the next import and keeps its outings.
    auto again = rig.import({.path = path,
                             .file_revision = file_sha256(path),
                             .track = track,
                             .allow_distant_track = true});
    ASSERT_TRUE(again);
    // Counted before again is moved into begin. The optimal laps count towards the limit too, so
    // an import with 3 laps and both optimal laps adds 5.
    const std::size_t added =
        again->laps.size() + (again->optimal ? 1 : 0) + (again->global_optimal ? 1 : 0);
    // Counts the laps the panel holds now; an outing's optimal entity counts only while it has a
    // lap.
    auto listed = [&] {
        std::size_t count = 0;
        for (const auto& entity : w.state().outings) {
            const LoadedOuting& state = w.app.read(entity);
            count += state.laps.size() + (state.optimal && w.app.read(*state.optimal).lap ? 1 : 0);
        }
        return count;
    };
    // Fills the panel until the import would pass the limit. With 5 laps to add and a limit of
    // 128, files are added while at most 123 laps are listed, and the loop ends at 124 or more.
    // Each added file has to bring laps, or the loop would not end.
    while (listed() + added <= attached_visible_laps_limit)
        w.add(file, "again");
    // Recorded after the filling, to show that the refusal leaves the number of outings as it was.
    const std::size_t outings = w.state().outings.size();
    const auto refused =
        PreparedOutingBuild::begin(w.app, std::move(*again), path, current_track_generation(w.app));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), visible_laps_exceeded_message);
    EXPECT_EQ(w.state().outings.size(), outings);

    // A disabled outing's laps are in none of the panel's lap tables: with one outing disabled
    // the same import fits.
    w.app.update(w.state().outings.back(), [](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.enabled = false;
        cx.notify();
    });
    // A new import is needed, since the previous one was handed to begin with std::move.
    auto third = rig.import({.path = path,
                             .file_revision = file_sha256(path),
                             .track = track,
                             .allow_distant_track = true});
    ASSERT_TRUE(third);
    const auto fits =
        PreparedOutingBuild::begin(w.app, std::move(*third), path, current_track_generation(w.app));
    EXPECT_TRUE(fits) << fits.error();
}

// The loaded outings go to the worker with the import, each at the boundary of its published
// snapshot with its laps named: one is taken in, and a fourth is past what the worker prepares
// with an import. Without the registry that publishes them nothing is sent.
TEST(NativeImport, TheLoadedOutingsAreSentWithTheImport) {
    const fs::path path = testing::testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    auto opened = telemetry::open_telemetry_file(path);
    ASSERT_TRUE(opened);
    const telemetry::TrackHandle track = path_track(telemetry::TelemetryFile(std::move(*opened)));
    WorkerRig rig;
    const auto sources =
        application::TelemetrySources::create(rig.service.io.get_executor(), rig.service.tracker);
    const NativeImportRequest alone{.path = path,
                                    .file_revision = file_sha256(path),
                                    .track = track,
                                    .allow_distant_track = true,
                                    .sources = sources};
    auto loaded = rig.import(alone);
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_FALSE(loaded->laps.empty());
    const ExistingSource existing{
        .source = loaded->source, .file = loaded->file, .laps = loaded->laps};

    // Differs from the accepted request below only in the registry, so the refusal can be put down
    // to its absence.
    NativeImportRequest unpublished = alone;
    unpublished.existing = {existing};
    unpublished.sources = nullptr;
    auto refused_unpublished = rig.import(unpublished);
    ASSERT_FALSE(refused_unpublished);
    EXPECT_EQ(refused_unpublished.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(refused_unpublished.error().message,
              "Cannot prepare the import: source publication is unavailable");

    // Published under the id the request will name, and before the import is sent, because an
    // import waits for a loaded outing that is not yet published. The handle stays in scope until
    // the test ends.
    const application::SourceHandle published =
        testing::publish_outing_source(*sources, existing.source, *existing.file, track);
    NativeImportRequest beside = alone;
    beside.existing = {existing};
    auto second = rig.import(beside);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->laps.size(), loaded->laps.size());

    NativeImportRequest too_many = alone;
    std::vector<application::SourceHandle> others;
    // Four sources against a limit of three. Each gets an id of its own, so they are distinct
    // although they share one file and its laps, and each is published, so a missing publication
    // cannot be what holds the import up.
    for (int i = 0; i < 4; ++i) {
        ExistingSource another = existing;
        another.source = Uuid::random_v4();
        others.push_back(
            testing::publish_outing_source(*sources, another.source, *another.file, track));
        too_many.existing.push_back(std::move(another));
    }
    auto refused = rig.import(too_many);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message,
              "Import preparation supports three existing sources and 128 existing laps.");
}

// The command that asked for the import was given up, or assistant access is closed: the import
// stops before preparing an outing nobody takes.
TEST(NativeImport, AnImportGivenUpStopsAsCancelled) {
    const fs::path path = testing::testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    WorkerRig rig;
    NativeImportRequest request{.path = path,
                                .file_revision = file_sha256(path),
                                .allow_distant_track = true,
                                .allow_without_track = true};
    // Assistant access switched off before the import starts (it is off on a new program).
    request.gate = rig.service.tracker;
    const auto closed = rig.import(request);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().code, application::ErrorCode::disabled);
    EXPECT_EQ(closed.error().message, "Assistant access was disabled.");

    // Access is still off at this point, so both reasons to stop apply; the result shows that
    // cancellation is reported ahead of closed access.
    request.job.cancel();
    const auto given_up = rig.import(request);
    ASSERT_FALSE(given_up);
    EXPECT_EQ(given_up.error().code, application::ErrorCode::cancelled);
    EXPECT_EQ(given_up.error().message, "The job was cancelled.");
}

// An import counts itself as the assistant's running work from its start until it ends: here
// while it waits for a loaded outing that is never published, and no longer once given up.
TEST(NativeImport, AnImportCountsAsRunningWorkUntilItEnds) {
    const fs::path path = testing::testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    auto opened = telemetry::open_telemetry_file(path);
    ASSERT_TRUE(opened);
    WorkerRig rig;
    // The request carries the tracker as its gate, so with access off it would end as disabled
    // before it could wait for the outing.
    rig.service.tracker->set_assistant_access(true);
    NativeImportRequest request{
        .path = path,
        .file_revision = file_sha256(path),
        .allow_distant_track = true,
        .allow_without_track = true,
        .existing = {ExistingSource{
            .source = Uuid::random_v4(),
            .file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened)),
            .laps = {}}},
        .sources = application::TelemetrySources::create(rig.service.io.get_executor(),
                                                         rig.service.tracker)};
    // Set by hand, because the thread below calls the service directly and not through
    // WorkerRig::import, which would fill in a nil source.
    request.source = Uuid::random_v4();
    request.gate = rig.service.tracker;
    // A copy of the token cancels the same job, so it can still stop the import after the request
    // has been copied into the thread.
    const application::JobToken job = request.job;
    // Runs on a thread of its own because run returns only when the import has ended, and this
    // import goes on waiting until it is cancelled.
    auto ended = std::async(std::launch::async, [&rig, request] {
        return rig.service.run(prepare_native_import(rig.service.analysis, request));
    });
    const auto& count = rig.service.tracker->running_work;
    // Waits for the import to count itself, with a bound of 10,000 pauses of at least 1 ms, so a
    // start that never comes fails the check after ten seconds or somewhat more instead of
    // hanging.
    for (int i = 0; i < 10'000 && count.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // EXPECT lets a failure go on to the cancel below. Returning from here would destroy the
    // future made by std::async, whose destructor waits for the import, and nothing would have
    // told the import to stop.
    EXPECT_EQ(count.load(), 1U);
    job.cancel();
    // The count is read again only after get, when the import has returned and must have taken
    // itself off.
    const auto given_up = ended.get();
    ASSERT_FALSE(given_up);
    EXPECT_EQ(given_up.error().code, application::ErrorCode::cancelled);
    EXPECT_EQ(count.load(), 0U);
}

// One CSV file is imported three times: without channel choices, with them, and with them but a
// wrong revision. TMPDIR points into the test's folder throughout, so the emptiness check at the
// end covers the refused imports as well as the successful one.
TEST(NativeImport, TheWorkerAppliesTheUsersChannelChoicesAndRefusesWhatItCannotPrepare) {
    testing::TemporaryFolder folder;
    const fs::path csv = folder.path() / "drive.csv";
    {
        // The enclosing block closes the stream, and so flushes it, before the file is hashed and
        // imported.
        std::ofstream out(csv);
        out << "Time,Velocity,Bearing,Lat,Lon,Dist\n";
        // The row for i = 2 reads 2,36,90,45.0,7.00026,20. The stream's default of six significant
        // digits leaves five decimals for the longitude, just enough for steps of 0.00013 degrees.
        // At 45 degrees of latitude such a step is about 10 m, in line with the Dist column.
        for (int i = 0; i < 30; ++i)
            out << i << ",36,90,45.0," << 7.0 + 1.3e-4 * i << "," << 10 * i << "\n";
    }
    // Ties each role label to the column that holds it, such as Speed to Velocity, because the
    // import of this file without such choices is refused. A null source_unit names no unit for
    // the column.
    Json mappings = Json::array();
    for (const auto& [label, column] :
         std::vector<std::pair<std::string, std::string>>{{"Speed", "Velocity"},
                                                          {"Heading", "Bearing"},
                                                          {"Latitude", "Lat"},
                                                          {"Longitude", "Lon"},
                                                          {"Distance", "Dist"}})
        mappings.push_back({{"label", label},
                            {"channel", {{"system", "csv"}, {"name", column}}},
                            {"source_unit", nullptr}});

    // Staging areas go into a temporary folder of this test's own.
    const fs::path staging_root = folder.path() / "tmp";
    fs::create_directory(staging_root);
    // Copied into a string at once, since setenv may invalidate the pointer that getenv returned.
    const std::string saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", staging_root.c_str(), 1);
    WorkerRig rig;
    const NativeImportRequest unmapped{.path = csv, .file_revision = file_sha256(csv)};
    auto refused = rig.import(unmapped);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().details.at("status"), "requires_configuration");

    // Starts from the refused request and adds the choices. It names no track, so
    // allow_without_track goes with them, and the 30 rows come back as 30 samples in one lap.
    NativeImportRequest mapped = unmapped;
    mapped.mappings = mappings;
    mapped.allow_without_track = true;
    auto prepared = rig.import(mapped);
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_EQ(prepared->file->sample_count(), 30u);
    EXPECT_TRUE(prepared->file->position_at_sample(5));
    EXPECT_EQ(prepared->laps.size(), 1u);

    NativeImportRequest stale = mapped;
    // Sixty-four hex digits have the form of a SHA-256 digest, so the refusal is about a revision
    // that differs from the file's, not about a malformed one.
    stale.file_revision = std::string(64, 'a');
    EXPECT_EQ(rig.import(stale).error().code, application::ErrorCode::conflict);
    // Nothing of the staging areas is left behind.
    EXPECT_TRUE(fs::is_empty(staging_root));
    if (saved_tmpdir.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
}

TEST(NativeImport, AReceiptThatDoesNotDescribeTheRequestIsRefused) {
    const Uuid source = Uuid::random_v4();
    const std::string revision(64, 'b');
    const Json good = {{"source_id", source.to_string()},
                       {"file_revision", revision},
                       {"archive_bytes", 4096},
                       {"lap_count", 3},
                       {"archive_sha256", std::string(64, 'c')}};
    // The unchanged receipt has to pass first; otherwise the failures below could come from
    // something other than the one altered key.
    EXPECT_TRUE(check_import_receipt(good, source, revision));
    // One key of the good receipt, the value put in its place, and the part of the message that
    // follows the common prefix.
    struct Case {
        const char* key;
        Json value;
        std::string reason;
    };
    // Values must match in full and in type. The first eight characters of the right id are
    // refused, and so is a revision in upper case where the request has lower case. The size
    // 4096.0 is refused although it equals 4096, because it is not stored as an integer; a
    // negative size and a lap count given as text fail too.
    const std::vector<Case> cases = {
        {"source_id", nullptr, "worker receipt does not match the requested source"},
        {"source_id", source.to_string().substr(0, 8),
         "worker receipt does not match the requested source"},
        {"file_revision", std::string(64, 'B'),
         "worker receipt does not match the requested source"},
        {"archive_bytes", 4096.0, "worker receipt has an invalid size"},
        {"archive_bytes", -1, "worker receipt has an invalid size"},
        {"lap_count", "3", "worker receipt has an invalid size"},
        {"archive_sha256", nullptr, "worker receipt has no checksum"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one altered key from carrying over into the next.
        Json receipt = good;
        receipt[c.key] = c.value;
        const auto checked = check_import_receipt(receipt, source, revision);
        ASSERT_FALSE(checked) << c.key;
        EXPECT_EQ(checked.error().message, "Cannot prepare the import: " + c.reason) << c.key;
    }
    // A receipt that is not an object at all must also come back as an error.
    EXPECT_FALSE(check_import_receipt(Json::array(), source, revision));
}

}  // namespace
}  // namespace kelvanor::desk
