#include "telemetry-lib/scripting/aggregation/channel_samples.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::telemetry::scripting {
namespace {

bool finite_value(const TimedSample& s) {
    return s.value && std::isfinite(*s.value);
}

}  // namespace

std::optional<double> channel_value_at_time(const ChannelSamples& channels, std::string_view name,
                                            double time) {
    auto found = channels.find(name);
    if (found == channels.end())
        return std::nullopt;
    const std::vector<TimedSample>& samples = found->second;
    auto it = std::lower_bound(samples.begin(), samples.end(), time,
                               [](const TimedSample& s, double t) { return s.time < t; });
    if (it == samples.end())
        return std::nullopt;
    if (it->time == time)
        return finite_value(*it) ? it->value : std::nullopt;
    if (it == samples.begin())
        return std::nullopt;
    const TimedSample& before = *(it - 1);
    double step = it->time - before.time;
    if (!finite_value(before) || !finite_value(*it) || !(step > 0.0))
        return std::nullopt;
    double fraction = (time - before.time) / step;
    return *before.value + (*it->value - *before.value) * fraction;
}

}  // namespace kelvanor::telemetry::scripting
