/*
 * Checks a batch of recorded sources and an optional track, and gathers an identity, sample count
 * and marker for each source plus one digest of the track's JSON text. The first source that fails
 * ends the call with an error text, so a caller gets either a full result or none. An empty list
 * of sources passes and still yields a digest.
 */
#include "telemetry-lib/track/track_preparation_inputs.hpp"

#include <algorithm>

#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* too_many_sources = "Track preparation supports four recorded outings.";
constexpr const char* unusable_source =
    "Track preparation requires distinct, complete, nonempty recorded sources.";
constexpr const char* track_too_large = "Track definition exceeds its transfer limit.";

}  // namespace

std::expected<TrackPreparationInputs, std::string> prepare_track_inputs(
    std::span<const TrackPreparationSource> sources, const std::optional<Track>& track) {
    if (sources.size() > max_preparation_sources) {
        return std::unexpected(std::string(too_many_sources));
    }
    TrackPreparationInputs out;
    for (const TrackPreparationSource& source : sources) {
        const bool no_identity = std::all_of(source.identity.begin(), source.identity.end(),
                                             [](std::uint8_t b) { return b == 0; });
        const bool repeated = std::any_of(
            out.sources.begin(), out.sources.end(),
            [&](const PreparedSource& seen) { return seen.identity == source.identity; });
        // A snapshot can be had only of a complete file no writer holds or waits for; its count
        // is the one the completeness was judged on.
        const std::optional<TelemetryFile> snapshot = source.file.try_snapshot();
        // A repeat is found at its second occurrence, since out.sources holds just the sources
        // accepted so far. This test also guards the snapshot read that follows.
        if (no_identity || repeated || !snapshot) {
            return std::unexpected(std::string(unusable_source));
        }
        const std::uint64_t samples = snapshot->sample_count();
        if (samples == 0) {
            return std::unexpected(std::string(unusable_source));
        }
        out.sources.push_back({source.identity, samples, source.marker});
    }
    // A missing track is hashed as the text "null", so the digest is filled in either way.
    const std::string text = track ? track_to_json(*track) : std::string("null");
    // A text of exactly max_track_json_bytes still passes.
    if (text.size() > max_track_json_bytes) {
        return std::unexpected(std::string(track_too_large));
    }
    out.track_digest = sha256(text);
    return out;
}

}  // namespace kelvanor::telemetry
