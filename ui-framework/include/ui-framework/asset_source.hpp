#pragma once
// Where icons and images named by path ("icons/close.svg") come from. The program gives the app
// one source; nothing is read from disk unless the source chooses to.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-framework/error.hpp"

namespace kui {

// An asset's bytes, borrowed from its source: they stay valid for as long as the source lives,
// and nothing is copied to hand them out.
using AssetBytes = std::span<const std::uint8_t>;

class AssetSource {
  public:
    virtual ~AssetSource() = default;
    // The asset's bytes; none when the source has no such asset, which is not an error; an
    // error when the source failed to find or read it. The views draw nothing either way.
    virtual std::expected<std::optional<AssetBytes>, UiError> load(std::string_view path) const = 0;
    virtual std::vector<std::string> list(std::string_view prefix) const = 0;
};

// Bytes of text compiled into the program (an inline SVG document, say).
inline AssetBytes asset_bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kui
