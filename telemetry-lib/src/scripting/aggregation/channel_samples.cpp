/*
 * Looks a channel up by name and reads it at one time, sharing the value rules of ChannelCursor
 * but keeping no position between calls. The samples must be sorted by time for the binary search.
 */
#include "telemetry-lib/scripting/aggregation/channel_samples.hpp"

#include <algorithm>

#include "scripting/aggregation/channel_cursor.hpp"

namespace kelvanor::telemetry::scripting {

std::optional<double> channel_value_at_time(const ChannelSamples& channels, std::string_view name,
                                            double time) {
    auto found = channels.find(name);
    if (found == channels.end())
        return std::nullopt;
    const std::vector<TimedSample>& samples = found->second;
    // When every sample is earlier, the index equals samples.size() and the result is nullopt.
    auto it = std::lower_bound(samples.begin(), samples.end(), time,
                               [](const TimedSample& s, double t) { return s.time < t; });
    return aggregation_detail::channel_value_from(
        samples, static_cast<std::size_t>(it - samples.begin()), time);
}

}  // namespace kelvanor::telemetry::scripting
