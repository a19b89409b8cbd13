#pragma once

// The program's cloud session as the analysis worker's cloud calls see it: it owns the cloud
// authorization source that the `cloud_catalog` feature reads, with the API endpoint and the
// shared authorization generation. The window's own sign-in publishes its access token here on
// every sign-in and refresh and ends the generation when the sign-in ends; until then the
// feature's status says nobody is signed in and every catalog call is refused with the sign-in
// text before a job is queued.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/features/cloud_authorization_slot.hpp"

namespace kelvanor::application {

class CloudSession {
  public:
    // `endpoint` is the cloud API the window signs in to.
    explicit CloudSession(std::string endpoint);

    // Shared with the readers; only the session publishes into it.
    std::shared_ptr<const CloudAuthorizationSlot> authorization_source() const { return source_; }

    // The sign-in whose tokens are published now.
    std::uint64_t generation() const { return generation_->current.load(); }
    // The access token of sign-in `generation`, dropped when that sign-in has ended; without an
    // expiry it is used for 300 s.
    void publish(std::uint64_t generation, std::string access_token,
                 std::optional<CloudClock::time_point> expires_at);
    // Ends sign-in `generation`: its token is no longer handed out and the jobs started under
    // it read as cancelled. A sign-in that has already ended changes nothing.
    void end(std::uint64_t generation);

  private:
    std::shared_ptr<JobToken::Generation> generation_;
    std::shared_ptr<CloudAuthorizationSlot> source_;
};

}  // namespace kelvanor::application
