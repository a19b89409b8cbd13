/*
 * Holds the current cloud access token and hands out worker requests bound to the sign-in
 * generation it was published under. A token counts only while its generation equals the shared
 * counter and its expiry lies beyond a margin, so moving the counter on disables it without
 * clearing the slot.
 */
#include "kelvanor-application/features/cloud_authorization_slot.hpp"

namespace kelvanor::application {
namespace {

bool valid_with_margin(const CloudAuthorization& authorization, CloudClock::time_point now) {
    // The comparison is strict: if the margin were 60 s, a token expiring in exactly 60 s would be
    // refused and one expiring in 61 s accepted.
    return now + cloud_token_margin < authorization.expires_at;
}

}  // namespace

CloudAuthorizationSlot::CloudAuthorizationSlot(std::string endpoint,
                                               std::shared_ptr<JobToken::Generation> generation)
    : endpoint_(std::move(endpoint)), generation_(std::move(generation)) {}

void CloudAuthorizationSlot::publish(std::uint64_t generation, std::string access_token,
                                     std::optional<CloudClock::time_point> expires_at) {
    // A token that arrives for a generation no longer current is dropped and the stored one stays.
    if (generation != generation_->current.load()) {
        return;
    }
    current_.store(std::make_shared<const CloudAuthorization>(CloudAuthorization{
        .access_token = std::move(access_token),
        .expires_at = expires_at.value_or(CloudClock::now() + cloud_token_default_life),
        .generation = generation}));
}

CloudUsability CloudAuthorizationSlot::usable() const {
    const std::uint64_t generation = generation_->current.load();
    // The pointer is loaded once, so the null, generation and expiry tests look at the same
    // authorization even if publish swaps it meanwhile.
    const auto authorization = current_.load();
    return CloudUsability{.generation = generation,
                          .usable = authorization && authorization->generation == generation &&
                                    valid_with_margin(*authorization, CloudClock::now())};
}

std::expected<CloudWorkerRequest, ApplicationError> CloudAuthorizationSlot::authorize(
    Json request) const {
    const auto authorization = current_.load();
    if (!authorization || authorization->generation != generation_->current.load() ||
        !valid_with_margin(*authorization, CloudClock::now())) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable,
            "Orsolt Cloud authorization is unavailable or needs refreshing. Open Orsolt Cloud in "
            "Kelvanor and sign in or refresh the connection."));
    }
    // The lease takes the generation and expiry of the authorization tested above, and is checked
    // once itself before the access token is handed out.
    JobToken token =
        JobToken::lease(authorization->generation, generation_, authorization->expires_at);
    if (auto alive = ensure_job_not_cancelled(token); !alive) {
        return std::unexpected(alive.error());
    }
    return CloudWorkerRequest{.endpoint = endpoint_,
                              .access_token = authorization->access_token,
                              .authorization_generation = authorization->generation,
                              .request = std::move(request),
                              .token = std::move(token)};
}

}  // namespace kelvanor::application
