/*
 * Works out which samples changed, and in what way, when a new snapshot of a lap takes the place
 * of an old one. The update's segments give the range, or the whole lap does when there is no
 * list. For reasons 1 and 4 the range may then be redrawn around the ends of the two laps.
 */
#include "kelvanor-desk-model/lap_data/lap_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;

// The change kinds by the outing's reason, without and with a segment list.
std::uint8_t kind_without_segments(std::uint8_t reason) {
    constexpr std::uint8_t kinds[] = {2, 0, 1, 4, 3};
    return reason < 5 ? kinds[reason] : 2;
}

// Reason 1 gives kind 1 as soon as one segment is a single position, and 0 when all are ranges or
// the list is empty.
std::uint8_t kind_with_segments(std::uint8_t reason, const std::vector<ChangedSegment>& segments) {
    if (reason == 1) {
        const bool single = std::any_of(segments.begin(), segments.end(), [](const auto& s) {
            return std::holds_alternative<std::uint64_t>(s);
        });
        return single ? 1 : 0;
    }
    return kind_without_segments(reason);
}

// Ranges are half open: the single position 7 becomes 7 to 8.
SampleRange covered(const ChangedSegment& segment) {
    if (const auto* range = std::get_if<SampleRange>(&segment))
        return *range;
    const auto position = std::get<std::uint64_t>(segment);
    return {position, position + 1};
}

}  // namespace

LapChangeRange lap_change_for_replacement(const OutingUpdate& update,
                                          const telemetry::LapView& old_lap,
                                          const telemetry::LapView& new_lap) {
    LapChangeRange change;
    change.before = old_lap.all_sample_positions().size();
    change.after = new_lap.all_sample_positions().size();
    change.flag = update.reason != 0 ? 1 : 0;
    std::optional<std::uint64_t> smallest_start;
    if (!update.segments) {
        change.kind = kind_without_segments(update.reason);
        change.start = 0;
        change.end = std::max(change.before, change.after);
    } else {
        change.kind = kind_with_segments(update.reason, *update.segments);
        // An empty list is not a missing one: it leaves start and end as constructed, while a
        // missing list covers the whole lap.
        if (!update.segments->empty()) {
            std::uint64_t start = std::numeric_limits<std::uint64_t>::max(), end = 0;
            for (const auto& segment : *update.segments) {
                const SampleRange range = covered(segment);
                start = std::min(start, range.start);
                end = std::max(end, range.end);
            }
            change.start = start;
            // Never below start: a lone reversed range of 9 to 4 gives 9 to 9, not a negative
            // width.
            change.end = std::max(start, end);
            smallest_start = start;
        }
    }
    if (update.reason != 1 && update.reason != 4)
        return change;
    const double old_last = old_lap.length(), new_last = new_lap.length();
    const bool kinds_differ = old_lap.lap_type() != new_lap.lap_type();
    // With reason 1, a lap that kept its type and did not get shorter needs nothing more. The
    // negated test also returns here when a length is NaN.
    if (!kinds_differ && update.reason != 4 && !(old_last > new_last))
        return change;
    // The lap's end moved or its kind changed: everything from the shorter end on changes.
    change.kind = 3;
    // Lengths of 120.4 and 100.7 give a start of 100 and an end of at least 122. An earlier
    // segment pulls the start down, say to 90; without segments, 100 takes the place of the 0 set
    // above.
    const double lower = std::floor(std::min(old_last, new_last));
    // Converting a negative or NaN value to an unsigned integer is undefined, so both become 0
    // first.
    std::uint64_t start = lower > 0 ? static_cast<std::uint64_t>(lower) : 0;
    if (smallest_start)
        start = std::min(start, *smallest_start);
    change.start = start;
    const double upper = std::ceil(std::max(old_last, new_last)) + 1;
    change.end = std::max(change.end, static_cast<std::uint64_t>(std::max(upper, 0.0)));
    return change;
}

}  // namespace kelvanor::desk
