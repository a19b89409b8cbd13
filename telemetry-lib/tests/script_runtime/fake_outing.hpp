/*
 * Answers the OutingView interface from public members that a test fills in directly, so scripting
 * code can run without a recorded file. Row numbers are indexes into time_column, while the maps
 * are looked up separately and never checked against each other. A test therefore has to keep the
 * column lengths and channel names in step itself.
 */
#pragma once

#include <map>
#include <vector>

#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::telemetry::scripting::testing {

// An outing made of columns in memory: the roles and recorded channels it
// maps, their units, and whether it has a track.
class FakeOuting final : public OutingView {
  public:
    std::vector<double> time_column;
    // A role's channel name is not looked up in recorded, so a role can name a channel that
    // records_channel denies.
    std::map<MandatoryChannel, std::pair<ChannelName, CanonicalUnit>> roles;
    std::map<ChannelName, std::pair<CanonicalUnit, Column>> recorded;
    std::map<BaseChannel, Column> base;
    bool track = false;
    MandatoryChannelNames names = MandatoryChannelNames::for_system("fake");

    std::span<const double> times() const override { return time_column; }
    // The list stays empty although part_at places every time in part 0, unshifted and without a
    // range check.
    const std::vector<OutingPart>& parts() const override { return no_parts_; }
    std::optional<PartTime> part_at(double time) const override { return PartTime{0, time}; }
    bool has_track() const override { return track; }
    MandatoryChannelNames mandatory_channel_names() const override { return names; }
    std::optional<ChannelName> mandatory_channel(MandatoryChannel role) const override {
        auto it = roles.find(role);
        return it == roles.end() ? std::nullopt : std::optional(it->second.first);
    }
    bool records_channel(const ChannelName& name) const override {
        return recorded.count(name) > 0;
    }
    // Names come out in the map's key order, not in the order a test added them.
    std::vector<ChannelName> recorded_channels() const override {
        std::vector<ChannelName> out;
        for (const auto& [name, entry] : recorded)
            out.push_back(name);
        return out;
    }
    std::optional<CanonicalUnit> mandatory_unit(MandatoryChannel role) const override {
        auto it = roles.find(role);
        return it == roles.end() ? std::nullopt : std::optional(it->second.second);
    }
    std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const override {
        auto it = recorded.find(name);
        return it == recorded.end() ? std::nullopt : std::optional(it->second.first);
    }
    // An unrecorded channel gives a column of default entries, one per row, while a recorded one
    // comes back at whatever length the test gave it.
    Column recorded_values(const ChannelName& name) const override {
        auto it = recorded.find(name);
        return it == recorded.end() ? Column(time_column.size()) : it->second.second;
    }
    std::optional<double> base_value(BaseChannel channel, std::size_t row) const override {
        // Time comes from time_column, so an entry for it in base would be ignored.
        if (channel == BaseChannel::Time)
            return row < time_column.size() ? std::optional(time_column[row]) : std::nullopt;
        auto it = base.find(channel);
        // A short column reads as missing past its end: row 2 of a two-value column gives nullopt.
        return it == base.end() || row >= it->second.size() ? std::nullopt : it->second[row];
    }
    std::optional<double> track_distance(std::size_t) const override { return std::nullopt; }
    std::optional<double> distance_traveled(std::size_t) const override { return std::nullopt; }
    // Counted from the first row: times {5, 6, 8} give 3 for row 2. The bound check also keeps
    // time_column[0] from being read when there are no rows.
    std::optional<double> elapsed_time(std::size_t row) const override {
        return row < time_column.size() ? std::optional(time_column[row] - time_column[0])
                                        : std::nullopt;
    }

  private:
    std::vector<OutingPart> no_parts_;
};

}  // namespace kelvanor::telemetry::scripting::testing
