#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_assignment_error.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"

namespace kelvanor::telemetry {

// Which channel of a file plays each of the fifteen roles. The five mandatory
// slots always hold a name; the ten optional ones may be empty.
class MandatoryChannelNames {
  public:
    MandatoryChannelNames(ChannelName speed, ChannelName heading, ChannelName latitude,
                          ChannelName longitude, ChannelName distance);

    // {system, "speed"}, {system, "heading"}, ... with every optional slot empty.
    static MandatoryChannelNames for_system(std::string_view system);

    const ChannelName& speed() const { return *slots_[0]; }
    const ChannelName& heading() const { return *slots_[1]; }
    const ChannelName& latitude() const { return *slots_[2]; }
    const ChannelName& longitude() const { return *slots_[3]; }
    const ChannelName& distance() const { return *slots_[4]; }

    // The slot of a role; always present for the five mandatory roles.
    const std::optional<ChannelName>& get(LabeledChannel role) const;

    // Stores a name in a slot. Clearing a mandatory slot is refused with
    // "{} requires a channel" and leaves the slot as it was.
    std::expected<void, ChannelAssignmentError> set(LabeledChannel role,
                                                    std::optional<ChannelName> name);

    // The name of every filled slot in slot order: the five mandatory ones,
    // then each optional slot that is set.
    std::vector<ChannelName> names() const;

    // The saved field name of a slot ("speed", "steering_angle", ...).
    static std::string_view field_name(LabeledChannel role);

    friend bool operator==(const MandatoryChannelNames&, const MandatoryChannelNames&) = default;

  private:
    std::array<std::optional<ChannelName>, labeled_channel_count> slots_;
};

}  // namespace kelvanor::telemetry
