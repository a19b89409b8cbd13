#pragma once
// The channel mappings chosen when files of other systems were imported, remembered across
// files and runs (persisted under "labeled-channel-history"), so that the next file with the
// same channel names comes up already mapped.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view labeled_channel_history_key = "labeled-channel-history";

// The time unit last chosen for a PI workbook import.
enum class PiTimeUnit { Microseconds, Milliseconds, Seconds, Minutes };
const application::UnitEnumSpec& unit_enum_spec(PiTimeUnit);

struct RememberedChannelChoice {
    telemetry::LabeledChannel label = telemetry::LabeledChannel::Speed;
    std::string channel_name{};
    // The unit the source channel was recorded in, in the units' own JSON form; null when none.
    Json source_unit{};
    static const application::RecordSpec<RememberedChannelChoice>& spec();
    friend bool operator==(const RememberedChannelChoice&,
                           const RememberedChannelChoice&) = default;
};

struct ChannelMapping {
    telemetry::LabeledChannel label = telemetry::LabeledChannel::Speed;
    std::string channel_name{};
    Json source_unit{};
};

struct LabeledChannelHistory {
    std::vector<RememberedChannelChoice> choices{};  // newest first
    std::optional<PiTimeUnit> pi_xls_time_unit{};

    static const application::RecordSpec<LabeledChannelHistory>& spec();
    friend bool operator==(const LabeledChannelHistory&, const LabeledChannelHistory&) = default;

    // Each mapping, in order, replaces the choice of the same label and channel and goes to the
    // front; a time unit replaces the stored one.
    void record(const std::vector<ChannelMapping>& mappings, std::optional<PiTimeUnit> time_unit);
    // For each label, the newest remembered channel that this file has, with its unit.
    std::map<telemetry::LabeledChannel, std::pair<std::string, Json>> suggest(
        const std::vector<std::string>& file_channels) const;
};

struct LabeledChannelHistoryEntity {
    kui::Entity<LabeledChannelHistory> entity;
};

// Registers the persisted entity and its global.
void install_labeled_channel_history(kui::App& app);
// On a confirmed import: records and saves; nothing without mappings and time unit.
void remember_channel_mappings(kui::App& app, const std::vector<ChannelMapping>& mappings,
                               std::optional<PiTimeUnit> time_unit);

}  // namespace kelvanor::desk
