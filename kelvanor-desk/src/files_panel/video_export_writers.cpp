/*
 * Exports the video of an outing or a lap, either as a bare clip or embedded with its telemetry in
 * one xkln file. Both entry points resolve the target to a source that owns its data, then hand it
 * to a shared routine that plans and cuts the clip on the background executor. Job updates and
 * completion callbacks are posted back to the foreground, while the background work shares just an
 * atomic cancel flag and the report channels with it. The xkln path adds a second background
 * stage, which runs after the clip has succeeded and reads it from a temporary folder.
 */
#include "kelvanor-desk/files_panel/video_export_writers.hpp"

#include <fmt/format.h>

#include <memory>
#include <random>
#include <variant>

#include "kelvanor-desk/files_panel/video_export_channels.hpp"
#include "kelvanor-desk/video/video_export_plan.hpp"
#include "kelvanor-media/video_export.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"

namespace kelvanor::desk {

namespace {

// What is exported: a whole outing's file, or one lap that can cut itself out.
using VideoSource = std::variant<telemetry::FileHandle, std::shared_ptr<const telemetry::LapView>>;

// Gives nullopt when the outing has no telemetry or the lap yields no data; both callers turn that
// into a failed job. The result owns its handle, so background work can use it without reading
// `app`.
std::optional<VideoSource> video_source(const kui::App& app, const ExportTarget& target) {
    if (const auto* outing = std::get_if<kui::Entity<LoadedOuting>>(&target)) {
        if (auto file = app.read(*outing).telemetry)
            return VideoSource{std::move(file)};
        return std::nullopt;
    }
    if (auto lap = lap_data(app, std::get<LapHandle>(target)))
        return VideoSource{std::move(lap)};
    return std::nullopt;
}

std::optional<VideoExportPlan> plan_of(const VideoSource& source) {
    if (const auto* file = std::get_if<telemetry::FileHandle>(&source))
        return plan_video_segments_from_positions(**file);
    return plan_video_segments(*std::get<std::shared_ptr<const telemetry::LapView>>(source));
}

// `change` has to run before this returns, because callers pass lambdas that capture their locals
// by reference.
void update_job(kui::App& app, const kui::WeakEntity<ExportJob>& job,
                const std::function<void(ExportJob&)>& change) {
    (void)app.update(job, [&](ExportJob& state, kui::Context<ExportJob>& cx) {
        change(state);
        cx.notify();
    });  // a released job takes no more reports
}

void apply_export_event(ExportJob& job, const media::VideoExportEvent& event) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            // The final else takes whatever alternative is left, so a new event type added to the
            // variant would cancel the job unless it gets its own branch here.
            if constexpr (std::is_same_v<E, media::ExportProgress>)
                job.set_progress(e.value);
            else if constexpr (std::is_same_v<E, media::ExportStatus>)
                job.set_status(e.text);
            else if constexpr (std::is_same_v<E, media::ExportFailed>)
                job.fail(e.text);
            else
                job.cancel();
        },
        event);
}

// The progress and status reports waiting, applied to the job in one update.
void apply_progress(kui::App& app, const kui::WeakEntity<ExportJob>& job,
                    VideoExportChannels& channels) {
    const auto events = channels.drain_progress();
    if (events.empty())
        return;
    // However many events were drained, the job notifies its observers once: 30 waiting reports
    // cause one notification, not 30.
    update_job(app, job, [&](ExportJob& j) {
        for (const auto& event : events)
            apply_export_event(j, event);
    });
}

// Cuts the source's video into `path` on the background executor and reports to the job.
void export_clip(kui::App& app, VideoSource source, std::filesystem::path path,
                 kui::WeakEntity<ExportJob> job, std::shared_ptr<const std::atomic<bool>> cancel,
                 std::function<void(std::optional<VideoExportPlan>, kui::App&)> done) {
    // `app` is captured by reference and must outlive the task. The lambda is mutable so that
    // `source`, `plan` and `done` can be moved on; `done` is called on the foreground.
    app.background().run([&app, source = std::move(source), path = std::move(path), job, cancel,
                          done = std::move(done)]() mutable {
        std::optional<VideoExportPlan> plan = plan_of(source);
        // Noted before the reset below, after which the variant holds an empty FileHandle whatever
        // it held before.
        const bool outing = std::holds_alternative<telemetry::FileHandle>(source);
        source = {};  // the lap or file is let go here, not on the UI thread
        if (!plan && outing) {
            app.foreground().post([&app, job, done = std::move(done)] {
                update_job(app, job, [](ExportJob& j) { j.fail(export_without_video_message); });
                done(std::nullopt, app);
            });
            return;
        }
        // One drain waits on the UI queue at a time, however fast the tools report.
        auto channels = std::make_shared<VideoExportChannels>();
        // Runs while the export is under way on the background executor, so it touches only the
        // channels and leaves the job to the posted drain.
        auto report = [&app, job, channels](const media::VideoExportEvent& event) {
            if (channels->send(event))
                app.foreground().post(
                    [&app, job, channels] { apply_progress(app, job, *channels); });
        };
        // Blocks this background task until the export ends; the flag is handed over as a
        // callback, so a cancel made meanwhile can be seen.
        const bool written =
            media::run_video_export(media::locate_media_tools(), plan->segments, path, "mp4",
                                    report, [cancel] { return cancel->load(); });
        // The failure or cancellation comes after every progress report, so the job's last word
        // is the outcome.
        app.foreground().post([&app, job, path, cancel, written, channels, plan = std::move(plan),
                               done = std::move(done)]() mutable {
            apply_progress(app, job, *channels);
            if (auto result = channels->take_result())
                update_job(app, job, [&](ExportJob& j) { apply_export_event(j, *result); });
            // A cancel can still arrive after the clip was written and before this callback runs.
            // The finished clip is then removed and the job ends as cancelled.
            if (written && cancel->load()) {
                remove_incomplete_export(path);
                update_job(app, job, [](ExportJob& j) { j.cancel(); });
            }
            const auto strong = job.upgrade();
            // Read after the updates above so that an outcome they set counts. A released job
            // counts as ended too, so `done` gets a plan only for a written clip whose job is
            // still open.
            const bool ended = !strong || app.read(*strong).finished;
            done(written && !ended ? std::move(plan) : std::nullopt, app);
        });
    });
}

std::filesystem::path new_export_folder(std::string_view kind) {
    std::random_device seed;
    // Two draws fill one 64-bit seed: 1 for the high half and 2 for the low half give 4294967298.
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    return std::filesystem::temp_directory_path() /
           fmt::format("{}_export_{}", kind, static_cast<std::uint64_t>(random()));
}

std::shared_ptr<const std::atomic<bool>> cancel_flag_of(const kui::App& app,
                                                        const kui::WeakEntity<ExportJob>& job) {
    const auto strong = job.upgrade();
    // With the job already released there is no flag to share, so the export gets one that is
    // already set and counts as cancelled from the start.
    return strong ? app.read(*strong).cancel_flag : std::make_shared<std::atomic<bool>>(true);
}

// The telemetry written into the xkln file with its samples' times in the clip.
std::expected<std::pair<telemetry::FileHandle, VideoTimes>, std::string> embedded_telemetry(
    const VideoSource& source, const std::optional<std::string>& name,
    const std::vector<std::optional<double>>& sample_times_us) {
    // An outing is embedded whole, so its handle is shared and the plan's sample times apply
    // unchanged. A lap is cut into a new file below.
    if (const auto* file = std::get_if<telemetry::FileHandle>(&source))
        return std::pair{*file, sample_times_us};
    const auto& lap = *std::get<std::shared_ptr<const telemetry::LapView>>(source);
    auto clipped = clip_with_video_positions(lap, name.value_or(""), sample_times_us);
    if (!clipped)
        return std::unexpected(clipped.error());
    // Taken from the clipped file's own positions, one entry per position, so the indexes stay
    // aligned: a sample without a position keeps an empty entry rather than being skipped. This
    // must happen before `*clipped` is moved out.
    VideoTimes times;
    for (const auto& at : (*clipped)->video_positions().value_or(telemetry::VideoPositions{}))
        times.push_back(at ? std::optional(at->time) : std::nullopt);
    return std::pair{std::move(*clipped), std::move(times)};
}

}  // namespace

void write_video_only_export(kui::App& app, const ExportTarget& target, std::filesystem::path path,
                             kui::WeakEntity<ExportJob> job, VideoWritten done) {
    auto source = video_source(app, target);
    if (!source) {
        update_job(app, job, [](ExportJob& j) { j.fail(export_failed_message); });
        return done(std::nullopt, app);
    }
    // The clip goes straight to the person's path, and on success the caller receives the plan's
    // sample times.
    export_clip(app, std::move(*source), std::move(path), job, cancel_flag_of(app, job),
                [done = std::move(done)](std::optional<VideoExportPlan> plan, kui::App& a) {
                    done(plan ? std::optional(std::move(plan->sample_times)) : std::nullopt, a);
                });
}

void write_xkln_export(kui::App& app, const ExportTarget& target, std::filesystem::path path,
                       std::optional<std::string> clip_name, kui::WeakEntity<ExportJob> job,
                       XklnWritten done) {
    auto source = video_source(app, target);
    if (!source) {
        update_job(app, job, [](ExportJob& j) { j.fail(export_failed_message); });
        return done(false, app);
    }
    const std::string_view kind =
        std::holds_alternative<telemetry::FileHandle>(*source) ? "file" : "lap";
    const std::filesystem::path folder = new_export_folder(kind);
    std::error_code error;
    // create_directory returns false without an error when the folder already exists. That counts
    // as a failure too, because `finish` deletes the folder with all its contents and so must only
    // ever get one created here.
    if (!std::filesystem::create_directory(folder, error) || error) {
        const std::string why = error ? error.message() : "the folder already exists";
        update_job(app, job, [&](ExportJob& j) {
            j.fail(fmt::format("Failed to create temporary directory: {}", why));
        });
        return done(false, app);
    }
    const std::filesystem::path clip = folder / fmt::format("{}-video.mp4", kind);
    const auto cancel = cancel_flag_of(app, job);
    // The clip takes 0 to 850 of the job's 1000 units, leaving the last 150 for writing the
    // telemetry.
    update_job(app, job, [](ExportJob& j) {
        j.phase_start = 0;
        j.phase_end = 850;
    });
    // Once the folder exists, each way out goes through here, so the temporary clip is removed
    // before the caller hears the result. A removal error is ignored and doesn't change that
    // result.
    auto finish = [folder, done](bool written, kui::App& a) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        done(written, a);
    };
    // The source is passed as a copy and captured as another: export_clip lets its own go after
    // planning, but the telemetry stage still needs one.
    export_clip(
        app, *source, clip, job, cancel,
        [&app, source = *source, clip_name = std::move(clip_name), path = std::move(path), clip,
         job, cancel, finish](std::optional<VideoExportPlan> plan, kui::App&) mutable {
            if (!plan)
                return finish(false, app);
            update_job(app, job, [](ExportJob& j) {
                j.phase_start = 850;
                j.phase_end = 1000;
                j.set_progress(0);
                j.set_status(writing_telemetry_status);
            });
            // The callback above runs on the foreground, so clipping the telemetry and writing the
            // file go back to the background executor.
            app.background().run([&app, source = std::move(source), clip_name, path, clip, job,
                                  cancel, finish, plan = std::move(plan)]() mutable {
                std::optional<std::string> failure;
                // The plan's sample times link the telemetry to the clip just cut, which is why
                // this stage can't start before the first has ended.
                auto telemetry = embedded_telemetry(source, clip_name, plan->sample_times);
                if (!telemetry)
                    failure = telemetry.error();
                else if (auto written = telemetry::write_xkln_file(*telemetry->first, clip, path,
                                                                   telemetry->second);
                         !written)
                    failure = written.error().text();
                // Both handles are dropped before the post, so if they are the last owners the
                // data is freed on this thread. `failure` holds its own copy of the error text.
                telemetry = {};
                source = {};
                app.foreground().post([&app, job, path, cancel, failure, finish] {
                    // The write takes no cancel flag, so a cancel made during it takes effect
                    // here. It is checked first and wins over both a failure and a completed file,
                    // which is removed.
                    if (cancel->load()) {
                        remove_incomplete_export(path);
                        update_job(app, job, [](ExportJob& j) { j.cancel(); });
                        return finish(false, app);
                    }
                    if (failure) {
                        update_job(app, job, [&](ExportJob& j) {
                            j.fail(fmt::format("Failed to export telemetry: {}", *failure));
                        });
                        return finish(false, app);
                    }
                    update_job(app, job, [](ExportJob& j) { j.set_progress(1000); });
                    finish(true, app);
                });
            });
        });
}

}  // namespace kelvanor::desk
