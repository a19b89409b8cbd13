/*
 * Reads members of the audio player and the notify receiver for tests, adding a timed wait.
 */
#include "support/media_probes.hpp"

#include "notify_channel_state.hpp"

namespace kelvanor::media::testing {

std::shared_ptr<const AudioControlState> AudioPlayerProbe::state(const AudioPlayer& player) {
    return player.control_->current.load();
}

std::shared_ptr<const AudioOutputState> AudioPlayerProbe::output(const AudioPlayer& player) {
    return player.control_->output.load();
}

NotifyResult NotifyReceiverProbe::receive_for(NotifyReceiver& receiver,
                                              std::chrono::milliseconds timeout) {
    NotifyChannelState& state = *receiver.state_;
    std::unique_lock lock(state.mutex);
    // Having no senders left also satisfies the predicate, so a closed channel ends the wait
    // early.
    const bool woken =
        state.changed.wait_for(lock, timeout, [&] { return state.pending || state.senders == 0; });
    if (state.pending) {
        // Clearing the flag under the lock consumes the message; the next call waits anew or
        // reports closed.
        state.pending = false;
        return NotifyResult::message;
    }
    return woken ? NotifyResult::closed : NotifyResult::timeout;
}

}  // namespace kelvanor::media::testing
