#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

namespace kelvanor::desk {
namespace {

// Nobody is signed in: the account goes, with any code still shown.
void end_sign_in(OrsoltCloud& cloud, std::optional<std::string> status) {
    cloud.account.reset();
    cloud.switching_team_id.reset();
    cloud.authorization_pending.reset();
    cloud.signed_out = true;
    cloud.status_text = std::move(status);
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
                cloud.status_text.reset();
            } else if constexpr (std::is_same_v<E, SessionSignedIn>) {
                cloud.account = e.account;
                cloud.switching_team_id.reset();  // the team switched to has its account now
                cloud.signed_out = false;
                cloud.session_reset = false;
                cloud.authorization_pending.reset();
                cloud.status_text.reset();
            } else if constexpr (std::is_same_v<E, SessionSignedOut>) {
                end_sign_in(cloud, std::nullopt);
            } else if constexpr (std::is_same_v<E, SessionExpired>) {
                end_sign_in(cloud, std::string(session_expired_message));
            } else if constexpr (std::is_same_v<E, SignInFailed>) {
                // A failed sign-in leaves an earlier session as it was.
                cloud.authorization_pending.reset();
                cloud.status_text = e.text;
            } else {
                end_sign_in(cloud, e.text);  // unreadable store, or not restored
            }
        },
        event);
    return true;
}

}  // namespace kelvanor::desk
