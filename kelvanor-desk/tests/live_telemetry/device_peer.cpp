/*
 * Runs the test device as a node child process and talks to it over two pipes, one JSON record a
 * line. The constructor starts the process with its settings as a JSON argument; answer writes an
 * offer and waits for the reply, and wait_for filters what next_record reads from the output. The
 * members pid_, input_ and output_ use -1 for "none", which lets kill, close_input and the
 * destructor run in any order without closing or signalling twice.
 */
#include "device_peer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace kelvanor::desk::live::testing {

void write_frames(const std::filesystem::path& file, const std::vector<std::string>& frames) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& frame : frames) {
        // The length is split by shifts, so the file is little-endian on any host: a frame of 300
        // bytes gets the prefix 2c 01 00 00.
        const auto length = static_cast<std::uint32_t>(frame.size());
        const char prefix[4] = {
            static_cast<char>(length & 0xff), static_cast<char>((length >> 8) & 0xff),
            static_cast<char>((length >> 16) & 0xff), static_cast<char>((length >> 24) & 0xff)};
        out.write(prefix, 4);
        out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
}

DevicePeer::DevicePeer(const DevicePeerOptions& options) {
    // Close-on-exec, and every other descriptor closed in the child: no other child of the test
    // holds the device's input open, so the device sees its end as soon as the test is gone.
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "the device peer's input pipe");
    }
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        // close may change errno, so the cause is saved first. The pipes are closed by hand
        // because the destructor does not run for an object whose constructor throws.
        const int error = errno;
        close(to_child[0]);
        close(to_child[1]);
        throw std::system_error(error, std::generic_category(), "the device peer's output pipe");
    }
    const std::string config = Json{{"label", options.label},
                                    {"id", options.id},
                                    {"frames", options.frames.string()},
                                    {"mode", options.mode},
                                    {"count", options.count},
                                    {"interval_ms", options.interval_ms}}
                                   .dump();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so descriptors 0 and 1 survive into node while the
    // originals do not.
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // An inherited NODE_PATH is dropped so that the entry added below is the only one.
        if (std::strncmp(*entry, "NODE_PATH=", 10) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(std::string("NODE_PATH=") + KELVANOR_LIVE_PEER_MODULES);
    // The pointers are collected only after environment is complete, since a reallocation could
    // move the strings and leave them dangling. The list must end with a null pointer.
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string node = "node";
    std::string script = KELVANOR_LIVE_PEER_SCRIPT;
    std::vector<char*> argv{node.data(), script.data(), const_cast<char*>(config.c_str()), nullptr};
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here; if this process kept the output's write end, reading would
    // never see the end of the stream after the device exits.
    close(to_child[0]);
    close(from_child[1]);
    if (spawned != 0) {
        // A test whose device never started says so, instead of waiting for frames that
        // cannot come.
        close(to_child[1]);
        close(from_child[0]);
        pid_ = -1;
        throw std::system_error(spawned, std::generic_category(),
                                "could not start the device peer");
    }
    input_ = to_child[1];
    output_ = from_child[0];
}

DevicePeer::~DevicePeer() {
    kill();
    if (input_ >= 0) {
        close(input_);
    }
    if (output_ >= 0) {
        close(output_);
    }
}

void DevicePeer::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Reaping the child leaves no zombie, and clearing pid_ then keeps a later call from
        // signalling a process that has been given the same id.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void DevicePeer::close_input() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

bool DevicePeer::wait_ended(std::chrono::milliseconds limit) {
    if (pid_ <= 0) {
        return true;
    }
    // Through the system call: this glibc's <sys/pidfd.h> declares it without C linkage.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (process < 0) {
        return false;
    }
    // A process descriptor becomes readable when its process ends, which gives a wait with a time
    // limit that waitpid lacks. Any other outcome of poll counts as not ended and leaves pid_ set,
    // so the destructor still kills the child.
    pollfd ended{process, POLLIN, 0};
    const bool gone = poll(&ended, 1, static_cast<int>(limit.count())) == 1;
    close(process);
    if (gone) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    return gone;
}

std::optional<Json> DevicePeer::next_record(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Buffered lines are served before the time is checked, so a record already read is
        // returned even with a limit of zero. One read may bring several lines or part of one; the
        // remainder stays in buffered_ for the next call. A line that is not valid JSON is
        // skipped.
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            const std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            auto record = Json::parse(line, nullptr, false);
            if (!record.is_discarded()) {
                return record;
            }
            continue;
        }
        // The time left is worked out anew on each round, so skipped lines and partial reads do
        // not extend the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || output_ < 0) {
            return std::nullopt;
        }
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char chunk[65536];
        const ssize_t read = ::read(output_, chunk, sizeof chunk);
        if (read <= 0) {
            return std::nullopt;
        }
        buffered_.append(chunk, static_cast<std::size_t>(read));
    }
}

std::optional<Json> DevicePeer::wait_for(const std::string& key, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto record = next_record(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (!record) {
            return std::nullopt;
        }
        // Records without the key are consumed and lost to later calls. An error record also ends
        // the wait, so a caller must check that its key is present, as answer does.
        if (record->contains(key) || record->contains("error")) {
            return record;
        }
    }
    return std::nullopt;
}

std::string DevicePeer::answer(const std::string& offer) {
    const std::string line = Json{{"offer", offer}}.dump() + "\n";
    if (input_ < 0 ||
        write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return {};
    }
    auto record = wait_for("answer");
    if (!record || !record->contains("answer")) {
        return {};
    }
    return record->at("answer").get<std::string>();
}

}  // namespace kelvanor::desk::live::testing
