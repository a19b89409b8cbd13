/*
 * Gives each cloud operation an id and a cancel flag, hands uploads to the runtime as commands,
 * and keeps one notification card per operation up to date. The start methods register the upload
 * first, then show its card, then send the command. The id ties together the running uploads, the
 * upload queue and the notification records. A record outlives its card, so an operation keeps its
 * label after the card is closed or its window has gone.
 */
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"
#include "orsolt-ui/root/root.hpp"
#include "telemetry-lib/track/track_file.hpp"

namespace kelvanor::desk {

namespace {

constexpr const char* preparing = "Preparing...";

// A path that ends in a separator has no file name: "/data/" gives "selected file".
std::string upload_name(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    return name.empty() ? "selected file" : name;
}

// A track definition is shown under the name of the track its file holds; a file that does not
// read as a track, or a track without a name, under the file's name.
std::string track_upload_name(const std::filesystem::path& file) {
    if (const auto track = telemetry::load_track_file(file)) {
        const std::string_view name = trim_white_space(track->name());
        if (!name.empty())
            return std::string(name);
    }
    return upload_name(file);
}

CloudNotificationContent preparing_content(std::string label) {
    return {CloudProgress{.label = std::move(label), .message = preparing}};
}

}  // namespace

// Each collection is made with its own position in the array.
OrsoltCloud::OrsoltCloud()
    : collections{CollectionBrowseState::make(0), CollectionBrowseState::make(1),
                  CollectionBrowseState::make(2)} {}

// The start methods below test only `runtime` out of these conditions.
bool OrsoltCloud::upload_ready() const {
    return !connecting && !offline && !session_reset && !switching_team_id && runtime && account &&
           !account->upload_teams.empty();
}

// The flag is shared: the caller passes one copy on with the command, and the copy kept under the
// id lets a later cancel reach the running work. The operation does not enter the upload queue
// here.
std::pair<std::uint64_t, CancelFlag> OrsoltCloud::register_operation() {
    std::uint64_t id = ++last_upload_id;
    CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
    running_uploads[id] = flag;
    return {id, flag};
}

// Adds the id to the queue as well, so the queue holds uploads in the order they were registered.
std::pair<std::uint64_t, CancelFlag> OrsoltCloud::register_upload() {
    auto registered = register_operation();
    upload_queue.push_back(registered.first);
    return registered;
}

void OrsoltCloud::start_file_upload(std::uint8_t kind, TrackUploadRequest request,
                                    OrganizationRef team, kui::Context<OrsoltCloud>& cx) {
    if (!runtime)
        return;
    // The name is taken now because the request is moved into the command below.
    std::string name = kind == upload_kind_track_definition ? track_upload_name(request.file)
                                                            : upload_name(request.file);
    // Registration comes before the card: `show_notification` offers a cancel button only for ids
    // found in `running_uploads`.
    auto [id, flag] = register_upload();
    status_text = preparing;
    show_operation_status(id, preparing_content(std::move(name)), cx);
    runtime->send_command(StartFileUpload{.upload_id = id,
                                          .kind = kind,
                                          .request = std::move(request),
                                          .team = std::move(team),
                                          .cancel = flag});
}

void OrsoltCloud::start_files_upload(FilesUpload upload, kui::Context<OrsoltCloud>& cx) {
    if (!runtime)
        return;
    if (auto* loaded = std::get_if<OutingUploadRequest>(&upload.request)) {
        // The subject is taken out in a statement of its own. Inside the call below the order of
        // evaluating arguments is not fixed, and moving `upload` could carry the subject away
        // first.
        LocalUploadSubject subject = std::move(loaded->subject);
        start_local_upload(std::move(subject), std::move(upload), cx);
        return;
    }
    // The general label serves requests without a data file; otherwise the name of the data file
    // replaces it.
    std::string label = upload.kind == upload_kind_laps ? "Laps" : "Outing";
    if (const auto* files = std::get_if<FileUploadRequest>(&upload.request))
        label = upload_name(files->data_file);
    auto [id, flag] = register_upload();
    show_operation_status(id, preparing_content(std::move(label)), cx);
    runtime->send_command(
        StartFilesUpload{.upload_id = id, .upload = std::move(upload), .cancel = flag});
}

// Without an account there is nothing to show. With an account but no runtime the teams are still
// filled in, while the active team and session counter keep their defaults.
std::optional<OutingDialogData> OrsoltCloud::outing_dialog_data() const {
    if (!account)
        return std::nullopt;
    OutingDialogData data;
    data.teams = account->upload_teams;
    if (runtime) {
        data.active_team_id = account->active_team_id;
        data.session_counter = runtime->session_counter();
    }
    return data;
}

std::string OrsoltCloud::operation_label(std::uint64_t id, std::string default_label) const {
    auto it = operation_notifications.find(id);
    if (it == operation_notifications.end())
        return default_label;
    return it->second.content.label();
}

void OrsoltCloud::show_operation_status(std::uint64_t id, CloudNotificationContent content,
                                        kui::Context<OrsoltCloud>& cx) {
    // Creates the record on the first report and replaces only its content later, so the view and
    // the dismissed mark survive. `show_notification` relies on the record being there.
    operation_notifications[id].content = std::move(content);
    show_notification(id, cx);
}

void OrsoltCloud::show_notification(std::uint64_t id, kui::Context<OrsoltCloud>& cx) {
    if (!notification_window)
        return;
    // A running transfer can be cancelled from its card; a download's button is named after
    // its resource, an upload's after its operation.
    std::optional<CloudCancelButton> cancel;
    // An operation that is no longer registered as running gets a card without a cancel button.
    if (running_uploads.contains(id)) {
        const auto download = running_downloads.find(id);
        cancel = CloudCancelButton{
            .id = download != running_downloads.end()
                      ? cancel_download_button_id(download->second.request.key.resource_id)
                      : cancel_upload_button_id(id),
            .cancel = [weak = cx.weak_entity(), id](kui::App& a) {
                (void)a.update(weak, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& c) {
                    cloud.cancel_upload(id, c);
                });
            }};
    }
    kui::App& app = cx.app();
    CloudOperationNotice& notice = operation_notifications.at(id);
    // A card the person closed stays closed: one operation never shows a second card.
    if (notice.dismissed)
        return;
    // Carries a copy of the content, so the record keeps its own for `operation_label` and later
    // cards.
    CloudOperationView shown{.content = notice.content, .cancel = std::move(cancel)};
    // The card on show draws the new state where it stands among the others.
    if (notice.view && notice.shown_in == notification_window &&
        app.find_window(*notice.shown_in)) {
        // Updated in place only if the card belongs to the current notification window and that
        // window still exists. In any other case a new card is made below.
        app.update(*notice.view, [&](CloudOperationView& view, kui::Context<CloudOperationView>&) {
            view = std::move(shown);
        });
        (void)app.update_window(*notification_window,
                                [](kui::Window& w, kui::App&) { w.refresh(); });
        return;
    }
    kui::Entity<CloudOperationView> view = app.new_entity_with(std::move(shown));
    // Noted before the deferred push, so that a second report within the same update finds this
    // view and changes it instead of pushing another card.
    notice.view = view;
    notice.shown_in = notification_window;
    // The view's id goes along with the dismissal so that `forget_operation_card` can tell this
    // card from a later one of the same operation.
    orsolt::ui::Notification notification = cloud_operation_notification(id, view).on_dismiss(
        [weak = cx.weak_entity(), id, view_id = view.id()](kui::App& a) {
            (void)a.update(weak, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>&) {
                cloud.forget_operation_card(id, view_id);
            });
        });
    // Pushed once the current update is over; a closed window shows nothing, and the operation's
    // record stays for the next window.
    app.defer([window = *notification_window,
               notification = std::move(notification)](kui::App& a) mutable {
        (void)a.update_window(window, [&](kui::Window& w, kui::App& in) {
            orsolt::ui::Root::update(
                w, in,
                [&](orsolt::ui::Root& root, kui::Window& on, kui::Context<orsolt::ui::Root>& rcx) {
                    root.push_notification(std::move(notification), on, rcx);
                });
        });
    });
}

// Acts only if the dismissed view is the one on record. If an operation was given a second card in
// a new window, closing the first card has another view id and leaves the second alone.
void OrsoltCloud::forget_operation_card(std::uint64_t id, kui::EntityId view) {
    const auto notice = operation_notifications.find(id);
    // The record stays: the operation keeps its name, and its later reports show no new card.
    if (notice != operation_notifications.end() && notice->second.view &&
        notice->second.view->id() == view) {
        notice->second.view.reset();
        notice->second.shown_in.reset();
        notice->second.dismissed = true;
    }
}

}  // namespace kelvanor::desk
