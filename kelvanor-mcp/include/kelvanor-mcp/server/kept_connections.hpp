#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvanor::mcp {

// At most this many idle connections to the desktop program are kept.
inline constexpr std::size_t kept_connection_count = 2;

// Connections to the desktop program kept open between calls, each carrying
// one call at a time. A connection is handed out only while the service still
// holds it and well within the time the service keeps an idle one, so that
// the service does not close it under a call just sent.
class KeptConnections {
  public:
    using Clock = std::chrono::steady_clock;

    KeptConnections() = default;
    ~KeptConnections();
    KeptConnections(const KeptConnections&) = delete;
    KeptConnections& operator=(const KeptConnections&) = delete;

    // An idle connection ready for a call; the others found closed or stale are closed.
    std::optional<int> take(Clock::time_point now = Clock::now());
    // Keeps a connection after a call that left it reusable; closes it when enough are kept.
    void give_back(int fd, Clock::time_point now = Clock::now());

  private:
    struct Idle {
        int fd = -1;
        Clock::time_point since;
    };
    std::mutex mutex_;
    std::vector<Idle> idle_;  // the most recently used last
};

}  // namespace kelvanor::mcp
