/*
 * Runs a real SecondaryLaunchReceiver on a launch socket and sends it two requests through the
 * forwarding code a second start uses. A temporary directory serves as XDG_RUNTIME_DIR from before
 * the socket is bound until the receiver is gone. The callback collects requests under a mutex,
 * and the test waits on a condition variable until both are there.
 */
#include "kelvanor-desk/launch_request/secondary_launch_receiver.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-desk/launch_request/launch_forwarding.hpp"

namespace kelvanor::desk {
namespace {

// The receiver sleeps until a client connects: each forwarded request arrives, and stopping it
// wakes it at once rather than at its next look.
TEST(SecondaryLaunchReceiver, DeliversEachForwardedRequestAndStopsWhileAsleep) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array, and
    // the path is taken from it only afterwards.
    char pattern[] = "/tmp/kelvanor-receiver-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr) << std::strerror(errno);
    const std::filesystem::path runtime = pattern;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    constexpr std::string_view endpoint = "kelvanor.test.v1.receiver";
    auto listener = application::LaunchSocket::bind(endpoint);
    ASSERT_TRUE(listener.has_value()) << listener.error().message;

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<LaunchRequest> delivered;
    {
        // The callback uses mutex, arrived and delivered by reference, so they are declared
        // outside this scope and outlive the receiver.
        SecondaryLaunchReceiver receiver(std::move(*listener), [&](LaunchRequest request) {
            const std::lock_guard lock(mutex);
            delivered.push_back(std::move(request));
            arrived.notify_all();
        });
        const LaunchRequest first{.files = {"/data/one.ibt"}};
        const LaunchRequest second{.files = {}, .urls = {}, .track = "/data/circuit.ktrck"};
        const auto address = application::LaunchSocket::address(endpoint);
        ASSERT_TRUE(address.has_value()) << address.error().message;
        for (const LaunchRequest& request : {first, second}) {
            ASSERT_TRUE(forward_launch_to_running_instance(request, *address));
        }
        // Declared after the receiver, the lock is released before the receiver is destroyed, so a
        // callback is not left blocked on the mutex while it stops.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30),
                                     [&] { return delivered.size() == 2; }));
        EXPECT_EQ(delivered[0], first);
        EXPECT_EQ(delivered[1], second);
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace kelvanor::desk
