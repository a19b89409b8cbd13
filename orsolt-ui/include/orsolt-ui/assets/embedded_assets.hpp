#pragma once
// The kit's own files (icons, the two fonts with their licence texts, provenance lists), built
// into the program and served by path. The table is immutable: any thread may read it.

#include "ui-framework/asset_source.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orsolt::ui {

struct EmbeddedFile {
    std::string_view path;  // "/" between folder and name
    std::span<const unsigned char> bytes;
};

// The bytes of the file at `path`, borrowed for the whole process, or nothing. Backslashes count
// as "/"; nothing else is normalised (case, dot segments and extra slashes stay as given).
std::optional<std::span<const unsigned char>> embedded_asset(std::string_view path);

// The asset source's two operations: load never reports an error (an unknown path is nothing, so
// the program's own source can try its files next); list keeps every path of which `prefix` is a
// byte prefix, in table order, with no folder logic.
std::optional<std::span<const unsigned char>> load_kit_asset(std::string_view path);
std::vector<kui::SharedString> list_kit_assets(std::string_view prefix);

// The kit's files as an asset source for the app.
class KitAssetSource final : public kui::AssetSource {
  public:
    std::expected<std::optional<kui::AssetBytes>, kui::UiError> load(
        std::string_view path) const override;
    std::vector<std::string> list(std::string_view prefix) const override;
};

namespace detail {
// Sorted by path in byte order; generated at build time.
std::span<const EmbeddedFile> embedded_file_table();
}  // namespace detail

}  // namespace orsolt::ui
