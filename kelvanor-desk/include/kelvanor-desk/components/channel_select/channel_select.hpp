#pragma once
// The record a channel select writes when the person confirms a choice: one info line naming
// the confirmed channel (or none), under the channel select's log target.

#include <optional>
#include <string>

namespace kelvanor::desk {

// A confirmed channel as the record names it: its listed name and the unit it is recorded in.
struct ChannelSelectItem {
    std::string name;
    std::optional<std::string> unit;
    friend bool operator==(const ChannelSelectItem&, const ChannelSelectItem&) = default;

    // `ChannelSelectItem { name: "Speed", unit: Some("km/h") }`
    std::string debug_form() const;
};

// "None", or "Some(" the item's debug form ")".
std::string debug_form(const std::optional<ChannelSelectItem>& item);

inline constexpr const char* channel_select_log_target =
    "kelvanor_desk::components::channel_select";

// Writes "channel select confirmed: " and the item's debug form at info level; the text is
// formatted only when info records are kept.
void log_channel_select_confirmation(const std::optional<ChannelSelectItem>& item);

}  // namespace kelvanor::desk
