#pragma once

#include <atomic>
#include <memory>

#include "kelvanor-media/audio_player.hpp"

namespace kelvanor::media {

// The body of the "kelvanor-audio" thread: plays until the control's stop flag is set.
void audio_worker_loop(std::shared_ptr<AudioControl> control,
                       std::shared_ptr<const AudioControlState> first,
                       std::shared_ptr<std::atomic<bool>> audible);

}  // namespace kelvanor::media
