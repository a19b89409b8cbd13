/*
 * Maps the key names of input records to positions in fixed name lists, by exact, case-sensitive
 * comparison. Number and channel keys share one linear search and give an empty result for an
 * unknown name, while a choice definition knows a single key and answers anything else with an
 * error text.
 */
#include "telemetry-lib/telemetry_files/input_record_keys.hpp"

#include <array>
#include <span>
#include <string_view>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {
namespace {

// The index in this list is the value returned, so reordering the names renumbers the fields:
// `min` gives 1.
constexpr std::array<std::string_view, 4> number_fields = {"default", "min", "max",
                                                           "canonical_unit"};
constexpr std::array<std::string_view, 5> channel_fields = {"unit", "optional", "automatic",
                                                            "choices", "choices_truncated"};

std::optional<std::size_t> position_of(std::span<const std::string_view> fields,
                                       std::string_view key) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == key) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> number_input_field(std::string key) {
    return position_of(number_fields, key);
}

std::optional<std::size_t> channel_input_field(std::string key) {
    return position_of(channel_fields, key);
}

std::expected<std::size_t, std::string> choice_definition_field(std::string key) {
    if (key == "track") {
        return 0;
    }
    return std::unexpected("unknown field `" + utf8::to_valid_lossy(key) + "`, expected `track`");
}

}  // namespace kelvanor::telemetry
