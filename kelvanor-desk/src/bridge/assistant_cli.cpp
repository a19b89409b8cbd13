#include "kelvanor-desk/bridge/assistant_cli.hpp"

namespace kelvanor::desk {

std::string_view cli_client_name(CliClient client) {
    return client == CliClient::ClaudeCode ? "Claude Code" : "Codex";
}

std::string_view cli_client_command(CliClient client) {
    return client == CliClient::ClaudeCode ? "claude" : "codex";
}

}  // namespace kelvanor::desk
