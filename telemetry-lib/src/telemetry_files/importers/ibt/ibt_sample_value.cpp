/*
 * Decodes one stored IBT value into a variant whose alternative follows the type code, then
 * converts that variant to a double, a 64-bit integer or a number in the unit's canonical form.
 * The span version runs the canonical conversion over a whole column and pairs the numbers with a
 * presence mask. Nothing here keeps state between calls.
 */
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_sample_value.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry_files/importers/importer_columns.hpp"

namespace kelvanor::telemetry {

// Values are taken as stored: little-endian, as the host.
IbtSampleValue read_ibt_sample_value(std::int32_t type_code, const std::uint8_t* at) {
    // The variant index equals the type code for 0 to 4. Other codes are read as a double, so
    // eight bytes must be readable at `at` for them, against one byte for codes 0 and 1.
    switch (type_code) {
        case 0:
            return IbtSampleValue(std::in_place_index<0>, at[0]);
        case 1:
            return IbtSampleValue(std::in_place_index<1>, at[0] != 0);
        case 2: {
            return IbtSampleValue(std::in_place_index<2>,
                                  little_endian::load_stored_value<std::int32_t>(at));
        }
        case 3: {
            return IbtSampleValue(std::in_place_index<3>,
                                  little_endian::load_stored_value<std::uint32_t>(at));
        }
        case 4: {
            return IbtSampleValue(std::in_place_index<4>,
                                  little_endian::load_stored_value<float>(at));
        }
        default: {
            return IbtSampleValue(std::in_place_index<5>,
                                  little_endian::load_stored_value<double>(at));
        }
    }
}

double widen_ibt_value(const IbtSampleValue& value) {
    return std::visit(
        [](auto v) -> double {
            if constexpr (std::is_same_v<decltype(v), bool>) {
                return v ? 1.0 : 0.0;
            } else {
                return static_cast<double>(v);
            }
        },
        value);
}

std::int64_t saturating_integer(double value) {
    // NaN is tested first because it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // As a double this literal rounds up to 2^63, so 2^63 itself saturates here; the next double
    // below, 9223372036854774784, still fits and is cast exactly.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t ibt_value_as_integer(const IbtSampleValue& value) {
    return std::visit(
        [](auto v) -> std::int64_t {
            using T = decltype(v);
            if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                return saturating_integer(static_cast<double>(v));
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? 1 : 0;
            } else {
                return static_cast<std::int64_t>(v);
            }
        },
        value);
}

std::optional<double> ibt_value_to_canonical(const IbtSampleValue& value, ConcreteUnit unit) {
    double widened = widen_ibt_value(value);
    if (!std::isfinite(widened)) {
        return std::nullopt;
    }
    return unit.to_canonical(widened);
}

ChannelValues ibt_values_to_canonical(std::span<const IbtSampleValue> values, ConcreteUnit unit) {
    // Entries without a value keep 0.0 and an unset bit: the inputs 1.5, NaN, 2.0 mark entries 0
    // and 2 as present.
    std::vector<double> converted(values.size(), 0.0);
    PresenceBuilder present(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (auto value = ibt_value_to_canonical(values[i], unit)) {
            converted[i] = *value;
            present.set(i);
        }
    }
    return ChannelValues::floats(std::move(converted), std::move(present).build());
}

}  // namespace kelvanor::telemetry
