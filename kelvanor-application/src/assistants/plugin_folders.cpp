/*
 * Puts the generated plugin package on disk and keeps an existing one up to date. A refresh reads
 * the launcher already there, goes on only if it belongs to this installation, makes a stable copy
 * of the MCP server and then writes the package with that copy as its command. Package files are
 * written before the marketplace document that refers to them. Writes go through write_if_changed,
 * which leaves equal files untouched and replaces others by renaming a finished temporary file.
 */
#include "kelvanor-application/assistants/plugin_folders.hpp"

#include <algorithm>
#include <span>
#include <system_error>

#include "kelvanor-application/assistants/plugin_json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/held_files.hpp"
#include "kelvanor-platform/known_folders.hpp"
#include "kelvanor-platform/program_launch.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

// One overload takes the standard library's errors and the other the platform layer's, so both
// reach callers under the same error code with the system's own message.
ApplicationError unavailable(const std::error_code& error) {
    return ApplicationError::make(ErrorCode::unavailable, error.message());
}

ApplicationError unavailable(const platform::OsError& error) {
    return ApplicationError::make(ErrorCode::unavailable, error.message);
}

// The whole file, at most `limit` bytes of it, or the system's reason it cannot be read.
std::expected<std::string, platform::OsError> read_file(const fs::path& path,
                                                        std::size_t limit = SIZE_MAX) {
    auto file = platform::open_read(path);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    const auto size = platform::file_size(*file);
    if (!size) {
        return std::unexpected(size.error());
    }
    const auto bytes =
        platform::read_from_start(*file, limit, std::min<std::uint64_t>(*size, limit));
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return std::string(bytes->begin(), bytes->end());
}

// The target's name with its extension replaced by "<uuid>.tmp", in its own folder.
fs::path temporary_beside(const fs::path& target) {
    // For "plugin.json" this gives "plugin.<uuid>.tmp". Sharing the target's folder keeps the
    // later rename within one file system, and the random part keeps two writers from using the
    // same file.
    return target.parent_path() /
           (target.stem().string() + "." + Uuid::random_v4().to_string() + ".tmp");
}

// Deletes the path when the write fails, so callers must pass a fresh temporary name and never the
// real target.
std::expected<void, ApplicationError> write_whole(const fs::path& path, std::string_view bytes) {
    const std::span contents(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (auto written = platform::write_new_file_durably(path, contents); !written) {
        std::error_code ignored;  // a partial temporary file is of no use to anyone
        fs::remove(path, ignored);
        return std::unexpected(unavailable(written.error()));
    }
    return {};
}

// Relative to the root that also holds the "plugins" folder, not to the package itself.
fs::path marketplace_path(PluginClient client) {
    return client == PluginClient::Claude ? fs::path(".claude-plugin/marketplace.json")
                                          : fs::path(".agents/plugins/marketplace.json");
}

// The document, or an internal error with the parser's own message.
std::expected<Json, ApplicationError> parsed_document(std::string_view text) {
    auto document = telemetry::json::read_json(text, {.refuse_duplicate_keys = false});
    if (!document) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::internal, document.error().text()));
    }
    return std::move(*document);
}

// The "./plugins/kelvanor" in both branches has to name the folder that write_assistant_plugins
// fills, root / "plugins" / plugin_name. A renamed plugin needs both changed together.
Json marketplace_document(PluginClient client, const Json& package) {
    if (client == PluginClient::Claude) {
        // contains() is also false for a null value, so a list of files without a package record
        // gives a null version here and no exception.
        const Json version =
            package.contains("package_version") ? package["package_version"] : Json(nullptr);
        return Json{
            {"name", plugin_marketplace_name},
            {"owner", Json{{"name", "Kelvanor"}}},
            {"plugins",
             Json::array({Json{{"name", plugin_name},
                               {"source", "./plugins/kelvanor"},
                               {"version", version},
                               {"description", "Kelvanor telemetry analysis and scripting"}}})}};
    }
    return Json{
        {"name", plugin_marketplace_name},
        {"interface", Json{{"displayName", "Kelvanor"}}},
        {"plugins",
         Json::array({Json{
             {"name", plugin_name},
             {"source", Json{{"source", "local"}, {"path", "./plugins/kelvanor"}}},
             {"policy", Json{{"installation", "AVAILABLE"}, {"authentication", "ON_INSTALL"}}},
             {"category", "Productivity"}}})}};
}

// Superseded server copies a client may still have been running: deleted once they can be.
void delete_old_copies(const fs::path& folder) {
    // A folder that cannot be opened gives an end iterator, so the loop is skipped and the error
    // is dropped: cleaning up must not fail the copy that was just made.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().ends_with(".old")) {
            std::error_code ignored;  // still running: a later copy deletes it
            fs::remove(entry.path(), ignored);
        }
    }
}

// With the application at "/opt/Kelvanor/current/app" the target is the server's file name inside
// "Kelvanor" under the runtime folder. The name "current" is not part of it, so the target stays
// the same when the contents of that folder are replaced.
std::optional<fs::path> stable_copy_target(const fs::path& application,
                                           const fs::path& runtime_folder) {
    const auto name = installation_folder_name(application);
    if (!name) {
        return std::nullopt;
    }
    return runtime_folder / *name / platform::mcp_server_file_name();
}

// Gives null for a missing key and for a value that is not an object, so lookups can be chained
// over a file of unknown shape without throwing. The pointer refers into the value passed in and
// is valid only as long as that value is.
const Json* member(const Json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// The launcher's command and arguments when it is ours to rewrite: its command is one of
// this installation's MCP servers and its application this program. Paths compare exactly:
// file names here are case-sensitive, and a backslash is a character of a name.
bool launcher_is_ours(const Json& launcher, const fs::path& application,
                      const fs::path& runtime_folder) {
    // Each lookup passes on the null of the one before, so a launcher lacking any level ends at
    // the command check below and counts as not ours.
    const Json* servers = member(launcher, "mcpServers");
    const Json* server = servers ? member(*servers, "kelvanor") : nullptr;
    const Json* command = server ? member(*server, "command") : nullptr;
    const Json* args = server ? member(*server, "args") : nullptr;
    if (!command || !command->is_string()) {
        return false;
    }
    // Two commands are accepted, because stable_mcp_server_copy can hand out either: the server
    // beside the program, or the copy in the runtime folder when the layout has one.
    const std::string beside =
        (application.parent_path() / platform::mcp_server_file_name()).string();
    const auto stable = stable_copy_target(application, runtime_folder);
    const std::string& named = command->get_ref<const std::string&>();
    if (named != beside && (!stable || named != stable->string())) {
        return false;
    }
    // The size is tested before the elements are read. Further arguments after the first two do
    // not make the launcher foreign.
    return args && args->is_array() && args->size() >= 2 && (*args)[0] == "--application" &&
           (*args)[1].is_string() &&
           (*args)[1].get_ref<const std::string&>() == application.string();
}

}  // namespace

// Only composes the path and creates nothing. It is empty when the platform reports no local data
// folder, and the same holds for the plugins folder below.
std::optional<fs::path> assistant_runtime_folder() {
    const auto local = platform::local_application_data_folder();
    return local ? std::optional(*local / "Kelvanor" / "runtime") : std::nullopt;
}

std::optional<fs::path> assistant_plugins_folder() {
    const auto local = platform::local_application_data_folder();
    return local ? std::optional(*local / "Kelvanor" / "assistants") : std::nullopt;
}

// Recognises a layout of "<name>/current/<program>": "/opt/Kelvanor/current/app" gives "Kelvanor".
// "/opt/Kelvanor/bin/app" gives nothing, and so does "/current/app", since the root above
// "current" has no name to use.
std::optional<std::string> installation_folder_name(const fs::path& application) {
    const fs::path folder = application.parent_path();
    if (folder.filename() != "current" || !folder.has_parent_path() ||
        folder.parent_path().filename().empty()) {
        return std::nullopt;
    }
    return folder.parent_path().filename().string();
}

std::expected<void, ApplicationError> write_if_changed(const fs::path& path,
                                                       std::string_view contents) {
    // A file that is missing or cannot be read counts as changed, so it is written anew and any
    // real trouble with the folder surfaces from the steps below.
    if (const auto existing = read_file(path); existing && *existing == contents) {
        return {};
    }
    std::error_code error;
    // Folders that already exist are no error here, so this runs before each write without a check
    // of its own.
    fs::create_directories(path.parent_path(), error);
    if (error) {
        return std::unexpected(unavailable(error));
    }
    const fs::path temporary = temporary_beside(path);
    if (auto written = write_whole(temporary, contents); !written) {
        return written;
    }
    // The new contents take the target's name only once they are completely written, so a failed
    // write never leaves a half-filled target.
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;  // the rename failed: the old file stays, the temporary goes
        fs::remove(temporary, ignored);
        return std::unexpected(unavailable(error));
    }
    return {};
}

// Returns the path a launcher should name. For an installed layout that is a copy outside the
// program's folder, brought up to date first; otherwise it is the server beside the program, and
// nothing is copied.
std::expected<fs::path, ApplicationError> stable_mcp_server_copy(const fs::path& application,
                                                                 const fs::path& runtime_folder) {
    const fs::path source = application.parent_path() / platform::mcp_server_file_name();
    const auto target = stable_copy_target(application, runtime_folder);
    if (!target) {
        return source;  // not an installed layout: the program's own server is started
    }
    const auto bytes = read_file(source);
    if (!bytes) {
        return std::unexpected(unavailable(bytes.error()));
    }
    // Compares whole contents, so an identical copy is neither moved nor rewritten. A copy that is
    // missing or unreadable is treated as outdated.
    if (const auto current = read_file(*target); !current || *current != *bytes) {
        std::error_code error;
        fs::create_directories(target->parent_path(), error);
        if (error) {
            return std::unexpected(unavailable(error));
        }
        // The old copy may still be running, so it is renamed out of the way and not overwritten.
        // The ".old" ending is what delete_old_copies looks for, and the random part lets several
        // old copies lie side by side.
        if (fs::exists(*target, error)) {
            const fs::path aside = target->parent_path() / (target->filename().string() + "." +
                                                            Uuid::random_v4().to_string() + ".old");
            fs::rename(*target, aside, error);
            if (error) {
                return std::unexpected(unavailable(error));
            }
        }
        if (auto written = write_if_changed(*target, *bytes); !written) {
            return std::unexpected(written.error());
        }
        // The copy was written as plain bytes into a new file and does not inherit the source's
        // mode. Without its execute permission a client could not start it on systems that have
        // one.
        fs::permissions(*target, fs::status(source).permissions(), error);
        if (error) {
            return std::unexpected(unavailable(error));
        }
    }
    // Runs even when the copy was already current, so leftovers that could not be deleted last
    // time get another try.
    delete_old_copies(target->parent_path());
    return *target;
}

std::expected<std::vector<PluginFile>, ApplicationError> write_assistant_plugins(
    const fs::path& root, PluginClient client, const fs::path& mcp_executable,
    const fs::path& application, Json capabilities) {
    const fs::path folder = root / "plugins" / plugin_name;
    auto files =
        assistant_plugin_files(client, mcp_executable, application, std::move(capabilities));
    if (!files) {
        return std::unexpected(files.error());
    }
    // Stays null unless the record is found in the list; it supplies the version for the
    // marketplace document.
    Json package;
    for (const PluginFile& file : *files) {
        if (!is_package_manifest_path(file.path)) {
            continue;
        }
        auto parsed = parsed_document(file.contents);
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
        package = std::move(*parsed);
    }
    // The first failure ends the run and leaves the files written so far in place. Running again
    // is cheap, since files that already match are skipped.
    for (const PluginFile& file : *files) {
        if (auto written = write_if_changed(folder / file.path, file.contents); !written) {
            return std::unexpected(written.error());
        }
    }
    // Written last, so the marketplace document does not announce a version before that version's
    // files are on disk.
    const std::string marketplace = pretty_plugin_json(marketplace_document(client, package));
    if (auto written = write_if_changed(root / marketplace_path(client), marketplace); !written) {
        return std::unexpected(written.error());
    }
    return files;
}

// True means the package was written through, even if each file already matched. False means there
// was nothing of this installation to refresh, which is not an error.
std::expected<bool, ApplicationError> refresh_assistant_plugins(const fs::path& root,
                                                                PluginClient client,
                                                                const fs::path& application,
                                                                const fs::path& runtime_folder) {
    const fs::path launcher_path = root / "plugins" / plugin_name / ".mcp.json";
    // One byte over the limit is enough to tell a file that is too large from one of exactly the
    // permitted size, without reading the rest of it.
    const auto text = read_file(launcher_path, plugin_launcher_limit_bytes + 1);
    if (!text) {
        if (platform::is_not_found(text.error())) {
            return false;  // setup never ran for this client: nothing to refresh
        }
        return std::unexpected(unavailable(text.error()));
    }
    if (text->size() > plugin_launcher_limit_bytes) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "The generated client launcher is too large."));
    }
    const auto launcher = parsed_document(*text);
    if (!launcher) {
        return std::unexpected(launcher.error());
    }
    // Must come before the server copy and the package are written, so that a foreign launcher
    // leaves the disk unchanged.
    if (!launcher_is_ours(*launcher, application, runtime_folder)) {
        return false;  // another installation's, or edited by hand: not ours to touch
    }
    auto server = stable_mcp_server_copy(application, runtime_folder);
    if (!server) {
        return std::unexpected(server.error());
    }
    // The launcher is rewritten with the path just returned, so one that named the server beside
    // the program moves to the stable copy where the layout has one.
    auto written = write_assistant_plugins(root, client, *server, application, Json::array());
    if (!written) {
        return std::unexpected(written.error());
    }
    return true;
}

}  // namespace kelvanor::application
