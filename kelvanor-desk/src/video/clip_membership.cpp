/*
 * Answers questions about which clips each lap holds, without changing the membership: lookup by
 * lap and name, the total across laps, whether the limit is kept, and one flat order for the
 * tiles. An unknown lap or name gives a null clip.
 */
#include "kelvanor-desk/video/clip_membership.hpp"

#include <algorithm>

namespace kelvanor::desk {

std::shared_ptr<VideoClip> find_clip(const ClipMembership& membership, kui::EntityId lap,
                                     const std::string& name) {
    const auto clips = membership.find(lap);
    if (clips == membership.end())
        return nullptr;
    for (const auto& [clip_name, clip] : clips->second)
        if (clip_name == name)
            return clip;
    return nullptr;
}

std::size_t clip_count(const ClipMembership& membership) {
    std::size_t count = 0;
    for (const auto& [lap, clips] : membership)
        count += clips.size();
    return count;
}

// Every lap the panel holds counts, with or without videos: alignment keeps at most four laps
// and four clips in step.
bool within_clip_limit(const ClipMembership& membership) {
    return membership.size() <= 4 && clip_count(membership) <= 4;
}

std::vector<std::shared_ptr<VideoClip>> clips_in_tile_order(const ClipMembership& membership,
                                                            const SelectedLaps& laps) {
    std::vector<kui::EntityId> order;
    auto add = [&](kui::EntityId lap) {
        // Laps without an entry are skipped, and a lap offered twice keeps its first place.
        if (membership.contains(lap) && std::ranges::find(order, lap) == order.end())
            order.push_back(lap);
    };
    if (const std::optional<LapHandle> highlighted = highlighted_lap(laps))
        add(highlighted->id());
    for (const SelectedLapEntry& entry : laps.entries)
        add(entry.lap.id());
    // Laps not yet placed follow in the map's order. With laps A, B and C held, B highlighted and
    // A, B selected, the order is B, A, C.
    for (const auto& [lap, clips] : membership)
        add(lap);
    std::vector<std::shared_ptr<VideoClip>> ordered;
    // at() finds each lap, because add let in only laps the membership contains.
    for (const kui::EntityId lap : order)
        for (const auto& [name, clip] : membership.at(lap))
            ordered.push_back(clip);
    return ordered;
}

}  // namespace kelvanor::desk
