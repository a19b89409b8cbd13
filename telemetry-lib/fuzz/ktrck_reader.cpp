// Fuzzes the track file reader (container and compact track record). A track
// that reads must write back to bytes that read to the same track.
#include <cstdint>

#include "telemetry-lib/track/track_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvanor::telemetry;
    auto track = track_from_bytes({data, size});
    if (!track) {
        (void)track.error().text();
        return 0;
    }
    (void)track->validate_for_analysis();
    (void)track->nearest_track_distance({0.0, 0.0});
    auto bytes = encode_track_file(*track);
    if (bytes) {
        auto again = track_from_bytes(*bytes);
        if (!again || !(*again == *track || track->rotation() != track->rotation())) {
            // NaN coordinates never compare equal; everything else must.
            bool has_nan = false;
            for (const auto& p : track->points()) {
                has_nan |= p.lat != p.lat || p.lon != p.lon;
            }
            has_nan |= track->finish_point().lat != track->finish_point().lat ||
                       track->finish_point().lon != track->finish_point().lon;
            for (const auto& s : track->sectors()) {
                has_nan |= s.start_point.lat != s.start_point.lat ||
                           s.start_point.lon != s.start_point.lon;
            }
            if (!again || !has_nan) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
