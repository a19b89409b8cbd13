/*
 * Holds the name and role lookups that several parts of the script channels rely on. The names of
 * predefined channels that need a reference lap are worked out once, by building each channel and
 * asking it, and text can then be searched for them.
 */
#include "telemetry-lib/scripting/channels/script_support_values.hpp"

#include <algorithm>

#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/session/predefined_names.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr LabeledChannel kMandatoryRoles[] = {LabeledChannel::Speed, LabeledChannel::Heading,
                                              LabeledChannel::Latitude, LabeledChannel::Longitude,
                                              LabeledChannel::Distance};

std::vector<std::string> build_reference_lap_channel_names() {
    // The system only fills in the recorded names; the channels built from them are asked about
    // the reference and then dropped.
    const MandatoryChannelNames names = MandatoryChannelNames::for_system("kln");
    std::vector<std::string> kept;
    for (std::string_view name : kPredefinedNames) {
        std::optional<Channel> channel = Channel::from_predefined_name(name, names);
        if (channel && channel->requires_reference())
            kept.emplace_back(name);
    }
    return kept;
}

}  // namespace

const std::vector<std::string>& reference_lap_channel_names() {
    // Built on the first call, with concurrent callers waiting for it, and the returned reference
    // stays valid afterwards.
    static const std::vector<std::string> names = build_reference_lap_channel_names();
    return names;
}

bool mentions_reference_lap_channel(std::string_view text) {
    const auto& names = reference_lap_channel_names();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return occurs_as_identifier(text, name); });
}

// Only a role with an explicit assignment of kind None adds its name; a role without an entry is
// passed over. The set is added to and not cleared, so a caller can collect names over several
// calls.
void unbound_mandatory_channel_names(const LabeledAssignments& assignments,
                                     const MandatoryChannelNames& names,
                                     std::span<const LabeledChannel> roles, ChannelNameSet& set) {
    for (LabeledChannel role : roles) {
        auto found = assignments.find(role);
        if (found == assignments.end() ||
            found->second.kind != LabeledChannelAssignment::Kind::None)
            continue;
        if (const auto& slot = names.get(role))
            set.insert(*slot);
    }
}

std::span<const LabeledChannel> mandatory_roles() {
    return kMandatoryRoles;
}

}  // namespace kelvanor::telemetry::scripting
