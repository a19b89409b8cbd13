#pragma once
// What the media tests read beside what a program plays and shows: the snapshot an audio
// player's worker follows, the counters of its output, and the wait for a notify channel.

#include <chrono>
#include <memory>

#include "kelvanor-media/audio_player.hpp"
#include "kelvanor-media/notify_channel.hpp"

namespace kelvanor::media::testing {

struct AudioPlayerProbe {
    // What the worker is asked to do now.
    static std::shared_ptr<const AudioControlState> state(const AudioPlayer& player);
    // What the output has played; none until the worker has an output stream.
    static std::shared_ptr<const AudioOutputState> output(const AudioPlayer& player);
};

struct NotifyReceiverProbe {
    // Waits for a message, for the channel to close, or for the time to pass. A pending
    // message is taken before a close is reported.
    static NotifyResult receive_for(NotifyReceiver& receiver, std::chrono::milliseconds timeout);
};

}  // namespace kelvanor::media::testing
