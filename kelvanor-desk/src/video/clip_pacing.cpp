/*
 * Turns a playback speed into a rate in thousandths and a time window that narrows as speed rises.
 */
#include "kelvanor-desk/video/clip_pacing.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

ClipPacing clip_pacing(double speed) {
    const double d = std::isfinite(speed) ? std::max(speed, 0.1) : 1.0;
    ClipPacing pacing;
    // Capped before the cast, since a double too large for the integer is undefined to convert.
    // Speed 2.0 gives 2000; 0.05 is raised to 0.1 and gives 100.
    pacing.rate_milli = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(std::min(std::floor(1000.0 * d), 1e12)), 100, 100'000);
    const std::uint64_t window = d <= 1.5   ? 300'000
                                 : d <= 3.0 ? 200'000
                                 : d <= 6.0 ? 120'000
                                            : 80'000;
    pacing.window_us = std::clamp<std::uint64_t>(window, 50'000, 5'000'000);
    return pacing;
}

}  // namespace kelvanor::desk
