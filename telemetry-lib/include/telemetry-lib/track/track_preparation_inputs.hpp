#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry {

using SourceIdentity = std::array<std::uint8_t, 16>;

// One recorded outing a track preparation refers to.
struct TrackPreparationSource {
    TelemetryFile file;
    SourceIdentity identity{};  // all zero means "no identity"
    std::uint8_t marker = 0;    // carried into the result unchanged
};

struct PreparedSource {
    SourceIdentity identity{};
    std::uint64_t sample_count = 0;
    std::uint8_t marker = 0;

    friend bool operator==(const PreparedSource&, const PreparedSource&) = default;
};

// What a track preparation request pins down: which sources with how many
// samples at this moment, and exactly which track definition.
struct TrackPreparationInputs {
    std::vector<PreparedSource> sources;
    Sha256Digest track_digest{};  // of the track's compact JSON, or of "null"

    friend bool operator==(const TrackPreparationInputs&, const TrackPreparationInputs&) = default;
};

inline constexpr std::size_t max_preparation_sources = 4;
inline constexpr std::size_t max_track_json_bytes = 524'288;

// Checks up to four distinct, complete, non-empty sources (never waiting for a
// busy source: one that a writer holds counts as incomplete) and digests the
// track definition. Changes nothing.
std::expected<TrackPreparationInputs, std::string> prepare_track_inputs(
    std::span<const TrackPreparationSource> sources, const std::optional<Track>& track);

}  // namespace kelvanor::telemetry
