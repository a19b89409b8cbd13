#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "telemetry-lib/telemetry_files/date_time.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"
#include "telemetry-lib/telemetry_files/telemetry_channel.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"
#include "telemetry-lib/telemetry_files/telemetry_source.hpp"
#include "telemetry-lib/telemetry_files/video_position.hpp"
#include "telemetry-lib/track/point.hpp"

namespace kelvanor::telemetry {

// The complete output of a file reader, handed to TelemetryFile::from_samples.
// The columns are moved into the file, never copied.
struct TelemetrySamples {
    std::optional<std::string> display_name;
    std::optional<DateTime> start_time;
    std::vector<double> timestamps;  // seconds, one per sample, never decreasing
    std::vector<TelemetryChannel> channels;
    MandatoryChannelNames mandatory_channel_names;
    std::vector<std::string> video_files;
    std::optional<VideoPositions> video_positions;  // one per sample when present
    std::optional<Point> finish_point;
    Metadata metadata;
    bool is_exact = false;
    TelemetrySource source = TelemetrySource::Other;

    // Everything empty but the role names (no samples, channels, name, start
    // time, video or finish point; not exact; source Other), to fill in field
    // by field.
    static TelemetrySamples with_names(MandatoryChannelNames names) {
        return TelemetrySamples{.display_name = std::nullopt,
                                .start_time = std::nullopt,
                                .timestamps = {},
                                .channels = {},
                                .mandatory_channel_names = std::move(names),
                                .video_files = {},
                                .video_positions = std::nullopt,
                                .finish_point = std::nullopt,
                                .metadata = {},
                                .is_exact = false,
                                .source = TelemetrySource::Other};
    }
};

// An empty file for a source whose samples arrive later; every channel's
// values must be empty.
struct TelemetryStreamParts {
    std::optional<std::string> display_name;
    std::optional<DateTime> start_time;
    std::optional<Point> finish_point;
    TelemetrySource source = TelemetrySource::Other;
    Metadata metadata;
    bool is_exact = false;
    bool has_video = false;
    MandatoryChannelNames mandatory_channel_names;
    std::vector<TelemetryChannel> channels;

    static TelemetryStreamParts with_names(MandatoryChannelNames names) {
        return TelemetryStreamParts{.display_name = std::nullopt,
                                    .start_time = std::nullopt,
                                    .finish_point = std::nullopt,
                                    .source = TelemetrySource::Other,
                                    .metadata = {},
                                    .is_exact = false,
                                    .has_video = false,
                                    .mandatory_channel_names = std::move(names),
                                    .channels = {}};
    }
};

// Why reader output could not become a telemetry file (damaged or inconsistent
// input): "duplicate channel {}", "missmatch for channel {}", "timestamp is not
// monotonically increasing at index {} -> {}: {} >= {}", and so on.
struct TelemetryBuildError {
    std::string message;
    const std::string& text() const { return message; }
    friend bool operator==(const TelemetryBuildError&, const TelemetryBuildError&) = default;
};

// The identity and revision of every sample of a new file: its index, and the
// first revision. Megabytes for an hour, so a reader may make them while it
// still reads, knowing how many samples there will be.
struct SampleIdentities {
    std::vector<std::uint64_t> ids;
    std::vector<std::uint32_t> revisions;

    static SampleIdentities first(std::uint64_t samples);
};

// The state a from_samples call builds, checked; used by TelemetryFile and by
// readers that assemble a state before wrapping it. Identities made ahead
// are used when they are as many as the samples.
std::expected<TelemetryFileState, TelemetryBuildError> build_state_from_samples(
    TelemetrySamples samples);
std::expected<TelemetryFileState, TelemetryBuildError> build_state_from_samples(
    TelemetrySamples samples, SampleIdentities identities);
std::expected<TelemetryFileState, TelemetryBuildError> build_state_from_stream_parts(
    TelemetryStreamParts parts);

// Great-circle distance along a path of (latitude, longitude) degrees: one
// element per point, metres, starting at 0. Empty for an empty path.
std::vector<double> cumulative_haversine_distance(
    const std::vector<std::pair<double, double>>& points);

// Five Float channels of n absent values for the mandatory roles, named by
// names (speed, heading, latitude, longitude, distance in this order), with the
// units Speed, Angle, Angle, Angle, Distance.
std::vector<TelemetryChannel> placeholder_mandatory_channels(const std::vector<ChannelName>& names,
                                                             std::uint64_t n);

}  // namespace kelvanor::telemetry
