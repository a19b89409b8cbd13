#pragma once

// The settings of one page, partial changes of them, and the new order of all pages.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::workspace {

// Defaults: the widths nearest 307/14, 300/7 and 150/7 rem, both panels open, sectors shown.
struct PageSettings {
    std::array<float, 3> column_widths_rems = {307.0f / 14.0f, 300.0f / 7.0f, 150.0f / 7.0f};
    bool files_collapsed = false;
    bool video_collapsed = false;
    bool show_sectors = true;
    static const RecordSpec<PageSettings>& spec();
    friend bool operator==(const PageSettings&, const PageSettings&) = default;
};

// Only the settings that hold a value change.
struct PageSettingsPatch {
    std::optional<std::array<float, 3>> column_widths_rems{};
    std::optional<bool> files_collapsed{};
    std::optional<bool> video_collapsed{};
    std::optional<bool> show_sectors{};
    static const RecordSpec<PageSettingsPatch>& spec();
};

struct Reorder {
    std::uint64_t expected_revision = 0;
    std::vector<Uuid> order{};
    static const RecordSpec<Reorder>& spec();
};

}  // namespace kelvanor::application::records::workspace
