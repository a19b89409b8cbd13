#include "kelvanor-application/assistants/client_commands.hpp"

#include "kelvanor-application/assistants/setup_verification.hpp"
#include "kelvanor-platform/assistant_locations.hpp"

namespace kelvanor::application {
namespace {

using Arguments = std::vector<std::string>;

bool is_claude(PluginClient client) {
    return client == PluginClient::Claude;
}

Arguments probe_arguments(PluginClient client) {
    return is_claude(client) ? Arguments{"plugin", "install", "--help"}
                             : Arguments{"plugin", "add", "--help"};
}

Arguments add_marketplace_arguments(PluginClient client, const std::filesystem::path& folder) {
    if (is_claude(client)) {
        return {"plugin", "marketplace", "add", folder.string(), "--scope", "user"};
    }
    return {"plugin", "marketplace", "add", folder.string(), "--json"};
}

Arguments install_arguments(PluginClient client) {
    if (is_claude(client)) {
        return {"plugin", "install", std::string(plugin_id), "--scope", "user", "--json"};
    }
    return {"plugin", "add", std::string(plugin_id), "--json"};
}

// The client's output read as JSON; output that is not JSON is told with the JSON reader's own
// account of where it failed, after the prefix.
std::expected<Json, ApplicationError> parsed(const std::string& output, std::string_view prefix) {
    try {
        return Json::parse(output);
    } catch (const Json::parse_error& error) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, std::string(prefix) + error.what()));
    }
}

std::string without_trailing_slashes(std::string text) {
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool entry_is_installed_plugin(const Json& entry) {
    const auto id =
        entry.find("pluginId") != entry.end() ? entry.find("pluginId") : entry.find("id");
    if (id == entry.end() || !id->is_string() || *id != plugin_id) {
        return false;
    }
    const auto installed = entry.find("installed");
    return installed == entry.end() || *installed != Json(false);
}

// Whether the client's marketplace named kelvanor is this installation's folder; a
// marketplace of that name elsewhere is somebody else's and is left as it is.
std::expected<bool, ApplicationError> marketplace_registered(const std::filesystem::path& program,
                                                             const std::filesystem::path& folder) {
    auto listing = run_client_command(program, {"plugin", "marketplace", "list", "--json"});
    if (!listing) {
        return std::unexpected(listing.error());
    }
    auto marketplaces = parsed(*listing, "Cannot inspect client marketplaces: ");
    if (!marketplaces) {
        return std::unexpected(marketplaces.error());
    }
    const Json* entry = find_named_entry(*marketplaces, plugin_marketplace_name);
    if (entry == nullptr) {
        return false;
    }
    if (!json_mentions_path(*entry, folder)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "A different marketplace is already named kelvanor. Its configuration was "
            "preserved."));
    }
    return true;
}

std::string installed_message(PluginClient client) {
    return is_claude(client) ? "Start a new Claude Code session to use Kelvanor."
                             : "Start a new Codex session. In ChatGPT Desktop, restart the app "
                               "and enable Kelvanor in Work/Codex > Plugins Directory.";
}

}  // namespace

std::string_view client_display_name(PluginClient client) {
    return is_claude(client) ? "Claude Code" : "Codex";
}

std::string_view client_command_name(PluginClient client) {
    return is_claude(client) ? "claude" : "codex";
}

std::optional<std::filesystem::path> find_client_executable(PluginClient client) {
    for (const auto& candidate :
         platform::assistant_executable_candidates(client_command_name(client))) {
        if (run_client_command(candidate, probe_arguments(client))) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::expected<Json, ApplicationError> list_client_plugins(const std::filesystem::path& program) {
    auto output = run_client_command(program, {"plugin", "list", "--json"});
    if (!output) {
        return std::unexpected(output.error());
    }
    return parsed(*output, "");
}

std::vector<std::string> plugin_removal_arguments(PluginClient client) {
    if (is_claude(client)) {
        return {"plugin",      "uninstall", std::string(plugin_id), "--scope", "user",
                "--keep-data", "--json"};
    }
    return {"plugin", "remove", std::string(plugin_id), "--json"};
}

bool plugin_is_listed(const Json& listing) {
    if (listing.is_array()) {
        for (const Json& element : listing) {
            if (plugin_is_listed(element)) {
                return true;
            }
        }
        return false;
    }
    if (!listing.is_object()) {
        return false;
    }
    const auto installed = listing.find("installed");
    if (installed != listing.end() && installed->is_array()) {
        return plugin_is_listed(*installed);
    }
    return entry_is_installed_plugin(listing);
}

const Json* find_named_entry(const Json& value, std::string_view wanted) {
    if (value.is_object()) {
        const auto name = value.find("name");
        if (name != value.end() && name->is_string() && *name == wanted) {
            return &value;
        }
        if (const auto under = value.find(wanted); under != value.end()) {
            return &*under;
        }
    }
    if (value.is_object() || value.is_array()) {
        for (const Json& member : value) {
            if (const Json* found = find_named_entry(member, wanted)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool json_mentions_path(const Json& value, const std::filesystem::path& path) {
    if (value.is_string()) {
        return without_trailing_slashes(value.get<std::string>()) ==
               without_trailing_slashes(path.string());
    }
    if (value.is_object() || value.is_array()) {
        for (const Json& member : value) {
            if (json_mentions_path(member, path)) {
                return true;
            }
        }
    }
    return false;
}

std::string missing_client_message(PluginClient client, bool removing) {
    const std::string name(client_display_name(client));
    return removing ? name + " isn't installed, so there was nothing to remove."
                    : "Install or update " + name + ", then try again.";
}

std::expected<RemovalOutcome, ApplicationError> remove_client_plugin(
    PluginClient client, const std::filesystem::path& program) {
    const std::string name(client_display_name(client));
    auto before = list_client_plugins(program);
    if (!before) {
        return std::unexpected(before.error());
    }
    if (!plugin_is_listed(*before)) {
        return RemovalOutcome{"There was nothing to remove from " + name + ".",
                              RemovalStatus::NothingToRemove};
    }
    if (auto removed = run_client_command(program, plugin_removal_arguments(client)); !removed) {
        return std::unexpected(removed.error());
    }
    auto after = list_client_plugins(program);
    if (!after) {
        return std::unexpected(after.error());
    }
    if (plugin_is_listed(*after)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, name + " still lists the Kelvanor plugin. Use Retry."));
    }
    return RemovalOutcome{
        is_claude(client)
            ? "Start a new Claude Code session to finish removing the connection."
            : "In ChatGPT Desktop, restart and remove Kelvanor from the Plugins Directory.",
        RemovalStatus::Removed};
}

std::expected<InstallOutcome, ApplicationError> install_client_plugin(
    PluginClient client, const std::filesystem::path& program,
    const std::filesystem::path& marketplace_folder,
    const std::vector<PluginFile>& expected_files) {
    auto registered = marketplace_registered(program, marketplace_folder);
    if (!registered) {
        return std::unexpected(registered.error());
    }
    if (!*registered) {
        auto added =
            run_client_command(program, add_marketplace_arguments(client, marketplace_folder));
        if (!added) {
            return std::unexpected(added.error());
        }
    }
    if (is_claude(client)) {
        auto updated = run_client_command(program, {"plugin", "marketplace", "update", "kelvanor"});
        if (!updated) {
            return std::unexpected(updated.error());
        }
    }
    auto listed = list_client_plugins(program);
    if (!listed) {
        return std::unexpected(listed.error());
    }
    // Every install is a fresh one: an earlier copy goes first.
    if (plugin_is_listed(*listed)) {
        if (auto removed = run_client_command(program, plugin_removal_arguments(client));
            !removed) {
            return std::unexpected(removed.error());
        }
    }
    auto installed = run_client_command(program, install_arguments(client));
    if (!installed) {
        return std::unexpected(installed.error());
    }
    auto check = list_client_plugins(program);
    if (!check) {
        return std::unexpected(check.error());
    }
    if (auto verified = verify_client_installation(client, *check, *installed, expected_files);
        !verified) {
        return std::unexpected(verified.error());
    }
    return InstallOutcome{installed_message(client), false};
}

}  // namespace kelvanor::application
