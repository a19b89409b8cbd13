#pragma once
// For each kind of file dialog, the folder of the last file the user picked there: offered as
// the dialog's starting folder and persisted under "last_used_folders". Files picked from the
// managed cloud downloads never become a starting folder.

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

enum class LastUsedFolderKind { Track, Lap, Layout, MathChannel, Settings, Workspace };

inline constexpr std::string_view last_used_folders_key = "last_used_folders";

struct LastUsedFolders {
    std::map<LastUsedFolderKind, std::filesystem::path> folders{};
    friend bool operator==(const LastUsedFolders&, const LastUsedFolders&) = default;

    // Remembers the folder of the picked file and persists the map; nothing for a path without
    // a parent or inside the managed downloads.
    static void remember(kui::App& app, LastUsedFolderKind kind,
                         const std::filesystem::path& picked_file);
    static std::optional<std::filesystem::path> get(const kui::App& app, LastUsedFolderKind kind);
};

// Restores the global at launch, dropping (and at once rewriting without them) folders that lie
// inside the managed downloads.
void install_last_used_folders(kui::App& app);

// Read: an object of kind names to folder paths (a repeated name keeps its last value); an
// unknown name ("unknown variant `Video`, expected one of `Track`, ...") or a value that is no
// path text refuses the whole map.
template <>
struct PersistedForm<LastUsedFolders> {
    static std::expected<LastUsedFolders, std::string> decode(const Json& value);
    static Json encode(const LastUsedFolders& value);
};

}  // namespace kelvanor::desk
