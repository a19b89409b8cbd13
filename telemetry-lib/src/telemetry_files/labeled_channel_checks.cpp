/*
 * Checks whether import choices are complete and lists the recorded channels left over for display
 * or choice. The two listing functions start from the file's catalog and drop channels that a role
 * names while its assignment is None, but they differ in which roles count. Names are compared
 * whole, as ChannelName values.
 */
#include "telemetry-lib/telemetry_files/labeled_channel_checks.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/import_configuration.hpp"

namespace kelvanor::telemetry {

bool import_choices_complete(const LabeledAssignments& choices, std::optional<TimeUnit> time_unit,
                             const std::map<LabeledChannel, ConcreteUnit>& source_units,
                             bool check_units) {
    // The choices are packed into a Configuration so that completeness is judged by
    // configuration_roles_valid and no second set of rules arises here.
    Configuration configuration;
    configuration.assignments = choices;
    configuration.source_units = source_units;
    configuration.time_unit = time_unit;
    configuration.requires_source_units = check_units;
    return configuration_roles_valid(configuration);
}

std::vector<ChannelCatalogEntry> extra_channels(const TelemetryFile& outing) {
    const MandatoryChannelNames names = outing.mandatory_channel_names();
    std::vector<ChannelName> unchosen;
    // Goes through the assignments present, optional roles included; a role without an entry
    // removes nothing here.
    for (const auto& [role, choice] : outing.labeled_assignments()) {
        if (choice.kind == LabeledChannelAssignment::Kind::None) {
            if (const auto& name = names.get(role)) {
                unchosen.push_back(*name);
            }
        }
    }
    std::vector<ChannelCatalogEntry> extra = outing.channel_catalog();
    std::erase_if(extra, [&](const ChannelCatalogEntry& entry) {
        return std::find(unchosen.begin(), unchosen.end(), entry.name) != unchosen.end();
    });
    return extra;
}

std::vector<RecordedChannelOption> recorded_channel_options(const TelemetryFile& file) {
    const MandatoryChannelNames names = file.mandatory_channel_names();
    const LabeledAssignments choices = file.labeled_assignments();
    std::vector<ChannelName> unchosen;
    for (LabeledChannel role : all_labeled_channels) {
        const auto choice = choices.find(role);
        // A role missing from the map counts as None, unlike in extra_channels.
        const bool none =
            choice == choices.end() || choice->second.kind == LabeledChannelAssignment::Kind::None;
        // An optional role set to None keeps its channel among the options.
        if (is_mandatory(role) && none)
            if (const auto& name = names.get(role))
                unchosen.push_back(*name);
    }
    std::vector<RecordedChannelOption> options;
    // The name is moved out only after the search has compared it.
    for (ChannelCatalogEntry& entry : file.channel_catalog())
        if (std::find(unchosen.begin(), unchosen.end(), entry.name) == unchosen.end())
            options.push_back({std::move(entry.name), entry.kind == ChannelType::Float});
    return options;
}

}  // namespace kelvanor::telemetry
