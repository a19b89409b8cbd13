/*
 * Builds one typed column for a channel from loosely typed samples, which come from a finished
 * record, from a lap channel source or directly from files. All three entry points end in
 * typed_column, which picks a single storage type and converts every sample to it. The kind
 * reported beside the values comes from the record, source or file, so it can differ from the
 * storage type. No column is returned when no sample is typed.
 */
#include "telemetry-lib/laps/typed_channel_column.hpp"

#include <cmath>
#include <limits>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

// Point samples count as missing, since they hold no single number for a column.
bool is_typed(const TypedSample& sample) {
    return sample && sample->kind != ChannelType::Point;
}

// Truncation toward zero that saturates at the integer range; NaN is 0.
std::int64_t saturating_truncation(double value) {
    // The largest 64-bit integer has no exact double, so the bound is 2^63 itself, tested with >=.
    // Casting a value outside the range would be undefined.
    constexpr double two_to_63 = 9223372036854775808.0;
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= two_to_63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -two_to_63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// Only Int samples read the integer field; the other typed kinds read the float field, which may
// be empty.
std::optional<double> as_float(const TypedSample& sample) {
    if (!is_typed(sample)) {
        return std::nullopt;
    }
    if (sample->kind == ChannelType::Int) {
        return sample->int_value ? std::optional<double>(static_cast<double>(*sample->int_value))
                                 : std::nullopt;
    }
    return sample->float_value;
}

// Float samples lose their fraction, so 2.9 becomes 2 and -2.9 becomes -2.
std::optional<std::int64_t> as_integer(const TypedSample& sample) {
    if (!is_typed(sample)) {
        return std::nullopt;
    }
    if (sample->kind == ChannelType::Float) {
        return sample->float_value
                   ? std::optional<std::int64_t>(saturating_truncation(*sample->float_value))
                   : std::nullopt;
    }
    return sample->int_value;
}

// A file's sample of the channel at a position's row.
TypedSample file_sample(std::span<const FileHandle> files, const OptionalCollectorPosition& at,
                        const ChannelName& names) {
    if (!at || at->file >= files.size() || !files[at->file]) {
        return std::nullopt;
    }
    return files[at->file]->channel_sample(names, at->row);
}

// The kind of the file's channel whose names equal the pair byte for byte;
// nothing when the file has no such channel.
std::optional<ChannelType> channel_kind(const TelemetryFile& file, const ChannelName& names) {
    for (const ChannelCatalogEntry& entry : file.channel_catalog()) {
        if (entry.name == names) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

}  // namespace

// The first typed sample decides the storage for all: a Float makes a float column, any other kind
// an integer one. Int 3 followed by Float 2.7 therefore gives 3 and 2, while the reverse order
// gives 2.7 and 3.0. Missing samples keep their place as empty entries.
std::optional<ChannelValues> typed_column(std::span<const TypedSample> samples) {
    const TypedSample* first = nullptr;
    for (const TypedSample& sample : samples) {
        if (is_typed(sample)) {
            first = &sample;
            break;
        }
    }
    if (first == nullptr) {
        return std::nullopt;
    }
    if ((*first)->kind == ChannelType::Float) {
        std::vector<std::optional<double>> values;
        values.reserve(samples.size());
        for (const TypedSample& sample : samples) {
            values.push_back(as_float(sample));
        }
        return ChannelValues::from_optional_floats(values);
    }
    std::vector<std::optional<std::int64_t>> values;
    values.reserve(samples.size());
    for (const TypedSample& sample : samples) {
        values.push_back(as_integer(sample));
    }
    return ChannelValues::from_optional_ints(values);
}

// The record is moved from even when no column results, so the caller must not rely on its
// contents afterwards.
std::optional<TypedChannelColumn> typed_column_from_samples(SampledChannelRecord&& record) {
    SampledChannelRecord taken = std::move(record);
    auto values = typed_column(taken.samples);
    if (!values) {
        return std::nullopt;
    }
    return TypedChannelColumn{std::move(*values), std::move(taken.names), taken.kind};
}

// A name the source has no kind for yields no column, even if sampling by index found values.
std::optional<TypedChannelColumn> typed_column_from_source(
    const LapChannelSource& source, std::span<const OptionalCollectorPosition> positions,
    std::size_t channel_index, const ChannelName& names) {
    const std::vector<TypedSample> samples = source.sample_channel(channel_index, positions);
    const auto kind = source.channel_kind(names);
    if (!kind) {
        return std::nullopt;
    }
    auto values = typed_column(samples);
    if (!values) {
        return std::nullopt;
    }
    return TypedChannelColumn{std::move(*values), names, *kind};
}

std::optional<TypedChannelColumn> typed_column_from_sources(
    std::span<const FileHandle> files, std::span<const OptionalCollectorPosition> positions,
    std::size_t channel_index, const ChannelName& names) {
    (void)channel_index;  // files are sampled by the channel's names
    std::vector<TypedSample> samples;
    samples.reserve(positions.size());
    for (const OptionalCollectorPosition& at : positions) {
        samples.push_back(file_sample(files, at, names));
    }
    // The first file that has the channel settles the kind. If its catalog lacks the exact names,
    // the search still stops there and no column is made.
    std::optional<ChannelType> kind;
    for (const FileHandle& file : files) {
        if (file && file->has_channel(names)) {
            kind = channel_kind(*file, names);
            break;
        }
    }
    if (!kind) {
        return std::nullopt;
    }
    auto values = typed_column(samples);
    if (!values) {
        return std::nullopt;
    }
    return TypedChannelColumn{std::move(*values), names, *kind};
}

}  // namespace kelvanor::telemetry
