/*
 * Serves the files built into the program from one table, either by exact path or as a list of
 * paths under a prefix. KitAssetSource offers the same two lookups through the framework's
 * interface and adds no state of its own.
 */
#include "orsolt-ui/assets/embedded_assets.hpp"

#include <algorithm>
#include <string>

namespace orsolt::ui {

std::optional<std::span<const unsigned char>> embedded_asset(std::string_view path) {
    std::string wanted(path);
    // Table paths are matched with forward slashes, so a backslash path finds the same file.
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    auto files = detail::embedded_file_table();
    // Binary search: the table must stay sorted by path, or existing files are missed.
    auto it = std::lower_bound(
        files.begin(), files.end(), std::string_view(wanted),
        [](const EmbeddedFile& file, std::string_view p) { return file.path < p; });
    // The search yields the first path not below the wanted one, which may be a different file.
    if (it == files.end() || it->path != wanted)
        return std::nullopt;
    return it->bytes;
}

std::optional<std::span<const unsigned char>> load_kit_asset(std::string_view path) {
    return embedded_asset(path);
}

std::vector<kui::SharedString> list_kit_assets(std::string_view prefix) {
    std::vector<kui::SharedString> paths;
    for (const EmbeddedFile& file : detail::embedded_file_table())
        if (file.path.starts_with(prefix))
            paths.emplace_back(file.path);
    return paths;
}

std::expected<std::optional<kui::AssetBytes>, kui::UiError> KitAssetSource::load(
    std::string_view path) const {
    // An unknown path is a successful result holding no bytes, not a UiError.
    return load_kit_asset(path);
}

std::vector<std::string> KitAssetSource::list(std::string_view prefix) const {
    std::vector<std::string> paths;
    for (const kui::SharedString& path : list_kit_assets(prefix))
        paths.emplace_back(path.view());
    return paths;
}

}  // namespace orsolt::ui
