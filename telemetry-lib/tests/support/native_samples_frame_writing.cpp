/*
 * Writes the recorded bytes behind their length and leaves the video part to
 * append_native_samples_video.
 */
#include "support/native_samples_frame_writing.hpp"

#include "telemetry-lib/util/compact_binary.hpp"

namespace kelvanor::telemetry::testing {

std::vector<std::uint8_t> encode_native_samples_frame(const NativeSamplesFrame& frame) {
    std::vector<std::uint8_t> bytes;
    compact_binary::Writer out(bytes);
    out.length(frame.recorded.size());
    out.raw(frame.recorded);
    // The span only views the frame's own positions; a frame without video passes nullopt, which
    // differs from an empty list.
    append_native_samples_video(
        bytes, frame.video
                   ? std::optional<std::span<const std::optional<VideoPosition>>>(*frame.video)
                   : std::nullopt);
    return bytes;
}

}  // namespace kelvanor::telemetry::testing
