/*
 * Turns newly added scripted aggregations into saved ones with the help of the script library, and
 * looks the results up by position. The bindings mirror the shape of the setting groups, one slot
 * per setting, which lets binding_at use the same indices as the settings.
 */
#include "kelvanor-desk/widgets/aggregation_script_bindings.hpp"

#include <algorithm>

#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {

namespace {

namespace ss = application::records::script_settings;
namespace wr = application::records::widgets;

// Only the group with the same index is searched, at any position in it. A setting moved from
// group 0 to group 1 therefore counts as new.
bool held_before(const ss::AggregationSetting& setting, const AggregationSettingGroups* previous,
                 std::size_t group) {
    if (!previous || group >= previous->size())
        return false;
    const auto& held = (*previous)[group];
    return std::any_of(held.begin(), held.end(), [&](const ss::AggregationSetting& before) {
        return widget_construction::same_aggregation(setting, before);
    });
}

}  // namespace

std::expected<AggregationScriptBindings, application::ApplicationError>
bind_new_aggregation_scripts(const AggregationSettingGroups& groups,
                             const AggregationSettingGroups* previous,
                             const LibraryScripts& library) {
    AggregationScriptBindings bindings(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const ss::AggregationSetting& setting : groups[g]) {
            // The slot is added before anything is skipped, so positions stay aligned: a built-in
            // mean followed by a new script gives an empty slot, then a filled one.
            auto& bound = bindings[g].emplace_back();
            if (std::holds_alternative<wr::AggregationKind>(setting.value) ||
                held_before(setting, previous, g))
                continue;
            auto saved = widget_construction::saved_aggregation(setting, library);
            // The first script that fails ends the whole call, and the bindings made so far are
            // discarded.
            if (!saved)
                return std::unexpected(std::move(saved.error()));
            bound = std::move(*saved);
        }
    }
    return bindings;
}

// A null result means either an index out of range or an empty slot. Otherwise the pointer leads
// into the given bindings and holds only while they live unchanged.
const ss::SavedAggregation* binding_at(const AggregationScriptBindings& bindings, std::size_t group,
                                       std::size_t position) {
    if (group >= bindings.size() || position >= bindings[group].size() ||
        !bindings[group][position])
        return nullptr;
    return &*bindings[group][position];
}

}  // namespace kelvanor::desk
