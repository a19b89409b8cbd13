// Events a script emits on an outing are kept by the stored parts the outing
// is made of, each in the part that was recording at the event's time.
#include "scripting/execution/outing_event_store.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kelvanor::telemetry::scripting {
namespace {

// A part and how far its local times lie behind the outing's.
struct PartShift {
    std::size_t part = 0;
    double shift = 0.0;  // outing time - local time
};

std::optional<PartShift> shift_at(const OutingView& outing, double time) {
    auto at = outing.part_at(time);
    if (!at || at->part >= outing.parts().size())
        return std::nullopt;
    return PartShift{at->part, time - at->local_time};
}

// The part of the outing row nearest in time; on a tie the earlier row.
std::optional<PartShift> nearest_part(const OutingView& outing, double time) {
    std::span<const double> times = outing.times();
    if (times.empty() || !std::isfinite(time))
        return std::nullopt;
    auto after = std::lower_bound(times.begin(), times.end(), time);
    auto nearest = after;
    if (after == times.end() || (after != times.begin() && time - *(after - 1) <= *after - time)) {
        nearest = after - 1;
    }
    return shift_at(outing, *nearest);
}

PartShift part_of(const OutingView& outing, double time) {
    if (auto held = shift_at(outing, time))
        return *held;
    if (auto near = nearest_part(outing, time))
        return *near;
    // No row tells where the parts lie: the first part keeps the event as it is.
    return PartShift{0, 0.0};
}

}  // namespace

std::vector<PartEvents> events_by_part(const OutingView& outing,
                                       const std::vector<TelemetryEvent>& events) {
    std::size_t part_count = outing.parts().size();
    if (part_count == 0)
        return {};
    std::vector<std::vector<TelemetryEvent>> by_part(part_count);
    for (const TelemetryEvent& event : events) {
        PartShift at = part_of(outing, event.timestamp);
        TelemetryEvent local = event;
        local.timestamp -= at.shift;
        if (local.end_timestamp)
            *local.end_timestamp -= at.shift;
        by_part[at.part].push_back(std::move(local));
    }
    std::vector<PartEvents> groups;
    for (std::size_t p = 0; p < part_count; ++p) {
        if (!by_part[p].empty())
            groups.push_back({p, std::move(by_part[p])});
    }
    return groups;
}

std::expected<void, std::string> store_outing_events(const OutingView& outing,
                                                     const std::vector<TelemetryEvent>& events) {
    std::vector<PartEvents> groups = events_by_part(outing, events);
    // With several stores, each group is tried on a copy first, so that a
    // refusal in one part leaves the others without the batch's events.
    if (groups.size() > 1) {
        for (const PartEvents& group : groups) {
            TelemetryEvents trial = outing.parts()[group.part].file.events();
            if (auto tried = trial.insert_many(group.events); !tried)
                return std::unexpected(tried.error());
        }
    }
    for (const PartEvents& group : groups) {
        if (auto stored = outing.parts()[group.part].file.insert_events(group.events); !stored)
            return std::unexpected(stored.error());
    }
    return {};
}

}  // namespace kelvanor::telemetry::scripting
