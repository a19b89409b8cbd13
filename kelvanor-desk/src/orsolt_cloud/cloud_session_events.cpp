#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view waiting_for_approval_text = "Waiting for approval in your browser\u2026";

// Nobody is signed in: the account goes, with any code still shown and the status line, which
// tells only of work under way.
void end_sign_in(OrsoltCloud& cloud) {
    cloud.account.reset();
    cloud.switching_team_id.reset();
    cloud.authorization_pending.reset();
    cloud.connecting = true;
    cloud.offline = false;
    cloud.status_text.reset();
    cloud.forget_tag_and_driver_choices();
    // The Downloaded Content user and team filters were chosen for the session that ended.
    cloud.download_filters.user.reset();
    cloud.download_filters.team.reset();
    cloud.downloads_key.clear();
}

// The choices made among another team's tracks, tags, events and drivers go, and so do the rows
// that team's collections listed. A team switch forgot its tracks and event already; a reload
// whose team the account no longer has comes here alone.
void forget_other_team_choices(OrsoltCloud& cloud) {
    for (CollectionBrowseState& collection : cloud.collections) {
        collection.track_filter_value.reset();
        collection.track_select.select_value("");
        if (collection.extra_filter) {
            collection.extra_filter->chosen.clear();
            collection.extra_filter->state.chosen.clear();
        }
    }
    cloud.collections_event_filter.reset();
    cloud.collections_event_select.select_value("");
    cloud.driver_chosen.reset();
    cloud.driver_choice = {};
    cloud.loaded = {};
}

// The team's resources arrived: its tag and driver options come again, and the choices made
// among another team's values go with them.
void take_team_resources(OrsoltCloud& cloud, const std::string& team) {
    if (cloud.account && cloud.account->active_team_id != team)
        forget_other_team_choices(cloud);
    for (CollectionBrowseState& collection : cloud.collections) {
        if (collection.extra_filter)
            collection.extra_filter->options.clear();
    }
    cloud.driver_options.clear();
    cloud.content_key.clear();
}

}  // namespace

bool apply_session_event(OrsoltCloud& cloud, const CloudSessionEvent& event) {
    if (const auto* signed_in = std::get_if<SessionSignedIn>(&event);
        signed_in && cloud.switching_team_id &&
        signed_in->requested_team != cloud.switching_team_id) {
        return false;
    }
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SessionStatusText>) {
                cloud.status_text = e.text;
            } else if constexpr (std::is_same_v<E, AuthorizationPending>) {
                cloud.authorization_pending = e;
                cloud.status_text = std::string(waiting_for_approval_text);
            } else if constexpr (std::is_same_v<E, SessionSignedIn>) {
                take_team_resources(cloud, e.account.active_team_id);
                cloud.account = e.account;
                cloud.switching_team_id.reset();  // the team switched to has its account now
                cloud.connecting = false;
                cloud.offline = false;
                cloud.session_reset = false;
                cloud.authorization_pending.reset();
                cloud.status_text.reset();
            } else if constexpr (std::is_same_v<E, SessionAuthenticated>) {
                // Someone is signed in: the code prompt goes, and the browser is no longer
                // connecting while the account's teams and events load.
                cloud.connecting = false;
                cloud.authorization_pending.reset();
            } else if constexpr (std::is_same_v<E, SessionSignedOut>) {
                end_sign_in(cloud);
            } else if constexpr (std::is_same_v<E, SessionExpired>) {
                end_sign_in(cloud);
            } else if constexpr (std::is_same_v<E, SignInFailed>) {
                // A failed sign-in leaves an earlier session as it was. Its text goes with the
                // session change to whoever shows the sign-in: the status line is for work under
                // way.
                cloud.authorization_pending.reset();
                cloud.status_text.reset();
            } else if constexpr (std::is_same_v<E, SessionNotRestored>) {
                // The stored session may still be good: the cloud could not be reached. Only
                // local content is shown until a sign-in or a reload gets through.
                telemetry::module_logger("kelvanor_desk::orsolt_cloud")
                    ->warn("Orsolt Cloud session not restored: {}", e.text);
                cloud.offline = true;
                cloud.status_text.reset();
            } else {
                // The credential store could not be read: the session is forgotten and the
                // reason stays in the log. Nothing is under way, so the status line stays empty.
                telemetry::module_logger("kelvanor_desk::orsolt_cloud")
                    ->warn("Orsolt Cloud session could not be read: {}", e.text);
                end_sign_in(cloud);
            }
        },
        event);
    return true;
}

}  // namespace kelvanor::desk
