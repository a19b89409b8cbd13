#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::platform {

// How a child program is held in: a memory ceiling, a lower priority, a set
// of CPUs, and no process of its own (it may make threads, but fork, vfork and
// clone of a new process fail with EPERM). `contain` false turns all of them
// off (sanitizer builds map far more address space than any sensible ceiling).
struct ContainmentOptions {
    bool contain = true;
    std::uint64_t memory_limit_bytes = 4ull << 30;
    int nice_increment = 10;
    std::vector<int> cpus;  // empty: keep the parent's affinity
    // Standard error to a pipe of ours (stderr_fd) instead of the null device.
    bool capture_standard_error = false;
    // Standard error left on ours, where the child's reports reach the user, instead of the null
    // device (unless it is captured).
    bool inherit_standard_error = false;
};

// False in sanitizer builds, true otherwise.
bool containment_enabled_by_default();

// Which step of a start failed: starting the program, or holding it in.
enum class SpawnStep { start, containment };

// A failed start: the system's error and the step it came from. A child that
// ended before it was contained is a containment failure with the text "The
// worker exited before containment." and code 0.
struct SpawnError : OsError {
    SpawnStep step = SpawnStep::start;
};

// A child process with its standard input and output connected to us. Its
// standard error is discarded. It dies with the thread that spawned it
// (parent-death signal), so spawn only from a long-lived thread.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills and reaps the child if it still runs.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // Readable once the child has exited; -1 when the kernel has no pidfd.
    int pidfd() const { return pidfd_; }
    // Our ends of the child's standard input and output; release hands them
    // over to the caller, who then closes them.
    int stdin_fd() const { return stdin_fd_; }
    int stdout_fd() const { return stdout_fd_; }
    // -1 unless the options captured standard error.
    int stderr_fd() const { return stderr_fd_; }
    int release_stdin();
    int release_stdout();
    int release_stderr();

    // True once the child has exited (does not reap it); the system's error
    // when it cannot be told.
    std::expected<bool, OsError> has_exited() const;
    // Sends SIGKILL to the child's process group.
    void kill();
    // Waits for the child and reaps it; gives its wait status, or the
    // system's error when there is nothing to wait for (with SIGCHLD ignored
    // the kernel reaps an exited child itself).
    std::expected<int, OsError> wait();

  private:
    friend std::expected<ChildProcess, SpawnError> spawn_contained_process(
        const std::filesystem::path&, const std::vector<std::string>&, const ContainmentOptions&);
    void close_all();
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    bool reaped_ = false;
};

// Starts the program with the arguments (argv[0] is the program path). In the
// child, before exec: its own process group, the parent-death signal, the
// containment of the options, standard error to /dev/null and every other
// descriptor closed (event-loop sockets are not close-on-exec); standard error
// is kept on a pipe, or left on ours, instead when the options ask for it. The child is
// contained before it runs any of the program, so a failure names its step.
std::expected<ChildProcess, SpawnError> spawn_contained_process(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const ContainmentOptions& options);

}  // namespace kelvanor::platform
