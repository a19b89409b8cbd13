/*
 * Runs an established link on two threads until one of them has a reason to end it. The supervisor
 * acknowledges the channel, feeds messages to the sink and watches for trouble, while the other
 * thread keeps the subscription renewed. Channel handlers, the link token and the peer watch reach
 * the supervisor through a shared ChannelWatch and its condition variable. The first result
 * offered is kept, after which both threads are cancelled and joined, so the inputs need to live
 * only as long as the call.
 */
#include "live_telemetry/transport/live_receive_loop.hpp"

#include <fmt/format.h>

#include <array>
#include <random>
#include <thread>

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "live_telemetry/transport/live_subscription_calls.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk::live {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* interrupted_message = "Live connection interrupted";

void warn(const std::string& text) {
    telemetry::module_logger(live_transport_log_target)->warn("{}", text);
}

// What the channel's handlers share with the supervisor. The handlers only stamp a time, store a
// reason and wake the supervisor; none of them blocks.
struct ChannelWatch {
    std::mutex mutex;
    std::condition_variable wake;
    std::uint64_t wakes = 0;
    // Starts at construction, so the silence limit also covers a channel that never delivers a
    // frame.
    Clock::time_point last_frame_at = Clock::now();
    std::optional<std::string> close_reason;
    // Set with the first close reason and cleared by the supervisor when it picks the event up;
    // close_reason itself stays.
    bool close_changed = false;

    void notify() {
        {
            // Taking the mutex matters even though the event lives elsewhere: without it a
            // cancellation could fall between the supervisor's predicate check and its sleep, and
            // go unnoticed until the next tick.
            std::lock_guard lock(mutex);
            ++wakes;
        }
        wake.notify_all();
    }
};

std::mt19937& random_order() {
    thread_local std::mt19937 random{std::random_device{}()};
    return random;
}

// Stores the first reason only, and wakes the supervisor only then.
void record_close_reason(const std::shared_ptr<ChannelWatch>& watch, std::string text) {
    {
        std::lock_guard lock(watch->mutex);
        if (watch->close_reason) {
            return;
        }
        watch->close_reason = std::move(text);
        watch->close_changed = true;
        ++watch->wakes;
    }
    watch->wake.notify_all();
}

}  // namespace

std::expected<void, std::string> acknowledge_live_channel(DataChannel& channel,
                                                          const CancellationToken& token,
                                                          Clock::time_point deadline) {
    // The state is tested before the deadline, so a channel found open is acknowledged even if the
    // time has just run out.
    while (channel.state() != ChannelState::open) {
        if (Clock::now() >= deadline) {
            return std::unexpected("Live telemetry channel did not open");
        }
        // Serves as the polling pause and as the cancellation check, so a cancelled link does not
        // sit out the rest of the deadline.
        if (token.wait_for(std::chrono::milliseconds(10))) {
            return std::unexpected(live_cancelled_message);
        }
    }
    if (!channel.send_text("ack")) {
        return std::unexpected("Could not acknowledge live telemetry");
    }
    return {};
}

namespace {

// The channel supervisor: acknowledges the channel, then watches for cancellation, loss of the
// peer, closing of the channel and silence. It never succeeds: its result is why the link ended.
std::string supervise_channel(const LiveReceiveInputs& in) {
    auto watch = std::make_shared<ChannelWatch>();
    auto sink = in.sink;
    // Handlers are installed before the acknowledgement, so frames that follow it at once find a
    // receiver. They own the watch and sink, because the channel may hold them longer than this
    // function runs.
    in.channel->on_message([watch, sink](std::span<const std::byte> payload, bool) {
        const auto now = Clock::now();
        {
            std::lock_guard lock(watch->mutex);
            watch->last_frame_at = now;
        }
        sink->admit(payload, now);
    });
    in.channel->on_error([watch](const std::string& error) {
        record_close_reason(watch, "the telemetry channel failed: " + error);
    });
    in.channel->on_close(
        [watch] { record_close_reason(watch, "the SFU closed the telemetry channel"); });

    if (auto acknowledged =
            acknowledge_live_channel(*in.channel, in.link, Clock::now() + in.timings.acknowledge);
        !acknowledged) {
        // Nothing has been registered with the token or the peer watch yet, so there is nothing to
        // undo.
        return acknowledged.error();
    }

    // If the link is already cancelled the callback runs here and the registration is 0, which
    // forget() accepts.
    const std::uint64_t cancel_registration = in.link.on_cancel([watch] { watch->notify(); });
    const std::uint64_t peer_registration = in.peer_state->subscribe([watch] { watch->notify(); });
    auto peer_version = in.peer_state->current().version;
    // The first tick is due immediately; later ones follow at the configured interval.
    auto next_tick = Clock::now();
    std::string result;
    while (result.empty()) {
        std::unique_lock lock(watch->mutex);
        // The predicate takes the token's and the peer watch's mutexes while holding this one.
        // That cannot deadlock, because both of them release their own mutex before they call
        // notify().
        watch->wake.wait_until(lock, next_tick, [&] {
            return watch->close_changed || in.link.is_cancelled() ||
                   in.peer_state->current().version != peer_version;
        });
        const bool tick_due = Clock::now() >= next_tick;
        // The event is consumed here, yet it cannot get lost: the pass below visits all four cases
        // unless another one has already ended the link.
        const bool close_changed = std::exchange(watch->close_changed, false);
        const auto close_reason = watch->close_reason;
        const auto last_frame_at = watch->last_frame_at;
        lock.unlock();
        // Several events may be ready: they are looked at from a random one on, in turn.
        const int first = std::uniform_int_distribution<int>(0, 3)(random_order());
        for (int step = 0; step < 4 && result.empty(); ++step) {
            switch ((first + step) % 4) {
                case 0:
                    if (in.link.is_cancelled()) {
                        // The sink may hold a reason for a reconnect, which then replaces the
                        // plain cancellation text.
                        result = in.sink->take_reconnect_reason().value_or(live_cancelled_message);
                    }
                    break;
                case 1: {
                    const auto seen = in.peer_state->current();
                    if (seen.version == peer_version && !seen.closed) {
                        break;
                    }
                    peer_version = seen.version;
                    // Here a disconnected peer ends the link, whereas wait_live_connected keeps
                    // waiting through that state.
                    if (seen.closed || seen.state == PeerState::disconnected ||
                        seen.state == PeerState::failed || seen.state == PeerState::closed) {
                        warn(
                            "Live telemetry subscription lost: the peer connection was "
                            "interrupted");
                        result = interrupted_message;
                    }
                    break;
                }
                case 2:
                    if (close_changed) {
                        warn("Live telemetry subscription lost: " +
                             close_reason.value_or("the telemetry channel closed"));
                        result = interrupted_message;
                    }
                    break;
                case 3:
                    if (tick_due) {
                        next_tick += in.timings.tick;
                        // Silence is judged only on ticks, so it can be noticed up to about one
                        // tick after the limit has passed.
                        if (Clock::now() - last_frame_at > in.timings.silence) {
                            warn(fmt::format(
                                "Live telemetry subscription lost: no frame for {:g} s",
                                std::chrono::duration<double>(in.timings.silence).count()));
                            result = "Waiting for the publisher to reconnect";
                        }
                    }
                    break;
            }
        }
    }
    in.link.forget(cancel_registration);
    in.peer_state->unsubscribe(peer_registration);
    return result;
}

}  // namespace

LiveLinkOutcome renew_live_subscription_loop(const LiveReceiveInputs& in,
                                             const CancellationToken& stop) {
    // Replaced by each successful renewal; both the next wait and the give-up test below work from
    // it.
    std::string expires_at = in.subscription.expires_at;
    while (true) {
        const auto wait = live_renewal_wait(expires_at, std::chrono::system_clock::now());
        if (stop.wait_for(std::chrono::duration_cast<Clock::duration>(wait))) {
            return {};
        }
        std::uint64_t renewal_attempt = 0;
        while (true) {
            // Failures are retried only while the current subscription is still valid. A terminal
            // error, a passed expiry or an expiry that cannot be parsed ends the loop with the
            // renewal's error.
            auto renewed = renew_live_subscription(*in.session, in.subscription.id, stop);
            // A renewal in flight when the loop stops is dropped, not waited for.
            if (stop.is_cancelled()) {
                return {};
            }
            if (renewed) {
                expires_at = *renewed;
                break;
            }
            if (renewed.error().terminal) {
                return std::unexpected(renewed.error());
            }
            const auto expiry = parse_rfc3339(expires_at);
            if (!expiry || *expiry <= std::chrono::system_clock::now()) {
                return std::unexpected(renewed.error());
            }
            const auto delay = live_retry_delay(renewal_attempt) * in.timings.retry_scale;
            if (stop.wait_for(std::chrono::duration_cast<Clock::duration>(delay))) {
                return {};
            }
            // Held at 4, the last index of the delay table, and reset to 0 for the next renewal.
            renewal_attempt = std::min<std::uint64_t>(renewal_attempt + 1, 4);
        }
    }
}

LiveReceiveResult live_receive_loop(const LiveReceiveInputs& in) {
    struct Finish {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<LiveReceiveResult> result;
        void offer(LiveReceiveResult value) {
            std::lock_guard lock(mutex);
            // The later of the two threads also offers a result, which is dropped so that the
            // original cause stands.
            if (!result) {
                result = std::move(value);
            }
            done.notify_all();
        }
    };
    auto finish = std::make_shared<Finish>();
    // The renewal stops with the link, or once the supervisor has ended the loop.
    const CancellationToken renewal_stop = in.link.child();
    std::thread renewal([&in, finish, renewal_stop] {
        finish->offer(LiveReceiveResult{renew_live_subscription_loop(in, renewal_stop)});
    });
    std::thread supervisor(
        [&in, finish] { finish->offer(LiveReceiveResult{supervise_channel(in)}); });
    LiveReceiveResult result;
    {
        std::unique_lock lock(finish->mutex);
        finish->done.wait(lock, [&] { return finish->result.has_value(); });
        result = *finish->result;
    }
    renewal_stop.cancel();
    // The supervisor listens to the link token, so this must come before the joins; if the renewal
    // ended first, joining would otherwise wait for some unrelated failure of the channel.
    in.link.cancel();
    renewal.join();
    supervisor.join();
    return result;
}

// Renews 10 s ahead of expiry but waits no longer than 30 s at a time. With 60 s left the wait is
// min(50, 30) = 30 s, with 25 s left it is 15 s, and with 8 s left it is 0. A passed or unreadable
// expiry also gives 0, so renewal is tried at once.
std::chrono::duration<double> live_renewal_wait(const std::string& expires_at,
                                                std::chrono::system_clock::time_point now) {
    const auto expiry = parse_rfc3339(expires_at);
    if (!expiry || *expiry <= now) {
        return std::chrono::duration<double>(0);
    }
    const std::chrono::duration<double> remaining = *expiry - now;
    if (remaining < std::chrono::seconds(10)) {
        return std::chrono::duration<double>(0);
    }
    return std::min<std::chrono::duration<double>>(remaining - std::chrono::seconds(10),
                                                   std::chrono::seconds(30));
}

}  // namespace kelvanor::desk::live
