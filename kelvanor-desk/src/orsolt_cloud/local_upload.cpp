// Uploads of data loaded in the program: the export into a temporary file, followed in the
// upload's notification, then the upload of that file through the runtime.

#include "kelvanor-desk/orsolt_cloud/local_upload.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

constexpr const char* exporting = "Exporting...";
// The share of the bar that the export fills, in percent; the upload fills the rest.
constexpr float export_share_percent = 20;

// The name the upload is shown under: the subject's own without surrounding white space, else
// the kind's.
std::string upload_name(const LocalUploadSubject& subject, std::uint8_t kind) {
    const std::string_view name = trim_white_space(subject.name);
    if (!name.empty())
        return std::string(name);
    return kind == upload_kind_outing ? "Unnamed outing" : "lap";
}

// The export's last report: later ones no longer reach the notification.
bool ends_following(const ExportProgressUpdate& update) {
    if (const auto* progress = std::get_if<ExportProgress>(&update))
        return progress->per_mille == export_complete_per_mille;
    return !std::holds_alternative<ExportStage>(update);
}

template <class F>
void with_cloud(kui::App& app, F act) {
    if (std::optional<OrsoltCloudEntity> cloud = orsolt_cloud_entity(app))
        app.update(*cloud,
                   [&](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) { act(state, cx); });
}

}  // namespace

bool cloud_upload_ready(const kui::App& app) {
    std::optional<OrsoltCloudEntity> cloud = orsolt_cloud_entity(app);
    return cloud && cloud->read(app).upload_ready();
}

void upload_loaded_outing(LocalUploadSubject subject, std::filesystem::path track_file,
                          kui::Window& window, kui::App& app) {
    with_cloud(app, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
        cloud.confirm_outing_upload(
            OutingUploadRequest{.subject = std::move(subject), .track_file = std::move(track_file)},
            window, cx);
    });
}

void upload_loaded_lap(LocalUploadSubject subject, kui::Window& window, kui::App& app) {
    with_cloud(app, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
        cloud.confirm_lap_upload(std::move(subject), window, cx);
    });
}

void OrsoltCloud::start_lap_upload(LapUploadRequest request, OrganizationRef team,
                                   kui::Context<OrsoltCloud>& cx) {
    std::vector<std::filesystem::path> further_files;
    if (request.track_file)
        further_files.push_back(std::move(*request.track_file));
    start_local_upload(std::move(request.subject),
                       FilesUpload{.kind = upload_kind_laps,
                                   .request = FileUploadRequest{.data_file = {},
                                                                .further_files = further_files,
                                                                .video_choice = std::nullopt},
                                   .team = std::move(team),
                                   .choices = {}},
                       cx);
}

void OrsoltCloud::start_local_upload(LocalUploadSubject subject, FilesUpload upload,
                                     kui::Context<OrsoltCloud>& cx) {
    if (!runtime)
        return;
    auto [id, cancel] = register_upload();
    status_text.reset();
    std::string name = upload_name(subject, upload.kind);
    show_operation_status(id, {CloudProgress{.label = name, .message = exporting, .progress = 0}},
                          cx);
    auto following = std::make_shared<bool>(true);
    LocalExportReport report = [weak = cx.weak_entity(), id, following](ExportProgressUpdate update,
                                                                        kui::App& app) {
        if (!*following)
            return;
        *following = !ends_following(update);
        (void)app.update(weak, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& c) {
            cloud.update_operation_notification(id, update, c);
        });  // a cloud state that is gone shows nothing
    };
    LocalExportDone done =
        [weak = cx.weak_entity(), id, cancel, upload = std::move(upload), name = std::move(name)](
            std::expected<std::filesystem::path, std::string> file, kui::App& app) mutable {
            const bool taken =
                app.update(weak,
                           [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& c) {
                               cloud.finish_local_export(id, cancel, std::move(upload),
                                                         std::move(name), std::move(file), c);
                           })
                    .has_value();
            if (!taken && file)
                remove_upload_file(*file);
        };
    // The export starts after this update: it may end at once and come back to the cloud state.
    cx.app().defer([subject = std::move(subject), cancel, report = std::move(report),
                    done = std::move(done)](kui::App& app) mutable {
        subject.export_file(cancel, std::move(report), std::move(done), app);
    });
    cx.notify();
}

void OrsoltCloud::update_operation_notification(std::uint64_t id,
                                                const ExportProgressUpdate& update,
                                                kui::Context<OrsoltCloud>& cx) {
    auto notice = operation_notifications.find(id);
    if (notice == operation_notifications.end())
        return;
    auto* progress = std::get_if<CloudProgress>(&notice->second.content.state);
    if (!progress)
        return;  // the upload has its outcome already
    if (const auto* count = std::get_if<ExportProgress>(&update)) {
        // The export fills the bar's first fifth and never moves it back.
        const auto per_mille = std::min(count->per_mille, export_complete_per_mille);
        progress->progress =
            std::max(progress->progress, static_cast<float>(per_mille) * export_share_percent /
                                             static_cast<float>(export_complete_per_mille));
    } else if (const auto* stage = std::get_if<ExportStage>(&update)) {
        progress->message = stage->text;
    } else if (std::holds_alternative<ExportCancelling>(update)) {
        progress->message = "Cancelling...";
        progress->cancel_requested = true;
    } else {
        return;  // finished: the upload's own reports follow
    }
    show_notification(id, cx);
    cx.notify();
}

void OrsoltCloud::finish_local_export(std::uint64_t id, CancelFlag cancel, FilesUpload upload,
                                      std::string name,
                                      std::expected<std::filesystem::path, std::string> file,
                                      kui::Context<OrsoltCloud>& cx) {
    // The upload ended while its file was written (its session expired): its card keeps that
    // outcome, and a file written goes unsent.
    if (!operation_running(id)) {
        if (file)
            remove_unaccepted_upload_file(*file);
        return;
    }
    if (!file) {
        const bool cancelled = cancel->load();
        const std::string label = operation_label(id, "Orsolt Cloud");
        running_uploads.erase(id);
        std::erase(upload_queue, id);
        show_operation_status(id,
                              {CloudOutcome{.kind = cancelled ? orsolt::ui::NotificationKind::Info
                                                              : orsolt::ui::NotificationKind::Error,
                                            .label = label,
                                            .message = std::move(file.error())}},
                              cx);
        cx.notify();
        return;
    }
    // A cancel asked for meanwhile is the runtime's to honour: it ends the upload as cancelled.
    // The files that go with the data (the track of a lap or an outing) stay as asked for.
    std::vector<std::filesystem::path> further_files;
    if (auto* asked = std::get_if<FileUploadRequest>(&upload.request))
        further_files = std::move(asked->further_files);
    else if (auto* outing = std::get_if<OutingUploadRequest>(&upload.request);
             outing && outing->track_file)
        further_files.push_back(std::move(*outing->track_file));
    // The upload goes by the name it was shown under: the cloud's file and texts carry it.
    upload.request = FileUploadRequest{.data_file = *file,
                                       .further_files = std::move(further_files),
                                       .video_choice = std::nullopt,
                                       .temporary = true,
                                       .display_name = std::move(name)};
    if (!runtime || !runtime->send_command(StartFilesUpload{
                        .upload_id = id, .upload = std::move(upload), .cancel = cancel})) {
        remove_unaccepted_upload_file(*file);
    }
}

}  // namespace kelvanor::desk
