#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// Where the assistant clients' command-line programs may be installed.
namespace kelvanor::platform {

// The existing, executable regular files named `command_name` (such as
// "claude" or "codex") in the absolute entries of PATH, in order, then in
// ~/.local/bin; links count by their target. Relative and empty PATH entries
// are skipped, since they would resolve against whatever folder the program
// happens to run in. A path found again right after itself is kept once; one
// found again later is kept there too. Every one found is returned, however
// many there are.
std::vector<std::filesystem::path> assistant_executable_candidates(std::string_view command_name);

}  // namespace kelvanor::platform
