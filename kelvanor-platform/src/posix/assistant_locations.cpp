/*
 * Lists the executable files of a given command name, first in PATH order and then in the home
 * folder's `.local/bin`, so earlier candidates are the ones the search path prefers.
 */
#include "kelvanor-platform/assistant_locations.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kelvanor::platform {
namespace {

namespace fs = std::filesystem;

bool is_executable_file(const fs::path& path) {
    std::error_code error;
    // Folders usually pass X_OK too, so the regular-file test must stay; the error_code form makes
    // an unreadable path count as no match instead of throwing.
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<fs::path> path_entries() {
    std::vector<fs::path> entries;
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return entries;
    }
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        // Without a colon this takes the whole rest, so the last entry is handled before the
        // return: "/usr/bin::bin:/opt" gives /usr/bin and /opt.
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            entries.emplace_back(entry);
        }
        if (colon == std::string_view::npos) {
            return entries;
        }
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::vector<fs::path> assistant_executable_candidates(std::string_view command_name) {
    std::vector<fs::path> folders = path_entries();
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        folders.emplace_back(fs::path(home) / ".local/bin");
    }
    std::vector<fs::path> candidates;
    for (const fs::path& folder : folders) {
        // Normalised before comparing, so neighbouring entries "/usr/bin" and "/usr/./bin" give
        // one candidate.
        const fs::path candidate = (folder / std::string(command_name)).lexically_normal();
        if (!is_executable_file(candidate) ||
            (!candidates.empty() && candidates.back() == candidate)) {
            continue;
        }
        candidates.push_back(candidate);
    }
    return candidates;
}

}  // namespace kelvanor::platform
