#pragma once
// An asset source for screenshot tests: one filled square for every icon path, and the paths
// that were asked for.

#include "ui-framework/asset_source.hpp"

#include <mutex>
#include <set>
#include <string>

namespace orsolt::ui::testing {

class SquareIcons final : public kui::AssetSource {
  public:
    std::expected<std::optional<kui::AssetBytes>, kui::UiError> load(
        std::string_view path) const override {
        std::lock_guard lock(mutex_);
        asked_.insert(std::string(path));
        static const std::string svg =
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
            R"(<rect width="16" height="16" fill="black"/></svg>)";
        return kui::asset_bytes_of(svg);
    }
    std::vector<std::string> list(std::string_view) const override { return {}; }
    bool was_asked(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return asked_.contains(path);
    }

  private:
    mutable std::mutex mutex_;
    mutable std::set<std::string> asked_;
};

}  // namespace orsolt::ui::testing
