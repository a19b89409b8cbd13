#include "kelvanor-platform/contained_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kelvanor::platform {
namespace {

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// The child's niceness is raised from this process's own, which a test run may already have
// raised.
std::string niceness_after(int increment) {
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    return std::to_string(std::min(own + increment, 19)) + "\n";
}

ChildProcess spawn_shell(const std::string& script, ContainmentOptions options = {}) {
    auto child = spawn_contained_process("/bin/sh", {"/bin/sh", "-c", script}, options);
    EXPECT_TRUE(child.has_value());
    return std::move(*child);
}

TEST(ContainedProcessTest, ConnectsStandardStreamsAndDiscardsStandardError) {
    ChildProcess child = spawn_shell("read line; echo \"got $line\"; echo noise >&2");
    const std::string input = "hello\n";
    ASSERT_EQ(::write(child.stdin_fd(), input.data(), input.size()),
              static_cast<ssize_t>(input.size()));
    ::close(child.release_stdin());
    EXPECT_EQ(read_all(child.stdout_fd()), "got hello\n");
    EXPECT_EQ(WEXITSTATUS(child.wait().value_or(-1)), 0);
}

TEST(ContainedProcessTest, AppliesPriorityAndMemoryCeiling) {
    ContainmentOptions options;
    options.memory_limit_bytes = 512ull << 20;
    // A contained shell cannot start nice as a process of its own: it becomes nice instead.
    ChildProcess child = spawn_shell("ulimit -d; exec nice", options);
    ::close(child.release_stdin());
    EXPECT_EQ(read_all(child.stdout_fd()), "524288\n" + niceness_after(10));
}

TEST(ContainedProcessTest, StandardErrorCanBeKeptOnAPipe) {
    ContainmentOptions options;
    options.capture_standard_error = true;
    ChildProcess child = spawn_shell("echo out; echo err >&2", options);
    ::close(child.release_stdin());
    ASSERT_GE(child.stderr_fd(), 0);
    EXPECT_EQ(read_all(child.stdout_fd()), "out\n");
    EXPECT_EQ(read_all(child.stderr_fd()), "err\n");
    EXPECT_EQ(spawn_shell("true").stderr_fd(), -1);
}

// Our standard error is a pipe here, so the child's own can be read from it.
TEST(ContainedProcessTest, StandardErrorCanBeLeftOnOurs) {
    int ours[2];
    ASSERT_EQ(::pipe(ours), 0);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(ours[1], STDERR_FILENO);
    ::close(ours[1]);
    ContainmentOptions options;
    options.inherit_standard_error = true;
    auto child = spawn_contained_process("/bin/sh", {"/bin/sh", "-c", "echo err >&2"}, options);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ASSERT_TRUE(child.has_value());
    ::close(child->release_stdin());
    EXPECT_EQ(child->stderr_fd(), -1) << "nothing of ours to read it from";
    EXPECT_EQ(WEXITSTATUS(child->wait().value_or(-1)), 0);
    EXPECT_EQ(read_all(ours[0]), "err\n");
    ::close(ours[0]);
}

TEST(ContainedProcessTest, ContainmentCanBeSwitchedOff) {
    ContainmentOptions options;
    options.contain = false;
    ChildProcess child = spawn_shell("nice", options);
    ::close(child.release_stdin());
    EXPECT_EQ(read_all(child.stdout_fd()), niceness_after(0));
}

TEST(ContainedProcessTest, InheritsNoOtherDescriptors) {
    // A descriptor without close-on-exec, like the event loop's sockets.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    ChildProcess child = spawn_shell("exec ls /proc/self/fd");
    ::close(child.release_stdin());
    // 0, 1, 2 and the descriptor ls opens to read the folder.
    EXPECT_EQ(read_all(child.stdout_fd()), "0\n1\n2\n3\n");
    ::close(leaked);
}

TEST(ContainedProcessTest, ExitIsSeenThroughThePidDescriptor) {
    ChildProcess child = spawn_shell("read line");
    EXPECT_EQ(child.has_exited(), false);
    EXPECT_GE(child.pidfd(), 0);
    ::close(child.release_stdin());
    for (int i = 0; i < 200 && child.has_exited() != true; ++i) {
        ::usleep(5000);
    }
    EXPECT_EQ(child.has_exited(), true);
}

// A pid descriptor that is no longer open tells nothing about the child: the question fails with
// the system's error rather than answering either way.
TEST(ContainedProcessTest, ExitCannotBeToldThroughAClosedPidDescriptor) {
    ChildProcess child = spawn_shell("read line");
    ASSERT_GE(child.pidfd(), 0);
    const int kept = ::dup(child.pidfd());
    ::close(child.pidfd());
    const auto exited = child.has_exited();
    ::dup2(kept, child.pidfd());  // the child's own descriptor again, for its destructor
    ::close(kept);
    ASSERT_FALSE(exited.has_value());
    EXPECT_EQ(exited.error().code, EBADF);
    EXPECT_EQ(child.has_exited(), false);
}

// Runs only inside the contained copy of this test program that the next test starts.
TEST(ContainedProcessTest, DISABLED_InsideContainmentThreadsStartButProcessesDoNot) {
    std::thread([] {}).join();  // throws when the thread is refused
    errno = 0;
    const pid_t forked = ::fork();
    if (forked == 0) {
        ::_exit(0);
    }
    EXPECT_EQ(forked, -1);
    EXPECT_EQ(errno, EPERM);
    char program[] = "/bin/true";
    char* const arguments[] = {program, nullptr};
    pid_t spawned = -1;
    EXPECT_EQ(::posix_spawn(&spawned, program, nullptr, nullptr, arguments, environ), EPERM);
}

TEST(ContainedProcessTest, AContainedChildMakesThreadsButNoFurtherProcess) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::vector<std::string> arguments = {self, "--gtest_also_run_disabled_tests",
                                                "--gtest_filter=ContainedProcessTest.DISABLED_"
                                                "InsideContainmentThreadsStartButProcessesDoNot"};
    for (const bool contain : {true, false}) {
        ContainmentOptions options;
        options.contain = contain;
        auto child = spawn_contained_process(self, arguments, options);
        ASSERT_TRUE(child.has_value()) << child.error().message;
        ::close(child->release_stdin());
        const std::string report = read_all(child->stdout_fd());
        const int status = child->wait().value_or(-1);
        ASSERT_TRUE(WIFEXITED(status)) << report;
        // Uncontained, the same copy starts its process and fails.
        EXPECT_EQ(WEXITSTATUS(status), contain ? 0 : 1) << report;
    }
}

TEST(ContainedProcessTest, MissingProgramIsReportedToTheCaller) {
    auto child = spawn_contained_process("/nonexistent/kelvanor_worker", {}, {});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().code, ENOENT);
    EXPECT_EQ(child.error().step, SpawnStep::start);
}

TEST(ContainedProcessTest, AFailedContainmentIsToldApartFromAFailedStart) {
    ContainmentOptions options;
    options.cpus = {CPU_SETSIZE - 1};  // a processor no machine here has
    auto child = spawn_contained_process("/bin/true", {}, options);
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().step, SpawnStep::containment);
    EXPECT_EQ(child.error().code, EINVAL);

    options.contain = false;  // the same processors are not asked for then
    auto uncontained = spawn_contained_process("/bin/true", {}, options);
    ASSERT_TRUE(uncontained.has_value()) << uncontained.error().message;
    EXPECT_EQ(WEXITSTATUS(uncontained->wait().value_or(-1)), 0);
}

}  // namespace
}  // namespace kelvanor::platform
