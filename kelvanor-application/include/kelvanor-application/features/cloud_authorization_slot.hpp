#pragma once

// The one place where operations that reach the cloud through the analysis
// worker take the current access token: the cloud session publishes a token
// for the current authorization generation, and a request built from it
// carries a job token that reads as cancelled as soon as the generation moves
// on or the token runs out. The operations never sign in or refresh tokens.
//
// The access token is a secret: it travels only inside the worker request
// and is never logged, shown in a job status or put into an error.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

using CloudClock = std::chrono::steady_clock;

// A token is used only while it stays valid this much longer.
inline constexpr std::chrono::seconds cloud_token_margin{10};
// The life of a token published without an expiry.
inline constexpr std::chrono::seconds cloud_token_default_life{300};

struct CloudAuthorization {
    std::string access_token;
    CloudClock::time_point expires_at;
    std::uint64_t generation = 0;
};

// What the analysis worker needs to make one cloud call.
struct CloudWorkerRequest {
    std::string endpoint;
    std::string access_token;
    std::uint64_t authorization_generation = 0;
    Json request;
    JobToken token;
};

struct CloudUsability {
    std::uint64_t generation = 0;
    bool usable = false;
};

class CloudAuthorizationSlot {
  public:
    // `generation` is the owner's counter, which the owner alone advances.
    CloudAuthorizationSlot(std::string endpoint, std::shared_ptr<JobToken::Generation> generation);

    // Drops a token of another generation; without an expiry it lasts 300 s.
    void publish(std::uint64_t generation, std::string access_token,
                 std::optional<CloudClock::time_point> expires_at = std::nullopt);
    CloudUsability usable() const;
    // unavailable "Orsolt Cloud authorization is unavailable or needs refreshing. Open Orsolt
    // Cloud in Kelvanor and sign in or refresh the connection." without a token valid for 10
    // more seconds in the current generation; cancelled "The job was cancelled." when the new
    // job token already reads as cancelled.
    std::expected<CloudWorkerRequest, ApplicationError> authorize(Json request) const;

    const std::string& endpoint() const { return endpoint_; }

  private:
    std::string endpoint_;
    std::shared_ptr<JobToken::Generation> generation_;
    std::atomic<std::shared_ptr<const CloudAuthorization>> current_;
};

}  // namespace kelvanor::application
