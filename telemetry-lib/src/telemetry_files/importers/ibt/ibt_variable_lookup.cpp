/*
 * Finds a variable's index by a linear, case-sensitive search for its exact name, with a second
 * lookup that tries a fallback name when an earlier result is empty.
 */
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_variable_lookup.hpp"

namespace kelvanor::telemetry {

std::optional<std::size_t> find_ibt_variable(std::span<const IbtVariableHeader> variables,
                                             std::string_view name) {
    for (std::size_t i = 0; i < variables.size(); ++i) {
        // With duplicate names the lowest index wins.
        if (variables[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> find_ibt_variable_or(std::optional<std::size_t> found,
                                                std::span<const IbtVariableHeader> variables,
                                                std::string_view fallback) {
    if (found) {
        return found;
    }
    return find_ibt_variable(variables, fallback);
}

}  // namespace kelvanor::telemetry
