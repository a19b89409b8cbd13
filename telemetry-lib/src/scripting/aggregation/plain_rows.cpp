// The rows of an aggregation range that run in blocks: the range's own
// bookkeeping as single pushes do it, and the script code that turns a row
// back into the record on_sample receives.
#include "scripting/aggregation/plain_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::telemetry::scripting::aggregation_detail {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::vector<std::span<const double>> PlainRows::columns() const {
    std::vector<std::span<const double>> out = {time, value, dt, previous};
    for (const auto& column : channels)
        out.emplace_back(column);
    return out;
}

std::size_t take_plain_rows(AggregationRange& range, std::span<const TimedSample> samples,
                            std::size_t from, const ChannelSamples& channels,
                            const std::vector<std::string>& channel_names, bool calls_on_gap,
                            std::size_t most, PlainRows& rows) {
    rows.channels.resize(channel_names.size());
    std::vector<double> values(channel_names.size());
    std::size_t i = from;
    for (; i < samples.size() && rows.size() < most; ++i) {
        const TimedSample& sample = samples[i];
        if (!std::isfinite(sample.time))
            continue;
        if (!sample.value || !std::isfinite(*sample.value)) {
            if (range.has_last)
                range.gap_pending = true;
            range.has_previous = false;
            continue;
        }
        if (range.has_last && !(sample.time > range.last_time))
            continue;
        if (range.gap_pending && calls_on_gap)
            break;
        bool nan_channel = false;
        for (std::size_t c = 0; c < channel_names.size(); ++c) {
            auto value = channel_value_at_time(channels, channel_names[c], sample.time);
            nan_channel = nan_channel || (value && std::isnan(*value));
            values[c] = value ? *value : kNone;
        }
        if (nan_channel)
            break;
        range.gap_pending = false;
        rows.time.push_back(sample.time);
        rows.value.push_back(*sample.value);
        rows.dt.push_back(range.has_previous ? sample.time - range.previous_time : kNone);
        rows.previous.push_back(range.has_previous ? range.previous_value : kNone);
        for (std::size_t c = 0; c < channel_names.size(); ++c)
            rows.channels[c].push_back(values[c]);
        range.covered_time += range.has_previous ? sample.time - range.previous_time : 0.0;
        range.has_previous = true;
        range.previous_time = sample.time;
        range.previous_value = *sample.value;
        range.has_last = true;
        range.last_time = sample.time;
        ++range.sample_count;
    }
    return i;
}

std::string plain_rows_driver_source(std::size_t channel_count) {
    // A row's values: the sample's five fields, then its channels.
    constexpr std::size_t kSampleFields = 5;
    const std::size_t stride = kSampleFields + channel_count;
    // Rows per values table; the table constructor presizes up to 2047 slots.
    const std::size_t chunk = std::max<std::size_t>(1, std::min<std::size_t>(32, 2047 / stride));
    std::string channels, absent, stores;
    for (std::size_t c = 1; c <= channel_count; ++c) {
        std::string name = "c" + std::to_string(c);
        channels += (c > 1 ? ", " : "") + name;
        absent += "        if " + name + " ~= " + name + " then " + name + " = nil end\n";
        stores += "        V[base + " + std::to_string(kSampleFields + c) + "] = " + name + "\n";
    }
    std::string fresh = "{";
    for (std::size_t k = 0; k < chunk * stride; ++k)
        fresh += k ? ", nil" : "nil";
    fresh += "}";
    std::string params = channel_count ? ", " + channels : std::string();
    std::string record = channel_count
                             ? "view_channels(V, base + " + std::to_string(kSampleFields) + ")"
                             : std::string("nil");
    return "local view_sample, view_channels, cell = ...\n"
           "return function(on_sample, state, inputs)\n"
           "    local V, used = nil, " +
           std::to_string(chunk) +
           "\n"
           "    return function(t, v, dt, p" +
           params +
           ")\n"
           "        cell[1] += 1\n"
           "        if dt ~= dt then dt = nil end\n"
           "        if p ~= p then p = nil end\n" +
           absent + "        if used == " + std::to_string(chunk) + " then V, used = " + fresh +
           ", 0 end\n"
           "        local base = used * " +
           std::to_string(stride) +
           "\n"
           "        used += 1\n" +
           stores +
           "        V[base + 1], V[base + 2], V[base + 3], V[base + 4] = t, v, dt, p\n"
           "        V[base + 5] = " +
           record +
           "\n"
           "        on_sample(state, view_sample(V, base), inputs)\n"
           "    end\n"
           "end\n";
}

}  // namespace kelvanor::telemetry::scripting::aggregation_detail
