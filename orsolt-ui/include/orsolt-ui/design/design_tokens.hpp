#pragma once
// The records the compiled-in design token document is read into. Every colour of the kit's look is
// kept as the colour text of the document and parsed where it is used.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui::design {

// The 42 named colours, in the order the record declares them.
inline constexpr std::array<std::string_view, 42> color_names = {
    "file_best",
    "optimal",
    "information",
    "input_fill",
    "disabled_foreground",
    "divider",
    "focus",
    "app",
    "panel",
    "floating",
    "subtle",
    "table_stripe",
    "table_divider",
    "sector_neutral",
    "sector_neutral_emphasized",
    "secondary",
    "hover",
    "selected",
    "switch_disabled",
    "border",
    "navigation_border",
    "unchecked",
    "foreground",
    "support",
    "muted",
    "accent",
    "accent_hover",
    "accent_pressed",
    "primary",
    "primary_hover",
    "primary_pressed",
    "tertiary",
    "tertiary_hover",
    "tertiary_pressed",
    "switch_on",
    "success",
    "danger",
    "danger_hover",
    "danger_pressed",
    "live",
    "warning",
    "global_best",
};

struct Colors {
    // Colour texts, position n holding the colour named color_names[n].
    std::array<std::string, color_names.size()> texts;

    // The text of the colour `name`, or null when no colour has that name.
    const std::string* find(std::string_view name) const;
};

struct TypeSpec {
    std::string font_family;
    float size_px = 0;
    float line_height_px = 0;
    float weight = 0;
    float tracking_em = 0;
    float implemented_tracking_em = 0;
};

struct ControlState {
    std::string background;
    std::string foreground;
    std::string border;
};

struct DataTokens {
    std::vector<std::string> lap_colors;
};

struct ColorVisionOverrides {
    std::map<std::string, std::string> colors;
    std::vector<std::string> lap_colors;
};

struct ColorVisionTokens {
    ColorVisionOverrides red_green;
    ColorVisionOverrides blue_yellow;
};

// A dash pattern: dash length, then gap length.
using DashPair = std::array<float, 2>;

struct VisualizationTokens {
    float trace_width = 0;
    float grid_width = 0;
    float cursor_width = 0;
    DashPair cursor_dash{};
    float hover_width = 0;
    float sector_width = 0;
    DashPair sector_dash{};
    float range_outline_width = 0;
    float legend_width = 0;
    float legend_height_fraction = 0;
    float legend_min_height = 0;
    float legend_padding = 0;
};

struct DesignTokens {
    std::string schema;
    nlohmann::ordered_json metadata;
    nlohmann::ordered_json syntax;
    std::uint32_t version = 0;
    float root_size_px = 0;
    std::vector<float> root_sizes_px;
    Colors colors;
    std::map<std::string, TypeSpec> typography;
    std::vector<float> spacing;
    std::map<std::string, float> geometry;
    std::map<std::string, std::map<std::string, ControlState>> controls;
    std::map<std::string, float> opacity;
    std::map<std::string, std::uint64_t> motion;
    DataTokens data;
    ColorVisionTokens color_vision;
    VisualizationTokens visualization;
};

// The design token document compiled into the program.
std::string_view design_token_document();

}  // namespace orsolt::ui::design
