#include "telemetry-lib/laps/channel_samples_at_times.hpp"

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

// The channel's sample in one source at one of its times, found and read through the source's
// own time lookup and reads, each under its read lock.
std::optional<ChannelSampleAt> sample_in_source(const SampleSource& source, std::size_t row,
                                                double time) {
    const TelemetryFile file = TelemetryFile::from_storage(source.storage);
    const std::optional<double> index = file.fractional_index_at_time(time);
    if (!index) {
        return std::nullopt;
    }
    const std::vector<SampleValue> read = file.channel_row_values_at({row}, *index);
    if (read.empty() || !read.front().is_present()) {
        return std::nullopt;
    }
    return ChannelSampleAt{*index, read.front()};
}

}  // namespace

std::vector<std::optional<ChannelSampleAt>> sample_channel_at(
    std::span<const std::optional<SampleRequest>> requests, std::span<const SampleSource> sources,
    std::size_t channel_slot) {
    std::vector<std::optional<ChannelSampleAt>> samples;
    samples.reserve(requests.size());
    for (const std::optional<SampleRequest>& request : requests) {
        if (!request) {
            samples.emplace_back();
            continue;
        }
        const SampleSource& source = sources[request->source];
        const std::optional<std::size_t>& row = source.columns[channel_slot];
        samples.push_back(row ? sample_in_source(source, *row, request->time) : std::nullopt);
    }
    return samples;
}

}  // namespace kelvanor::telemetry
