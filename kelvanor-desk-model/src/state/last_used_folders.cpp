/*
 * Keeps one folder for each kind of picked file in an app global and mirrors it to persistent
 * storage. install_last_used_folders restores the map and sets the global that get and remember
 * then work on. Folders under the managed downloads are kept out at both ends: dropped on restore
 * and ignored by remember.
 */
#include "kelvanor-desk-model/state/last_used_folders.hpp"

#include <array>

#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/managed_download_folder.hpp"
#include "telemetry-lib/util/json_form.hpp"

namespace kelvanor::desk {
namespace {

// The position is the numeric value of LastUsedFolderKind: decode casts the index to the enum and
// encode indexes with it. The names are also the stored keys, so a reorder or rename changes how
// saved maps read.
constexpr std::array<std::string_view, 6> kind_names{"Track",       "Lap",      "Layout",
                                                     "MathChannel", "Settings", "Workspace"};

void persist(kui::App& app, const LastUsedFolders& folders) {
    app.global_mut<PersistentStorage>().write_value(last_used_folders_key, folders);
}

}  // namespace

// The stored map is read with the record readers' own words, which the storage logs when it
// sets the value aside.
std::expected<LastUsedFolders, std::string> PersistedForm<LastUsedFolders>::decode(
    const Json& value) {
    if (!value.is_object())
        return std::unexpected(application::invalid_type_text(value, "a map"));
    LastUsedFolders read;
    // One unknown name or unreadable path fails the whole map; no partly read result is returned.
    for (const auto& [name, folder] : value.items()) {
        const auto kind = telemetry::json::variant_index(name, kind_names);
        if (!kind)
            return std::unexpected(kind.error().message);
        std::string text;
        Json given = folder;
        if (auto path = application::kinds::PathText::read(given, text, {}); !path)
            return std::unexpected(std::move(path.error()));
        read.folders[static_cast<LastUsedFolderKind>(*kind)] = std::move(text);
    }
    return read;
}

Json PersistedForm<LastUsedFolders>::encode(const LastUsedFolders& value) {
    Json out = Json::object();
    for (const auto& [kind, folder] : value.folders)
        out[std::string(kind_names[static_cast<std::size_t>(kind)])] = folder.string();
    return out;
}

void install_last_used_folders(kui::App& app) {
    auto& storage = app.global_mut<PersistentStorage>();
    auto restored = storage.read_or_default<LastUsedFolders>(last_used_folders_key);
    const auto count = restored.folders.size();
    // Erasing can only shrink the map, so an equal size afterwards means nothing was dropped and
    // the write is skipped.
    std::erase_if(restored.folders,
                  [](const auto& entry) { return is_managed_download_path(entry.second); });
    if (restored.folders.size() != count)
        storage.write_value(last_used_folders_key, restored);
    app.set_global(std::move(restored));
}

void LastUsedFolders::remember(kui::App& app, LastUsedFolderKind kind,
                               const std::filesystem::path& picked_file) {
    const auto folder = picked_file.parent_path();
    // A bare "lap.csv" has an empty parent, and a root such as "/" is its own parent; neither
    // gives a folder worth keeping.
    if (folder.empty() || folder == picked_file || is_managed_download_path(folder))
        return;
    app.update_global<LastUsedFolders>([&](LastUsedFolders& folders, kui::App& app) {
        folders.folders[kind] = folder;
        // Written on each accepted pick, even when the folder is the same as before.
        persist(app, folders);
    });
}

std::optional<std::filesystem::path> LastUsedFolders::get(const kui::App& app,
                                                          LastUsedFolderKind kind) {
    const auto& folders = app.global<LastUsedFolders>().folders;
    auto it = folders.find(kind);
    if (it == folders.end())
        return std::nullopt;
    return it->second;
}

}  // namespace kelvanor::desk
