/*
 * Polls the cloud until a job or an import has ended, and turns each reading into progress for the
 * caller. Both waits follow the same pattern: look for a cancel, read the state through the
 * session, judge it, then pause in short steps. A deadline set at the start bounds each wait, but
 * it is only looked at between readings, so a call in flight can run past it. Failures come back
 * as text to show, and a failed job or import is also logged in full.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_job_wait.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_record_log_text.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_file_description.hpp"

#include <algorithm>
#include <thread>

namespace kelvanor::desk {
namespace {

using orsolt::api::ApiClient;
using orsolt::api::records::JobSummary;
using Clock = std::chrono::steady_clock;

// Matched exactly against the service's status text and replaced by the wording below; any other
// status is shown as it came.
constexpr const char* checksum_status = "Downloading object for checksum verification";
constexpr const char* checksum_status_shown = "Verifying uploaded file";

bool has_ended(const std::string& state) {
    return state == "succeeded" || state == "failed" || state == "cancelled";
}

// A null flag means that the operation cannot be cancelled.
bool cancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

// Sleeps in short steps so that a cancel is seen soon.
void pause_for(std::chrono::milliseconds interval, const CancelFlag& cancel) {
    // The last step is cut to what remains: an interval of 120 ms sleeps about 50, 50 and 20 ms.
    constexpr std::chrono::milliseconds step{50};
    const auto until = Clock::now() + interval;
    while (!cancelled(cancel) && Clock::now() < until) {
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(step, until - Clock::now()));
    }
}

std::string job_failure_text(const JobSummary& job) {
    if (job.error && !job.error->detail.empty()) {
        return job.error->detail;
    }
    return "The cloud operation is " + job.state + ".";
}

}  // namespace

// Maps the job's own 0 to 1000 onto the caller's stretch of the whole operation: with start 200
// and end 800, a job at 500 shows 200 + 600 * 500 / 1000 = 500. An ended job gives none, since its
// outcome is told by the wait's result instead.
std::optional<CloudJobProgress> cloud_job_progress(const JobSummary& job, const std::string& label,
                                                   bool fixed_label, std::uint16_t start,
                                                   std::uint16_t end) {
    if (has_ended(job.state)) {
        return std::nullopt;
    }
    // The service's own word on the job, an empty one included, unless the label is fixed.
    std::string text = label;
    if (!fixed_label && job.status_text) {
        text = *job.status_text == checksum_status ? checksum_status_shown : *job.status_text;
    }
    const std::uint32_t lo = std::min<std::uint32_t>(start, 1000);
    // `hi` is never below `lo`, or the unsigned subtraction below would wrap. Start 900 with end
    // 700 stays at 900 throughout.
    const std::uint32_t hi = std::max(lo, std::min<std::uint32_t>(end, 1000));
    const std::uint32_t share = std::min<std::uint32_t>(job.progress_permille, 1000);
    return CloudJobProgress{.text = std::move(text),
                            .per_mille = static_cast<std::uint16_t>(lo + (hi - lo) * share / 1000)};
}

// The job passed in is judged before anything is requested, so one that has already succeeded
// returns without a call. A cancel comes before success, and success before the deadline: a job
// found finished after the limit still counts.
std::expected<JobSummary, std::string> wait_for_cloud_job(
    CloudSession& session, JobSummary job, const std::string& label, const CancelFlag& cancel,
    bool fixed_label, std::uint16_t start, std::uint16_t end, const CloudJobProgressSink& progress,
    const CloudWaitPace& pace) {
    const auto deadline = Clock::now() + pace.limit;
    for (;;) {
        if (cancelled(cancel)) {
            return std::unexpected(std::string(upload_cancelled_message));
        }
        if (job.state == "succeeded") {
            return job;
        }
        if (job.state == "failed" || job.state == "cancelled") {
            telemetry::module_logger(cloud_runtime_log_target)
                ->error("Orsolt Cloud job failed: {}", cloud_record_log_text(job));
            return std::unexpected(job_failure_text(job));
        }
        if (Clock::now() >= deadline) {
            return std::unexpected(std::string(job_time_limit_message));
        }
        if (auto shown = cloud_job_progress(job, label, fixed_label, start, end);
            shown && progress) {
            progress(std::move(*shown));
        }
        pause_for(pace.job_interval, cancel);
        // The pause ends early on a cancel; looking again here keeps a cancelled wait from sending
        // another request.
        if (cancelled(cancel)) {
            return std::unexpected(std::string(upload_cancelled_message));
        }
        auto read = authorised_cloud_call(
            session, cancel, [&](const ApiClient& client) { return client.get_job(job.id); });
        if (!read) {
            return std::unexpected(read.error());
        }
        job = std::move(*read);
    }
}

// Waits for the import to name what it created and returns the first id. The state alone does not
// end the wait well: only a non-empty list of ids does.
std::expected<std::string, std::string> wait_for_import_resource(
    CloudSession& session, const std::string& import_id, const CancelFlag& cancel,
    std::uint16_t waiting_per_mille, std::uint16_t done_per_mille,
    const CloudJobProgressSink& progress, const CloudWaitPace& pace) {
    const auto deadline = Clock::now() + pace.limit;
    for (;;) {
        if (cancelled(cancel)) {
            return std::unexpected(std::string(upload_cancelled_message));
        }
        if (progress) {
            progress({.text = finalizing_resource_text, .per_mille = waiting_per_mille});
        }
        auto read = authorised_cloud_call(
            session, cancel, [&](const ApiClient& client) { return client.get_import(import_id); });
        if (!read) {
            return std::unexpected(read.error());
        }
        // Looked at before the state, so an import that names a resource counts as done whatever
        // its state says.
        if (!read->created_resource_ids.empty()) {
            if (progress) {
                progress({.text = finalizing_resource_text, .per_mille = done_per_mille});
            }
            return read->created_resource_ids.front();
        }
        if (read->state == "failed" || read->state == "cancelled") {
            telemetry::module_logger(cloud_runtime_log_target)
                ->error("Orsolt Cloud import failed: {}", cloud_record_log_text(*read));
            if (read->error && !read->error->detail.empty()) {
                return std::unexpected(read->error->detail);
            }
            return std::unexpected("The import is " + read->state + ".");
        }
        // An import that reports success but names nothing is read again until the limit.
        if (Clock::now() >= deadline) {
            return std::unexpected(std::string(import_time_limit_message));
        }
        pause_for(pace.import_interval, cancel);
    }
}

}  // namespace kelvanor::desk
