#pragma once
// Which clips the video panel holds: for every selected lap (by its identity), the clips of the
// videos attached to the lap's outing, in the order the outing lists them, each under the
// attached file's name. A lap whose outing has no videos may be present with no clips.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/video/video_clip.hpp"

namespace kelvanor::desk {

using LapClips = std::vector<std::pair<std::string, std::shared_ptr<VideoClip>>>;
using ClipMembership = std::map<kui::EntityId, LapClips>;

// The clip of `name` on lap `lap`; none when the membership holds no such clip.
std::shared_ptr<VideoClip> find_clip(const ClipMembership& membership, kui::EntityId lap,
                                     const std::string& name);
// How many clips all laps hold together.
std::size_t clip_count(const ClipMembership& membership);
// Whether lap alignment can keep the videos in step: at most four laps with clips and at most
// four clips in all. Laps held without clips do not count.
bool within_clip_limit(const ClipMembership& membership);
// The clips in tile order: the highlighted lap's first, then the other laps in the order of
// the selection, then the laps it does not hold yet.
std::vector<std::shared_ptr<VideoClip>> clips_in_tile_order(const ClipMembership& membership,
                                                            const SelectedLaps& laps);

}  // namespace kelvanor::desk
