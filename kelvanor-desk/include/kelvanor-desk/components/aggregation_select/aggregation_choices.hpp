#pragma once
// What an aggregation select offers: the built-in kinds in their order, then the aggregation
// scripts of the library, then the current choice when it is a script the library no longer
// lists (so the select can still show what is stored). The select shows them in two sections,
// the built-ins untitled and the scripts under "Aggregation Scripts".

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_select.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* aggregation_scripts_title = "Aggregation Scripts";

// `current` in the built-ins only when `include_current`.
std::vector<AggregationValue> aggregation_choices(bool include_current,
                                                  const std::optional<AggregationValue>& current,
                                                  const kui::App& app);

// Built-ins first, untitled, then the scripts; both sections are there even when empty.
std::vector<AggregationSection> aggregation_choice_sections(
    const std::vector<AggregationValue>& choices);

// The library file a script aggregation comes from; none for a built-in, or when the library
// has no such script.
std::shared_ptr<const LibraryScript> aggregation_library_script(const AggregationValue& value,
                                                                const kui::App& app);

}  // namespace kelvanor::desk
