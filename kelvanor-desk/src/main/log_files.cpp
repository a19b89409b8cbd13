/*
 * Names a log file after the program's start time and creates it under a name nobody has taken
 * yet, handing back its path and open descriptor, or nothing when the folder or the file cannot be
 * made.
 */
#include "kelvanor-desk/main/log_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "kelvanor-platform/new_file_modes.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view log_prefix = "kelvanor-";
constexpr std::string_view log_extension = ".log";

}  // namespace

// 1,500 ms after the epoch gives "kelvanor-1500"; a clock set before the epoch gives "kelvanor-0",
// so no minus sign gets into the name.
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
        // O_EXCL makes the check and the creation one step, so two programs with the same stem
        // never share a file.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   platform::new_file_mode);
        if (fd >= 0) {
            return OpenLogFile{path, fd};
        }
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
