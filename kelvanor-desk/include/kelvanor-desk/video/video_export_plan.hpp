#pragma once
// What a lap or an outing exported with its video needs: the ranges of the recorded clips to cut
// and join, and for every sample the time at which its frame appears in the joined video, so the
// exported telemetry keeps step with the exported video.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-media/video_export.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

struct VideoExportPlan {
    std::vector<media::VideoSegment> segments;
    // One per visited sample, in sample order: microseconds into the joined video, or none for a
    // sample without video.
    std::vector<std::optional<double>> sample_times;
};

// Asks the lap sample by sample; a sample the lap cannot answer for ends the walk.
VideoExportPlan plan_video_segments(const telemetry::LapView& view);

// From the positions the file recorded; none when it recorded none.
std::optional<VideoExportPlan> plan_video_segments_from_positions(
    const telemetry::TelemetryFile& file);

// The lap as a file of its own whose samples carry their times in the joined video.
std::expected<telemetry::FileHandle, std::string> clip_with_video_positions(
    const telemetry::LapView& view, std::string name,
    std::vector<std::optional<double>> sample_times);

}  // namespace kelvanor::desk
