// Exporting a live outing while its frames keep arriving: the file written holds the samples
// the outing had when the export started.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/export_job.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/live_telemetry/live_snapshots.hpp"
#include "laps/circuit_fixture.hpp"
#include "live_telemetry/live_road_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/laps/lap_clipping.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using test::amg_stream;
using test::LiveRoad;

// Holds every background thread of the app until opened, so that work queued meanwhile waits.
class HeldPool {
  public:
    HeldPool(kui::App& app, int threads) : held_(threads) {
        for (int i = 0; i < threads; ++i)
            app.background().run([this] {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return open_; });
                --held_;
                changed_.notify_all();
            });
    }
    // The held threads read this pool until they leave it.
    ~HeldPool() {
        open();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_ == 0; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int held_ = 0;
};

TEST(LiveExport, TheFileHoldsTheSamplesTheOutingHadWhenTheExportStarted) {
    LiveRoad road;
    road.attach();
    const auto& frames = amg_stream().frames;
    ASSERT_GE(frames.size(), 6u);
    ASSERT_TRUE(road.stream({frames.begin(), frames.begin() + 3}));
    const std::uint64_t at_start = road.samples();
    ASSERT_GT(at_start, 0u);
    const std::vector<double> times = *road.outing->read(road.app).telemetry->shared_timestamps();

    testing::TemporaryFolder folder;
    const auto path = folder.path() / "live.kln";
    auto job = road.app.new_entity_with(ExportJob::make(path));
    {
        // The writer runs only after more frames have grown the outing.
        HeldPool held(road.app, 2);
        start_export(road.app, *road.outing, ExportOptions::DataOnly, path, job);
        ASSERT_TRUE(road.stream({frames.begin() + 3, frames.begin() + 6}));
        ASSERT_GT(road.samples(), at_start);
    }
    for (int i = 0; i < 1000 && !road.app.read(job).finished; ++i)
        road.test_app.run_until_parked();
    ASSERT_TRUE(road.app.read(job).finished);
    ASSERT_FALSE(road.app.read(job).failed) << road.app.read(job).status;

    auto written = telemetry::read_native_file(path);
    ASSERT_TRUE(written.has_value()) << written.error().text();
    EXPECT_EQ(written->sample_count(), at_start);
    EXPECT_EQ(*written->shared_timestamps(), times);
}

// Runs one data export of the outing to `path` and reads the file back.
std::expected<telemetry::TelemetryFile, std::string> export_and_read(
    LiveRoad& road, const std::filesystem::path& path) {
    auto job = road.app.new_entity_with(ExportJob::make(path));
    start_export(road.app, *road.outing, ExportOptions::DataOnly, path, job);
    for (int i = 0; i < 1000 && !road.app.read(job).finished; ++i)
        road.test_app.run_until_parked();
    if (!road.app.read(job).finished || road.app.read(job).failed)
        return std::unexpected(road.app.read(job).status);
    auto written = telemetry::read_native_file(path);
    if (!written)
        return std::unexpected(written.error().text());
    return std::move(*written);
}

// While no frame arrives the outing hands out the snapshot it took before; a frame that changes
// its data makes the next one new, so an export never writes samples older than its start.
TEST(LiveExport, ASnapshotIsHandedOutAgainUntilTheOutingsDataChanges) {
    LiveRoad road;
    road.attach();
    const auto& frames = amg_stream().frames;
    ASSERT_GE(frames.size(), 6u);
    ASSERT_TRUE(road.stream({frames.begin(), frames.begin() + 3}));
    const std::uint64_t first_count = road.samples();

    const SharedLiveSnapshot first = live_snapshot(road.app, *road.outing);
    ASSERT_TRUE(first);
    EXPECT_EQ(live_snapshot(road.app, *road.outing), first);
    testing::TemporaryFolder folder;
    auto early = export_and_read(road, folder.path() / "early.kln");
    ASSERT_TRUE(early) << early.error();
    EXPECT_EQ(early->sample_count(), first_count);
    EXPECT_EQ(live_snapshot(road.app, *road.outing), first) << "the export took the cached one";

    ASSERT_TRUE(road.stream({frames.begin() + 3, frames.begin() + 6}));
    ASSERT_GT(road.samples(), first_count);
    const SharedLiveSnapshot second = live_snapshot(road.app, *road.outing);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    auto late = export_and_read(road, folder.path() / "late.kln");
    ASSERT_TRUE(late) << late.error();
    EXPECT_EQ(late->sample_count(), road.samples());
    EXPECT_EQ(*late->shared_timestamps(),
              *road.outing->read(road.app).telemetry->shared_timestamps());
    EXPECT_EQ(first->file()->sample_count(), first_count) << "a held snapshot keeps its samples";
}

// The outing hands out a range's snapshot again for the same lap while its data is unchanged,
// keeps those of its last eight laps and ranges, and lets go of the oldest for a ninth.
TEST(LiveExport, TheOutingKeepsTheLastEightRangeSnapshots) {
    LiveRoad road;
    road.attach();
    const auto& frames = amg_stream().frames;
    ASSERT_GE(frames.size(), 6u);
    ASSERT_TRUE(road.stream({frames.begin(), frames.begin() + 3}));
    ASSERT_GE(road.samples(), 10u);
    const auto range = [&](std::uint64_t lap) {
        return live_range_snapshot(road.app, *road.outing, lap, lap, lap + 2);
    };
    const SharedLiveSnapshot first = range(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(range(1), first);
    EXPECT_NE(live_range_snapshot(road.app, *road.outing, 1, 1, 4), first) << "another range";
    EXPECT_FALSE(live_range_snapshot(road.app, *road.outing, 1, 4, 4)) << "an empty range";
    for (std::uint64_t lap = 2; lap <= 7; ++lap)
        ASSERT_TRUE(range(lap));
    EXPECT_EQ(range(1), first) << "eight are kept";
    ASSERT_TRUE(range(8));
    EXPECT_NE(range(1), first) << "a ninth lets go of the oldest";
    EXPECT_EQ(first->file()->sample_count(), 2u) << "a held snapshot keeps its samples";

    const SharedLiveSnapshot before = range(2);
    ASSERT_TRUE(road.stream({frames.begin() + 3, frames.begin() + 6}));
    EXPECT_NE(range(2), before) << "the outing's data changed";
}

// A lap of the live outing is written from a copy of its samples taken as the export starts:
// the same samples the lap has in the outing.
TEST(LiveExport, ALapIsWrittenFromTheSamplesItHadWhenTheExportStarted) {
    LiveRoad road;
    road.attach();
    const auto& frames = amg_stream().frames;
    ASSERT_GE(frames.size(), 6u);
    ASSERT_TRUE(road.stream({frames.begin(), frames.begin() + 3}));
    const LoadedOuting& state = road.outing->read(road.app);
    ASSERT_FALSE(state.laps.empty());
    const LapHandle handle = LapHandle::of_lap(state.laps.front(), *road.outing);
    const auto data = lap_data(road.app, handle);
    ASSERT_TRUE(data);
    auto expected = telemetry::clip_to_file(*data, "", {}, std::nullopt);
    ASSERT_TRUE(expected) << expected.error();

    testing::TemporaryFolder folder;
    const auto path = folder.path() / "lap.kln";
    auto job = road.app.new_entity_with(ExportJob::make(path));
    {
        HeldPool held(road.app, 2);
        start_export(road.app, handle, ExportOptions::DataOnly, path, job);
        ASSERT_EQ(live_link(road.app, *road.outing)->range_snapshots.size(), 1u)
            << "the lap's samples were copied as the export started";
        EXPECT_EQ(live_link(road.app, *road.outing)->range_snapshots.front().lap, handle.id());
        ASSERT_TRUE(road.stream({frames.begin() + 3, frames.begin() + 6}));
    }
    for (int i = 0; i < 1000 && !road.app.read(job).finished; ++i)
        road.test_app.run_until_parked();
    ASSERT_TRUE(road.app.read(job).finished);
    ASSERT_FALSE(road.app.read(job).failed) << road.app.read(job).status;
    auto written = telemetry::read_native_file(path);
    ASSERT_TRUE(written.has_value()) << written.error().text();
    EXPECT_EQ(written->sample_count(), (*expected)->sample_count());
    EXPECT_EQ(*written->shared_timestamps(), *(*expected)->shared_timestamps());
}

// A live outing around the circuit with its track chosen. From the finish line it drives a lap
// fast in its first sector and slow in the others, then an even lap, so that the optimal lap
// takes its sectors from both; all frames but `held_back` have arrived.
struct CircuitLive {
    test::WrittenStream stream;
    LiveRoad road;
    std::ptrdiff_t held_back = 0;

    CircuitLive() : stream(test::write_stream(*circuit_outing(), true)) {
        road.sent = &stream;
        install_track_state(road.app);
        track_state::set_track(
            CurrentTrack{.track = telemetry::testing::make_circuit_track({}), .source_path = {}},
            false, false, road.app);
        road.attach();
        held_back = static_cast<std::ptrdiff_t>(stream.frames.size() / 8);
        EXPECT_TRUE(road.stream({stream.frames.begin(), stream.frames.end() - held_back}));
        road.test_app.run_until_parked();
        // The outing's optimal lap is computed a frame after its laps completed.
        road.test_app.advance_clock(std::chrono::milliseconds(16));
        road.test_app.run_until_parked();
    }
    static telemetry::FileHandle circuit_outing() {
        telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
        builder.drive(5.0, 60.0)
            .drive(55.0 / 3.0, 55.0)
            .drive(44.0, 66.0)
            .drive(61.0, 61.0)
            .drive(63.0, 63.0)
            .drive(20.0, 60.0);
        return builder.build();
    }
    // Exports the lap to `path`; `meanwhile` runs after the export started and before it writes.
    std::expected<telemetry::TelemetryFile, std::string> export_lap(
        const LapHandle& handle, const std::filesystem::path& path,
        const std::function<void()>& meanwhile) {
        auto job = road.app.new_entity_with(ExportJob::make(path));
        {
            HeldPool held(road.app, 2);
            start_export(road.app, handle, ExportOptions::DataOnly, path, job);
            meanwhile();
        }
        for (int i = 0; i < 1000 && !road.app.read(job).finished; ++i)
            road.test_app.run_until_parked();
        if (!road.app.read(job).finished || road.app.read(job).failed)
            return std::unexpected(road.app.read(job).status);
        auto written = telemetry::read_native_file(path);
        if (!written)
            return std::unexpected(written.error().text());
        return std::move(*written);
    }
};

// An optimal lap of the live outing is written from copies of its laps' samples taken as the
// export starts, one for each lap it takes sectors from: the same file as the optimal lap cut
// out of the outing, whatever arrives meanwhile.
TEST(LiveExport, AnOptimalLapIsWrittenFromCopiesOfItsLapsSamples) {
    CircuitLive live;
    LiveRoad& road = live.road;
    const auto optimal = road.outing->read(road.app).optimal;
    ASSERT_TRUE(optimal && optimal->read(road.app).lap);
    // Held here: the frames still to come give the outing a new optimal lap.
    const std::shared_ptr<const telemetry::OptimalLap> lap = *optimal->read(road.app).lap;
    std::vector<telemetry::LapPtr> sources;
    for (const telemetry::LapPtr& piece : lap->pieces)
        if (std::find(sources.begin(), sources.end(), piece) == sources.end())
            sources.push_back(piece);
    ASSERT_EQ(sources.size(), 2u) << "the optimal lap is made of two laps";
    auto expected = telemetry::clip_to_file(*lap, "", {}, std::nullopt);
    ASSERT_TRUE(expected) << expected.error();

    testing::TemporaryFolder folder;
    auto written = live.export_lap(
        LapHandle::of_optimal(*optimal, *road.outing), folder.path() / "optimal.kln", [&] {
            const auto& copies = live_link(road.app, *road.outing)->range_snapshots;
            ASSERT_EQ(copies.size(), sources.size()) << "each lap's samples were copied";
            for (std::size_t i = 0; i < copies.size(); ++i) {
                EXPECT_LE(copies[i].start, std::floor(sources[i]->start)) << i;
                EXPECT_GT(copies[i].end, std::ceil(sources[i]->end)) << i;
            }
            ASSERT_TRUE(
                road.stream({live.stream.frames.end() - live.held_back, live.stream.frames.end()}));
        });
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written->shared_timestamps(), *(*expected)->shared_timestamps());
    EXPECT_EQ(written->positions(), (*expected)->positions());
}

// A regular lap's finish is confirmed a few samples after it ends, and its file keeps that
// sample after the lap: the copy of a live lap's samples reaches that far.
TEST(LiveExport, ALiveRegularLapKeepsTheSampleThatConfirmedItsFinish) {
    CircuitLive live;
    LiveRoad& road = live.road;
    const LoadedOuting& state = road.outing->read(road.app);
    const auto regular = std::find_if(state.laps.begin(), state.laps.end(), [&](const auto& lap) {
        const telemetry::LapPtr& held = lap_snapshot(road.app, lap);
        return held->kind.is_regular() && held->confirmation &&
               static_cast<double>(*held->confirmation) > std::ceil(held->end);
    });
    ASSERT_NE(regular, state.laps.end());
    const LapHandle handle = LapHandle::of_lap(*regular, *road.outing);
    const auto data = lap_data(road.app, handle);
    ASSERT_TRUE(data);
    auto expected = telemetry::clip_to_file(*data, "", {}, std::nullopt);
    ASSERT_TRUE(expected) << expected.error();

    testing::TemporaryFolder folder;
    auto written = live.export_lap(handle, folder.path() / "lap.kln", [] {});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written->shared_timestamps(), *(*expected)->shared_timestamps());
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
