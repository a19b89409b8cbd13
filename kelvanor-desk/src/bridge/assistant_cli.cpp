/*
 * Gives a CLI client's display name; anything but ClaudeCode reads as Codex.
 */
#include "kelvanor-desk/bridge/assistant_cli.hpp"

namespace kelvanor::desk {

std::string_view cli_client_name(CliClient client) {
    return client == CliClient::ClaudeCode ? "Claude Code" : "Codex";
}

}  // namespace kelvanor::desk
