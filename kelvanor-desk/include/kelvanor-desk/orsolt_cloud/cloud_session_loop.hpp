#pragma once
// The cloud runtime's session loop: a thread of its own that takes the browser's session and
// catalog commands one at a time, in the order they were posted, and reports through events.
// A command carries the sign-in it was posted under; once the user signs out or the session
// expires, the commands of the ended sign-in are dropped unrun, and the next sign-in starts on
// a session of its own (an ended session never signs in again).

#include "kelvanor-desk/orsolt_cloud/cloud_catalog_loads.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session_commands.hpp"

#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace kelvanor::desk {

struct RestoreSession {};
struct SignIn {};
struct SignOut {};
// A further page of the events running now.
struct LoadEvents {
    orsolt::api::ResourceQuery query;
};
struct LoadEvent {
    std::string organization_id;
    std::string event_id;
};
struct LoadEventResources {
    std::string organization_id;
    std::string event_id;
    std::string cursor;
    CollectionKind kind = CollectionKind::track_definitions;
};
struct LoadCollection {
    orsolt::api::ResourceQuery query;
    bool fresh = false;
    CollectionKind kind = CollectionKind::track_definitions;
};
// The account read again with the team the browser shows: the requested team, else the one
// chosen before; the filter options the loop keeps are asked for again afterwards.
struct SelectTeam {
    std::optional<std::string> team_id;
};
// A job found the session expired: it ends as an expired command's would.
struct ExpireSession {};
using SessionCommand = std::variant<RestoreSession, SignIn, SignOut, LoadEvents, LoadEvent,
                                    LoadEventResources, LoadCollection, ExpireSession, SelectTeam>;

struct CommandFailed {
    std::string text;
    // The event whose details the failed command was loading, when it was a detail load.
    std::optional<std::string> event_id{};
};
using SessionLoopEvent = std::variant<CloudSessionEvent, CatalogEvent, CommandFailed>;

// How long a loop that stops runs the commands still queued: a quit waits that long at most for
// them (and for the command running then, to its end).
inline constexpr std::chrono::seconds session_loop_stop_grace{3};

// Whether a loop takes commands from its start, or only once `open` lets it: a runtime first
// clears what an earlier run left behind, and the commands posted meanwhile wait their turn.
enum class SessionLoopStart { at_once, when_opened };

class CloudSessionLoop {
  public:
    // `post` receives every event on the loop's thread, with the sign-in it belongs to; it
    // hands them to the UI thread. The loop's thread starts at once; it takes commands at once
    // or once opened.
    CloudSessionLoop(CloudSessionSettings settings, SignInControls controls,
                     std::function<void(std::uint64_t sign_in, SessionLoopEvent)> post,
                     SessionLoopStart start = SessionLoopStart::at_once);
    // Stops as `finish_by` does, within the grace when no finish was asked for, and joins the
    // thread.
    ~CloudSessionLoop();
    CloudSessionLoop(const CloudSessionLoop&) = delete;
    CloudSessionLoop& operator=(const CloudSessionLoop&) = delete;

    // Queues the command under the current sign-in and returns that sign-in. A sign-in clears
    // an earlier cancel and begins a sign-in of its own: nothing queued before it runs any more,
    // and what a command already running reports belongs to the sign-in it began under.
    std::uint64_t post(SessionCommand command);
    // Queues the command under the given sign-in: dropped unrun once that sign-in has ended.
    void post(SessionCommand command, std::uint64_t sign_in);
    // `begun` hears the counter of every sign-in posted from now on, on the poster's thread
    // once the counter has moved and before `post` returns: what runs for the sign-in it
    // replaces can stop. Set before anything is posted.
    void on_sign_in_begun(std::function<void(std::uint64_t sign_in)> begun);
    // From now on the loop takes its commands, those queued first. Finishing opens it too.
    void open();
    // Stops a sign-in that waits for the user's approval.
    void cancel_sign_in();
    // Takes no further commands and runs those still queued (a sign-out asked for just before
    // a quit still ends the session) until `deadline`; past it the rest are dropped unrun. A
    // sign-in waiting for approval is cancelled, and one still queued is never begun: nobody is
    // there to approve it. Returns once the queue is empty or dropped; a command running then
    // still ends on the loop's thread.
    void finish_by(std::chrono::steady_clock::time_point deadline);
    // The same without a time limit: returns once every command still queued has run.
    void finish();
    // The sign-in that commands are posted under now: it moves on when a sign-in begins and
    // when a session ends.
    std::uint64_t sign_in_counter() const;
    // The session the loop runs now, for jobs on other threads; a session that ends afterwards
    // refuses their calls with the expired text. Null while none could be made.
    std::shared_ptr<CloudSession> current_session() const;

  private:
    struct Tagged {
        std::uint64_t sign_in = 0;
        SessionCommand command;
    };
    void run();
    void run_command(SessionCommand& command, std::uint64_t tag);
    // Ends the session: the tokens go, and the next sign-in gets a new session. `expired` for a
    // session that can no longer renew, else a sign-out.
    void end_session(bool expired);
    // The failure's display text when the session's clients cannot be made.
    std::optional<std::string> new_session();

    CloudSessionSettings settings_;
    SignInControls controls_;
    std::function<void(std::uint64_t, SessionLoopEvent)> post_event_;
    std::function<void(std::uint64_t)> sign_in_begun_;
    std::shared_ptr<CloudSession> session_;  // only the loop's thread changes it
    mutable std::mutex session_mutex_;       // guards the pointer, for current_session
    std::unique_ptr<CloudCatalogLoads> loads_;
    // The team the last sign-in or team refresh chose; it goes with the session.
    std::optional<std::string> selected_team_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Tagged> queue_;
    std::uint64_t sign_in_ = 0;
    bool open_ = true;      // commands are taken
    bool closing_ = false;  // no further commands are taken
    bool ended_ = false;    // the loop's thread has run its last command
    std::thread thread_;
};

}  // namespace kelvanor::desk
