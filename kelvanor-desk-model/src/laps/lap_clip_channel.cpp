/*
 * Samples one channel at a lap's positions and packs the values into a typed column with its names
 * and unit. The result is empty when the unit kind is unknown or no typed column can be made from
 * the samples.
 */
#include "kelvanor-desk-model/laps/lap_clip_channel.hpp"

namespace kelvanor::desk {

std::optional<ClippedChannel> clip_channel_for_lap(
    const telemetry::LapChannelSource& source, std::size_t channel_index,
    const telemetry::ChannelName& names, std::string_view unit_text,
    std::optional<telemetry::CanonicalUnit> unit_kind,
    std::span<const telemetry::OptionalCollectorPosition> lap_positions) {
    std::vector<telemetry::TypedSample> samples =
        source.sample_channel(channel_index, lap_positions);
    if (!unit_kind)
        return std::nullopt;
    // A sample without a value is missing like an absent one: neither decides the column's type.
    for (telemetry::TypedSample& sample : samples)
        if (sample && !sample->is_present())
            sample.reset();
    // Relies on the loop above having emptied the valueless samples, so the type is decided by
    // real values.
    std::optional<telemetry::ChannelValues> column = telemetry::typed_column(samples);
    if (!column)
        return std::nullopt;
    return ClippedChannel{.column = std::move(*column),
                          .names = names,
                          .unit_text = std::string(unit_text),
                          .unit_kind = *unit_kind};
}

}  // namespace kelvanor::desk
