#pragma once
// A lap or outing recorded with video downloads as one telemetry file with the video embedded,
// which the cloud makes on request as a job of its own: the export is asked for, and its job
// read again every 2 seconds (at most 15 minutes) until its result names the new file. Progress
// runs from 0 to 350 per mille of the download.

#include "kelvanor-desk/orsolt_cloud/authorised_cloud_call.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include "orsolt-api-client/records/cloud_job.hpp"
#include "orsolt-api-client/records/completion_replies.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace kelvanor::desk {

inline constexpr const char* lap_export_label = "Preparing video with telemetry";
inline constexpr const char* outing_export_label = "Preparing main video with telemetry";

struct ExportWaitPace {
    std::chrono::milliseconds interval{2'000};
    std::chrono::milliseconds limit{900'000};
};

using ExportProgressSink = std::function<void(std::string text, std::uint16_t per_mille)>;

// The export's file once its job succeeded, or why there is none ("The download was cancelled."
// when `cancel` is set). The job as the request returned it is looked at before any read.
std::expected<orsolt::api::records::ArtifactSummary, std::string> wait_for_export_artifact(
    CloudSession& session, orsolt::api::records::JobSummary job, const std::string& label,
    const CancelFlag& cancel, const ExportProgressSink& progress, const ExportWaitPace& pace = {});

// Asks for the lap's telemetry with its video `video_artifact_id` and waits for the file.
std::expected<orsolt::api::records::ArtifactSummary, std::string> export_lap_with_video(
    CloudSession& session, const std::string& lap_id, const std::string& video_artifact_id,
    const CancelFlag& cancel, const ExportProgressSink& progress, const ExportWaitPace& pace = {});

// Asks for the outing's telemetry with its recording `recording_id` and waits for the file.
std::expected<orsolt::api::records::ArtifactSummary, std::string> export_outing_with_video(
    CloudSession& session, const std::string& outing_id, const std::string& recording_id,
    const CancelFlag& cancel, const ExportProgressSink& progress, const ExportWaitPace& pace = {});

}  // namespace kelvanor::desk
