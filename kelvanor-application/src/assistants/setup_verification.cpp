/*
 * Confirms that a client really holds the plugin that was generated for it. The client's own
 * listing is searched for the plugin's entry, which must be enabled and lead to an installed
 * location, and then each expected file is compared there byte for byte. The first check that
 * fails ends the run with an error naming the client or giving the system's message. Additional
 * files in the installed folder are not looked at.
 */
#include "kelvanor-application/assistants/setup_verification.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "kelvanor-application/assistants/client_commands.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

// The reason lands in the middle of a sentence, so pass it in lower case and without a full stop,
// as in "the plugin is disabled".
ApplicationError unfinished(PluginClient client, const std::string& reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  std::string(client_display_name(client)) +
                                      " did not finish updating Kelvanor: " + reason +
                                      ". Try Repair or update again.");
}

const Json* member(const Json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

bool is_this_plugin(const Json& entry, PluginClient client) {
    // "id" is consulted only when "pluginId" is absent. A "pluginId" that names another plugin
    // rejects the entry whatever "id" says.
    const Json* id = member(entry, "pluginId");
    if (id == nullptr) {
        id = member(entry, "id");
    }
    if (id == nullptr || !id->is_string() || *id != plugin_id) {
        return false;
    }
    // Only an explicit false rejects the entry; a listing without this key is taken to hold
    // installed plugins.
    if (const Json* installed = member(entry, "installed");
        installed && *installed == Json(false)) {
        return false;
    }
    const Json* scope = member(entry, "scope");
    // Claude entries must carry the scope "user", so a missing scope is refused as well. For the
    // other client the scope is ignored.
    return client != PluginClient::Claude || (scope && *scope == "user");
}

// Where the client put the copy: the first location key present decides alone.
std::optional<fs::path> install_location(const Json& entry, const std::string& install_output) {
    // Exceptions are switched off, so output that is not JSON becomes a discarded value and merely
    // drops out as a source of the location.
    const Json output = Json::parse(install_output, nullptr, false);
    const Json* location = member(entry, "installPath");
    if (location == nullptr) {
        location = member(entry, "installedPath");
    }
    if (location == nullptr && !output.is_discarded()) {
        location = member(output, "installedPath");
    }
    // A key that is present but not a string ends the search too, with no fall back to the next
    // key.
    if (location == nullptr || !location->is_string()) {
        return std::nullopt;
    }
    fs::path path = location->get<std::string>();
    // A relative path would be resolved against this process's working directory, not the
    // client's, so it counts as not reported.
    return path.is_absolute() ? std::optional(path) : std::nullopt;
}

// The whole file, in one buffer sized from its length that grows when the file holds more; a
// failed read is the system's error.
std::expected<std::string, std::error_code> read_to_end(std::ifstream& file, std::size_t size) {
    // One byte more than the length: a file that is longer shows it.
    std::string bytes(size + 1, '\0');
    // For a length of 10 the buffer holds 11. A file of 10 bytes hits its end in the first read,
    // while one that has grown to 11 fills the buffer without reaching the end and goes round
    // again with 22.
    std::size_t filled = 0;
    while (true) {
        // Cleared before each read so that an error left over from an earlier call is not reported
        // as this one's.
        errno = 0;
        file.read(bytes.data() + filled, static_cast<std::streamsize>(bytes.size() - filled));
        filled += static_cast<std::size_t>(file.gcount());
        if (file.bad()) {
            // The stream leaves the failed read's errno in place; it promises no more.
            return std::unexpected(
                std::error_code(errno != 0 ? errno : EIO, std::system_category()));
        }
        if (file.eof()) {
            bytes.resize(filled);
            return bytes;
        }
        bytes.resize(bytes.size() * 2);
    }
}

std::expected<void, ApplicationError> check_file(PluginClient client, const fs::path& location,
                                                 const PluginFile& expected) {
    const fs::path path = location / expected.path;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::unexpected(unfinished(client, expected.path + " is missing"));
    }
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, error.message()));
    }
    const std::string differs = expected.path + " still differs from this Kelvanor installation";
    // Differing sizes already prove a difference, so the contents are read only when the sizes
    // agree.
    if (size != expected.contents.size()) {
        return std::unexpected(unfinished(client, differs));
    }
    auto bytes = read_to_end(file, size);
    if (!bytes) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, bytes.error().message()));
    }
    // Compares length as well as bytes, which also catches a file that changed after its size was
    // taken.
    if (*bytes != expected.contents) {
        return std::unexpected(unfinished(client, differs));
    }
    return {};
}

}  // namespace

// Searches arrays depth first and returns the first match, or null. The result points into the
// listing, so the listing has to outlive it.
const Json* find_plugin_entry(const Json& listing, PluginClient client) {
    if (listing.is_array()) {
        for (const Json& element : listing) {
            if (const Json* entry = find_plugin_entry(element, client)) {
                return entry;
            }
        }
        return nullptr;
    }
    if (!listing.is_object()) {
        return nullptr;
    }
    // "installed" has two meanings: as an array it holds the entries to search, and otherwise the
    // object is itself judged as an entry, where is_this_plugin reads the key as a flag.
    if (const Json* installed = member(listing, "installed"); installed && installed->is_array()) {
        return find_plugin_entry(*installed, client);
    }
    return is_this_plugin(listing, client) ? &listing : nullptr;
}

std::expected<void, ApplicationError> verify_client_installation(
    PluginClient client, const Json& listing, const std::string& install_output,
    const std::vector<PluginFile>& expected_files) {
    const Json* entry = find_plugin_entry(listing, client);
    if (entry == nullptr) {
        return std::unexpected(unfinished(client, "the plugin is not installed"));
    }
    // Stricter than the "installed" flag: a missing "enabled" counts as disabled.
    if (const Json* enabled = member(*entry, "enabled"); !enabled || *enabled != Json(true)) {
        return std::unexpected(unfinished(client, "the plugin is disabled"));
    }
    const auto location = install_location(*entry, install_output);
    if (!location) {
        return std::unexpected(
            unfinished(client, "the client did not report its installed location"));
    }
    // An empty list of expected files passes once the location is known.
    for (const PluginFile& expected : expected_files) {
        if (auto checked = check_file(client, *location, expected); !checked) {
            return checked;
        }
    }
    return {};
}

}  // namespace kelvanor::application
