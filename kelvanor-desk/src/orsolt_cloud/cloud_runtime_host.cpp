#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_start_up_cleanup.hpp"
#include "orsolt_cloud/running_cloud_runtimes.hpp"

#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/util/log.hpp"

#include <chrono>

namespace kelvanor::desk {
namespace {

constexpr const char* only_outing_files_message =
    "Only outing and lap files can be uploaded from the cloud browser in this version.";
constexpr const char* only_track_files_message =
    "Only track definition files can be uploaded as a single file in this version.";

// Parts go up to storage over HTTP/1.1 alone, whatever a storage host offers beyond it.
enum class TransferUse { download, upload };

std::shared_ptr<const orsolt::api::HttpClient> make_transfer_client(
    const CloudSessionSettings& settings, TransferUse use) {
    auto client_settings = orsolt::api::cloud_http_client_builder();
    client_settings.ca_file = settings.ca_file;
    client_settings.http1_only = use == TransferUse::upload;
    auto built = orsolt::api::build_http_client(std::move(client_settings));
    if (!built) {
        telemetry::module_logger(cloud_runtime_log_target)->error("{}", built.error());
        return nullptr;
    }
    return *built;
}

std::optional<std::string> choice(const std::vector<std::optional<std::string>>& choices,
                                  std::size_t index) {
    if (index >= choices.size() || !choices[index] || choices[index]->empty()) {
        return std::nullopt;
    }
    return choices[index];
}

// Where the progress of making the picked laps starts: the upload's share ends at 970.
constexpr std::uint16_t lap_selection_start = 970;

// A track file picked with an outing's telemetry becomes the outing's track definition, named
// as the file names its track.
std::optional<OutingTrackFile> track_file_among(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        if (check_import_extension(upload_kind_track_definition, file)) {
            const auto choice = track_choice_for_file(file);
            return OutingTrackFile{
                .path = file,
                .name =
                    std::get<application::records::cloud_transfers::NewTrack>(choice.value).name};
        }
    }
    return std::nullopt;
}

// The videos picked with a data file: every further file that is not a track file.
std::vector<std::filesystem::path> videos_among(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> videos;
    for (const auto& file : files) {
        if (!check_import_extension(upload_kind_track_definition, file)) {
            videos.push_back(file);
        }
    }
    return videos;
}

// A file the program exported for the upload has filled the bar's first fifth already: the job
// goes on from there rather than dropping the bar back.
std::uint16_t progress_start_of(const FileUploadRequest& file) {
    return file.temporary ? exported_upload_start_per_mille : 0;
}

// The cancel flag of a job, when it has one.
template <typename Job>
CancelFlag cancel_flag_of(const Job& job) {
    return std::visit(
        [](const auto& j) {
            if constexpr (requires { j.cancel; }) {
                return j.cancel;
            } else {
                return CancelFlag();
            }
        },
        job);
}

ImportUploadPace upload_pace(const CloudJobPace& pace) {
    return {.parts = {.retry_pause = pace.part_retry_pause},
            .waits = {.job_interval = pace.job_poll_interval,
                      .import_interval = pace.import_poll_interval,
                      .limit = pace.wait_limit}};
}

}  // namespace

void CloudReportSink::operator()(CloudRuntimeReport report) {
    std::lock_guard lock(mutex_);
    if (post_) {
        post_(std::move(report));
    }
}

void CloudReportSink::cut() {
    std::lock_guard lock(mutex_);
    post_ = nullptr;
}

CloudJobLoop::CloudJobLoop(CloudRuntimeSettings settings, SignInControls controls,
                           std::function<void(CloudRuntimeReport)> post)
    : settings_(std::move(settings)),
      post_(std::move(post)),
      transfer_client_(make_transfer_client(settings_.session, TransferUse::download)),
      upload_client_(make_transfer_client(settings_.session, TransferUse::upload)) {
    loop_ = std::make_unique<CloudSessionLoop>(
        settings_.session, std::move(controls),
        [this](std::uint64_t sign_in, SessionLoopEvent event) {
            end_session_work(event);
            post_(SessionReport{.sign_in = sign_in, .event = std::move(event)});
        },
        SessionLoopStart::when_opened);
    loop_->on_sign_in_begun([this](std::uint64_t sign_in) { stop_download_before(sign_in); });
}

void CloudJobLoop::start() {
    std::thread([self = shared_from_this()]() mutable {
        self->run_jobs();
        self->finish();
        self.reset();  // the runtime's state goes here once its owner has let go
        runtime_ended();
    }).detach();
}

void CloudJobLoop::close() {
    runtime_let_go(shared_from_this());
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        wake_.notify_all();
    }
    post_.cut();
}

void CloudJobLoop::cancel_jobs() {
    std::lock_guard lock(mutex_);
    if (running_cancel_) {
        running_cancel_->store(true);
    }
    for (const auto& queued : jobs_) {
        if (const CancelFlag flag = cancel_flag_of(queued.job)) {
            flag->store(true);
        }
    }
}

void CloudJobLoop::finish() {
    // No pick can come for the laps still offered: their imports end with the runtime.
    while (!pending_laps_.empty()) {
        discard_lap_import(pending_laps_, pending_laps_.begin()->first);
    }
    lap_operations_.clear();
    loop_->finish();
    loop_.reset();
}

CloudRuntimeHost::CloudRuntimeHost(CloudRuntimeSettings settings, SignInControls controls,
                                   std::function<void(CloudRuntimeReport)> post)
    : jobs_(std::make_shared<CloudJobLoop>(std::move(settings), std::move(controls),
                                           std::move(post))) {
    jobs_->start();
}

CloudRuntimeHost::~CloudRuntimeHost() {
    // The running job is never cut short here: a download the person started completes.
    jobs_->close();
    jobs_.reset();
    runtime_ended();  // when the job thread has ended already, its state went just now
}

// The next page of the team's current events is a catalog load of the session loop, asked for
// as the first page was: the same span of time, the earliest first.
bool CloudJobLoop::post_next_events_page(const LoadMoreCurrentEvents& more) {
    orsolt::api::ResourceQuery query;
    query.organization_id = more.query.team_id;
    query.cursor = more.cursor;
    query.limit = event_list_page_size;
    if (!more.query.from.empty())
        query.from = more.query.from;
    if (!more.query.to.empty())
        query.to = more.query.to;
    query.order = "asc";
    std::lock_guard lock(mutex_);
    if (closing_ || !loop_) {
        return false;
    }
    loop_->post(LoadEvents{.query = std::move(query)});
    return true;
}

// A team's resources are loaded again by a refresh of the account with that team.
bool CloudJobLoop::post_team_refresh(LoadTeamResources& load) {
    std::lock_guard lock(mutex_);
    if (closing_ || !loop_) {
        return false;
    }
    loop_->post(SelectTeam{.team_id = std::move(load.team_id)});
    return true;
}

bool CloudJobLoop::post(TaggedCloudCommand command) {
    if (auto* more = std::get_if<LoadMoreCurrentEvents>(&command.command)) {
        return post_next_events_page(*more);
    }
    if (auto* team = std::get_if<LoadTeamResources>(&command.command)) {
        return post_team_refresh(*team);
    }
    std::optional<Job> job;
    if (auto* download = std::get_if<StartManagedDownload>(&command.command)) {
        job = std::move(*download);
    } else if (auto* upload = std::get_if<StartFilesUpload>(&command.command)) {
        job = std::move(*upload);
    } else if (auto* file = std::get_if<StartFileUpload>(&command.command)) {
        job = std::move(*file);
    } else if (auto* pick = std::get_if<ImportLapChoice>(&command.command)) {
        job = std::move(*pick);
    } else if (auto* withdrawn = std::get_if<WithdrawLapChoice>(&command.command)) {
        job = std::move(*withdrawn);
    }
    // A command this runtime does not carry out is refused rather than taken and dropped.
    if (!job) {
        return false;
    }
    const std::uint64_t sign_in = loop_->sign_in_counter();
    std::lock_guard lock(mutex_);
    if (closing_) {
        return false;
    }
    jobs_.push_back({std::move(*job), sign_in});
    wake_.notify_all();
    return true;
}

// A transfer posted under a sign-in that has ended: it ends as cancelled without running, and a
// file exported for it alone goes. Its card is told so: a sign-out closes no card, and one left
// waiting for a transfer that never runs would stay running.
void CloudJobLoop::drop_stale(const Job& job) {
    if (const auto* download = std::get_if<StartManagedDownload>(&job)) {
        post_(CloudJobEvent(JobFailed{.operation = download->operation_id,
                                      .text = download_cancelled_message,
                                      .cancelled = true}));
        return;
    }
    std::uint64_t operation = 0;
    if (const auto* upload = std::get_if<StartFilesUpload>(&job)) {
        operation = upload->upload_id;
        const auto* file = std::get_if<FileUploadRequest>(&upload->upload.request);
        if (file && file->temporary) {
            remove_upload_file(file->data_file);
        }
    } else if (const auto* file = std::get_if<StartFileUpload>(&job)) {
        operation = file->upload_id;
    }
    post_(CloudJobEvent(JobFailed{.operation = operation,
                                  .text = upload_cancelled_message,
                                  .cancelled = true,
                                  .upload = true}));
}

void CloudJobLoop::end_session_work(const SessionLoopEvent& event) {
    const auto* session = std::get_if<CloudSessionEvent>(&event);
    if (session == nullptr)
        return;
    std::string text;
    if (std::holds_alternative<SessionExpired>(*session))
        text = session_expired_message;
    else if (std::holds_alternative<SessionSignedOut>(*session))
        text = upload_cancelled_message;
    else
        return;
    std::lock_guard lock(mutex_);
    if (jobs_finished_)
        return;  // the job thread has ended: nothing would run what is queued now
    cancel_running_download();
    jobs_.push_front({EndLapChoices{std::move(text)}, 0});
    wake_.notify_all();
}

// The file of a download of an ended sign-in would be kept for an account no longer signed in.
void CloudJobLoop::cancel_running_download() {
    if (running_download_ && running_cancel_)
        running_cancel_->store(true);
}

void CloudJobLoop::stop_download_before(std::uint64_t sign_in) {
    std::lock_guard lock(mutex_);
    if (running_sign_in_ < sign_in)
        cancel_running_download();
}

void CloudJobLoop::report_failure(JobFailed failed) {
    // An expired session ends for every part of the program, as an expired command's does; a
    // session that has ended already is not ended again, nor one begun since. The job's card
    // still ends with its own failure: once that sign-in has ended the follow-up is dropped, and
    // no end of the session would close the card.
    if (!failed.cancelled && failed.text == session_expired_message) {
        loop_->post(ExpireSession{}, running_sign_in_);
    }
    post_(CloudJobEvent(std::move(failed)));
}

// An upload that made a cloud resource changed what the team holds: once its end is told, the
// account, the team and its events are read again, and every collection with them. The refresh
// belongs to the job's sign-in and is dropped once that has ended.
void CloudJobLoop::report_resource_made(CloudJobEvent done) {
    post_(std::move(done));
    loop_->post(SelectTeam{}, running_sign_in_);
}

// Only the job thread changes the running job's flag, so it reads it here without the lock.
bool CloudJobLoop::running_cancelled() const {
    return running_cancel_ && orsolt::api::cancel_flag_is_set(running_cancel_);
}

void CloudJobLoop::run_jobs() {
    platform::set_current_thread_name(cloud_runtime_thread_name);
    if (!settings_.transfer_journal_folder.empty() || !settings_.temp_folder.empty()) {
        clean_obsolete_transfer_state(settings_.transfer_journal_folder, settings_.temp_folder);
    }
    if (!settings_.transfer_journal_folder.empty() && !settings_.upload_folder.empty()) {
        clean_obsolete_transfer_state(settings_.transfer_journal_folder, settings_.upload_folder);
    }
    // What an earlier run left behind is gone: the commands posted meanwhile, the restore of
    // the session first, run from here on.
    loop_->open();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                jobs_finished_ = true;
                wake_.notify_all();
                return;
            }
            job = std::move(jobs_.front().job);
            running_sign_in_ = jobs_.front().sign_in;
            jobs_.pop_front();
            running_download_ = std::holds_alternative<StartManagedDownload>(job);
            running_cancel_ = cancel_flag_of(job);
        }
        // Only transfers belong to a sign-in; picks and withdrawals find their own way.
        const bool transfer = std::holds_alternative<StartManagedDownload>(job) ||
                              std::holds_alternative<StartFilesUpload>(job) ||
                              std::holds_alternative<StartFileUpload>(job);
        if (transfer && running_sign_in_ != loop_->sign_in_counter()) {
            drop_stale(job);
        } else {
            std::visit([&](const auto& j) { run(j); }, job);
        }
        std::lock_guard lock(mutex_);
        running_cancel_.reset();
        running_download_ = false;
    }
}

void CloudJobLoop::run(const StartManagedDownload& job) {
    const std::uint64_t id = job.operation_id;
    auto session = loop_->current_session();
    if (!session || !transfer_client_) {
        report_failure({.operation = id, .text = session_expired_message});
        return;
    }
    auto done = run_managed_download(
        *session, *transfer_client_, settings_.downloads_folder, job.request, job.cancel,
        [&](ManagedDownloadProgress p) {
            post_(CloudJobEvent(JobProgress{.operation = id,
                                            .text = std::move(p.text),
                                            .per_mille = static_cast<std::uint16_t>(p.per_mille),
                                            .done_bytes = p.done,
                                            .total_bytes = p.total}));
        });
    if (!done) {
        // A cancel during the transfer ends with the transfer's own text: the flag tells.
        const bool cancelled = done.error() == download_cancelled_message ||
                               orsolt::api::cancel_flag_is_set(job.cancel);
        report_failure({.operation = id,
                        .text = cancelled ? std::string(download_cancelled_message) : done.error(),
                        .cancelled = cancelled});
        return;
    }
    post_(CloudJobEvent(CloudDownloadFinished{.operation = id, .download = std::move(*done)}));
}

void CloudJobLoop::report_upload_failure(std::uint64_t operation, std::string text) {
    // The job's cancel flag tells a cancel from a failure: a cancel that lands while a request or
    // a wait runs ends with that step's own text, which is not what the person asked for.
    const bool cancelled = running_cancelled() || text == upload_cancelled_message;
    if (cancelled)
        text = upload_cancelled_message;
    report_failure(
        {.operation = operation, .text = std::move(text), .cancelled = cancelled, .upload = true});
}

CloudImportSinks CloudJobLoop::import_sinks(std::uint64_t operation) {
    const auto report = [this, operation](std::string text, std::uint16_t per_mille) {
        post_(CloudJobEvent(
            JobProgress{.operation = operation, .text = std::move(text), .per_mille = per_mille}));
    };
    // The bytes of a file going up are told with its stage, so its card counts them.
    const auto bytes = [this, operation](ByteProgress p) {
        post_(CloudJobEvent(JobProgress{.operation = operation,
                                        .text = std::move(p.label),
                                        .per_mille = p.per_mille,
                                        .done_bytes = p.done,
                                        .total_bytes = p.total}));
    };
    return {
        .transfer = {.bytes = bytes,
                     .jobs =
                         [report](CloudJobProgress p) { report(std::move(p.text), p.per_mille); }},
        .status = [this, operation](std::string text) {
            post_(CloudJobEvent(JobStatus{.operation = operation, .text = std::move(text)}));
        }};
}

void CloudJobLoop::run(const StartFileUpload& job) {
    const std::uint64_t id = job.upload_id;
    if (job.kind != upload_kind_track_definition) {
        report_upload_failure(id, only_track_files_message);
        return;
    }
    auto session = loop_->current_session();
    if (!session || !upload_client_) {
        report_upload_failure(id, session_expired_message);
        return;
    }
    const ManagedStore store{.environment = credential_account_for(settings_.session.api_base_url),
                             .folder = settings_.downloads_folder};
    auto uploaded = run_track_definition_upload(
        *session, *upload_client_,
        {.track_file = job.request.file, .team_id = job.team.id, .display_name = std::nullopt},
        store, job.cancel, import_sinks(id), upload_pace(settings_.pace));
    if (!uploaded) {
        report_upload_failure(id, uploaded.error());
        return;
    }
    report_resource_made(
        TrackDefinitionUploaded{.operation = id, .download = std::move(*uploaded)});
}

void CloudJobLoop::run(const StartFilesUpload& job) {
    const auto* file = std::get_if<FileUploadRequest>(&job.upload.request);
    run_files_upload(job);
    // A file written for this upload alone goes whatever the outcome: the upload has its bytes.
    if (file && file->temporary) {
        remove_upload_file(file->data_file);
    }
}

void CloudJobLoop::run_files_upload(const StartFilesUpload& job) {
    const std::uint64_t id = job.upload_id;
    const auto fail = [&](std::string text) { report_upload_failure(id, std::move(text)); };
    const auto* file = std::get_if<FileUploadRequest>(&job.upload.request);
    if ((job.upload.kind != upload_kind_outing && job.upload.kind != upload_kind_laps) || !file) {
        fail(only_outing_files_message);
        return;
    }
    auto session = loop_->current_session();
    if (!session || !upload_client_) {
        fail(session_expired_message);
        return;
    }
    if (job.upload.kind == upload_kind_laps) {
        run_lap_upload(job, *file, *session);
        return;
    }
    const OutingUpload upload{.data_file = file->data_file,
                              .team_id = job.upload.team.id,
                              .event_id = choice(job.upload.choices, 0),
                              .session_id = choice(job.upload.choices, 1),
                              .car_id = choice(job.upload.choices, 2),
                              .display_name = file->display_name,
                              .track_file = track_file_among(file->further_files),
                              .videos = videos_among(file->further_files),
                              .progress_start = progress_start_of(*file)};
    auto uploaded = run_outing_upload(*session, *upload_client_, upload, job.cancel,
                                      import_sinks(id), upload_pace(settings_.pace));
    if (!uploaded) {
        fail(uploaded.error());
        return;
    }
    report_resource_made(OutingUploaded{.operation = id, .outing = std::move(*uploaded)});
}

void CloudJobLoop::run_lap_upload(const StartFilesUpload& job, const FileUploadRequest& file,
                                  CloudSession& session) {
    const std::uint64_t id = job.upload_id;
    // A track file picked with the laps is the track they are on, in place of a chosen one.
    const LapImportUpload upload{.data_file = file.data_file,
                                 .team_id = job.upload.team.id,
                                 .track_definition_id = choice(job.upload.choices, 0),
                                 .display_name = file.display_name,
                                 .videos = videos_among(file.further_files),
                                 .track_file = track_file_among(file.further_files),
                                 .progress_start = progress_start_of(file)};
    const LapReadinessPace readiness{.interval = settings_.pace.import_poll_interval,
                                     .limit = settings_.pace.wait_limit};
    const auto sinks = import_sinks(id);
    auto offered = run_lap_import(session, *upload_client_, upload, pending_laps_, job.cancel,
                                  sinks, upload_pace(settings_.pace), readiness);
    if (!offered) {
        report_upload_failure(id, offered.error());
        return;
    }
    // A lap exported from the program for this upload is the lap the person chose already: every
    // lap the cloud detects in it is imported, without asking again.
    if (file.temporary) {
        std::vector<std::uint32_t> every_lap;
        for (const auto& candidate : offered->candidates)
            every_lap.push_back(candidate.lap_index);
        auto uploaded =
            import_selected_laps(session, pending_laps_, offered->import_id, every_lap, job.cancel,
                                 lap_selection_start, sinks, upload_pace(settings_.pace).waits);
        if (!uploaded) {
            report_upload_failure(id, uploaded.error());
            return;
        }
        report_resource_made(LapsUploaded{.operation = id, .laps = std::move(*uploaded)});
        return;
    }
    lap_operations_[offered->import_id] = {.operation = id, .session = loop_->current_session()};
    post_(CloudJobEvent(LapsOffered{.operation = id,
                                    .token = std::move(offered->import_id),
                                    .candidates = std::move(offered->candidates)}));
}

void CloudJobLoop::run(const ImportLapChoice& job) {
    const auto waiting = lap_operations_.find(job.token);
    std::shared_ptr<CloudSession> offered_in;
    if (waiting != lap_operations_.end()) {
        offered_in = waiting->second.session.lock();
        lap_operations_.erase(waiting);
    }
    auto session = loop_->current_session();
    if (!session) {
        discard_lap_import(pending_laps_, job.token);
        report_upload_failure(job.upload_id, session_expired_message);
        return;
    }
    if (session != offered_in) {
        // The laps were offered to a session that has ended since: its import is gone with it.
        discard_lap_import(pending_laps_, job.token);
        report_upload_failure(job.upload_id, lap_upload_gone_message);
        return;
    }
    auto uploaded = import_selected_laps(
        *session, pending_laps_, job.token, job.lap_indices, job.cancel, lap_selection_start,
        import_sinks(job.upload_id), upload_pace(settings_.pace).waits);
    if (!uploaded) {
        report_upload_failure(job.upload_id, uploaded.error());
        return;
    }
    report_resource_made(LapsUploaded{.operation = job.upload_id, .laps = std::move(*uploaded)});
}

void CloudJobLoop::run(const WithdrawLapChoice& job) {
    discard_lap_import(pending_laps_, job.token);
    const auto operation = lap_operations_.find(job.token);
    if (operation == lap_operations_.end()) {
        // Already picked or withdrawn: nothing is deleted, and the withdrawal still ends as a
        // cancelled transfer of its own, leaving any other upload's offered laps alone.
        post_(CloudJobEvent(JobFailed{
            .operation = 0, .text = upload_cancelled_message, .cancelled = true, .upload = false}));
        return;
    }
    report_upload_failure(operation->second.operation, upload_cancelled_message);
    lap_operations_.erase(operation);
}

// Every waiting pick belongs to the ended session: this runs before any job queued after the
// end, and a job still running then started under it. The failures go straight to the cloud
// state: the session has ended already, and one begun since must not end with it.
void CloudJobLoop::run(const EndLapChoices& job) {
    for (const auto& [token, waiting] : lap_operations_) {
        discard_lap_import(pending_laps_, token);
        post_(CloudJobEvent(JobFailed{.operation = waiting.operation,
                                      .text = job.text,
                                      .cancelled = job.text == upload_cancelled_message,
                                      .upload = true}));
    }
    lap_operations_.clear();
}

}  // namespace kelvanor::desk
