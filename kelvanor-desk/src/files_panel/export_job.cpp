#include "kelvanor-desk/files_panel/export_job.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk/files_panel/video_export_writers.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/live_telemetry/live_snapshots.hpp"
#include "telemetry-lib/laps/lap_clipping.hpp"
#include "telemetry-lib/laps/lap_resourcing.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

namespace {

// A name no other export writes at the same moment: the destination's own name, a marker and
// a random part, in the destination's folder so the final move stays within one file system.
std::filesystem::path temporary_beside(const std::filesystem::path& destination) {
    const auto nonce = application::Uuid::random_v4().to_string().substr(0, 8);
    return destination.parent_path() /
           ("." + destination.filename().string() + ".export-" + nonce + ".tmp");
}

using Written = std::expected<void, std::string>;

// Runs on the pool: the file written to a temporary name, then moved over the destination
// unless the job was cancelled meanwhile.
Written write_data_only(const telemetry::FileHandle& file, const std::filesystem::path& destination,
                        const std::atomic<bool>& cancelled) {
    const auto temporary = temporary_beside(destination);
    if (auto written = telemetry::write_native_file(*file, temporary); !written) {
        remove_incomplete_export(temporary);
        return std::unexpected(written.error().text());
    }
    if (cancelled.load()) {
        remove_incomplete_export(temporary);
        return std::unexpected(std::string(export_cancelled_status));
    }
    std::error_code error;
    std::filesystem::rename(temporary, destination, error);
    if (error) {
        remove_incomplete_export(temporary);
        return std::unexpected(error.message());
    }
    return {};
}

// A copy of a live outing's samples from `first_sample` on, taken as an export starts; `source`
// names the outing's samples as the laps' files name them.
struct LiveLapClip {
    live_telemetry::SharedLiveSnapshot samples;
    std::uint64_t source = 0;
    std::uint64_t first_sample = 0;
};

// What an export writes from, read on the UI thread: the outing's file, a live outing's samples
// as they stand when the export starts (frames arriving while it is written are left out), or
// the lap (an immutable snapshot) that the background cuts out into a file of its own. A lap of
// a live outing (a recorded lap, or an optimal lap made of its laps) is cut out of copies of its
// laps' samples taken as the export starts (`lap_clips`).
struct ExportSource {
    telemetry::FileHandle file;
    live_telemetry::SharedLiveSnapshot live;
    std::shared_ptr<const telemetry::LapView> lap;
    std::vector<LiveLapClip> lap_clips{};
};

// The whole samples [first, end) that cutting out the lap reads: from its start rounded down
// to its end rounded up, and the samples before and after it that the cut file keeps.
std::pair<std::uint64_t, std::uint64_t> samples_read(const telemetry::Lap& lap) {
    auto first = static_cast<std::uint64_t>(std::floor(lap.start));
    auto last = static_cast<std::uint64_t>(std::ceil(lap.end));
    if (const auto previous = lap.previous_sample())
        first = std::min(first, previous->index);
    // A regular lap's next sample is the one that confirmed its finish, which may come later.
    if (const auto next = lap.next_sample())
        last = std::max(last, next->index);
    return {first, last + 1};
}

// The samples of each recorded lap behind a live outing's lap (`samples_read`), one copy for
// each range; none for a lap of a recorded outing.
std::vector<LiveLapClip> live_lap_clips(kui::App& app, const LapHandle& handle,
                                        const telemetry::LapView& data) {
    std::vector<LiveLapClip> clips;
    const auto outing = handle.outing ? handle.outing->upgrade() : std::nullopt;
    if (!outing || !live_telemetry::live_link(app, *outing))
        return clips;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const telemetry::LapPtr& lap : telemetry::source_laps(data.share())) {
        if (!lap || !lap->file || !(lap->start >= 0.0) || !(lap->end >= lap->start))
            continue;
        const auto [first, end] = samples_read(*lap);
        // An optimal lap takes several sectors from one lap: its samples are copied once.
        if (std::find(ranges.begin(), ranges.end(), std::pair(first, end)) != ranges.end())
            continue;
        ranges.emplace_back(first, end);
        if (auto samples =
                live_telemetry::live_range_snapshot(app, *outing, handle.id(), first, end))
            clips.push_back({.samples = std::move(samples),
                             .source = telemetry::segment_source_of(*lap->file),
                             .first_sample = first});
    }
    return clips;
}

std::expected<ExportSource, std::string> export_source(kui::App& app, const ExportTarget& target) {
    if (const auto* outing = std::get_if<kui::Entity<LoadedOuting>>(&target)) {
        if (auto live = live_telemetry::live_snapshot(app, *outing))
            return ExportSource{.file = nullptr, .live = std::move(live), .lap = nullptr};
        if (auto file = app.read(*outing).telemetry)
            return ExportSource{.file = std::move(file), .live = nullptr, .lap = nullptr};
        return std::unexpected(std::string(export_failed_message));
    }
    const LapHandle& handle = std::get<LapHandle>(target);
    auto data = lap_data(app, handle);
    if (!data)
        return std::unexpected(std::string(export_failed_message));
    return ExportSource{.file = nullptr,
                        .live = nullptr,
                        .lap = data,
                        .lap_clips = live_lap_clips(app, handle, *data)};
}

// Runs on the pool: the lap is cut out under the export's name, then written.
Written write_source(const ExportSource& source, const std::optional<std::string>& name,
                     const std::filesystem::path& destination, const std::atomic<bool>& cancelled) {
    if (source.file)
        return write_data_only(source.file, destination, cancelled);
    if (source.live)
        return write_data_only(source.live->file(), destination, cancelled);
    std::shared_ptr<const telemetry::LapView> lap = source.lap;
    if (!source.lap_clips.empty()) {
        // The live lap moves onto the copies of its samples, which no arriving frame changes.
        std::vector<telemetry::OutingSegment> clips;
        clips.reserve(source.lap_clips.size());
        for (const LiveLapClip& clip : source.lap_clips)
            clips.push_back({.source = clip.source,
                             .first_sample = clip.first_sample,
                             .file = clip.samples->file()});
        lap = telemetry::resource_onto_clips(source.lap->share(), clips).view;
    }
    // A kln file holds no video: the lap's videos are not listed in the cut.
    auto clipped = telemetry::clip_to_file(*lap, name.value_or(""), {}, std::nullopt);
    if (!clipped)
        return std::unexpected(std::move(clipped.error()));
    return write_data_only(*clipped, destination, cancelled);
}

void finish_job(kui::App& app, const kui::WeakEntity<ExportJob>& job, Written written,
                const ExportDone& done) {
    std::optional<ExportJob> ended;
    (void)app.update(job, [&](ExportJob& state, kui::Context<ExportJob>& cx) {
        if (written)
            state.complete();
        else if (state.cancel_flag->load())
            state.cancel();
        else
            state.fail(written.error());
        ended = state;
        cx.notify();
    });
    if (done && ended)
        done(*ended, app);
}

}  // namespace

void remove_incomplete_export(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::remove(path, error) && error &&
        error != std::errc::no_such_file_or_directory)
        telemetry::module_logger("kelvanor_desk::files_panel::exports")
            ->warn("could not remove incomplete export {}: {}", path.string(), error.message());
}

std::string_view export_extension(ExportOptions option) {
    switch (option) {
        case ExportOptions::DataOnly:
            return "kln";
        case ExportOptions::DataAndVideo:
            return "xkln";
        case ExportOptions::VideoOnly:
            return "mp4";
    }
    return {};
}

ExportJob ExportJob::make(std::filesystem::path path) {
    ExportJob job;
    job.file_name = path.filename().string();
    job.path = std::move(path);
    return job;
}

void ExportJob::set_progress(std::uint64_t fraction) {
    if (finished)
        return;
    const std::uint64_t low = std::min<std::uint64_t>(phase_start, 1000);
    const std::uint64_t high = std::clamp<std::uint64_t>(phase_end, low, 1000);
    const std::uint64_t value = low + (high - low) * std::min<std::uint64_t>(fraction, 1000) / 1000;
    progress = std::max(progress, value);
}

void ExportJob::set_status(std::string text) {
    if (!finished)
        status = std::move(text);
}

void ExportJob::fail(std::string message) {
    if (finished)
        return;
    if (cancel_flag->load())
        return cancel();
    finished = true;
    failed = true;
    cancelled = false;
    status = std::move(message);
}

void ExportJob::cancel() {
    if (finished)
        return;
    cancel_flag->store(true);
    finished = true;
    cancelled = true;
    status = export_cancelled_status;
}

void ExportJob::request_cancel() {
    if (finished || cancel_flag->load())
        return;
    cancel_flag->store(true);
    status = export_cancelling_status;
}

void ExportJob::complete() {
    if (finished)
        return;
    if (cancel_flag->load())
        return cancel();
    finished = true;
    progress = 1000;
    status = export_saved_status;
}

std::optional<std::string> outing_display_name(const LoadedOuting& outing) {
    if (!outing.telemetry)
        return std::nullopt;
    auto name = outing.telemetry->display_name();
    return name && !name->empty() ? name : std::nullopt;
}

std::optional<std::string> default_export_file_name(const kui::App& app,
                                                    const ExportTarget& target) {
    if (const auto* outing = std::get_if<kui::Entity<LoadedOuting>>(&target))
        return outing_display_name(app.read(*outing));
    const LapHandle& lap = std::get<LapHandle>(target);
    std::string outing = "Global";
    if (lap.outing) {
        auto strong = lap.outing->upgrade();
        outing = (strong ? outing_display_name(app.read(*strong)) : std::nullopt)
                     .value_or("Unnamed outing");
    }
    return outing + " - " + lap_label(app, lap);
}

void write_data_export(kui::App& app, const ExportTarget& target, std::filesystem::path path,
                       std::optional<std::string> clip_name,
                       std::shared_ptr<const std::atomic<bool>> cancelled, DataWritten done) {
    auto source = export_source(app, target);
    if (!source)
        return done(std::unexpected(source.error()), app);
    // Clipping and writing never run on the UI thread.
    app.background().run([&app, source = std::move(*source), clip_name, path, cancelled,
                          done = std::move(done)]() mutable {
        auto written = std::make_shared<Written>(write_source(source, clip_name, path, *cancelled));
        source = {};  // a clipped lap is freed here, not on the UI thread
        app.foreground().post(
            [&app, written, done = std::move(done)] { done(std::move(*written), app); });
    });
}

void start_export(kui::App& app, ExportTarget target, ExportOptions option,
                  std::filesystem::path path, kui::Entity<ExportJob> job, ExportDone done) {
    const auto weak = job.downgrade();
    auto finish = [weak, path, done](bool written, kui::App& a) {
        if (written)
            remember_export_folder(a, path);
        finish_job(a, weak,
                   written ? Written{} : std::unexpected(std::string(export_failed_message)), done);
    };
    if (option == ExportOptions::VideoOnly)
        return write_video_only_export(app, target, path, weak,
                                       [finish](std::optional<VideoTimes> times, kui::App& a) {
                                           finish(times.has_value(), a);
                                       });
    if (option == ExportOptions::DataAndVideo)
        return write_xkln_export(app, target, path, path.stem().string(), weak, finish);
    const auto cancel_flag = app.read(job).cancel_flag;
    app.update(job, [](ExportJob& state, kui::Context<ExportJob>& cx) {
        state.set_status(writing_telemetry_status);
        state.set_progress(data_export_progress);
        cx.notify();
    });
    write_data_export(
        app, target, path, path.stem().string(), cancel_flag,
        [weak, path, cancel_flag, done = std::move(done)](Written written, kui::App& app) {
            // A cancel that came after the file was in place still wins: the
            // file it asked not to have goes.
            if (written && cancel_flag->load()) {
                remove_incomplete_export(path);
                written = std::unexpected(std::string(export_cancelled_status));
            }
            if (written)
                remember_export_folder(app, path);
            if (!written && written.error() != export_cancelled_status &&
                written.error() != export_failed_message)
                written = std::unexpected("Failed to export data: " + written.error());
            finish_job(app, weak, std::move(written), done);
        });
}

void remember_export_folder(kui::App& app, const std::filesystem::path& picked_file) {
    if (app.try_global<LastUsedFolders>())
        LastUsedFolders::remember(app, LastUsedFolderKind::Lap, picked_file);
}

}  // namespace kelvanor::desk
