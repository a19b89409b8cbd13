#include "kelvanor-mcp/server/kept_connections.hpp"

#include <unistd.h>

#include "kelvanor-application/ipc/endpoint.hpp"

namespace kelvanor::mcp {
namespace {

// Half the service's idle limit: a connection older than that is not trusted
// to outlive the call about to be sent on it.
constexpr auto usable_idle_time = application::kept_connection_idle_limit / 2;

}  // namespace

KeptConnections::~KeptConnections() {
    for (const Idle& idle : idle_) {
        ::close(idle.fd);
    }
}

std::optional<int> KeptConnections::take(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    while (!idle_.empty()) {
        const Idle idle = idle_.back();
        idle_.pop_back();
        if (now - idle.since < usable_idle_time && application::ipc_connection_is_idle(idle.fd)) {
            return idle.fd;
        }
        ::close(idle.fd);
    }
    return std::nullopt;
}

void KeptConnections::give_back(int fd, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (idle_.size() >= kept_connection_count) {
        ::close(idle_.front().fd);
        idle_.erase(idle_.begin());
    }
    idle_.push_back(Idle{fd, now});
}

}  // namespace kelvanor::mcp
