/*
 * Asks the cloud to export a lap or an outing together with a video, then polls the job it gets
 * back until there is an artifact to download or the export fails. The two export functions differ
 * in the request they send and the label they show; both hand the started job to the same polling
 * loop. That loop sleeps on the calling thread between reads, so the caller is blocked until it
 * ends. Cancellation, timeout and cloud failures all come back as the error text of the returned
 * expected.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_video_export.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_managed_download.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_record_log_text.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"

#include <algorithm>
#include <thread>

namespace kelvanor::desk {
namespace {

using orsolt::api::records::ArtifactSummary;
using orsolt::api::records::JobSummary;
using Failure = std::unexpected<std::string>;

// A finished export reports 350, not 1000: the progress values given to the sink run from 0 to
// this number.
constexpr std::uint16_t export_share = 350;
constexpr const char* no_file_message =
    "The video-with-telemetry export finished without a downloadable file.";
constexpr const char* overdue_message = "The cloud operation did not finish within 15 minutes.";

// A null flag counts as not cancelled, so callers without a cancel button can pass none.
bool cancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

Failure cancel_failure() {
    return Failure(std::string(download_cancelled_message));
}

// Scales the job's permille to the export's share: 500 gives 500 * 350 / 1000 = 175.
std::uint16_t shown_share(const JobSummary& job) {
    // A succeeded job counts as full even when its last progress figure lags behind.
    const std::uint32_t done = job.state == "succeeded" ? 1000 : job.progress_permille;
    // The cap keeps a figure above 1000 from passing the share. The product, up to 350000, is
    // formed in 32 bits and narrowed only after the division.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(done, 1000) * export_share / 1000);
}

// Success of the job alone is not enough: a missing result, a result without an artifact and an
// unreadable artifact record all end in the same message.
std::expected<ArtifactSummary, std::string> artifact_of(const JobSummary& job) {
    if (!job.result || !job.result->is_object()) {
        return Failure(std::string(no_file_message));
    }
    const auto member = job.result->find("artifact");
    if (member == job.result->end()) {
        return Failure(std::string(no_file_message));
    }
    ArtifactSummary artifact;
    Json summary = *member;
    if (!application::Record<ArtifactSummary>::read(summary, artifact, {})) {
        return Failure(std::string(no_file_message));
    }
    return artifact;
}

}  // namespace

std::expected<ArtifactSummary, std::string> wait_for_export_artifact(
    CloudSession& session, JobSummary job, const std::string& label, const CancelFlag& cancel,
    const ExportProgressSink& progress, const ExportWaitPace& pace) {
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + pace.limit;
    for (;;) {
        if (cancelled(cancel)) {
            return cancel_failure();
        }
        // Reported before the state is judged, so the sink also sees the job's final state. The
        // label stands in while the job has no status text.
        if (progress) {
            progress(job.status_text.value_or(label), shown_share(job));
        }
        if (job.state == "failed" || job.state == "cancelled") {
            telemetry::module_logger(cloud_runtime_log_target)
                ->error("Orsolt Cloud download job failed: {}", cloud_record_log_text(job));
            if (job.error && !job.error->detail.empty()) {
                return Failure(job.error->detail);
            }
            return Failure("The cloud operation is " + job.state + ".");
        }
        if (job.state == "succeeded") {
            return artifact_of(job);
        }
        // Tested after the end states, so a job that finished by the last read still counts even
        // when the limit has passed.
        if (std::chrono::steady_clock::now() >= deadline) {
            return Failure(std::string(overdue_message));
        }
        std::this_thread::sleep_for(pace.interval);
        if (cancelled(cancel)) {
            return cancel_failure();
        }
        // A single failed read ends the wait with its error; the loop itself does not try again.
        auto read = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
            return api.get_job(job.id);
        });
        if (!read) {
            return Failure(read.error());
        }
        job = std::move(*read);
    }
}

std::expected<ArtifactSummary, std::string> export_lap_with_video(
    CloudSession& session, const std::string& lap_id, const std::string& video_artifact_id,
    const CancelFlag& cancel, const ExportProgressSink& progress, const ExportWaitPace& pace) {
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    // Made once outside the lambda, so every run of the lambda sends the same key for this export.
    const std::string key = random_uuid_v4();
    const orsolt::api::records::LapExportRequest request{.video_artifact_id = video_artifact_id};
    auto started = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
        return api.export_lap(lap_id, request, key);
    });
    if (!started) {
        return Failure(started.error());
    }
    return wait_for_export_artifact(session, std::move(started->job), lap_export_label, cancel,
                                    progress, pace);
}

std::expected<ArtifactSummary, std::string> export_outing_with_video(
    CloudSession& session, const std::string& outing_id, const std::string& recording_id,
    const CancelFlag& cancel, const ExportProgressSink& progress, const ExportWaitPace& pace) {
    if (cancelled(cancel)) {
        return cancel_failure();
    }
    // As for a lap, one key serves the whole call; a new call makes a new one.
    const std::string key = random_uuid_v4();
    const orsolt::api::records::OutingExportRequest request{.recording_id = recording_id};
    auto started = authorised_cloud_call(session, cancel, [&](const orsolt::api::ApiClient& api) {
        return api.export_outing(outing_id, request, key);
    });
    if (!started) {
        return Failure(started.error());
    }
    return wait_for_export_artifact(session, std::move(started->job), outing_export_label, cancel,
                                    progress, pace);
}

}  // namespace kelvanor::desk
