#pragma once

// The check after a client has installed the plugin: its listing must show
// `kelvanor@kelvanor` installed (for Claude Code in the user scope) and
// enabled, at a location it reports, and every file of the installed copy
// must be byte for byte the file this installation wrote. Failures are
// unavailable "{client} did not finish updating Kelvanor: {reason}. Try
// Repair or update again.". Only reads.

#include <expected>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/assistants/plugin_bundle.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

// The first entry of the listing that is this plugin for the client, depth first.
const Json* find_plugin_entry(const Json& listing, PluginClient client);

std::expected<void, ApplicationError> verify_client_installation(
    PluginClient client, const Json& listing, const std::string& install_output,
    const std::vector<PluginFile>& expected_files);

}  // namespace kelvanor::application
