#pragma once
// Where icons and images named by path ("icons/close.svg") come from. The program gives the app
// one source; nothing is read from disk unless the source chooses to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kui {

class AssetSource {
  public:
    virtual ~AssetSource() = default;
    virtual std::optional<std::vector<std::uint8_t>> load(std::string_view path) const = 0;
    virtual std::vector<std::string> list(std::string_view prefix) const = 0;
};

}  // namespace kui
