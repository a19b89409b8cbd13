/*
 * Runs session commands one at a time on a thread of its own and posts their events, tagged with
 * the number of the sign-in each command belongs to. post() queues a command, run() takes it out
 * and run_command() carries it out. The number rises when a SignIn is posted and when a session
 * ends, and a queued command with an older number is dropped. mutex_ guards the queue, the number
 * and the open, closing and ended flags; session_mutex_ guards the session pointer, which the
 * loop's thread alone replaces.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_session_loop.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "orsolt-api-client/api_client.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

// run() may start before the constructor returns, so thread_ has to be declared after the members
// that run() uses. Unless started at once, the loop holds its commands until open() or a finish.
CloudSessionLoop::CloudSessionLoop(CloudSessionSettings settings, SignInControls controls,
                                   std::function<void(std::uint64_t, SessionLoopEvent)> post,
                                   SessionLoopStart start)
    : settings_(std::move(settings)),
      controls_(std::move(controls)),
      post_event_(std::move(post)),
      open_(start == SessionLoopStart::at_once),
      thread_([this] { run(); }) {}

// The grace limits only what is queued: join() still waits for the command under way, however long
// that takes.
CloudSessionLoop::~CloudSessionLoop() {
    finish_by(std::chrono::steady_clock::now() + session_loop_stop_grace);
    thread_.join();
}

// Refuses new commands, cancels a sign-in and lets the queue run dry until the deadline. A call
// made once closing has begun returns without waiting.
void CloudSessionLoop::finish_by(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (closing_) {
        return;  // finishing already
    }
    closing_ = true;
    // A loop that was never opened must be opened to end, since run() waits for open_ even when
    // closing.
    open_ = true;
    controls_.cancel->store(true);
    wake_.notify_all();
    if (!wake_.wait_until(lock, deadline, [&] { return ended_; })) {
        queue_.clear();  // what is still queued ends with the program
    }
}

// Waits without a deadline, and also when closing had begun earlier. Calling it on the loop's own
// thread would wait forever, because only run() sets ended_.
void CloudSessionLoop::finish() {
    std::unique_lock lock(mutex_);
    if (!closing_) {
        closing_ = true;
        open_ = true;
        controls_.cancel->store(true);
        wake_.notify_all();
    }
    wake_.wait(lock, [&] { return ended_; });
}

// Returns the number the command was queued under, for tagging what follows from it. While
// closing, nothing is queued and the present number comes back.
std::uint64_t CloudSessionLoop::post(SessionCommand command) {
    std::function<void(std::uint64_t)> begun;
    std::uint64_t sign_in = 0;
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return sign_in_;
        }
        if (std::holds_alternative<SignIn>(command)) {
            // Clears a cancel left from an earlier sign-in. This happens on posting, not on
            // running, so a cancel that comes while this one is still queued holds.
            controls_.cancel->store(false);
            // session_mutex_ is taken here with mutex_ held, so code holding session_mutex_ must
            // never take mutex_. The session may be null if none could be made.
            if (auto session = current_session()) {
                session->enable_credential_store();
            }
            // Raised before queuing, so the SignIn carries the new number: at 3 it is queued as 4,
            // and run() drops commands still waiting as 3.
            ++sign_in_;
            begun = sign_in_begun_;
        }
        queue_.push_back({sign_in_, std::move(command)});
        wake_.notify_all();
        sign_in = sign_in_;
    }
    // Outside the lock: whoever hears it may post again.
    if (begun) {
        begun(sign_in);
    }
    return sign_in;
}

void CloudSessionLoop::on_sign_in_begun(std::function<void(std::uint64_t)> begun) {
    std::lock_guard lock(mutex_);
    sign_in_begun_ = std::move(begun);
}

void CloudSessionLoop::post(SessionCommand command, std::uint64_t sign_in) {
    std::lock_guard lock(mutex_);
    if (closing_ || sign_in != sign_in_) {
        return;  // that sign-in has ended: nothing of it runs any more
    }
    queue_.push_back({sign_in, std::move(command)});
    wake_.notify_all();
}

void CloudSessionLoop::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    wake_.notify_all();
}

// Sets the flag without a lock and leaves queue and number alone; the sign-in ends by itself when
// it notices.
void CloudSessionLoop::cancel_sign_in() {
    controls_.cancel->store(true);
}

std::uint64_t CloudSessionLoop::sign_in_counter() const {
    std::lock_guard lock(mutex_);
    return sign_in_;
}

// The returned copy keeps the session alive for its holder even if the loop replaces it meanwhile.
std::shared_ptr<CloudSession> CloudSessionLoop::current_session() const {
    std::lock_guard lock(session_mutex_);
    return session_;
}

// loads_ is built on a reference to the session, so the old loads go before the old session is
// released. Moving the pointer afterwards leaves the session where it is, so the new reference
// stays good.
std::optional<std::string> CloudSessionLoop::new_session() {
    auto made = CloudSession::create(settings_);
    if (!made) {
        loads_.reset();
        std::lock_guard lock(session_mutex_);
        session_.reset();
        return std::move(made.error());
    }
    loads_ = std::make_unique<CloudCatalogLoads>(**made);
    std::lock_guard lock(session_mutex_);
    session_ = std::move(*made);
    return std::nullopt;
}

// Ends the session here even if the credentials could not be removed, which is only logged. The
// remembered team goes too, so the next account does not start from it.
void CloudSessionLoop::end_session(bool expired) {
    if (auto removed = session_->sign_out(session_->invalidate()); !removed) {
        const auto log = telemetry::module_logger(cloud_runtime_log_target);
        if (expired)
            log->error("could not remove expired Orsolt Cloud credentials: {}", removed.error());
        else
            log->warn("{}", removed.error());
    }
    selected_team_.reset();
    std::lock_guard lock(mutex_);
    // Clearing the queue deals with what is waiting; the raised number makes post() refuse a
    // follow-up that arrives later under the old one.
    ++sign_in_;
    queue_.clear();  // every queued command belongs to the ended sign-in
}

void CloudSessionLoop::run() {
    platform::set_current_thread_name(cloud_runtime_thread_name);
    // A failure is not reported here: run_command() tries again when it finds no session and posts
    // the reason then.
    new_session();
    for (;;) {
        Tagged next;
        {
            std::unique_lock lock(mutex_);
            // Closing does not skip the queue: commands left in it still run, and the loop ends
            // once it is empty.
            wake_.wait(lock, [&] { return open_ && (closing_ || !queue_.empty()); });
            if (queue_.empty()) {
                ended_ = true;  // closing, and nothing is left to run
                wake_.notify_all();
                return;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
            if (next.sign_in != sign_in_) {
                continue;  // posted under a sign-in that has ended
            }
            if (closing_ && std::holds_alternative<SignIn>(next.command)) {
                continue;  // a sign-in needs the person, who is leaving
            }
        }
        // Run without the lock, so that commands can be posted meanwhile.
        run_command(next.command, next.sign_in);
    }
}

void CloudSessionLoop::run_command(SessionCommand& command, std::uint64_t tag) {
    if (!session_) {
        if (auto failure = new_session()) {
            post_event_(tag, CommandFailed{.text = std::move(*failure)});
            return;
        }
    }
    const auto session_sink = [&](CloudSessionEvent event) {
        // Restoring, signing in and switching teams all come through here, and each may bring
        // other teams, so the remembered filter options go.
        if (std::holds_alternative<SessionSignedIn>(event)) {
            loads_->forget_filter_options();
        }
        post_event_(tag, std::move(event));
    };
    const auto catalog_sink = [&](CatalogEvent event) { post_event_(tag, std::move(event)); };
    const bool signing_out = std::holds_alternative<SignOut>(command);
    std::optional<std::string> failure = std::visit(
        [&](auto& c) -> std::optional<std::string> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, RestoreSession>) {
                return restore_session(*session_, selected_team_, session_sink);
            } else if constexpr (std::is_same_v<C, SignIn>) {
                return sign_in(*session_, session_->generation(), controls_, selected_team_,
                               session_sink);
            } else if constexpr (std::is_same_v<C, SignOut>) {
                // Nothing to run: the sign-out is done after the visit, ahead of the check on
                // failures.
                return std::nullopt;
            } else if constexpr (std::is_same_v<C, ExpireSession>) {
                // Returned as a failure, so that it takes the same path below as an expiry met by
                // a running command.
                return std::string(session_expired_message);
            } else if constexpr (std::is_same_v<C, SelectTeam>) {
                // Options loaded for the earlier account may no longer be offered.
                loads_->forget_filter_options();
                return refresh_account_and_team(*session_, {.requested = std::move(c.team_id)},
                                                selected_team_, session_sink);
            } else if constexpr (std::is_same_v<C, LoadEvents>) {
                return loads_->load_events(std::move(c.query), catalog_sink);
            } else if constexpr (std::is_same_v<C, LoadEvent>) {
                return loads_->load_event(c.organization_id, c.event_id, catalog_sink);
            } else if constexpr (std::is_same_v<C, LoadEventResources>) {
                return loads_->load_event_resources(c.organization_id, c.event_id, c.cursor, c.kind,
                                                    catalog_sink);
            } else {
                return loads_->load_collection(std::move(c.query), c.fresh, c.kind, catalog_sink);
            }
        },
        command);
    if (signing_out) {
        // end_session() needs the old session, so the new one is made last. The event keeps the
        // tag of the sign-in that ended, although the number has risen by then.
        end_session(false);
        post_event_(tag, CloudSessionEvent(SessionSignedOut{}));
        new_session();
        return;
    }
    // For example, a load tagged 3 fails as expired after a SignIn raised the number to 4: the
    // failure is dropped without an event.
    if (!failure || tag != sign_in_counter()) {
        // A sign-in begun while the command ran owns the session now: ending it for a failure
        // of the earlier one would lose that sign-in.
        return;
    }
    if (*failure == session_expired_message) {
        end_session(true);
        post_event_(tag, CloudSessionEvent(SessionExpired{}));
        new_session();
        return;
    }
    std::optional<std::string> event_id;
    // The event's id is still there because LoadEvent, unlike the list queries, was run without
    // moving its fields out.
    if (const auto* detail = std::get_if<LoadEvent>(&command)) {
        event_id = detail->event_id;
    }
    telemetry::module_logger(cloud_runtime_log_target)
        ->error("Orsolt Cloud command failed: {}", *failure);
    post_event_(tag, CommandFailed{.text = *failure, .event_id = std::move(event_id)});
}

}  // namespace kelvanor::desk
