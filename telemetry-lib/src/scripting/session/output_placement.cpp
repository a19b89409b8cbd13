#include "telemetry-lib/scripting/session/output_placement.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::telemetry::scripting {
namespace {

// Samples looked at one by one after the caller's hint before a binary search.
constexpr std::size_t kNearbySamples = 8;

// The first sample whose time is not before `timestamp`, or the end.
std::size_t first_not_before(std::span<const double> times, double timestamp, std::size_t from) {
    auto begin = times.begin();
    if (!times.empty() && timestamp > times.back())
        return times.size();
    // Every sample up to `from` lies before the timestamp, so the answer lies after it.
    if (from < times.size() && times[from] < timestamp) {
        begin += static_cast<std::ptrdiff_t>(from) + 1;
        auto nearby_end = times.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(times.size(), from + 1 + kNearbySamples));
        while (begin != nearby_end && *begin < timestamp)
            ++begin;
        if (begin != nearby_end || begin == times.end())
            return static_cast<std::size_t>(begin - times.begin());
    }
    return static_cast<std::size_t>(std::lower_bound(begin, times.end(), timestamp) -
                                    times.begin());
}

}  // namespace

std::optional<std::size_t> sample_for_output_time(std::span<const double> sample_times,
                                                  double timestamp,
                                                  std::span<const std::size_t> after_gap,
                                                  std::size_t from) {
    if (sample_times.empty() || std::isnan(timestamp))
        return std::nullopt;
    if (timestamp < kOutputTimeTolerance)
        return 0;
    std::size_t next = first_not_before(sample_times, timestamp, from);
    if (next == sample_times.size())
        return std::nullopt;
    if (std::fabs(sample_times[next] - timestamp) < kOutputTimeTolerance)
        return next;
    if (next == 0 || std::binary_search(after_gap.begin(), after_gap.end(), next))
        return std::nullopt;
    double previous = sample_times[next - 1];
    double fraction = (timestamp - previous) / (sample_times[next] - previous);
    if (fraction < kOutputTimeTolerance)
        return next - 1;
    return std::nullopt;
}

}  // namespace kelvanor::telemetry::scripting
