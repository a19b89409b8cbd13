/*
 * Writes an outing or a lap to a staging file for the cloud upload and hands the path or an error
 * to a callback. local_upload_subject bundles the name, a presence check and an export function;
 * that function creates an ExportJob, passes its changes on as stages and progress, and calls
 * prepare_upload_file, which picks one of two writers. One cancel flag is shared by the caller,
 * the job and the callbacks, and is read before the writing starts and again when the writer ends.
 * A cancellation or failure recorded after the writer ran removes the staged file before the
 * callback hears of it.
 */
#include "kelvanor-desk/files_panel/upload_preparation.hpp"

#include "files_panel/outing_menu.hpp"
#include "kelvanor-desk/files_panel/video_export_writers.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_staging_folder.hpp"

#include <fmt/format.h>

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // The last position exists because a first one was found. For "  Spa " it is 4 and the first
    // 2, which gives a length of 3.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A lap's label among laps of several outings: "{outing} - {lap}", the outing by its name
// ("Unnamed outing" when it has none), "Global" for a lap of no outing.
std::string lap_reference_label(const kui::App& app, const LapHandle& lap) {
    std::string outing = "Global";
    if (lap.outing) {
        const auto strong = lap.outing->upgrade();
        // The lap holds only a weak handle to its outing, so an outing that is gone falls into the
        // same wording as one whose name is blank.
        outing = strong ? trimmed(app.read(*strong).name) : std::string();
        if (outing.empty())
            outing = "Unnamed outing";
    }
    return outing + " - " + lap_label(app, lap);
}

bool target_exists(const kui::App& app, const ExportTarget& target) {
    if (const auto* outing = std::get_if<kui::Entity<LoadedOuting>>(&target))
        return app.read(*outing).telemetry != nullptr;
    return lap_data(app, std::get<LapHandle>(target)) != nullptr;
}

void remove_prepared(const std::filesystem::path& path) {
    std::error_code ignored;  // nothing to remove is as good as removed
    std::filesystem::remove(path, ignored);
}

// The writer has already failed or cancelled the job with its own reason; the cloud's message
// only says which file could not be made.
constexpr const char* xkln_failure = "Failed to prepare the .xkln file for upload.";

}  // namespace

std::expected<std::filesystem::path, std::string> prepared_upload_path(bool with_video) {
    auto folder = upload_staging_folder();
    if (!folder)
        return std::unexpected(folder.error());
    // The random id keeps uploads prepared at the same time from writing to one file.
    return *folder / fmt::format("kelvanor-cloud-upload-{}.{}",
                                 application::Uuid::random_v4().to_string(),
                                 with_video ? "xkln" : "kln");
}

std::optional<std::string> upload_export_name(const kui::App& app, const ExportTarget& target) {
    const auto* lap = std::get_if<LapHandle>(&target);
    // No value means there is no particular name to pass to the writer: for a whole outing, for a
    // lap whose outing is gone, and for a name that is blank after trimming. A lap without an
    // outing is the optimal one across outings and gets a fixed name.
    if (lap == nullptr)
        return std::nullopt;
    if (!lap->outing)
        return "Global Optimal";
    auto outing = lap->outing->upgrade();
    if (!outing)
        return std::nullopt;
    std::string name = trimmed(outing_display_name(app.read(*outing)).value_or(""));
    return name.empty() ? std::nullopt : std::optional(std::move(name));
}

void prepare_upload_file(kui::App& app, ExportTarget target, bool with_video,
                         kui::Entity<ExportJob> job, UploadPrepared done) {
    const auto staged = prepared_upload_path(with_video);
    if (!staged)
        return done(std::unexpected(staged.error()));
    const std::filesystem::path path = *staged;
    app.update(job, [&](ExportJob& state, kui::Context<ExportJob>&) { state.path = path; });
    // The flag is shared, so the callbacks below can read it without going through the job, which
    // they hold only by a weak handle.
    const auto cancelled = app.read(job).cancel_flag;
    if (cancelled->load())
        return done(std::unexpected(std::string(upload_export_cancelled_message)));
    const char* kind = std::holds_alternative<LapHandle>(target) ? "lap" : "outing";
    if (!target_exists(app, target))
        return done(std::unexpected(std::string(upload_target_gone_message)));
    if (with_video) {
        write_xkln_export(
            app, target, path, upload_export_name(app, target), job.downgrade(),
            [job = job.downgrade(), path, cancelled, done = std::move(done)](bool written,
                                                                             kui::App& app) {
                // Cancellation is asked about before the result, so a file that was completed
                // after the user cancelled is removed and not uploaded.
                if (cancelled->load()) {
                    (void)app.update(job, [](ExportJob& state, kui::Context<ExportJob>& cx) {
                        state.cancel();
                        cx.notify();
                    });
                    remove_prepared(path);
                    return done(std::unexpected(std::string(upload_export_cancelled_message)));
                }
                if (!written) {
                    remove_prepared(path);
                    return done(std::unexpected(std::string(xkln_failure)));
                }
                done(path);
            });
        return;
    }
    // The cloud's bar moves as soon as the telemetry is being written, as a local export's does.
    app.update(job, [](ExportJob& state, kui::Context<ExportJob>& cx) {
        state.set_status(writing_telemetry_status);
        state.set_progress(data_export_progress);
        cx.notify();
    });
    write_data_export(app, target, path, upload_export_name(app, target), cancelled,
                      [job = job.downgrade(), path, kind, cancelled, done = std::move(done)](
                          std::expected<void, std::string> written, kui::App& app) {
                          // Carries the outcome out of the update, so the file is removed and done
                          // is called only after the job's state has been changed.
                          std::optional<std::string> message;
                          (void)app.update(job, [&](ExportJob& state, kui::Context<ExportJob>& cx) {
                              // Cancellation goes first here as well, as a writer that stopped
                              // because of the flag may also return an error, which should not be
                              // logged and shown as a failure.
                              if (cancelled->load()) {
                                  state.cancel();
                                  message = upload_export_cancelled_message;
                              } else if (!written) {
                                  // Quoted and escaped, so the record shows a reason that
                                  // holds line breaks or quotes as one piece.
                                  telemetry::module_logger("kelvanor_desk::files_panel::exports")
                                      ->error("Failed to prepare {} data for cloud upload: {:?}",
                                              kind, written.error());
                                  message = fmt::format("Failed to prepare {} data: {}", kind,
                                                        written.error());
                                  state.fail(*message);
                              } else {
                                  state.set_progress(1000);
                              }
                              cx.notify();
                          });
                          if (message) {
                              remove_prepared(path);
                              return done(std::unexpected(*message));
                          }
                          done(path);
                      });
}

LocalUploadSubject local_upload_subject(const kui::App& app, ExportTarget target) {
    std::string name;
    if (const auto* outing = std::get_if<kui::Entity<LoadedOuting>>(&target))
        name = app.read(*outing).name;
    else
        name = lap_reference_label(app, std::get<LapHandle>(target));
    // Settled when the subject is made and captured by the export function, so the kind of file
    // does not change between the menu and the export.
    const bool with_video = export_target_has_video(app, target);
    // A lap can go while its menu is open (unloaded by the assistant, a live outing ending):
    // the upload looks again when it is asked for.
    std::function<bool(const kui::App&)> still_present;
    // Only a lap gets this check; for an outing the function stays empty, so a caller has to test
    // it before calling. It copies the lap here because the target is moved into the export
    // function next.
    if (const auto* lap = std::get_if<LapHandle>(&target))
        still_present = [lap = *lap](const kui::App& a) { return lap_data(a, lap) != nullptr; };
    auto export_file = [target = std::move(target), with_video](
                           std::shared_ptr<std::atomic<bool>> cancel, LocalExportReport report,
                           LocalExportDone done, kui::App& app) {
        ExportJob made = ExportJob::make({});
        // prepare_upload_file reads the flag from the job, so the caller's flag has to be in place
        // before the job becomes an entity.
        made.cancel_flag = std::move(cancel);
        auto job = app.new_entity_with(std::move(made));
        // The job's status texts and progress are the upload's until the file is complete.
        auto follow = std::make_shared<kui::Subscription>(
            app.observe(job, [report, told = std::make_shared<std::string>()](
                                 const kui::Entity<ExportJob>& j, kui::App& a) {
                const ExportJob& state = a.read(j);
                // A change of progress also notifies, so the last status is remembered and each
                // text is passed on once until it changes. The progress itself is reported on
                // every notification.
                if (!state.finished && state.status != *told) {
                    *told = state.status;
                    report(ExportStage{.text = state.status}, a);
                }
                // The limit is applied before the narrowing: a progress of 70000 would otherwise
                // wrap to 4464 in 16 bits instead of reading as complete.
                report(ExportProgress{.per_mille = static_cast<std::uint16_t>(
                                          std::min<std::uint64_t>(state.progress, 1000))},
                       a);
            }));
        // The job lives until its export ends; the app outlives every job it runs.
        prepare_upload_file(app, target, with_video, job,
                            [app = &app, job, follow, done = std::move(done)](
                                std::expected<std::filesystem::path, std::string> file) mutable {
                                // Lets go of the subscription before done runs, so that progress
                                // does not trail in after the result once export_file has returned
                                // and dropped its own hold. The job captured beside it is the
                                // strong handle that keeps the job alive while the writers have
                                // weak ones.
                                follow.reset();
                                done(std::move(file), *app);
                            });
    };
    return {.name = std::move(name),
            .export_file = std::move(export_file),
            .still_present = std::move(still_present)};
}

}  // namespace kelvanor::desk
