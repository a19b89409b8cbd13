#include "kelvanor-mcp/server/kept_connections.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace kelvanor::mcp {
namespace {

using namespace std::chrono_literals;

// A connection's two ends: ours, kept, and the program's.
std::pair<int, int> connection() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {fds[0], fds[1]};
}

bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(KeptConnectionsTest, HandsOutOnlyConnectionsTheProgramStillHolds) {
    KeptConnections kept;
    const auto start = KeptConnections::Clock::now();
    EXPECT_FALSE(kept.take(start).has_value());

    const auto [ours, theirs] = connection();
    kept.give_back(ours, start);
    EXPECT_EQ(kept.take(start + 1s), ours);

    // Closed by the program, or with bytes nobody asked for: closed here too.
    kept.give_back(ours, start);
    ::close(theirs);
    EXPECT_FALSE(kept.take(start + 1s).has_value());
    EXPECT_FALSE(is_open(ours));

    const auto [chatty, chatty_peer] = connection();
    ASSERT_EQ(::write(chatty_peer, "x", 1), 1);
    kept.give_back(chatty, start);
    EXPECT_FALSE(kept.take(start).has_value());
    ::close(chatty_peer);
}

TEST(KeptConnectionsTest, StaleConnectionsAndThoseBeyondTheCountAreClosed) {
    KeptConnections kept;
    const auto start = KeptConnections::Clock::now();
    const auto [old_end, old_peer] = connection();
    kept.give_back(old_end, start);
    // Long idle: the program may be about to let it go under the next call.
    EXPECT_FALSE(kept.take(start + 6s).has_value());
    EXPECT_FALSE(is_open(old_end));

    std::pair<int, int> ends[kept_connection_count + 1];
    for (auto& end : ends) {
        end = connection();
        kept.give_back(end.first, start);
    }
    EXPECT_FALSE(is_open(ends[0].first));  // the least recently used went first
    EXPECT_EQ(kept.take(start), ends[kept_connection_count].first);
    for (const auto& end : ends) {
        ::close(end.second);
    }
    ::close(ends[kept_connection_count].first);
    ::close(old_peer);
}

}  // namespace
}  // namespace kelvanor::mcp
