/*
 * Runs one live attachment from its gate to its end. Once the gate lets it pass, the calling
 * thread makes one link attempt after another, with a pause between them, while a second thread
 * checks whether the account is still the expected one. Both report through the same outputs and
 * stop through the task's token, which the task cancels at its end.
 */
#include "kelvanor-desk/live_telemetry/connect/live_attach_task.hpp"

#include <algorithm>
#include <thread>

#include "kelvanor-desk/live_telemetry/transport/live_link_error.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "live_telemetry/transport/live_subscription_calls.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk::live {
namespace {

using Clock = std::chrono::steady_clock;

void report(const LiveAttachOutputs& outputs, LiveAttachStatus status) {
    if (outputs.post) {
        outputs.post(status, std::chrono::seconds(1));
    }
    if (outputs.wake) {
        outputs.wake();
    }
}

bool account_moved_on(const CloudSession& session, std::uint64_t expected) {
    return session.generation() != expected || !session.enabled();
}

// From the second attempt on: the device's current record, or the end of the task.
enum class Refresh { go_on, end };

Refresh refresh_device(LiveAttachInputs& in, std::uint64_t attempt) {
    const auto raced = list_live_devices(in.context.session, in.organization, in.token);
    if (!raced || in.token.is_cancelled()) {
        return Refresh::end;
    }
    const LiveDeviceListing& listed = *raced;
    if (!listed) {
        if (listed.error().terminal) {
            report(in.outputs, {LiveAttachStatus::Kind::failed, listed.error().message, attempt});
            return Refresh::end;
        }
        // An error that is not terminal leaves the record of the last attempt in use, and the next
        // attempt goes ahead with it.
        return Refresh::go_on;
    }
    const auto found =
        std::ranges::find(*listed, in.context.device.device_id, &LiveDevice::device_id);
    if (found == listed->end()) {
        return Refresh::go_on;
    }
    // A device listed with another logical session is not what this task was asked to attach to,
    // so it reports the change and ends.
    if (found->logical_session_id != in.context.device.logical_session_id) {
        report(in.outputs, {LiveAttachStatus::Kind::session_changed, "", attempt});
        return Refresh::end;
    }
    in.context.device = *found;
    return Refresh::go_on;
}

void attempt_loop(LiveAttachInputs& in) {
    std::uint64_t attempt = 0;
    std::uint64_t backoff_attempt = 0;
    while (!in.token.is_cancelled()) {
        ++attempt;
        if (attempt > 1 && refresh_device(in, attempt) == Refresh::end) {
            return;
        }
        // Each attempt gets a child token, so ending one attempt leaves the task's own token
        // untouched and the loop can go on.
        const CancellationToken attempt_token = in.token.child();
        const auto started = Clock::now();
        const LiveLinkOutcome outcome = create_live_peer(in.context, attempt, attempt_token);
        attempt_token.cancel();
        if (in.token.is_cancelled()) {
            return;
        }
        // The time covers the whole call, so an attempt that lasted 60 seconds or more starts the
        // pauses afresh: even if the index stood at 4, the next wait uses index 0.
        if (Clock::now() - started >= std::chrono::seconds(60)) {
            backoff_attempt = 0;
        }
        if (!outcome) {
            // A 404 on the first attempt ends the task with its own message; on a later one it
            // falls through to the terminal test below.
            if (attempt == 1 && outcome.error().status_code == 404) {
                report(in.outputs, {LiveAttachStatus::Kind::failed, session_ended_message, 1});
                return;
            }
            if (outcome.error().terminal) {
                report(in.outputs,
                       {LiveAttachStatus::Kind::failed, outcome.error().message, attempt});
                return;
            }
            // The outing only reads "Reconnecting": why the attempt failed is kept here.
            telemetry::module_logger(live_transport_log_target)
                ->warn("Live telemetry attempt {} failed and is tried again: {}", attempt,
                       outcome.error().message);
        }
        report(in.outputs, {LiveAttachStatus::Kind::retrying, "", attempt});
        const auto delay = live_retry_delay(backoff_attempt) * in.context.timings.retry_scale;
        if (in.token.wait_for(std::chrono::duration_cast<Clock::duration>(delay))) {
            return;
        }
        // Without a reset the index runs 0, 1, 2, 3, 4 and then stays at 4, which bounds the
        // pause.
        backoff_attempt = std::min<std::uint64_t>(backoff_attempt + 1, 4);
    }
}

}  // namespace

void run_live_attach_task(LiveAttachInputs in) {
    CloudSession& session = *in.context.session;
    if (account_moved_on(session, in.expected_generation)) {
        in.token.cancel();
    }
    // A task without a gate passes at once. A token already cancelled also yields true here, which
    // is why the condition below tests the token again, along with the account, which may have
    // changed during the wait.
    const bool released = in.token.is_cancelled() || !in.gate || in.gate(in.token, [&] {
        return account_moved_on(session, in.expected_generation);
    });
    if (released && !in.token.is_cancelled() &&
        !account_moved_on(session, in.expected_generation)) {
        // The account is watched beside the attempts: a change ends them for good.
        const CancellationToken watcher_stop = in.token.child();
        std::thread watcher([&in, &session, watcher_stop] {
            while (!watcher_stop.wait_for(in.account_check)) {
                if (account_moved_on(session, in.expected_generation)) {
                    if (in.outputs.post) {
                        in.outputs.post({LiveAttachStatus::Kind::failed, account_changed_message,
                                         account_changed_attempt},
                                        std::chrono::milliseconds(0));
                    }
                    if (in.outputs.wake) {
                        in.outputs.wake();
                    }
                    in.token.cancel();
                    return;
                }
            }
        });
        attempt_loop(in);
        // The watcher holds references to `in` and `session`, so it must be joined before this
        // function returns. Stopping it first ends its wait, which could otherwise last until the
        // account changes.
        watcher_stop.cancel();
        watcher.join();
    }
    in.token.cancel();
    if (in.outputs.wake) {
        in.outputs.wake();
    }
}

}  // namespace kelvanor::desk::live
