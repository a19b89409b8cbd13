#include "kelvanor-platform/contained_process.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

namespace kelvanor::platform {
namespace {

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

std::expected<Pipe, OsError> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::unexpected(last_os_error());
    }
    return Pipe{ends[0], ends[1]};
}

void close_if_open(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// What the child tells its parent through the report pipe before exec: each
// step as it ends, a failure with its errno. The pipe closes at exec.
enum class ChildReport : int { start_failed = 1, contained = 2, containment_failed = 3 };

struct ReportRecord {
    ChildReport report;
    int code;
};

void report_to_parent(int report_fd, ChildReport report, int code) {
    const ReportRecord record{report, code};
    [[maybe_unused]] auto written = ::write(report_fd, &record, sizeof record);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
// A failure writes its step and errno to the report pipe and ends the child.
[[noreturn]] void fail_in_child(int report_fd, ChildReport report = ChildReport::start_failed) {
    report_to_parent(report_fd, report, errno);
    ::_exit(127);
}

// The filter that keeps a contained child to one process: fork and vfork
// fail, and so does clone unless it makes a thread of the same process.
// clone3 passes its flags in memory the filter cannot read, so it answers
// ENOSYS, on which the C library makes its threads with clone instead. Calls
// of another system-call ABI (32-bit or x32 entry points) are all refused.
#if defined(__x86_64__)
constexpr std::uint32_t native_audit_arch = AUDIT_ARCH_X86_64;
constexpr std::uint32_t foreign_call_bit = 0x40000000;  // x32 calls carry it
#elif defined(__aarch64__)
constexpr std::uint32_t native_audit_arch = AUDIT_ARCH_AARCH64;
constexpr std::uint32_t foreign_call_bit = 0x40000000;  // no call has it
#else
#error "contained children need a process filter for this processor"
#endif
#ifdef __NR_fork
constexpr std::uint32_t fork_call = __NR_fork;
constexpr std::uint32_t vfork_call = __NR_vfork;
#else
// No such calls here; clone, tested before them, stands in and never reaches them.
constexpr std::uint32_t fork_call = __NR_clone;
constexpr std::uint32_t vfork_call = __NR_clone;
#endif
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "clone flags are read as the low word");

constexpr sock_filter one_process_filter[] = {
    /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_audit_arch, 1, 0),
    /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    /* 4 */ BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, foreign_call_bit, 7, 0),
    /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 2),
    /* 6 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
    /* 7 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 3, 4),
    /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 4, 0),
    /* 9 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fork_call, 2, 0),
    /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, vfork_call, 1, 0),
    /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    /* 12 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    /* 13 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
};

// The child may start no further process, as the worker never needs one;
// threads and its own exec stay allowed. Without new privileges, an
// unprivileged process may install the filter, and it outlives the exec.
bool refuse_further_processes() {
    const sock_fprog program{
        .len = static_cast<unsigned short>(std::size(one_process_filter)),
        .filter = const_cast<sock_filter*>(one_process_filter),
    };
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void contain_child(int report_fd, const ContainmentOptions& options, const cpu_set_t* cpus) {
    if (options.contain) {
        if (options.memory_limit_bytes > 0) {
            const rlimit limit{options.memory_limit_bytes, options.memory_limit_bytes};
            if (::setrlimit(RLIMIT_DATA, &limit) != 0) {
                fail_in_child(report_fd, ChildReport::containment_failed);
            }
        }
        if (options.nice_increment != 0) {
            errno = 0;
            if (::nice(options.nice_increment) == -1 && errno != 0) {
                fail_in_child(report_fd, ChildReport::containment_failed);
            }
        }
        if (cpus != nullptr && ::sched_setaffinity(0, sizeof *cpus, cpus) != 0) {
            fail_in_child(report_fd, ChildReport::containment_failed);
        }
        if (!refuse_further_processes()) {
            fail_in_child(report_fd, ChildReport::containment_failed);
        }
    }
    report_to_parent(report_fd, ChildReport::contained, 0);
}

SpawnError start_error(OsError error) {
    SpawnError spawn;
    spawn.code = error.code;
    spawn.message = std::move(error.message);
    spawn.step = SpawnStep::start;
    return spawn;
}

SpawnError containment_error(OsError error) {
    SpawnError spawn = start_error(std::move(error));
    spawn.step = SpawnStep::containment;
    return spawn;
}

// Reads the child's reports until exec closes the pipe; none when the program
// runs contained.
std::optional<SpawnError> read_child_reports(int report_fd) {
    bool contained = false;
    ReportRecord record{};
    while (true) {
        const ssize_t got = ::read(report_fd, &record, sizeof record);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(sizeof record))
            break;
        if (record.report == ChildReport::contained) {
            contained = true;
        } else if (record.report == ChildReport::containment_failed) {
            return containment_error(os_error(record.code));
        } else {
            return start_error(os_error(record.code));
        }
    }
    if (!contained)
        return containment_error(OsError{0, "The worker exited before containment."});
    return std::nullopt;
}

[[noreturn]] void run_child(const char* program, char* const* argv, const Pipe& input,
                            const Pipe& output, const Pipe& error, int report_fd, pid_t parent,
                            const ContainmentOptions& options, const cpu_set_t* cpus) {
    ::setpgid(0, 0);
    // The signal fires when the spawning *thread* ends, hence the rule to
    // spawn only from a long-lived thread.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        fail_in_child(report_fd);
    }
    if (::getppid() != parent) {
        ::_exit(127);  // the parent is already gone
    }
    contain_child(report_fd, options, cpus);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    const int error_fd = error.write_end >= 0             ? error.write_end
                         : options.inherit_standard_error ? STDERR_FILENO
                                                          : null_fd;
    if (null_fd < 0 || ::dup2(input.read_end, STDIN_FILENO) < 0 ||
        ::dup2(output.write_end, STDOUT_FILENO) < 0 || ::dup2(error_fd, STDERR_FILENO) < 0) {
        fail_in_child(report_fd);
    }
    // Keep the report pipe (close-on-exec) open past the sweep: move it to a
    // high descriptor first, then close everything else above standard error.
    const int high = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 1000);
    if (high < 0) {
        fail_in_child(report_fd);
    }
    ::close_range(3, static_cast<unsigned>(high) - 1, 0);
    ::close_range(static_cast<unsigned>(high) + 1, UINT_MAX, 0);
    ::execv(program, argv);
    fail_in_child(high);
}

}  // namespace

bool containment_enabled_by_default() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      reaped_(std::exchange(other.reaped_, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        ChildProcess previous(std::move(*this));
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        stdin_fd_ = std::exchange(other.stdin_fd_, -1);
        stdout_fd_ = std::exchange(other.stdout_fd_, -1);
        stderr_fd_ = std::exchange(other.stderr_fd_, -1);
        reaped_ = std::exchange(other.reaped_, false);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        kill();
        (void)wait();  // nothing to report to in a destructor
    }
    close_all();
}

void ChildProcess::close_all() {
    close_if_open(pidfd_);
    close_if_open(stdin_fd_);
    close_if_open(stdout_fd_);
    close_if_open(stderr_fd_);
}

int ChildProcess::release_stdin() {
    return std::exchange(stdin_fd_, -1);
}
int ChildProcess::release_stdout() {
    return std::exchange(stdout_fd_, -1);
}
int ChildProcess::release_stderr() {
    return std::exchange(stderr_fd_, -1);
}

std::expected<bool, OsError> ChildProcess::has_exited() const {
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    if (pidfd_ >= 0) {
        pollfd entry{pidfd_, POLLIN, 0};
        int ready = 0;
        while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
        }
        if (ready < 0) {
            return std::unexpected(last_os_error());
        }
        // poll reports a descriptor that is not open in place of failing on it.
        if ((entry.revents & POLLNVAL) != 0) {
            return std::unexpected(os_error(EBADF));
        }
        return ready > 0;
    }
    // A child that is no longer ours to wait for (reaped already, as when SIGCHLD is ignored, or
    // gone before its pidfd could be opened) has exited: waiting for it tells why.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == ECHILD) {
            return true;
        }
        return std::unexpected(last_os_error());
    }
    return info.si_pid == pid_;
}

void ChildProcess::kill() {
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
}

std::expected<int, OsError> ChildProcess::wait() {
    if (pid_ <= 0 || reaped_) {
        return 0;
    }
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // A failed wait leaves no child of ours behind under that number either.
    reaped_ = true;
    if (waited < 0) {
        return std::unexpected(last_os_error());
    }
    return status;
}

std::expected<ChildProcess, SpawnError> spawn_contained_process(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const ContainmentOptions& options) {
    // Everything the child needs is prepared before fork: it may not allocate.
    std::vector<std::string> owned = arguments;
    if (owned.empty()) {
        owned.push_back(program.string());
    }
    std::vector<char*> argv;
    for (auto& argument : owned) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string program_text = program.string();
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    for (const int cpu : options.cpus) {
        if (cpu >= 0 && cpu < CPU_SETSIZE) {
            CPU_SET(cpu, &cpus);
        }
    }
    const cpu_set_t* cpu_mask = options.cpus.empty() ? nullptr : &cpus;

    auto input = make_pipe();
    if (!input) {
        return std::unexpected(start_error(input.error()));
    }
    auto output = make_pipe();
    auto report = make_pipe();
    auto error_pipe = options.capture_standard_error ? make_pipe() : Pipe{};
    if (!output || !report || !error_pipe) {
        const OsError error = !output   ? output.error()
                              : !report ? report.error()
                                        : error_pipe.error();
        for (auto* pipe : {&*input, output ? &*output : nullptr, report ? &*report : nullptr,
                           error_pipe ? &*error_pipe : nullptr}) {
            if (pipe != nullptr) {
                close_if_open(pipe->read_end);
                close_if_open(pipe->write_end);
            }
        }
        return std::unexpected(start_error(error));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const OsError error = last_os_error();
        for (int* fd : {&input->read_end, &input->write_end, &output->read_end, &output->write_end,
                        &report->read_end, &report->write_end, &error_pipe->read_end,
                        &error_pipe->write_end}) {
            close_if_open(*fd);
        }
        return std::unexpected(start_error(error));
    }
    if (pid == 0) {
        run_child(program_text.c_str(), argv.data(), *input, *output, *error_pipe,
                  report->write_end, parent, options, cpu_mask);
    }
    close_if_open(input->read_end);
    close_if_open(output->write_end);
    close_if_open(error_pipe->write_end);
    close_if_open(report->write_end);

    ChildProcess child;
    child.pid_ = pid;
    child.stdin_fd_ = input->write_end;
    child.stdout_fd_ = output->read_end;
    child.stderr_fd_ = error_pipe->read_end;
    child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (child.pidfd_ >= 0) {
        ::fcntl(child.pidfd_, F_SETFD, FD_CLOEXEC);
    }

    auto failed = read_child_reports(report->read_end);
    close_if_open(report->read_end);
    if (failed) {
        (void)child.wait();  // the start failed; how the wait went adds nothing
        return std::unexpected(std::move(*failed));
    }
    return child;
}

}  // namespace kelvanor::platform
