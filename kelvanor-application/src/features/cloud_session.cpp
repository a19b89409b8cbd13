#include "kelvanor-application/features/cloud_session.hpp"

namespace kelvanor::application {

CloudSession::CloudSession(std::string endpoint)
    : generation_(std::make_shared<JobToken::Generation>()),
      source_(std::make_shared<CloudAuthorizationSlot>(std::move(endpoint), generation_)) {}

}  // namespace kelvanor::application
