#pragma once

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/aggregation/channel_samples.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {

// A declared default as the user reads it: the predefined name, the channel
// name, or "system / name".
std::string channel_default_text(const ChannelDefault& declared);

// A declared default on one stored outing: a predefined name, or the one
// recorded channel of that exact name (and system, when given).
std::expected<Channel, std::string> resolve_channel_default_on_file(const ChannelDefault& declared,
                                                                    const TelemetryFile& file);

// The channel inputs of a script bound for one lap, in declaration order.
using LapChannelInputs = std::vector<std::pair<std::string, Channel>>;
// The user's channel for an input, by input name: the record's `channels`.
using ChannelChoices = AggregationChannelArgs;

// Binds every channel input against the file of the lap's first sample: the
// choice of that name, else the default. An optional input that cannot be
// bound is left out; any other refusal fails the whole binding with
// "{input}: {reason}". A lap without samples binds nothing.
std::expected<LapChannelInputs, ScriptError> resolve_lap_channel_inputs(
    const ScriptMeta& meta, const ChannelChoices& choices, const LapView& lap,
    bool with_reference_lap);

// The samples of every bound input at the lap's sample positions, timed by
// lap time: one per position with a lap time, absent where the channel's
// series is missing (a channel the lap's file lacks) or ends early.
ChannelSamples load_range_channel_samples(const LapChannelInputs& inputs, const LapView& lap,
                                          const LapView* reference, LapAxis axis);

}  // namespace kelvanor::telemetry::scripting
