#pragma once
// Waiting for work the cloud service does on its own: a job (checking an uploaded file,
// processing an import) read again at a fixed interval until it succeeds, fails, is cancelled
// or runs past 15 minutes, and an import read again until it names the resource it created.
// Every read goes through the session's token rules; progress goes to the caller's sink.

#include "kelvanor-desk/orsolt_cloud/authorised_cloud_call.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include "orsolt-api-client/records/cloud_job.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor::desk {

inline constexpr const char* job_time_limit_message =
    "The cloud operation did not finish within 15 minutes.";
inline constexpr const char* import_time_limit_message =
    "The completed import did not return a resource ID.";
inline constexpr const char* finalizing_resource_text = "Finalizing cloud resource";

struct CloudJobProgress {
    std::string text;
    std::uint16_t per_mille = 0;
};
using CloudJobProgressSink = std::function<void(CloudJobProgress)>;

// How a wait paces itself: the pause between reads and the longest wait.
struct CloudWaitPace {
    std::chrono::milliseconds job_interval{2'000};
    std::chrono::milliseconds import_interval{1'000};
    std::chrono::milliseconds limit{900'000};
};

// The progress of a running job within [start, end]: the label, or the job's own status text
// when it has one and the label is not fixed. Nothing once the job has ended.
std::optional<CloudJobProgress> cloud_job_progress(const orsolt::api::records::JobSummary& job,
                                                   const std::string& label, bool fixed_label,
                                                   std::uint16_t start, std::uint16_t end);

// The final job, or why it did not succeed ("The upload was cancelled." when `cancel` is set).
std::expected<orsolt::api::records::JobSummary, std::string> wait_for_cloud_job(
    CloudSession& session, orsolt::api::records::JobSummary job, const std::string& label,
    const CancelFlag& cancel, bool fixed_label, std::uint16_t start, std::uint16_t end,
    const CloudJobProgressSink& progress, const CloudWaitPace& pace = {});

// The first resource the import created.
std::expected<std::string, std::string> wait_for_import_resource(
    CloudSession& session, const std::string& import_id, const CancelFlag& cancel,
    std::uint16_t waiting_per_mille, std::uint16_t done_per_mille,
    const CloudJobProgressSink& progress, const CloudWaitPace& pace = {});

}  // namespace kelvanor::desk
