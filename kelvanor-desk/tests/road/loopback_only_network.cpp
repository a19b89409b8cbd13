/*
 * Reruns the current test in a forked child that has its own user and network namespaces, and
 * turns the child's exit status into an answer. The parent prepares the filter, id maps and
 * environment, forks and waits; the child enters the namespaces, maps its ids, raises loopback and
 * executes the same binary. An environment variable tells the rerun that it is the child.
 */
#include "road/loopback_only_network.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace kelvanor::desk::testing {
namespace {

constexpr const char* marker = "KELVANOR_TEST_LOOPBACK_ONLY_NETWORK";
// The child's exit when the network cannot be made (a user namespace refused, for example).
constexpr int no_network = 77;

bool write_all(const char* path, const char* text) {
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const std::size_t length = std::strlen(text);
    // The kernel takes an id map in a single write, so a short write counts as failure and isn't
    // continued.
    const bool written = ::write(file, text, length) == static_cast<ssize_t>(length);
    ::close(file);
    return written;
}

bool loopback_up() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(probe, SIOCGIFFLAGS, &request) == 0;
    // Adds IFF_UP to the flags just read, so the interface's other flags are kept.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(probe, SIOCSIFFLAGS, &request) == 0;
    ::close(probe);
    return up;
}

}  // namespace

// A test must ask this before calling the function below, which doesn't check the marker itself
// and would fork again inside the child.
bool in_loopback_only_network() {
    return std::getenv(marker) != nullptr;
}

std::optional<bool> passes_in_loopback_only_network(std::string& why) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Everything the child needs is made before the fork: after it, only system calls run.
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // Read before unshare, while the ids are still the outer ones: user 1000 gives "1000 1000 1",
    // mapping that one id to itself.
    const std::string user_map =
        std::to_string(::getuid()) + " " + std::to_string(::getuid()) + " 1";
    const std::string group_map =
        std::to_string(::getgid()) + " " + std::to_string(::getgid()) + " 1";
    const std::string marked = std::string(marker) + "=1";
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(marked.c_str()));
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, const_cast<char*>(filter.c_str()), nullptr};

    const pid_t child = ::fork();
    if (child < 0) {
        why = "no child process";
        return std::nullopt;
    }
    if (child == 0) {
        // Order matters: an unprivileged process may write gid_map only after setgroups is denied.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 ||
            !write_all("/proc/self/uid_map", user_map.c_str()) ||
            !write_all("/proc/self/setgroups", "deny") ||
            !write_all("/proc/self/gid_map", group_map.c_str()) || !loopback_up())
            ::_exit(no_network);
        ::execve(program, arguments, environment.data());
        ::_exit(no_network);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == no_network) {
        why = "no network namespace of its own for this user";
        return std::nullopt;
    }
    // A child killed by a signal counts as a failed run, not as a missing network.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kelvanor::desk::testing
