#pragma once
// One token set per colour-vision mode, each built on its first use and kept for the rest of the
// run, and the active mode that every lookup reads through.

#include "orsolt-ui/design/color_vision.hpp"
#include "orsolt-ui/design/design_tokens.hpp"

#include "ui-framework/color.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace orsolt::ui::design {

// Ready-to-draw colours, text styles and stroke sizes of plots and maps (lengths in rems).
struct ResolvedVisualization {
    std::vector<kui::Hsla> lap_colors;
    TypeSpec axis_text;
    TypeSpec number_text;
    kui::Hsla panel;
    kui::Hsla foreground;
    kui::Hsla support;
    kui::Hsla muted;
    kui::Hsla divider;
    kui::Hsla minor_grid;
    kui::Hsla accent;
    kui::Hsla second_muted;
    kui::Hsla file_best;
    kui::Hsla optimal;
    kui::Hsla global_best;
    float trace_width = 0;
    float grid_width = 0;
    float cursor_width = 0;
    DashPair cursor_dash{};
    float hover_width = 0;
    float sector_width = 0;
    DashPair sector_dash{};
    float sector_opacity = 0;
    float range_outline_width = 0;
    float range_fill_opacity = 0;
    float range_hover_opacity = 0;
    float range_outline_opacity = 0;
    float legend_width = 0;
    float legend_height_fraction = 0;
    float legend_min_height = 0;
    float legend_padding = 0;
};

// The named colours of a token set parsed from their texts, position n holding color_names[n].
using ResolvedColors = std::array<kui::Hsla, color_names.size()>;

unsigned color_vision_index();
// Only stores the mode: the caller refreshes the theme and redraws.
void set_active_color_vision(ColorVision mode);

const DesignTokens& design_tokens();
const ResolvedVisualization& visualization_tokens();
std::vector<kui::Hsla> design_lap_colors();
// The active mode's named colours, parsed once per mode: views look colours up every frame.
const ResolvedColors& resolved_design_colors();

}  // namespace orsolt::ui::design
