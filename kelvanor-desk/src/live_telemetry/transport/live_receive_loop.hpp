#pragma once
// The running link: the channel supervisor (acknowledge the channel, hand every message to the
// reception side, watch for cancellation, loss of the peer, closing of the channel and silence)
// beside the subscription renewal. The first of the two to end decides why the link ended.

#include <memory>
#include <string>
#include <variant>

#include "kelvanor-desk/live_telemetry/transport/live_transport.hpp"

namespace kelvanor::desk::live {

struct LiveReceiveInputs {
    std::shared_ptr<DataChannel> channel;
    std::shared_ptr<PeerStateWatch> peer_state;
    std::shared_ptr<LiveFrameSink> sink;
    CancellationToken link;
    LiveSubscription subscription;
    std::shared_ptr<CloudSession> session;
    LiveLinkTimings timings;
};

// The supervisor's failure text, or the renewal's outcome (success when it was stopped).
struct LiveReceiveResult {
    std::variant<std::string, LiveLinkOutcome> value;
};

// Runs until the link ends, then cancels the link token.
LiveReceiveResult live_receive_loop(const LiveReceiveInputs& inputs);

// Waits until the channel is open (checking every 10 ms) and sends the text "ack"; fails with
// "Live telemetry channel did not open" once the deadline has passed.
std::expected<void, std::string> acknowledge_live_channel(
    DataChannel& channel, const CancellationToken& token,
    std::chrono::steady_clock::time_point deadline);

// Renews the subscription 10 s before it expires until `stop` is cancelled (success) or a
// renewal fails for good.
LiveLinkOutcome renew_live_subscription_loop(const LiveReceiveInputs& inputs,
                                             const CancellationToken& stop);

}  // namespace kelvanor::desk::live
