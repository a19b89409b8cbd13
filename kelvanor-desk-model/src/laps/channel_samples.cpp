/*
 * Reads one channel at a list of requested moments, each naming its source and time. The result
 * has one element per request in the same order, with an empty one where the request, the column,
 * the file or a position at that time is missing, so callers can match both lists by index.
 */
#include "kelvanor-desk-model/laps/channel_samples.hpp"

namespace kelvanor::desk {
namespace {

std::optional<telemetry::SampleValue> sample_of(const SampleRequest& request,
                                                std::span<const SampleSource> sources,
                                                std::size_t slot) {
    // request.source and slot are used as plain indices, so they must lie within the sources and
    // their columns.
    const SampleSource& source = sources[request.source];
    const auto& column = source.columns[slot];
    if (!column || !source.file)
        return std::nullopt;
    const auto index = source.file->fractional_index_at_time(request.time);
    if (!index)
        return std::nullopt;
    return source.file->channel_row_value_at(*column, *index);
}

}  // namespace

std::vector<std::optional<telemetry::SampleValue>> sample_channel_at(
    std::span<const std::optional<SampleRequest>> requests, std::span<const SampleSource> sources,
    std::size_t channel_slot) {
    std::vector<std::optional<telemetry::SampleValue>> samples;
    samples.reserve(requests.size());
    for (const auto& request : requests)
        samples.push_back(request ? sample_of(*request, sources, channel_slot) : std::nullopt);
    return samples;
}

}  // namespace kelvanor::desk
