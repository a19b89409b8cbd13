/*
 * Loads persisted JSON values at start and queues changed ones for writing. load reads the shared
 * folder first, if it differs from the process's own, and then the own folder, so own values
 * override shared ones key by key. A file's name without .json is its key; a file that cannot be
 * read or parsed puts the key in refused_keys_. Callers look a value up with launch_value and
 * report one they cannot use through refuse_value. Outgoing values are encoded on the calling
 * thread and handed to the PreferencesWriter as finished bytes.
 */
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"

#include <fstream>
#include <sstream>

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-platform/known_folders.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/utf8.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::size_t initial_serialization_capacity = 128;
constexpr std::string_view damaged_suffix = ".damaged";
// Persisted values are small; a file beyond this is not one of ours and is never read whole.
constexpr std::uintmax_t value_file_limit_bytes = 256ULL << 20;

// The text after the last dot, when the name does not begin with that dot.
std::optional<std::string> extension_of(const std::string& name) {
    // "window.json" and "a.b.json" both give "json"; ".json" and "window" give none, while
    // "window." gives an empty extension.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    // An empty file yields an empty string rather than none: inserting no characters marks the
    // output stream as failed, not the input.
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(bytes).str();
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    // equivalent reports an error when the folders do not exist yet, and the comparison by
    // spelling then decides.
    if (std::filesystem::equivalent(a, b, error))
        return true;
    return a.lexically_normal() == b.lexically_normal();
}

// Recurses through objects and arrays and checks object keys as well as values. Numbers, booleans
// and null hold no text and pass.
bool texts_are_utf8(const Json& value) {
    if (value.is_string())
        return telemetry::utf8::is_valid(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            if (!telemetry::utf8::is_valid(key) || !texts_are_utf8(member))
                return false;
        return true;
    }
    if (value.is_array()) {
        for (const Json& element : value)
            if (!texts_are_utf8(element))
                return false;
    }
    return true;
}

}  // namespace

spdlog::logger& PersistentStorage::log() {
    static const auto logger = telemetry::module_logger(persistent_storage_log_target);
    return *logger;
}

PersistentStorage PersistentStorage::load() {
    PersistenceFolders folders{.own = persistence_dir(), .installed = std::nullopt};
    auto local = platform::local_application_data_folder();
    if (!local)
        kui::fatal("local application data directory");
    const auto shared = default_persistence_folder(*local);
    if (!same_folder(folders.own, shared))
        folders.installed = shared;
    return load_from(folders, PreferencesWriter::shared());
}

PersistentStorage PersistentStorage::load_from(const PersistenceFolders& folders,
                                               PreferencesWriter& writer) {
    PersistentStorage storage(writer);
    storage.own_folder_ = folders.own;
    if (folders.installed)
        storage.read_folder(*folders.installed, false);
    storage.read_folder(folders.own, true);
    return storage;
}

void PersistentStorage::read_folder(const std::filesystem::path& folder, bool own) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;  // a folder that cannot be listed holds nothing for us
    for (const auto& entry : entries)
        read_file(entry.path(), own);
}

void PersistentStorage::read_file(const std::filesystem::path& path, bool own) {
    const std::string name = path.filename().string();
    const auto extension = extension_of(name);
    if (!extension)
        return;
    log().info("Loading file: {}", path.string());
    // A file set aside earlier, such as window.json.damaged, has the extension "damaged" and is
    // passed over here, so refused bytes are not loaded again.
    if (*extension != "json") {
        log().warn("Skipping file {}: not json", path.string());
        return;
    }
    // For window.json, 11 characters less 4 for the extension and 1 for the dot leave the first 6:
    // "window".
    const std::string key = name.substr(0, name.size() - extension->size() - 1);
    std::error_code size_error;
    const auto size = std::filesystem::file_size(path, size_error);
    // A failed size query does not refuse the file by itself; the attempt to read it decides.
    if (!size_error && size > value_file_limit_bytes) {
        log().error("Error deserializing file {}: larger than {} bytes", path.string(),
                    value_file_limit_bytes);
        refused_keys_.insert(key);
        if (own)
            set_aside(path);
        return;
    }
    const auto bytes = read_whole_file(path);
    if (!bytes) {
        refused_keys_.insert(key);
        return;  // a folder named like a value, or a file we may not read
    }
    auto value = parse_stored_value(*bytes);
    if (!value) {
        log().error("Error deserializing file {}: {}", path.string(), value.error().text());
        refused_keys_.insert(key);
        if (own)
            set_aside(path);
        return;
    }
    // A good own file clears the refusal that a bad shared file left for the same key. The other
    // way round, the shared value stays in launch_values_ while the key is marked refused.
    refused_keys_.erase(key);
    launch_values_.insert_or_assign(
        key, LaunchValue{.value = std::move(*value), .file = path, .from_own_folder = own});
}

// Null when no value was loaded for the key. The pointer leads into launch_values_, so it is valid
// only as long as that entry is neither replaced nor removed.
const Json* PersistentStorage::launch_value(std::string_view key) const {
    auto it = launch_values_.find(key);
    return it == launch_values_.end() ? nullptr : &it->second.value;
}

// For a value that parsed as JSON but could not be turned into what the caller expects. Unknown
// keys are ignored. The entry stays in the map after the refusal.
void PersistentStorage::refuse_value(std::string_view key, const std::string& error) {
    auto it = launch_values_.find(key);
    if (it == launch_values_.end())
        return;
    refused_keys_.emplace(key);
    log().error("Error deserializing value for entity {}: {}", key, error);
    // Formatting the whole value costs work, so the level is tested before write_json runs.
    if (log().should_log(spdlog::level::debug))
        log().debug("Value: {}", telemetry::json::write_json(it->second.value, {.indent = 2}));
    // The flag stops a second refusal from renaming a file that has already moved.
    if (it->second.from_own_folder && !it->second.set_aside) {
        it->second.set_aside = true;
        set_aside(it->second.file);
    }
}

// Keeps refused bytes beside the folder's values, so that the next write of the key cannot
// replace them unseen. Only the instance's own folder is ever touched.
void PersistentStorage::set_aside(const std::filesystem::path& file) {
    // window.json becomes window.json.damaged. A file already at that name is replaced by the
    // rename, so the latest refused copy is the one kept.
    auto aside = file;
    aside += damaged_suffix;
    std::error_code failure;
    std::filesystem::rename(file, aside, failure);
    if (failure)
        log().error("Could not keep the refused file {} aside: {}", file.string(),
                    failure.message());
    else
        log().warn("Kept the refused file {} as {}; the defaults are used", file.string(),
                   aside.string());
}

// Two owners of one key would write to the same file and overwrite each other, so a second claim
// ends the program.
void PersistentStorage::claim_key(std::string_view key) {
    if (!registered_keys_.emplace(key).second)
        kui::fatal("Persistant entity " + std::string(key) + " already registered");
}

std::expected<std::string, std::string> PersistentStorage::serialize(const Json& value) {
    // The writer would store a text that is not UTF-8 (a folder of foreign bytes) as a lossy
    // copy, which reads back as another value: such a value is not written at all.
    if (!texts_are_utf8(value))
        return std::unexpected(std::string("a text is not valid UTF-8"));
    std::string bytes;
    bytes.reserve(initial_serialization_capacity);
    telemetry::json::append_json(bytes, value);
    return bytes;
}

// A value that fails to encode is logged and not queued, so the key's file keeps its earlier
// content.
void PersistentStorage::queue_encoded(PreferencesWriter* writer, std::string key,
                                      const Json& value) {
    auto bytes = serialize(value);
    if (!bytes) {
        log().error("Couldn't serialize value");
        return;
    }
    // The closure holds encoded bytes, not the value, which may change once this returns. It moves
    // the bytes out when called, so a producer can deliver them just once.
    writer->write(std::move(key), [bytes = std::move(*bytes)]() mutable {
        return std::expected<std::string, std::string>(std::move(bytes));
    });
}

}  // namespace kelvanor::desk
