#include "kelvanor-application/features/cloud_session.hpp"

namespace kelvanor::application {

CloudSession::CloudSession(std::string endpoint)
    : generation_(std::make_shared<JobToken::Generation>()),
      source_(std::make_shared<CloudAuthorizationSlot>(std::move(endpoint), generation_)) {}

void CloudSession::publish(std::uint64_t generation, std::string access_token,
                           std::optional<CloudClock::time_point> expires_at) {
    source_->publish(generation, std::move(access_token), expires_at);
}

void CloudSession::end(std::uint64_t generation) {
    // Only the sign-in that is current moves the counter on, so a late end of an older one
    // cannot end a newer sign-in.
    generation_->current.compare_exchange_strong(generation, generation + 1);
}

}  // namespace kelvanor::application
