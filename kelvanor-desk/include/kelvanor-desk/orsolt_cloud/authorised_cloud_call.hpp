#pragma once
// One cloud API call of a runtime job by the session's token rules (a fresh token, one more try
// after a refresh when the cloud refused it), its failure turned into the text the user sees.
// The log names only the error's type: the text may quote what the cloud sent.

#include "kelvanor-desk/orsolt_cloud/cloud_error_texts.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

#include "orsolt-api-client/api_client.hpp"
#include "telemetry-lib/util/log.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace kelvanor::desk {

// Why a job can no longer act for its sign-in (ended, replaced, or its token not renewable);
// none while it can. A job asks before it reads its files and before it creates its import.
inline std::optional<std::string> lost_session_access(CloudSession& session) {
    auto grant = session.fresh_access_token();
    if (!grant) {
        return std::move(grant.error());
    }
    return std::nullopt;
}

template <typename Call>
auto authorised_cloud_call(CloudSession& session, Call call) -> std::expected<
    typename decltype(call(std::declval<const orsolt::api::ApiClient&>()))::value_type,
    std::string> {
    auto outcome = with_cloud_token(session, call);
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    if (!*outcome) {
        return std::unexpected(api_error_text(std::move(outcome->error())));
    }
    return std::move(**outcome);
}

// The same call made for a job: once the job's cancel flag is set the call is abandoned where it
// stands, a request in flight or a wait before trying again, so that a cancelled job ends now.
template <typename Call>
auto authorised_cloud_call(CloudSession& session, const orsolt::api::CancelFlag& cancel,
                           Call call) {
    const orsolt::api::ApiClient client = session.api_client().abandoned_when(cancel);
    return authorised_cloud_call(session,
                                 [&](const orsolt::api::ApiClient&) { return call(client); });
}

}  // namespace kelvanor::desk
