// Files opened from the window are read by the real analysis worker over its pipes: a good file
// joins the panel with the laps the library finds in it, a damaged one ends in its reader's own
// error while the window goes on, a worker killed in the middle of a read answers with an error,
// after which the next file loads again, and the files of a batch are all on their way to the
// worker before the first is read.
#include "kelvanor-desk/files_panel/worker_file_read.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

using testing::PanelWindow;

const fs::path good_vbo = testing::testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");

// The window with the analysis service on its own loop, as the program runs it.
struct WorkerWindow {
    PanelWindow w;
    testing::ServiceThread service;
    WorkerWindow() { w.app.set_global(AnalysisLink{service.io.get_executor(), service.analysis}); }

    void start_load(const fs::path& path) {
        loaded.reset();
        load_telemetry_file(w.app, path, [this](LoadFileResult result) { loaded = result; });
    }
    // The load as the files panel makes it, waited for frame by frame.
    LoadFileResult finish_load() {
        for (int frame = 0; frame < 6000 && !loaded; ++frame) {
            w.settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!loaded)
            return std::unexpected(std::string("the load never finished"));
        return *loaded;
    }
    LoadFileResult load(const fs::path& path) {
        start_load(path);
        return finish_load();
    }
    std::size_t outing_count() { return w.app.read(w.panel).outings.size(); }

    std::optional<LoadFileResult> loaded;
};

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(WorkerFileRead, AFileOpenedFromTheWindowJoinsWithTheLapsTheLibraryFinds) {
    WorkerWindow rig;
    auto loaded = rig.load(good_vbo);
    ASSERT_TRUE(loaded) << loaded.error();
    auto opened = telemetry::open_telemetry_file(good_vbo);
    ASSERT_TRUE(opened);
    const auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    const auto expected = detect_outing_laps(file, nullptr).laps;
    ASSERT_FALSE(expected.empty());

    const LoadedOuting& outing = rig.w.app.read(*loaded);
    EXPECT_EQ(outing.path, good_vbo);
    EXPECT_EQ(outing.telemetry->sample_count(), file->sample_count());
    // Read back as the file is, so its channels can be configured in the window as before.
    EXPECT_EQ(outing.telemetry->source(), file->source());
    EXPECT_EQ(telemetry::Configuration::of_file(*outing.telemetry),
              telemetry::Configuration::of_file(*file));
    EXPECT_EQ(outing.telemetry->additional_channel_names(), file->additional_channel_names());
    ASSERT_EQ(outing.laps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(lap_snapshot(rig.w.app, outing.laps[i])->duration(),
                         expected[i]->duration());
    EXPECT_EQ(rig.outing_count(), 1u);
}

// A track made from a long lap's samples can hold more outline points than the worker times
// against; a file opened under it is timed here against the whole track instead of refused.
TEST(WorkerFileRead, AFileOpenedUnderATrackBeyondTheWorkersOutlineLimitIsTimedInTheWindow) {
    const fs::path run = testing::testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    auto opened = telemetry::open_telemetry_file(run);
    ASSERT_TRUE(opened);
    const auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file->sample_count(); ++i)
        if (auto position = file->position_at_sample(i))
            outline.push_back(*position);
    ASSERT_GT(outline.size(), 4096u);
    ASSERT_TRUE(file->finish_point());
    const telemetry::Point finish = *file->finish_point();
    auto track = std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, outline,
        std::vector<telemetry::Sector>{{.name = std::nullopt, .start_point = outline.front()}},
        "Long outline");
    ASSERT_FALSE(track->validate_for_analysis());

    WorkerWindow rig;
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           rig.w.app);
    auto loaded = rig.load(run);
    ASSERT_TRUE(loaded) << loaded.error();
    const auto expected = detect_outing_laps(file, track).laps;
    ASSERT_FALSE(expected.empty());
    const LoadedOuting& outing = rig.w.app.read(*loaded);
    ASSERT_EQ(outing.laps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(lap_snapshot(rig.w.app, outing.laps[i])->duration(),
                         expected[i]->duration());
}

TEST(WorkerFileRead, AFileWhoseSourceRecordsNoUnitsIsReadForItsChannelsToBeConfigured) {
    const testing::TemporaryFolder folder;
    const fs::path pi = folder.path() / "run.csv";
    write_file(pi,
               "PiToolboxVersionedASCIIDataSet\n{ChannelBlock}\nTime\tTime\n0\t0\n1\t0\n"
               "Time\tGPS Latitude\n0\t48\n1\t48.001\nTime\tGPS Longitude\n0\t11\n1\t11\n");
    WorkerWindow rig;
    auto loaded = rig.load(pi);
    ASSERT_TRUE(loaded) << loaded.error();
    const LoadedOuting& outing = rig.w.app.read(*loaded);
    EXPECT_EQ(outing.telemetry->source(), telemetry::TelemetrySource::Pi);
    EXPECT_EQ(outing.telemetry->sample_count(), 2u);
    EXPECT_TRUE(needs_channel_configuration(*outing.telemetry));
}

// No column of a CSV plays a role until the person chooses one, so the worker cannot time it:
// it is read as it is, for Configure Channels to take the choices.
TEST(WorkerFileRead, ACsvWhoseColumnsPlayNoRoleYetIsReadAsItIsForItsChannelsToBeChosen) {
    const testing::TemporaryFolder folder;
    const fs::path csv = folder.path() / "loop.csv";
    write_file(csv,
               "Time [s],Latitude [deg],Longitude [deg],Speed [km/h]\n0,47.2,14.7,60\n"
               "0.1,47.2001,14.7001,61\n0.2,47.2002,14.7002,62\n");
    WorkerWindow rig;
    auto loaded = rig.load(csv);
    ASSERT_TRUE(loaded) << loaded.error();
    const LoadedOuting& outing = rig.w.app.read(*loaded);
    EXPECT_EQ(outing.telemetry->source(), telemetry::TelemetrySource::Csv);
    EXPECT_EQ(outing.telemetry->sample_count(), 3u);
    EXPECT_TRUE(needs_channel_configuration(*outing.telemetry));
    EXPECT_FALSE(outing.telemetry->position_at_sample(0)) << "its columns wait for their roles";
}

TEST(WorkerFileRead, ADamagedFileEndsInItsReadersErrorAndTheWindowGoesOn) {
    const testing::TemporaryFolder folder;
    const std::string vbo = file_bytes(good_vbo);
    const fs::path cut = folder.path() / "cut.vbo";
    write_file(cut, vbo.substr(0, vbo.find("[data]")));
    const fs::path noise = folder.path() / "noise.ibt";
    std::string bytes(70'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    write_file(noise, bytes);
    const fs::path missing = folder.path() / "missing.vbo";

    WorkerWindow rig;
    for (const fs::path& damaged :
         {testing::testdata("ibt/invalid_test_file.ibt"), cut, noise, missing}) {
        SCOPED_TRACE(damaged.string());
        auto loaded = rig.load(damaged);
        ASSERT_FALSE(loaded);
        EXPECT_FALSE(loaded.error().empty());
        EXPECT_NE(loaded.error(), "the load never finished");
        EXPECT_EQ(rig.outing_count(), 0u);
    }
    // The reader's own account of why, as the worker's reader gave it.
    const fs::path notes = folder.path() / "notes.txt";
    write_file(notes, "Lap times written down by hand\n1:32.4\n1:31.9\n");
    const struct {
        fs::path file;
        std::optional<std::string> told;  // none where the noise decides
    } accounts[] = {
        {testing::testdata("ibt/invalid_test_file.ibt"), "IBT error: Invalid header data"},
        {noise, std::nullopt},
        {missing, "File not found"},
        {notes, "Not matching any file type"},
    };
    for (const auto& account : accounts) {
        SCOPED_TRACE(account.file.string());
        auto here = telemetry::open_telemetry_file(account.file);
        ASSERT_FALSE(here);
        if (account.told) {
            EXPECT_EQ(here.error().text(), *account.told) << "the reader's words";
        }
        auto read = rig.load(account.file);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), here.error().text());
    }

    auto good = rig.load(good_vbo);
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(rig.outing_count(), 1u);
}

// The analysis worker processes this test started (children of its own process).
std::vector<pid_t> worker_processes() {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(kelvanor_analys") == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid())
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// A recording of about twenty megabytes (the good file's samples over and over, its clock
// running on), which the worker takes a while to read.
fs::path long_recording(const fs::path& folder) {
    const std::string vbo = file_bytes(good_vbo);
    const std::size_t data = vbo.find("[data]");
    std::istringstream rows(vbo.substr(vbo.find('\n', data) + 1));
    std::vector<std::string> tails;
    for (std::string row; std::getline(rows, row);)
        if (const auto space = row.find(' ', 4); row.size() > 20 && space != std::string::npos)
            tails.push_back(row.substr(space));
    std::string out = vbo.substr(0, vbo.find('\n', data) + 1);
    for (std::size_t i = 0; out.size() < 20'000'000; ++i) {
        const double seconds = 36'000.0 + 0.04 * static_cast<double>(i);
        const int hours = static_cast<int>(seconds / 3600.0);
        const int minutes = static_cast<int>((seconds - hours * 3600.0) / 60.0);
        const double rest = seconds - hours * 3600.0 - minutes * 60.0;
        char time[32];
        std::snprintf(time, sizeof time, "011 %02d%02d%06.3f", hours, minutes, rest);
        out += time;
        out += tails[i % tails.size()];
        out += '\n';
    }
    const fs::path path = folder / "long.vbo";
    write_file(path, out);
    return path;
}

// The process's state letter in /proc ('T' once a stop has taken hold), or 0 once it is gone.
char process_state(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

// Stops the process and waits until it no longer runs; false once it has ended.
bool stop_process(pid_t process) {
    if (::kill(process, SIGSTOP) != 0)
        return false;
    for (char state = process_state(process); state != 'T'; state = process_state(process)) {
        if (state == '\0' || state == 'Z' || state == 'X')
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// Whether the process holds the file open.
bool holds_open(pid_t process, const fs::path& file) {
    std::error_code failed;
    const fs::path wanted = fs::canonical(file, failed);
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", failed)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == wanted && !unreadable)
            return true;
    }
    return false;
}

TEST(WorkerFileRead, AWorkerKilledDuringTheReadGivesAnErrorAndTheNextFileLoads) {
    const testing::TemporaryFolder folder;
    const fs::path recording = long_recording(folder.path());
    WorkerWindow rig;
    rig.start_load(recording);
    // The file is hashed here first; then its read waits on the worker, which is stopped as soon
    // as it runs.
    std::vector<pid_t> workers;
    for (int i = 0; i < 10'000 && workers.empty() && !rig.loaded; ++i) {
        rig.w.settle();
        bool pending = false;
        const auto jobs = rig.service.analysis.jobs();  // held while it is walked
        for (const auto& [id, entry] : *jobs)
            pending = pending || rig.service.analysis.job_is_pending(id);
        if (pending)
            workers = worker_processes();
        for (const pid_t worker : workers)
            stop_process(worker);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(workers.empty()) << "the read reaches the worker";
    // The worker goes on in small steps until it is caught holding the file open: it answers
    // only after it has let go of the file, so a worker stopped with the file open has not
    // answered yet, however quickly it reads.
    const pid_t reader = workers.front();
    bool reading = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reading && std::chrono::steady_clock::now() < give_up && stop_process(reader)) {
        reading = holds_open(reader, recording);
        if (!reading) {
            ::kill(reader, SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ASSERT_TRUE(reading) << "the worker is caught while it reads the file";
    for (const pid_t worker : workers)
        ::kill(worker, SIGKILL);
    auto loaded = rig.finish_load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "The analysis worker ended while it read the file.");
    EXPECT_EQ(rig.outing_count(), 0u);

    // The window goes on, and the next file is read by a worker started again.
    auto good = rig.load(good_vbo);
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(rig.outing_count(), 1u);
}

std::size_t pending_jobs(const application::AnalysisService& analysis) {
    std::size_t pending = 0;
    // Held here: the service thread may publish a new table while this one is walked.
    const auto jobs = analysis.jobs();
    for (const auto& [id, entry] : *jobs)
        pending += analysis.job_is_pending(id) ? 1 : 0;
    return pending;
}

// A batch whose first file is long: while the worker is held on it, the next files are already
// queued behind it, four reads of the batch at most, and the others follow as reads end. The
// results come back in the batch's order.
TEST(WorkerFileRead, TheFilesOfABatchAreQueuedForTheWorkerBeforeTheFirstIsRead) {
    const testing::TemporaryFolder folder;
    const std::vector<fs::path> batch = {
        long_recording(folder.path()), good_vbo, good_vbo, good_vbo, good_vbo, good_vbo};
    WorkerWindow rig;
    const auto reads = start_telemetry_reads(rig.w.app, batch);
    ASSERT_EQ(reads.size(), batch.size());
    // The worker is stopped as soon as it runs, so it reads nothing until the queue is seen. On a
    // busy machine the reads are queued before the worker's program has started (until then its
    // process bears the test program's name), so the search goes on until it is found as well.
    std::vector<pid_t> workers;
    std::size_t most_pending = 0;
    for (int i = 0; i < 20'000 && (most_pending < 4 || workers.empty()) && !reads.front()->result;
         ++i) {
        rig.w.settle();
        const std::size_t pending = pending_jobs(rig.service.analysis);
        if (pending > 0 && workers.empty())
            workers = worker_processes();
        for (const pid_t worker : workers)
            stop_process(worker);
        most_pending = std::max(most_pending, pending);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(workers.empty()) << "the reads reach the worker";
    EXPECT_EQ(most_pending, 4u) << "the next files wait in the worker's queue";
    // However long the worker is held, no more of the batch join its queue.
    for (int i = 0; i < 100; ++i) {
        rig.w.settle();
        most_pending = std::max(most_pending, pending_jobs(rig.service.analysis));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(most_pending, 4u) << "four reads of a batch at most wait on the worker";
    EXPECT_FALSE(reads.front()->result) << "the worker was held on the first file";
    for (const pid_t worker : workers)
        ::kill(worker, SIGCONT);

    const auto all_read = [&] {
        return std::ranges::all_of(reads,
                                   [](const auto& read) { return read->result.has_value(); });
    };
    for (int frame = 0; frame < 12'000 && !all_read(); ++frame) {
        rig.w.settle();
        most_pending = std::max(most_pending, pending_jobs(rig.service.analysis));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(all_read());
    EXPECT_EQ(most_pending, 4u);
    ASSERT_TRUE(*reads.front()->result) << reads.front()->result->error();
    const std::uint64_t samples = (*reads[1]->result)->file->sample_count();
    EXPECT_GT((*reads.front()->result)->file->sample_count(), samples) << "the long file first";
    for (std::size_t i = 1; i < reads.size(); ++i) {
        ASSERT_TRUE(*reads[i]->result) << reads[i]->result->error();
        EXPECT_EQ((*reads[i]->result)->file->sample_count(), samples);
    }
}

}  // namespace
}  // namespace kelvanor::desk
