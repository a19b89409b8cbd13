#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/aggregation/timed_sample.hpp"

namespace kelvanor::telemetry::scripting {

// The samples of the channels an aggregation script declares, by name, each
// in time order.
using ChannelSamples = std::map<std::string, std::vector<TimedSample>, std::less<>>;

// A channel's value at a time: the sample at exactly that time, or the line
// between its neighbours; nothing outside the samples or next to a gap.
std::optional<double> channel_value_at_time(const ChannelSamples& channels, std::string_view name,
                                            double time);

}  // namespace kelvanor::telemetry::scripting
