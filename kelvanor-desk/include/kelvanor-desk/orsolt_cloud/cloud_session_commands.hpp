#pragma once
// The session's commands of the cloud runtime: restoring the stored session at start and signing
// in by device authorization (a code shown to the user, approved in the browser while the
// runtime polls). Each runs to its end on the runtime's session thread and tells the cloud
// browser what happened through events.

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_records.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kelvanor::desk {

inline constexpr const char* restoring_session_text = "Restoring Orsolt Cloud session\u2026";
inline constexpr const char* requesting_authorization_text =
    "Requesting browser authorization\u2026";
inline constexpr const char* authorization_timed_out_message =
    "Orsolt Cloud authorization timed out. Try signing in again.";
inline constexpr const char* refreshing_cloud_text = "Refreshing Orsolt Cloud\u2026";

struct SessionStatusText {
    std::string text;
};
struct SessionSignedOut {};
struct SessionUnreadable {
    std::string text;
};
struct SessionExpired {};
struct SessionNotRestored {
    std::string text;
};
// The code to show, and the page (without the code) where the user can type it.
struct AuthorizationPending {
    std::string user_code;
    std::string verification_uri;
};
struct SignInFailed {
    std::string text;
};
// The cloud knows who signed in (or whose stored session came back): the account is read, its
// teams and events are still to come.
struct SessionAuthenticated {
    std::string user_id;
    std::string display_name;
    bool restored = false;  // from the stored session, not a sign-in of now
};
// A page of events as the cloud listed it.
struct EventListPage {
    std::vector<application::records::cloud_catalog::EventSummary> items;
    std::optional<std::string> next_cursor;
    std::optional<std::string> previous_cursor;
    std::string revision;
};
// How the events running now were asked for: the team's events from `from` to `to`, a
// millisecond later, the earliest first.
struct CurrentEventsAsked {
    std::string team_id;
    std::string from;
    std::string to;
};
struct SessionSignedIn {
    CloudAccount account;
    bool restored = false;
    // The team a team refresh was asked for (none after a sign-in or a restore): the browser
    // waits for the answer to the team it switched to, whichever team the account then allows.
    std::optional<std::string> requested_team = std::nullopt;
    // The chosen team's events, and the events the cloud listed for the moment the team was
    // chosen (running then or about to), as listed, with the query that asked for them.
    EventListPage team_events = {};
    EventListPage current_events = {};
    CurrentEventsAsked current_events_query = {};
};
using CloudSessionEvent = std::variant<SessionStatusText, SessionSignedOut, SessionUnreadable,
                                       SessionExpired, SessionNotRestored, AuthorizationPending,
                                       SignInFailed, SessionSignedIn, SessionAuthenticated>;
using SessionEventSink = std::function<void(CloudSessionEvent)>;

struct SignInControls {
    // Set by the user interface to stop a sign-in that waits for the user.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // Opens the verification page in the user's browser; never waited for.
    std::function<void(const std::string& url)> open_url;
    std::chrono::milliseconds authorization_time_limit{20'000};
    // The wait between polls; by default a sleep that ends early when the sign-in is cancelled.
    std::function<void(std::chrono::seconds)> wait;
};

// Hands the URL to the desktop's default handler; a failure is only logged.
void open_authorization_url(const std::string& url);

// What a team refresh is for: the team the browser asked for (none after a sign-in or a
// restore), and whether it ends a restore of the stored session.
struct TeamRefresh {
    std::optional<std::string> requested = std::nullopt;
    bool restored = false;
};

// Restores the stored session: the account is read and told, then a team refresh chooses again
// the team chosen before (`selected_team`). The expired text comes back when the session must be
// ended; everything else is told through the events.
std::optional<std::string> restore_session(CloudSession& session,
                                           std::optional<std::string>& selected_team,
                                           const SessionEventSink& sink);

// Signs in under `generation`: the tokens are installed, the account is read and told, and then
// the account and team are refreshed as after a restore.
std::optional<std::string> sign_in(CloudSession& session, std::uint64_t generation,
                                   const SignInControls& controls,
                                   std::optional<std::string>& selected_team,
                                   const SessionEventSink& sink);

// Reads the account again and chooses the team whose resources the browser shows: the requested
// one, else the one chosen before (`selected_team`), when the account still has it; else its
// first team. The choice is kept in `selected_team`; an account without a team is refused. Then
// lists the team's events and those running now, both at once, and posts the signed-in record
// with them; a failed listing fails the refresh, after one token renewal when the cloud rejected
// the token.
std::optional<std::string> refresh_account_and_team(CloudSession& session, TeamRefresh refresh,
                                                    std::optional<std::string>& selected_team,
                                                    const SessionEventSink& sink);

}  // namespace kelvanor::desk
