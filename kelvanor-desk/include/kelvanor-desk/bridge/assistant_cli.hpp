#pragma once
// The assistant clients with a command-line program, through which this installation's plugin is
// installed: their names as the user reads them and as their programs are called.

#include <string_view>

namespace kelvanor::desk {

enum class CliClient { ClaudeCode, Codex };

// "Claude Code" or "Codex".
std::string_view cli_client_name(CliClient client);
// The program's command name: "claude" or "codex".
std::string_view cli_client_command(CliClient client);

}  // namespace kelvanor::desk
