#pragma once
// The assistant clients with a command-line program, through which this installation's plugin is
// installed, and their names as the user reads them.

#include <string_view>

namespace kelvanor::desk {

enum class CliClient { ClaudeCode, Codex };

// "Claude Code" or "Codex".
std::string_view cli_client_name(CliClient client);

}  // namespace kelvanor::desk
