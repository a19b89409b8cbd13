#pragma once
// The cloud runtime as the program runs it: the session loop (sign-in, sign-out, catalog loads)
// on its thread, and a job thread that runs downloads and uploads one at a time with the
// session the loop holds at the time. The job thread first clears what an earlier run left behind
// (an obsolete transfer journal, abandoned upload files); until then neither loop takes anything
// and what is posted waits in its queue. It is the cloud state's command channel; every result
// comes back through `post`, called on the runtime's threads, for the UI thread to apply.
// Once its owner lets go, the runtime runs on by itself: the job running then and those queued
// run to their ends, then the session commands still queued, and the runtime's threads end.
// They report to no one any more.

#include "kelvanor-desk/orsolt_cloud/cloud_lap_import.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_managed_download.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_outing_upload.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_settings.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session_loop.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_track_definition_upload.hpp"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace kelvanor::desk {

// What a job reports, by the operation id the cloud state gave it.
struct JobProgress {
    std::uint64_t operation = 0;
    std::string text;
    std::uint16_t per_mille = 0;
    // A transfer's bytes, while they are counted.
    std::optional<std::uint64_t> done_bytes = std::nullopt;
    std::optional<std::uint64_t> total_bytes = std::nullopt;
};
// A text for the panel's status line while a job works (its card keeps its stage).
struct JobStatus {
    std::uint64_t operation = 0;
    std::string text;
};
struct CloudDownloadFinished {
    std::uint64_t operation = 0;
    ManagedDownload download;
};
struct OutingUploaded {
    std::uint64_t operation = 0;
    UploadedOuting outing;
};
// A track file became a cloud track definition, kept as its managed download.
struct TrackDefinitionUploaded {
    std::uint64_t operation = 0;
    ManagedDownload download;
};
// A lap upload's detected laps, waiting for the person's pick (the import id is its token).
struct LapsOffered {
    std::uint64_t operation = 0;
    std::string token;
    std::vector<orsolt::api::records::LapCandidate> candidates;
};
struct LapsUploaded {
    std::uint64_t operation = 0;
    UploadedLaps laps;
};
struct JobFailed {
    std::uint64_t operation = 0;
    std::string text;
    bool cancelled = false;
    bool upload = false;
};
using CloudJobEvent = std::variant<JobProgress, JobStatus, CloudDownloadFinished, OutingUploaded,
                                   TrackDefinitionUploaded, LapsOffered, LapsUploaded, JobFailed>;

struct SessionReport {
    std::uint64_t sign_in = 0;
    SessionLoopEvent event;
};
using CloudRuntimeReport = std::variant<SessionReport, CloudJobEvent>;

// The runtime's reports on their way to whoever made it; cut when it lets go, so that threads
// that run on never reach what their owner has destroyed.
class CloudReportSink {
  public:
    explicit CloudReportSink(std::function<void(CloudRuntimeReport)> post)
        : post_(std::move(post)) {}
    void operator()(CloudRuntimeReport report);
    // Returns once no report is being handed over any more.
    void cut();

  private:
    std::mutex mutex_;
    std::function<void(CloudRuntimeReport)> post_;
};

// The runtime's state and its job loop, shared by the handle and the job thread: the thread
// keeps it for as long as it runs.
class CloudJobLoop : public std::enable_shared_from_this<CloudJobLoop> {
  public:
    CloudJobLoop(CloudRuntimeSettings settings, SignInControls controls,
                 std::function<void(CloudRuntimeReport)> post);
    CloudJobLoop(const CloudJobLoop&) = delete;
    CloudJobLoop& operator=(const CloudJobLoop&) = delete;

    // Starts the job thread, which runs on its own: nothing joins it. It runs the start-up
    // clean-up, then opens the session loop and takes its jobs.
    void start();
    // The owner lets go: no further command is taken and no report goes out; what is queued
    // still runs.
    void close();
    // Sets the cancel flag of the job running and of every job queued: each ends at its next
    // check, leaving no unfinished file.
    void cancel_jobs();
    CloudSessionLoop& session_loop() { return *loop_; }
    bool post(TaggedCloudCommand command);

  private:
    // A session ended: the laps offered to it wait for a pick that can no longer be made. The
    // uploads waiting for them end with `text`, before any job queued after the end; a download
    // running for it stops.
    struct EndLapChoices {
        std::string text;
    };
    bool post_next_events_page(const LoadMoreCurrentEvents& more);
    bool post_team_refresh(LoadTeamResources& load);
    void end_session_work(const SessionLoopEvent& event);
    // A sign-in begun: a download running for an earlier one stops as cancelled.
    void stop_download_before(std::uint64_t sign_in);
    // Sets the running download's cancel flag, when a download runs; the caller holds the lock.
    void cancel_running_download();
    using Job = std::variant<StartManagedDownload, StartFilesUpload, StartFileUpload,
                             ImportLapChoice, WithdrawLapChoice, EndLapChoices>;
    // A job with the sign-in it was posted under: a download or upload of a sign-in that has
    // ended since never runs under the next one.
    struct QueuedJob {
        Job job;
        std::uint64_t sign_in = 0;
    };
    void drop_stale(const Job& job);
    void run_jobs();
    void run(const StartManagedDownload& job);
    void run(const StartFilesUpload& job);
    void run_files_upload(const StartFilesUpload& job);
    void run(const StartFileUpload& job);
    void run(const ImportLapChoice& job);
    void run(const WithdrawLapChoice& job);
    void run(const EndLapChoices& job);
    void run_lap_upload(const StartFilesUpload& job, const FileUploadRequest& file,
                        CloudSession& session);
    // Once the last job has run: the pending lap imports end, then the session loop runs the
    // commands still queued and stops.
    void finish();
    void report_failure(JobFailed failed);
    void report_upload_failure(std::uint64_t operation, std::string text);
    void report_resource_made(CloudJobEvent done);
    // Whether the person cancelled the job that runs now.
    bool running_cancelled() const;
    // The sinks of an import job: its stages and bytes go out as the operation's progress,
    // its status texts to the panel's status line.
    CloudImportSinks import_sinks(std::uint64_t operation);

    CloudRuntimeSettings settings_;
    CloudReportSink post_;
    std::shared_ptr<const orsolt::api::HttpClient> transfer_client_;  // downloads
    std::shared_ptr<const orsolt::api::HttpClient> upload_client_;    // parts going up
    std::unique_ptr<CloudSessionLoop> loop_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QueuedJob> jobs_;
    CancelFlag running_cancel_;      // of the job running now, set when the runtime stops
    bool running_download_ = false;  // the job running now is a download
    // The sign-in of the job running now: set under the lock, read by the job thread without it.
    std::uint64_t running_sign_in_ = 0;
    // Lap uploads waiting for the person's pick, by import id, with the operation and the
    // sign-in session of each: a pick made after that session ended finds nothing. Only the job
    // thread touches them.
    struct WaitingLaps {
        std::uint64_t operation = 0;
        std::weak_ptr<CloudSession> session;
    };
    PendingLapImports pending_laps_;
    std::map<std::string, WaitingLaps> lap_operations_;
    bool closing_ = false;
    bool jobs_finished_ = false;  // the job thread has run every job it was given
};

class CloudRuntimeHost final : public CloudCommandChannel {
  public:
    CloudRuntimeHost(CloudRuntimeSettings settings, SignInControls controls,
                     std::function<void(CloudRuntimeReport)> post);
    // Lets the runtime go without waiting for it: it runs on as the header says.
    ~CloudRuntimeHost() override;
    CloudRuntimeHost(const CloudRuntimeHost&) = delete;
    CloudRuntimeHost& operator=(const CloudRuntimeHost&) = delete;

    CloudSessionLoop& session_loop() { return jobs_->session_loop(); }
    // Downloads and uploads (files, and single track files) go to the job thread; a next page of
    // current events and a team's resources to the session loop; any other command is refused
    // (false), as after closing.
    bool post(TaggedCloudCommand command) override { return jobs_->post(std::move(command)); }

  private:
    std::shared_ptr<CloudJobLoop> jobs_;
};

}  // namespace kelvanor::desk
