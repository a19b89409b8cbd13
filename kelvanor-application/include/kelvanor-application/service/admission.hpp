#pragma once

#include <chrono>
#include <map>
#include <mutex>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// Token buckets of the request rate limits: one global bucket and one per
// active client. Used under its own lock.
class RequestRateLimiter {
  public:
    explicit RequestRateLimiter(bool enabled = true) : enabled_(enabled) {}

    // Takes one token from the client's bucket and one from the global bucket,
    // or refuses with busy and the limit that was hit.
    std::expected<void, ApplicationError> admit(const Uuid& client,
                                                std::chrono::steady_clock::time_point now);

    void set_enabled(bool enabled);

  private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point refilled;
    };
    static void refill(Bucket& bucket, double capacity, double per_second,
                       std::chrono::steady_clock::time_point now);

    std::mutex mutex_;
    bool enabled_;
    bool started_ = false;
    Bucket global_;
    std::map<Uuid, Bucket> clients_;
    std::map<Uuid, std::chrono::steady_clock::time_point> last_seen_;
};

inline constexpr double global_bucket_capacity = 64;
inline constexpr double global_refill_per_second = 32;
inline constexpr double client_bucket_capacity = 32;
inline constexpr double client_refill_per_second = 16;
inline constexpr std::size_t active_client_limit = 64;

}  // namespace kelvanor::application
