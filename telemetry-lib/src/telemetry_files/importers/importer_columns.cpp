/*
 * Builds channel values, presence masks and empty sample sets for the importers, and turns file
 * paths into text. Both float helpers size a PresenceBuilder to the column, mark entries in one
 * pass and consume the builder to get the mask that goes with the values.
 */
#include "importer_columns.hpp"

#include <cmath>
#include <cstdint>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {

PresentSamples PresenceBuilder::build() && {
    // count_ counts calls to set, not distinct bits, so an index may be set at most once. A length
    // of 0 also takes this branch.
    if (count_ == length_) {
        return PresentSamples::all(length_);
    }
    return PresentSamples::from_bitmap(std::move(words_), length_);
}

ChannelValues finite_float_values(std::vector<double> values) {
    PresenceBuilder present(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::isfinite(values[i])) {
            present.set(i);
        } else {
            // An absent entry stores 0.0, so no NaN or infinity stays in the column.
            values[i] = 0.0;
        }
    }
    return ChannelValues::floats(std::move(values), std::move(present).build());
}

// `present` needs at least as many entries as `values`. A non-zero flag marks the entry; numbers
// under a zero flag are kept unchanged.
ChannelValues float_values_with_presence(std::vector<double> values,
                                         const std::vector<std::uint8_t>& present) {
    PresenceBuilder builder(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (present[i]) {
            builder.set(i);
        }
    }
    return ChannelValues::floats(std::move(values), std::move(builder).build());
}

TelemetryChannel make_channel(std::string system, std::string name, CanonicalUnit unit,
                              ChannelValues values) {
    return TelemetryChannel{std::move(values), ChannelName(std::move(system), std::move(name)),
                            unit};
}

TelemetrySamples samples_for_system(std::string_view system, TelemetrySource source) {
    return TelemetrySamples{
        std::nullopt, std::nullopt, {},           {}, MandatoryChannelNames::for_system(system),
        {},           std::nullopt, std::nullopt, {}, false,
        source};
}

std::optional<std::string> file_stem_text(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (!utf8::is_valid(stem)) {
        return std::nullopt;
    }
    return stem;
}

std::optional<std::string> file_name_text(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (!utf8::is_valid(name)) {
        return std::nullopt;
    }
    return name;
}

}  // namespace kelvanor::telemetry
