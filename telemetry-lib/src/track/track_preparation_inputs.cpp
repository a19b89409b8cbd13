#include "telemetry-lib/track/track_preparation_inputs.hpp"

#include <algorithm>

#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* too_many_sources = "Track preparation supports four recorded outings.";
constexpr const char* unusable_source =
    "Track preparation requires distinct, complete, nonempty recorded sources.";
constexpr const char* track_too_large = "Track definition exceeds its transfer limit.";

// Complete: its storage can be read at once (no writer holds or waits for
// it) and it is not sealed at an input boundary.
bool is_complete(const TelemetryFile& file) {
    auto guard = file.storage().try_read();
    return guard.has_value() && !(*guard)->input_boundary.has_value();
}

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
        if (no_identity || repeated || !is_complete(source.file)) {
            return std::unexpected(std::string(unusable_source));
        }
        const std::uint64_t samples = source.file.sample_count();
        if (samples == 0) {
            return std::unexpected(std::string(unusable_source));
        }
        out.sources.push_back({source.identity, samples, source.marker});
    }
    const std::string text = track ? track_to_json(*track) : std::string("null");
    if (text.size() > max_track_json_bytes) {
        return std::unexpected(std::string(track_too_large));
    }
    out.track_digest = sha256(text);
    return out;
}

}  // namespace kelvanor::telemetry
