/*
 * Starts external programs from an explicit argument list and reads their output line by line. A
 * caller starts the program, hands its output descriptor to a LineReader, reads to the end and
 * then judges the wait status.
 */
#include "child_program.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::media {

std::expected<platform::ChildProcess, platform::SpawnError> start_program(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    bool keep_standard_error) {
    // Looked up beforehand so that a missing program is reported as ENOENT without a spawn being
    // tried.
    const auto resolved = platform::find_program_on_search_path(program);
    if (!resolved) {
        platform::SpawnError error;
        static_cast<platform::OsError&>(error) = platform::os_error(ENOENT);
        return std::unexpected(error);
    }
    // By convention the first argument is the program itself, so the caller's arguments start at
    // the second place.
    std::vector<std::string> argv{resolved->string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The media programs are the user's own tools: no memory ceiling or
    // priority change, unlike the analysis worker.
    platform::ContainmentOptions options;
    options.contain = false;
    options.inherit_standard_error = keep_standard_error;
    auto child = platform::spawn_contained_process(*resolved, argv, options);
    if (child) {
        // The programs read keys from standard input; an empty one keeps them quiet.
        ::close(child->release_stdin());
    }
    return child;
}

std::string describe_spawn_error(const platform::SpawnError& error) {
    return fmt::format("SpawnError {{ step: {}, code: {}, message: \"{}\" }}",
                       error.step == platform::SpawnStep::start ? "start" : "containment",
                       error.code, error.message);
}

// A program ended by a signal fails WIFEXITED, and its exit code is then not consulted.
bool exited_successfully(const std::expected<int, platform::OsError>& wait_status) {
    return wait_status && *wait_status >= 0 && WIFEXITED(*wait_status) &&
           WEXITSTATUS(*wait_status) == 0;
}

LineReader::~LineReader() {
    close();
}

void LineReader::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close, such as the destructor's, do nothing instead of closing a reused
        // descriptor number.
        fd_ = -1;
    }
}

// Hands out buffered lines before reading more, without their newline. Output of "a\nb" gives "a",
// then "b", then false.
bool LineReader::next(std::string& line) {
    while (true) {
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            line.assign(buffer_, 0, end);
            buffer_.erase(0, end + 1);
            return true;
        }
        if (ended_ || fd_ < 0) {
            if (buffer_.empty()) {
                return false;
            }
            line = std::move(buffer_);
            // A moved-from string has unspecified content; without the clear, the last line could
            // be returned again.
            buffer_.clear();
            return true;
        }
        char chunk[8192];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        // A signal interrupted the read before any data came, so it is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // End and error are treated alike: the next pass hands out any unterminated rest.
            ended_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace kelvanor::media
