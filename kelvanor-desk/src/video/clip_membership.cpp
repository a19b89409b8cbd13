#include "kelvanor-desk/video/clip_membership.hpp"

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

}  // namespace kelvanor::desk
