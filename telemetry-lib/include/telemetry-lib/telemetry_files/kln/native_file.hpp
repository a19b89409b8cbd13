#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"

namespace kelvanor::telemetry {

// Native kln files: the 8-byte magic "KELVANOR" followed by one raw DEFLATE
// stream of the payload ("KLN2", a version byte, then fixed sections). Versions
// 1 to 4 and the older untagged compact payload are read; version 4 is written.
// An xkln file is an MP4 video carrying the same stream in a top-level uuid box.

// True for a file that starts with the magic or is an MP4 holding the
// telemetry box. Reads only the first bytes and the top-level box headers.
std::expected<bool, NativeFileError> probe_native_file(const std::filesystem::path& path);

// Reads a kln file, or an xkln file (whose own path becomes its only video).
std::expected<TelemetryFile, NativeFileError> read_native_file(const std::filesystem::path& path);

// Writes a version 4 kln file. The file is written beside the target and
// replaces it only when complete; on failure an existing file is untouched.
std::expected<void, NativeFileError> write_native_file(const TelemetryFile& file,
                                                       const std::filesystem::path& path);

// Exports an outing with its video as one xkln file: a copy of the source MP4
// with the telemetry box before the first "mfra" box, or at the end. The video
// times (one per sample) link every sample to its time in the video. Checked
// before anything is written; the destination is replaced only when complete
// (it may name the source video itself).
std::expected<void, NativeFileError> write_xkln_file(
    const TelemetryFile& file, const std::filesystem::path& source_video,
    const std::filesystem::path& destination,
    const std::vector<std::optional<double>>& video_times);

// The largest payload a native file may inflate to; larger ones are refused as
// not being a valid file rather than filling memory.
inline constexpr std::size_t max_native_payload_bytes = std::size_t{4} << 30;

}  // namespace kelvanor::telemetry
