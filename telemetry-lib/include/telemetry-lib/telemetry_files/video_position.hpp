#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvanor::telemetry {

// Where a sample lies in the attached videos: an optional index into the file's
// video file list and the position in that video, microseconds.
struct VideoPosition {
    std::optional<std::uint64_t> file;
    double time = 0.0;

    friend bool operator==(const VideoPosition&, const VideoPosition&) = default;
};

// One entry per sample; an absent entry means the sample has no video.
using VideoPositions = std::vector<std::optional<VideoPosition>>;

}  // namespace kelvanor::telemetry
