#pragma once
// The sections of a new channel select: the built-in channels at the head, the library's math
// channels, then every other built-in and recorded channel. A choice the dialog already holds
// that is no longer offered stays listed, first in its section, so it remains visible.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "telemetry-lib/units/canonical_unit.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The three kinds of built-in choice, each a small index into its own list: the general channels
// (0 to 4), the ten predefined channels (0 to 9) and the derived channels (0 to 9, without 5).
struct GeneralChannelItem {
    std::uint8_t index = 0;
    friend bool operator==(const GeneralChannelItem&, const GeneralChannelItem&) = default;
};
struct PredefinedChannelItem {
    std::uint8_t index = 0;
    friend bool operator==(const PredefinedChannelItem&, const PredefinedChannelItem&) = default;
};
struct DerivedChannelItem {
    std::uint8_t index = 0;
    friend bool operator==(const DerivedChannelItem&, const DerivedChannelItem&) = default;
};
// A recorded channel is named by its system and channel; its unit kind is the one the loaded
// outing it was first offered by records it in (none for a choice no loaded outing offers), so
// two items naming the same channel are the same choice whatever kind they carry.
struct RecordedChannelItem {
    std::string system;
    std::string channel;
    std::optional<telemetry::CanonicalUnit> unit_kind = std::nullopt;
    friend bool operator==(const RecordedChannelItem& a, const RecordedChannelItem& b) {
        return a.system == b.system && a.channel == b.channel;
    }
};
// A math channel row: the text it shows and the library entry it stands for (the entry's name,
// the script's file name), which tells apart two rows shown alike.
struct MathChannelItem {
    std::string name;
    std::string entry_name = {};
    friend bool operator==(const MathChannelItem&, const MathChannelItem&) = default;
};

using ChannelPickerItem = std::variant<GeneralChannelItem, PredefinedChannelItem,
                                       DerivedChannelItem, RecordedChannelItem, MathChannelItem>;

struct ChannelPickerSection {
    std::optional<std::string> title;
    std::vector<ChannelPickerItem> items;
    friend bool operator==(const ChannelPickerSection&, const ChannelPickerSection&) = default;
};

struct ChannelPickerState {
    std::vector<ChannelPickerSection> sections;
    std::optional<ChannelPickerItem> selected;
};

inline constexpr std::string_view math_channels_section_title = "Math Channels";
inline constexpr std::string_view all_channels_section_title = "All Channels";

ChannelPickerState build_channel_picker_sections(
    const std::optional<ChannelPickerItem>& current,
    const std::vector<MathChannelItem>& math_channels,
    const std::vector<RecordedChannelItem>& extra_channels);

// The same from the app: the math channels of the library's registry; the recorded channels the
// loaded outings offer beyond the built-in ones, when the app lists them.
ChannelPickerState build_channel_picker_sections(const std::optional<ChannelPickerItem>& current,
                                                 const kui::App& app);

// The choices of a script's channel argument, in one section without a title: the ten predefined
// channels, then the recorded channels the loaded outings offer (those the app lists). A held
// choice no longer offered stays listed, first after the predefined ones.
ChannelPickerState build_argument_channel_sections(
    const std::optional<ChannelPickerItem>& current,
    const std::vector<RecordedChannelItem>& recorded);
ChannelPickerState build_argument_channel_sections(const std::optional<ChannelPickerItem>& current,
                                                   const kui::App& app);
// The sections with only the recorded channels of `unit_kind` left among the recorded ones; a
// recorded channel of no known kind goes too, and the held choice stays. The built-in and math
// channels all stay. A kind of None or Custom, or none, restricts nothing: only a channel of
// Speed .. Percentage has values a restriction can compare.
ChannelPickerState restrict_recorded_channels(ChannelPickerState state,
                                              std::optional<telemetry::CanonicalUnit> unit_kind);

// The recorded channels beyond the built-in ones, in the order the select lists them.
struct AvailableExtraChannels {
    std::vector<RecordedChannelItem> channels;
    // The same (system, channel) pairs as a set, shared copy-on-write with earlier holders, and
    // the counts of pairs and of additions (add_available_channels).
    std::shared_ptr<const std::set<std::pair<std::string, std::string>>> members =
        std::make_shared<const std::set<std::pair<std::string, std::string>>>();
    std::uint64_t size = 0;
    std::uint64_t changes = 0;
};

}  // namespace kelvanor::desk
