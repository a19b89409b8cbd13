#pragma once
// The program's one asset source: two small documents written into the program, then the
// widget kit's assets, then the program's own images, all compiled in. Paths are relative and
// case-sensitive; the program's images also answer to backslashes in place of slashes.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-framework/asset_source.hpp"

namespace kelvanor::desk {

using kui::AssetBytes;

// The bytes of the asset; none for the empty path; "could not find asset at path \"...\"" for a
// path no stage knows.
std::expected<std::optional<AssetBytes>, std::string> load_desktop_asset(std::string_view path);
// The kit's paths that begin with the prefix, then the program's images that do; the two
// inline documents are never listed.
std::vector<std::string> list_desktop_assets(std::string_view prefix);

class DesktopAssetSource final : public kui::AssetSource {
  public:
    // The answer of load_desktop_asset, its failure reported as one.
    std::expected<std::optional<kui::AssetBytes>, kui::UiError> load(
        std::string_view path) const override;
    std::vector<std::string> list(std::string_view prefix) const override;
};

}  // namespace kelvanor::desk
