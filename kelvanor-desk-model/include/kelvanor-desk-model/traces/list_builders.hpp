#pragma once
// Small list builders and one field check that neighbouring views call: the sample ranges of the
// math channel preview's laps, the flags of a searchable list's candidates, a slider's stops, the
// track editor's coordinate fields, the cloud browser's track keys, the lap table's group keys,
// the first sample of a loaded lap and the replies of aggregations whose worker stopped. Each
// walks its input once and keeps no state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor::desk::traces {

// ---- math channel preview ---------------------------------------------------------------------

struct PreviewLap {
    double start = 0.0;  // fractional sample indices
    double end = 0.0;
};

struct LapSampleRange {
    std::uint64_t lap = 0;  // the lap's index in the preview's list
    std::uint64_t first_sample = 0;
    std::uint64_t count = 0;
    friend bool operator==(const LapSampleRange&, const LapSampleRange&) = default;
};

// A preview aggregates at most this many whole samples of one lap; longer laps are skipped.
inline constexpr std::uint64_t preview_lap_sample_limit = 100000;

// The whole samples of every lap from ceil(start) to ceil(end) (both at least 0), leaving out
// empty laps and those above the limit; laps keep their numbers in the list.
std::vector<LapSampleRange> preview_lap_sample_ranges(std::span<const PreviewLap> laps);

// ---- searchable list --------------------------------------------------------------------------

template <class Item>
struct ListCandidate {
    const Item* item = nullptr;
    std::uint64_t index = 0;
    std::uint64_t carried = 0;
};

template <class Item>
struct FlaggedCandidate {
    const Item* item = nullptr;
    std::uint64_t index = 0;
    std::uint64_t carried = 0;
    std::uint8_t flag = 0;
};

// Each candidate with the flag byte at its index; candidates past the flags are skipped, and a
// list without flags gives none.
template <class Item>
std::vector<FlaggedCandidate<Item>> flag_candidates(std::span<const ListCandidate<Item>> candidates,
                                                    std::span<const std::uint8_t> flags) {
    std::vector<FlaggedCandidate<Item>> flagged;
    if (flags.empty())
        return flagged;
    for (const ListCandidate<Item>& candidate : candidates)
        if (candidate.index < flags.size())
            flagged.push_back(
                {candidate.item, candidate.index, candidate.carried, flags[candidate.index]});
    return flagged;
}

// ---- slider stops -----------------------------------------------------------------------------

// The finite candidates within [min, max], bounds included, ascending and each once.
std::vector<float> slider_stops(std::span<const float> candidates, float min, float max);

// The line-width slider: stops from 0.2 to 16, and its value clamped to them (6 when not finite).
std::vector<float> line_width_slider_stops();
float line_width_slider_value(float value);

// ---- track editor coordinates -----------------------------------------------------------------

struct CoordinateCheck {
    bool valid = false;
    double value = 0.0;  // 0 when the text is no number
};

// The text without (ASCII) white space at its ends, read as a decimal number within
// [-bound, bound] (90 for a latitude, 180 for a longitude); not-a-number and infinities are
// invalid.
CoordinateCheck check_coordinate_field(std::string_view text, double bound);

// ---- cloud browser, lap table, lap catalog, aggregation worker ----------------------------------

struct TrackChoice {
    std::string key;
    std::string name;
};

// "track:" then the key, a colon and the name, copied as they are (colons included).
std::vector<std::string> track_filter_keys(std::span<const TrackChoice> choices);

// One key per group: the grouping reference of the group's first row; none for a group without
// rows or whose first row has no reference (later rows never count).
template <class Group, class KeyOf>
auto group_keys(std::span<const Group> groups, KeyOf key_of)
    -> std::vector<decltype(key_of(groups.front().rows.front()))> {
    std::vector<decltype(key_of(groups.front().rows.front()))> keys;
    keys.reserve(groups.size());
    for (const Group& group : groups)
        keys.push_back(group.rows.empty() ? decltype(key_of(group.rows.front())){}
                                          : key_of(group.rows.front()));
    return keys;
}

// The whole sample a loaded lap starts at: its fractional start index rounded down, 0 for
// negative values and NaN, 2^64 - 1 from 2^64 on.
std::uint64_t lap_start_sample(double start_index);

inline constexpr std::string_view aggregation_worker_stopped = "aggregation worker stopped";

// One failure reply per pending request, in order, each with the text above.
template <class Request, class Reply, class Fail>
std::vector<Reply> fail_pending_aggregations(std::vector<Request> pending, Fail fail) {
    std::vector<Reply> replies;
    replies.reserve(pending.size());
    for (Request& request : pending)
        replies.push_back(fail(std::move(request), aggregation_worker_stopped));
    return replies;
}

}  // namespace kelvanor::desk::traces
