/*
 * Translates the unit of an aggregation's result between the word a script writes, the enum value
 * and the text shown beside a number, and converts the number itself to match. Parsing trims white
 * space and takes an empty word as `value`; an unknown word gives nothing. The word written for
 * each enumerator parses back to it, so a new unit needs a branch in each function.
 */
#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"

#include <cmath>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry::scripting {

std::optional<AggregationResultUnit> parse_aggregation_result_unit(std::string_view text) {
    std::string_view word = utf8::trim_white_space(text);
    if (word.empty() || word == "value")
        return AggregationResultUnit::Value;
    if (word == "value*s" || word == "value s" || word == "value\xC2\xB7s")
        return AggregationResultUnit::ValueTimesSeconds;
    if (word == "s")
        return AggregationResultUnit::Seconds;
    if (word == "none")
        return AggregationResultUnit::None;
    return std::nullopt;
}

std::string_view aggregation_result_unit_word(AggregationResultUnit unit) {
    switch (unit) {
        case AggregationResultUnit::Value:
            return "value";
        case AggregationResultUnit::ValueTimesSeconds:
            return "value*s";
        case AggregationResultUnit::Seconds:
            return "s";
        case AggregationResultUnit::None:
            return "none";
    }
    return "value";
}

std::string result_unit_text(AggregationResultUnit unit, std::string_view channel_unit_text) {
    switch (unit) {
        case AggregationResultUnit::Value:
            return std::string(channel_unit_text);
        case AggregationResultUnit::ValueTimesSeconds:
            // A channel without unit text gives a bare "s", with no leading space.
            return channel_unit_text.empty() ? std::string("s")
                                             : std::string(channel_unit_text) + " s";
        case AggregationResultUnit::Seconds:
            return "s";
        case AggregationResultUnit::None:
            return {};
    }
    return {};
}

double convert_aggregation_result(AggregationResultUnit unit, double value, double duration_s,
                                  std::optional<ConcreteUnit> channel_unit) {
    if (!channel_unit || !channel_unit->has_sub_unit() || unit == AggregationResultUnit::Seconds ||
        unit == AggregationResultUnit::None) {
        return value;
    }
    if (unit == AggregationResultUnit::Value)
        return channel_unit->from_canonical(value);
    // For a conversion of the form scale * x + offset, the offset counts once per second, not once
    // per result. With scale 1.8 and offset 32, a canonical 10 held for 5 s integrates to 50: 5 *
    // 32 + (122 - 32) = 250, which is the converted 50 times 5 s.
    double offset = channel_unit->from_canonical(0.0);
    return duration_s * offset + (channel_unit->from_canonical(value) - offset);
}

}  // namespace kelvanor::telemetry::scripting
