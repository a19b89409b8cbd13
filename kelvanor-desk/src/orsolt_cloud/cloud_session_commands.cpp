/*
 * Signs a person in to the cloud, restores a stored session and reloads the account with one
 * team's events. Signing in and restoring both send SessionAuthenticated as soon as the user is
 * known, then go through refresh_account_and_team, which ends in SessionSignedIn. What happens on
 * the way goes to the sink as events. The returned text is for the caller: restore_session and
 * sign_in return only session_expired_message, upon which the session has to be ended, while
 * refresh_account_and_team returns whatever failure it met. The caller owns selected_team and
 * passes it in again, which is how the chosen team outlasts a reload.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_session_commands.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_catalog_loads.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_error_texts.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "kelvanor-platform/program_launch.hpp"
#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/device_authorization_client.hpp"
#include "orsolt-api-client/device_sign_in_poll.hpp"
#include "orsolt_cloud/cloud_io_workers.hpp"
#include "telemetry-lib/util/log.hpp"

#include <algorithm>
#include <cctype>
#include <future>
#include <string_view>
#include <thread>

namespace kelvanor::desk {
namespace {

// An "https://" or "http://" address, the scheme in any letter case.
bool is_web_page_address(std::string_view address) {
    const auto has_scheme = [address](std::string_view scheme) {
        return address.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), address.begin(), [](char a, char b) {
                   return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
               });
    };
    return has_scheme("https://") || has_scheme("http://");
}

using namespace std::chrono_literals;
using orsolt::api::DeviceAuthorization;
using orsolt::api::DeviceAuthorizationError;

constexpr const char* no_team_message = "Orsolt Cloud has no team available for this account.";

// The user and teams are filled by position, so the values must stay in the order of the fields
// they fill; two of the same type could be swapped and still compile.
CloudAccount account_from(const orsolt::api::MeResponse& me) {
    CloudAccount account;
    account.user = {me.user.id, me.user.email, me.user.display_name, me.user.avatar_url};
    for (const auto& team : me.organizations) {
        account.teams.push_back({team.id, team.name, team.logo_url});
    }
    for (const auto& team : me.upload_organizations) {
        account.upload_teams.push_back({team.id, team.name, team.logo_url});
    }
    // front() on an empty list is undefined, so an account without teams keeps its initial
    // active_team_id and callers must look at teams first.
    if (!account.teams.empty()) {
        account.active_team_id = account.teams.front().id;
    }
    return account;
}

// The account as the cloud gives it now, with the first team active; it may have no team.
std::expected<CloudAccount, std::string> read_account(CloudSession& session) {
    auto me =
        with_cloud_token(session, [](const orsolt::api::ApiClient& client) { return client.me(); });
    // The result has two layers: the outer failure is already a text, the inner one is the
    // client's own error and must be described first. Both are ruled out before the account is
    // read.
    if (!me) {
        return std::unexpected(me.error());
    }
    if (!*me) {
        return std::unexpected(describe_cloud_error(me->error()));
    }
    return account_from(**me);
}

// Tells the browser who is signed in, as soon as the cloud has said so: the team's resources
// follow in a refresh of their own.
std::optional<std::string> load_account(CloudSession& session, bool restored,
                                        const SessionEventSink& sink) {
    auto account = read_account(session);
    if (!account) {
        return account.error();
    }
    // Only the user goes out. The account read here is then dropped, and refresh_account_and_team
    // reads it again for the teams.
    sink(SessionAuthenticated{.user_id = std::move(account->user.id),
                              .display_name = std::move(account->user.display_name),
                              .restored = restored});
    return std::nullopt;
}

using EventPage = orsolt::api::ResourcePage<orsolt::api::EventSummary>;
struct TeamEventPages {
    EventPage team;
    EventPage now;
};

// The team's events and those running at `now` (from then to a millisecond later, the earliest
// first), the two queries of a team refresh.
std::pair<orsolt::api::ResourceQuery, orsolt::api::ResourceQuery> team_event_queries(
    const std::string& team, std::chrono::system_clock::time_point now) {
    orsolt::api::ResourceQuery team_query;
    team_query.organization_id = team;
    team_query.limit = event_list_page_size;
    // Copied before the time window is set, so both queries share the team and the page size while
    // the team's own listing stays without a window.
    orsolt::api::ResourceQuery now_query = team_query;
    now_query.from = format_rfc3339(now);
    now_query.to = format_rfc3339(now + std::chrono::milliseconds(1));
    now_query.order = "asc";
    return {std::move(team_query), std::move(now_query)};
}

EventListPage listed_page(EventPage page) {
    return {.items = std::move(page.items),
            .next_cursor = std::move(page.next_cursor),
            .previous_cursor = std::move(page.previous_cursor),
            .revision = std::move(page.revision)};
}

// Both listings sent at once; the first failure is the team listing's before the other's.
std::expected<TeamEventPages, orsolt::api::ApiError> list_team_events(
    const orsolt::api::ApiClient& client, const orsolt::api::ResourceQuery& team_query,
    const orsolt::api::ResourceQuery& now_query) {
    // The client is used from two threads at once here. The references captured stay good because
    // the future of std::async waits for its task, in get() or at the latest when it is destroyed.
    auto team_listing =
        std::async(std::launch::async, [&] { return client.list_events(team_query); });
    auto now_page = client.list_events(now_query);
    auto team_page = team_listing.get();
    if (!team_page) {
        return std::unexpected(std::move(team_page.error()));
    }
    if (!now_page) {
        return std::unexpected(std::move(now_page.error()));
    }
    return TeamEventPages{std::move(*team_page), std::move(*now_page)};
}

bool has_team(const CloudAccount& account, const std::string& team_id) {
    return std::any_of(account.teams.begin(), account.teams.end(),
                       [&](const OrganizationRef& team) { return team.id == team_id; });
}

// A sleep that ends early once the flag is set.
void interruptible_wait(const std::shared_ptr<std::atomic<bool>>& cancel,
                        std::chrono::seconds duration) {
    // Measured on the steady clock, so setting the system time neither stretches nor cuts the
    // wait.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!cancel->load() && std::chrono::steady_clock::now() < end) {
        // The flag is looked at between naps: set 1.02 s into a 5 s wait, it ends the wait at
        // about 1.05 s. A wait that runs out may overshoot by about one nap.
        std::this_thread::sleep_for(50ms);
    }
}

// The device authorization request, given at most `limit`; none when it did not answer.
std::optional<std::expected<DeviceAuthorization, DeviceAuthorizationError>> request_device_code(
    const orsolt::api::DeviceAuthorizationClient& client, std::chrono::milliseconds limit) {
    // The lambda holds its own copy of the client, since a request still running after the limit
    // must not refer to the caller's.
    return on_cloud_io_within<std::expected<DeviceAuthorization, DeviceAuthorizationError>>(
        limit, [client] { return orsolt::api::start_device_authorization(client); });
}

// Asks for a device code, shows the sign-in page and the code, then polls until tokens come and
// installs them under `generation`. It blocks the calling thread for as long as the polling lasts.
// None means the tokens are installed; a text is a failure for sign_in to report.
std::optional<std::string> signing_in(CloudSession& session, std::uint64_t generation,
                                      const SignInControls& controls,
                                      const SessionEventSink& sink) {
    const auto* client = session.device_authorization();
    if (!client) {
        return std::string(authentication_not_configured_message);
    }
    sink(SessionStatusText{requesting_authorization_text});
    auto log = telemetry::module_logger(cloud_runtime_log_target);
    log->debug("Requesting desktop browser authorization");
    auto reply = request_device_code(*client, controls.authorization_time_limit);
    // No reply at all means the time limit passed; a reply may still hold the cloud's refusal.
    if (!reply) {
        return std::string(authorization_timed_out_message);
    }
    if (!*reply) {
        return device_authorization_error_text(std::move(reply->error()));
    }
    const DeviceAuthorization& authorization = **reply;
    log->debug("Desktop browser authorization received");
    // The complete address, where the cloud gives one, already carries the code. The event below
    // has the plain address instead, to be shown beside the code for typing in.
    const std::string page =
        authorization.verification_uri_complete.value_or(authorization.verification_uri);
    // The address comes from the cloud's reply: only a web page is handed to the system, never
    // a local file or another program's link; the user still sees the code and the page.
    if (!is_web_page_address(page)) {
        log->warn("could not open authorization URL: the sign-in page is not a web page address");
    } else if (controls.open_url) {
        controls.open_url(page);
    } else {
        // The launch runs on its own thread so that it cannot hold up the code prompt. The page is
        // captured by value because the detached thread may outlive this call.
        std::thread([page] { open_authorization_url(page); }).detach();
    }
    // Sent whether or not a page was opened, so the person can still finish with the code and the
    // address.
    sink(AuthorizationPending{authorization.user_code, authorization.verification_uri});

    orsolt::api::SignInPolling polling;
    polling.cancel = controls.cancel;
    // The built-in wait shares the cancel flag and so ends early on a cancel. A wait supplied in
    // the controls is given only the seconds.
    polling.wait =
        controls.wait ? controls.wait : [cancel = controls.cancel](std::chrono::seconds s) {
            interruptible_wait(cancel, s);
        };
    auto tokens = orsolt::api::poll_device_sign_in(*client, authorization, polling);
    if (!tokens) {
        return device_authorization_error_text(std::move(tokens.error()));
    }
    if (auto installed = session.install_token_set(generation, *tokens); !installed) {
        return installed.error();
    }
    return std::nullopt;
}

}  // namespace

// Failure to open the page ends in a log warning and nothing more, so the sign-in goes on
// regardless.
void open_authorization_url(const std::string& url) {
    const auto opener = platform::find_program_on_search_path("xdg-open");
    // This text stands when no opener was found; a failed start replaces it.
    std::string failure = "no program opens web pages on this system";
    if (opener) {
        const std::string arguments[] = {url};
        auto started = platform::start_detached_program(*opener, arguments);
        if (started) {
            return;
        }
        failure = started.error().message;
    }
    telemetry::module_logger(cloud_runtime_log_target)
        ->warn("could not open authorization URL: {}", failure);
}

// Trades the stored refresh token for access, then loads the account and its team. Each outcome
// but one is reported through the sink and returns none. An expiry met while loading the account
// is returned instead, for the caller to end the session.
std::optional<std::string> restore_session(CloudSession& session,
                                           std::optional<std::string>& selected_team,
                                           const SessionEventSink& sink) {
    auto stored = session.load_refresh_token();
    // A failed read and an empty store differ: the first is an error with a reason, the second
    // just means that nobody is signed in.
    if (!stored) {
        sink(SessionUnreadable{stored.error()});
        return std::nullopt;
    }
    if (!*stored) {
        sink(SessionSignedOut{});
        return std::nullopt;
    }
    sink(SessionStatusText{restoring_session_text});
    auto grant = session.refresh_access_token(session.generation(), 0);
    std::optional<std::string> failure;
    if (!grant) {
        if (grant.error() == session_expired_message) {
            // The stored token was refused for good: it goes, and the user signs in again.
            if (auto removed = session.remove_stored_refresh_token(); !removed) {
                // With the token still stored the session is not declared expired; this failure
                // goes out as SessionNotRestored below.
                failure = removed.error();
            } else {
                sink(SessionExpired{});
                return std::nullopt;
            }
        } else {
            failure = grant.error();
        }
    } else {
        failure = load_account(session, true, sink);
        if (!failure) {
            failure = refresh_account_and_team(session, {.restored = true}, selected_team, sink);
        }
    }
    // Expiry is recognised by comparing the text, so session_expired_message must be passed along
    // unchanged, with nothing added around it.
    if (!failure || *failure == session_expired_message) {
        return failure;
    }
    sink(SessionNotRestored{*failure});
    return std::nullopt;
}

// Reads the account afresh, settles the active team and sends both event listings with it in one
// SessionSignedIn. On failure no event tells of it: the text goes back to the caller.
std::optional<std::string> refresh_account_and_team(CloudSession& session, TeamRefresh refresh,
                                                    std::optional<std::string>& selected_team,
                                                    const SessionEventSink& sink) {
    sink(SessionStatusText{refreshing_cloud_text});
    auto account = read_account(session);
    if (!account) {
        return account.error();
    }
    if (account->teams.empty()) {
        return std::string(no_team_message);
    }
    // A requested team goes before the remembered one, and a candidate the account lacks leaves
    // the first team active. With teams A and B, B remembered and X requested, the result is A,
    // not B.
    const std::optional<std::string>& candidate =
        refresh.requested ? refresh.requested : selected_team;
    if (candidate && has_team(*account, *candidate)) {
        account->active_team_id = *candidate;
    }
    // Stored before the events are listed, so the choice holds even if the listing fails.
    selected_team = account->active_team_id;
    auto [team_query, now_query] =
        team_event_queries(account->active_team_id, std::chrono::system_clock::now());
    auto pages = with_cloud_token(session, [&](const orsolt::api::ApiClient& client) {
        return list_team_events(client, team_query, now_query);
    });
    if (!pages) {
        return pages.error();
    }
    if (!*pages) {
        return describe_cloud_error((*pages).error());
    }
    // Built before the account is moved into the event below, while its active team can still be
    // read.
    CurrentEventsAsked asked{.team_id = account->active_team_id,
                             .from = now_query.from.value_or(""),
                             .to = now_query.to.value_or("")};
    // The requested team is echoed as asked, even if another became active: during a team switch,
    // apply_session_event turns down an answer that does not carry the team being switched to.
    sink(SessionSignedIn{.account = std::move(*account),
                         .restored = refresh.restored,
                         .requested_team = std::move(refresh.requested),
                         .team_events = listed_page(std::move((*pages)->team)),
                         .current_events = listed_page(std::move((*pages)->now)),
                         .current_events_query = std::move(asked)});
    return std::nullopt;
}

// Each step runs only if the one before it succeeded. Failures other than expiry become
// SignInFailed, which may therefore come after SessionAuthenticated if loading the team fails.
std::optional<std::string> sign_in(CloudSession& session, std::uint64_t generation,
                                   const SignInControls& controls,
                                   std::optional<std::string>& selected_team,
                                   const SessionEventSink& sink) {
    auto failure = signing_in(session, generation, controls, sink);
    if (!failure) {
        failure = load_account(session, false, sink);
    }
    if (!failure) {
        failure = refresh_account_and_team(session, {}, selected_team, sink);
    }
    if (!failure || *failure == session_expired_message) {
        return failure;
    }
    sink(SignInFailed{*failure});
    return std::nullopt;
}

}  // namespace kelvanor::desk
