// Binding the channel inputs of a script to one lap and reading their
// samples over it, as aggregations over lap ranges need them.
#include "telemetry-lib/scripting/aggregation/lap_channel_inputs.hpp"

#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"

namespace kelvanor::telemetry::scripting {

// Gives the predefined name, the bare recorded channel, or "system / channel" when the declaration
// names a system.
std::string channel_default_text(const ChannelDefault& declared) {
    if (const auto* predefined = std::get_if<ChannelDefault::Predefined>(&declared.value))
        return predefined->name;
    const auto& recorded = std::get<ChannelDefault::Recorded>(declared.value);
    if (!recorded.system)
        return recorded.channel;
    return *recorded.system + " / " + recorded.channel;
}

// Finds the channel of the file that a declared default means. A predefined name is resolved
// against the file's mandatory channel names; a recorded one must match exactly one of the file's
// channels, and the error text says whether none or several did.
std::expected<Channel, std::string> resolve_channel_default_on_file(const ChannelDefault& declared,
                                                                    const TelemetryFile& file) {
    if (const auto* predefined = std::get_if<ChannelDefault::Predefined>(&declared.value)) {
        auto channel =
            Channel::from_predefined_name(predefined->name, file.mandatory_channel_names());
        if (!channel)
            return std::unexpected("Unknown predefined channel '" + predefined->name + "'");
        return *channel;
    }
    const auto& recorded = std::get<ChannelDefault::Recorded>(declared.value);
    std::optional<ChannelName> match;
    for (const ChannelName& name : file.channels()) {
        // Without a declared system, a channel of the same name in any system counts as a match.
        if (name.name != recorded.channel || (recorded.system && name.system != *recorded.system))
            continue;
        // The scan goes on after a first match, because only a second one shows that the name is
        // ambiguous: "Speed" recorded in two systems fails here unless the declaration names one.
        if (match) {
            return std::unexpected("Recorded channel '" + recorded.channel +
                                   "' is ambiguous; specify its system");
        }
        match = name;
    }
    if (!match)
        return std::unexpected("Recorded channel '" + recorded.channel + "' is unavailable");
    return Channel(std::move(*match));
}

// Pairs each channel input with the channel it reads on this lap, in declaration order. An
// explicit choice wins over the declared default. Optional inputs that cannot be resolved are left
// out, while a required one ends the call with an error that starts with its name.
std::expected<LapChannelInputs, ScriptError> resolve_lap_channel_inputs(
    const ScriptMeta& meta, const ChannelChoices& choices, const LapView& lap,
    bool with_reference_lap) {
    LapChannelInputs inputs;
    bool declares_channels = false;
    for (const auto& input : meta.inputs)
        declares_channels = declares_channels || input.channel();
    // Scripts without channel inputs return before the lap's positions or file are touched.
    if (!declares_channels)
        return inputs;
    SamplePositions positions = lap.all_sample_positions();
    // A lap with no positions, or whose first position leads to no file, gives an empty list
    // rather than an error, even for required inputs.
    if (positions.empty())
        return inputs;
    // The file holding the lap's first position stands for the whole lap when channels are looked
    // up.
    auto at = lap.locate(positions.at(0));
    if (!at || !at->file)
        return inputs;
    FileOutingView outing(*at->file, lap.track());
    for (const auto& input : meta.inputs) {
        if (!input.channel())
            continue;
        auto choice = choices.find(input.name);
        // Null means that the caller chose nothing for this input.
        const Channel* chosen = choice == choices.end() ? nullptr : &choice->second;
        // A declared default is looked up in the lap's file first, so that a
        // missing or ambiguous recorded channel is named as such.
        std::optional<Channel> from_default;
        const auto& declared = input.channel()->default_channel;
        if (!chosen && declared) {
            auto found = resolve_channel_default_on_file(*declared, *at->file);
            if (!found) {
                if (input.channel()->optional)
                    continue;
                return std::unexpected(
                    ScriptError::invalid_script(input.name + ": " + found.error()));
            }
            // chosen points into from_default, so that optional must live until
            // resolve_channel_input has returned.
            from_default = std::move(*found);
            chosen = &*from_default;
        }
        // chosen is still null here when there is neither a choice nor a declared default;
        // resolve_channel_input then decides the outcome.
        ResolvedChannelInput resolved =
            resolve_channel_input(input, chosen, outing, with_reference_lap);
        if (resolved.result) {
            inputs.emplace_back(input.name, std::move(*resolved.result));
            continue;
        }
        if (resolved.optional)
            continue;
        return std::unexpected(
            ScriptError::invalid_script(input.name + ": " + resolved.result.error()));
    }
    return inputs;
}

// Builds one time-stamped list per input by computing its series over the lap and pairing entry i
// with the time of position i. The lists suit channel_value_at_time and ChannelCursor, which look
// them up by name and need rising times.
ChannelSamples load_range_channel_samples(const LapChannelInputs& inputs, const LapView& lap,
                                          const LapView* reference, LapAxis axis) {
    ChannelSamples samples;
    if (inputs.empty())
        return samples;
    SamplePositions positions = lap.all_sample_positions();
    for (const auto& [name, channel] : inputs) {
        // A missing or short series still gives every timed position a partner, absent past
        // its end, so each input's list holds one sample per lap time.
        auto series = compute_channel_input(channel, lap, LapComputeArgs{reference, axis});
        // A series that could not be computed counts as length zero, so its list holds only absent
        // values and reads as a gap instead of failing the call.
        const std::size_t present = series ? series->size() : 0;
        std::vector<TimedSample> list;
        list.reserve(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            auto time = lap.time_at(positions.at(i));
            // Positions without a time are skipped, but i still advances, so the series stays
            // aligned with positions and not with the list. With 5 timed positions and a series of
            // 3, entries 3 and 4 are absent.
            if (time)
                list.push_back({*time, i < present ? (*series)[i] : std::nullopt});
        }
        // If two inputs share a name, the later list replaces the earlier one.
        samples.insert_or_assign(name, std::move(list));
    }
    return samples;
}

}  // namespace kelvanor::telemetry::scripting
