/*
 * Turns SIGTERM and SIGINT into calls of a callback on a dedicated thread. The constructor blocks
 * both signals and has them delivered through a signalfd, which the thread polls together with an
 * eventfd used to stop it. Threads inherit the signal mask, so construct this before starting
 * others; a thread with the signals unblocked could take one with its default action.
 */
#include "kelvanor-desk/main/quit_signals.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <thread>

#include <spdlog/spdlog.h>

#include "kelvanor-platform/thread_name.hpp"

namespace kelvanor::desk {

struct QuitSignals::State {
    sigset_t signals{};
    int signal_fd = -1;
    int stop_fd = -1;
    std::thread thread;
};

namespace {

// Runs the callback on this thread, once for each signal read, and keeps watching afterwards.
void watch(int signal_fd, int stop_fd, const std::function<void()>& on_signal) {
    platform::set_current_thread_name("kelvanor-signals");
    while (true) {
        pollfd entries[2] = {{signal_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            continue;  // interrupted
        }
        // Tested first, so a signal that arrives together with the stop is not reported.
        if (entries[1].revents != 0) {
            return;
        }
        signalfd_siginfo info{};
        if (::read(signal_fd, &info, sizeof info) == sizeof info) {
            // A quit nobody asked for in the window is traced to whoever sent it.
            spdlog::info("Quitting on signal {} from process {}", info.ssi_signo, info.ssi_pid);
            on_signal();
        }
    }
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> on_signal) : state_(std::make_unique<State>()) {
    sigemptyset(&state_->signals);
    sigaddset(&state_->signals, SIGTERM);
    sigaddset(&state_->signals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &state_->signals, nullptr);
    state_->signal_fd = ::signalfd(-1, &state_->signals, SFD_CLOEXEC);
    state_->stop_fd = ::eventfd(0, EFD_CLOEXEC);
    if (state_->signal_fd < 0 || state_->stop_fd < 0) {
        return;  // the signals stay blocked and pending: the program then ends only by its Quit
    }
    state_->thread =
        std::thread([fd = state_->signal_fd, stop = state_->stop_fd,
                     on_signal = std::move(on_signal)] { watch(fd, stop, on_signal); });
}

// The join comes before the closes so that the thread never polls a closed descriptor. The
// callback must not destroy this object, as the thread would then join itself.
QuitSignals::~QuitSignals() {
    if (state_->thread.joinable()) {
        const std::uint64_t one = 1;
        (void)::write(state_->stop_fd, &one, sizeof one);  // an eventfd write cannot fail here
        state_->thread.join();
    }
    for (const int fd : {state_->signal_fd, state_->stop_fd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::pthread_sigmask(SIG_UNBLOCK, &state_->signals, nullptr);
}

}  // namespace kelvanor::desk
