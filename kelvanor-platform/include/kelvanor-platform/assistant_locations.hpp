#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// Where the assistant clients' command-line programs may be installed.
namespace kelvanor::platform {

// At most this many candidates are returned: each one found is later run
// (for up to 45 s) to ask its version, so a long PATH must not become a long
// list of programs to start.
inline constexpr std::size_t assistant_candidate_limit = 4;

// The existing, executable regular files named `command_name` (such as
// "claude" or "codex") in the absolute entries of PATH, in order, then in
// ~/.local/bin; links count by their target. Relative and empty PATH entries
// are skipped, since they would resolve against whatever folder the program
// happens to run in. Repeats of one path are kept once.
std::vector<std::filesystem::path> assistant_executable_candidates(std::string_view command_name);

}  // namespace kelvanor::platform
