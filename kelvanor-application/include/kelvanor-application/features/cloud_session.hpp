#pragma once

// The program's cloud session: it owns the cloud authorization source that
// the `cloud_catalog` feature reads, with the API endpoint and the shared
// authorization generation. This program has no sign-in flow, so the session
// stays signed out: the feature's status says so and every catalog call is
// refused with the sign-in text before a job is queued.

#include <memory>
#include <string>
#include <string_view>

#include "kelvanor-application/features/cloud_authorization_slot.hpp"

namespace kelvanor::application {

// The cloud API the session would sign in to; the analysis worker calls only
// the environments it knows.
inline constexpr std::string_view cloud_api_endpoint = "https://api.orsolt-cloud.invalid";

class CloudSession {
  public:
    explicit CloudSession(std::string endpoint = std::string(cloud_api_endpoint));

    // Shared with the readers; only the session publishes into it.
    std::shared_ptr<const CloudAuthorizationSlot> authorization_source() const { return source_; }

  private:
    std::shared_ptr<JobToken::Generation> generation_;
    std::shared_ptr<CloudAuthorizationSlot> source_;
};

}  // namespace kelvanor::application
