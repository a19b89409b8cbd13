#include "kelvanor-desk/main/log_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <vector>

#include "kelvanor-platform/new_file_modes.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view log_prefix = "kelvanor-";
constexpr std::string_view log_extension = ".log";

// When a run log's name says it was started, for ordering.
struct RunLogName {
    std::uint64_t start_ms = 0;
    int number = 0;
    std::filesystem::path path;
};

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<RunLogName> run_log_name(const std::filesystem::path& path) {
    const std::string file_name = path.filename().string();
    std::string_view name = file_name;
    if (!name.starts_with(log_prefix) || !name.ends_with(log_extension)) {
        return std::nullopt;
    }
    name.remove_prefix(log_prefix.size());
    name.remove_suffix(log_extension.size());
    const auto dash = name.find('-');
    auto start = decimal(name.substr(0, dash));
    if (!start) {
        return std::nullopt;
    }
    int number = 0;
    if (dash != std::string_view::npos) {
        auto suffix = decimal(name.substr(dash + 1));
        if (!suffix || *suffix < 1 || *suffix > numbered_log_names) {
            return std::nullopt;
        }
        number = static_cast<int>(*suffix);
    }
    return RunLogName{*start, number, path};
}

// Removes a run log unless a running program still holds it (its own log, or that of a start
// that has not ended yet); the lock taken here keeps it from being taken meanwhile.
bool remove_unless_held(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::error_code error;
        removed = std::filesystem::remove(path, error);
    }
    ::close(fd);
    return removed;
}

}  // namespace

std::string log_file_stem(std::chrono::system_clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch());
    return std::string(log_prefix) + std::to_string(std::max<std::int64_t>(ms.count(), 0));
}

std::optional<OpenLogFile> open_log_file(const std::filesystem::path& folder,
                                         const std::string& stem) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::nullopt;
    }
    for (int n = 0; n <= numbered_log_names; ++n) {
        const std::string name = n == 0
                                     ? stem + std::string(log_extension)
                                     : stem + "-" + std::to_string(n) + std::string(log_extension);
        const std::filesystem::path path = folder / name;
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   platform::new_file_mode);
        if (fd >= 0) {
            // Held for as long as the run writes it: pruning leaves a held log alone.
            (void)::flock(fd, LOCK_SH | LOCK_NB);  // a file system without locks prunes as before
            return OpenLogFile{path, fd};
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::size_t prune_log_files(const std::filesystem::path& folder, std::size_t keep) {
    std::vector<RunLogName> logs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) {
            continue;
        }
        if (auto name = run_log_name(entry.path())) {
            logs.push_back(std::move(*name));
        }
    }
    if (logs.size() <= keep) {
        return 0;
    }
    std::sort(logs.begin(), logs.end(), [](const RunLogName& a, const RunLogName& b) {
        return a.start_ms != b.start_ms ? a.start_ms > b.start_ms : a.number > b.number;
    });
    std::size_t removed = 0;
    for (std::size_t i = keep; i < logs.size(); ++i) {
        if (remove_unless_held(logs[i].path)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace kelvanor::desk
