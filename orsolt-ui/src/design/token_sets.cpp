#include "orsolt-ui/design/token_sets.hpp"

#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/design_tokens_load.hpp"

#include "ui-framework/fatal.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace orsolt::ui::design {

namespace {

// The design length unit: document pixels at the design's root size.
constexpr float design_root_px = 14.f;

// Maps the active index to a slot of the tables below.
constexpr std::array<unsigned char, ColorVision::count> mode_to_slot = {0, 1, 2};

std::atomic<unsigned> active_index{0};

// A slot is built once under its flag and then only read, so readers after the build take no lock.
template <typename T>
struct Slot {
    std::once_flag once;
    std::optional<T> value;
};

std::array<Slot<DesignTokens>, ColorVision::count> token_slots;
std::array<Slot<ResolvedVisualization>, ColorVision::count> visualization_slots;
std::array<Slot<ResolvedColors>, ColorVision::count> color_slots;

unsigned active_slot() {
    return mode_to_slot[active_index.load(std::memory_order_relaxed)];
}

const DesignTokens& token_set(unsigned slot) {
    auto& s = token_slots[slot];
    std::call_once(s.once, [&] {
        s.value = design_tokens_load(ColorVision(static_cast<ColorVision::Value>(slot)));
    });
    return *s.value;
}

template <typename Map>
const typename Map::mapped_type& entry(const Map& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end())
        kui::fatal("no entry found for key");
    return it->second;
}

kui::Hsla visualization_color(const DesignTokens& set, std::string_view name) {
    auto color = token_set_color(set, name);
    if (!color)
        kui::fatal("visualization color token");
    return *color;
}

ResolvedVisualization resolve_visualization(const DesignTokens& set) {
    ResolvedVisualization v;
    v.panel = visualization_color(set, "panel");
    v.foreground = visualization_color(set, "foreground");
    v.support = visualization_color(set, "support");
    v.muted = visualization_color(set, "muted");
    v.divider = visualization_color(set, "divider");
    v.minor_grid = visualization_color(set, "divider");
    v.minor_grid.a = std::clamp(entry(set.opacity, "minor_grid"), 0.f, 1.f);
    v.accent = visualization_color(set, "accent");
    v.second_muted = visualization_color(set, "muted");
    v.file_best = visualization_color(set, "file_best");
    v.optimal = visualization_color(set, "optimal");
    v.global_best = visualization_color(set, "global_best");
    v.lap_colors = embedded_design_colors(set.data.lap_colors);
    v.sector_opacity = entry(set.opacity, "sector");
    v.range_fill_opacity = entry(set.opacity, "range_fill");
    v.range_hover_opacity = entry(set.opacity, "range_hover");
    v.range_outline_opacity = entry(set.opacity, "range_outline");
    const VisualizationTokens& t = set.visualization;
    auto rem = [](float px) { return px / design_root_px; };
    v.trace_width = rem(t.trace_width);
    v.grid_width = rem(t.grid_width);
    v.cursor_width = rem(t.cursor_width);
    v.cursor_dash = {rem(t.cursor_dash[0]), rem(t.cursor_dash[1])};
    v.hover_width = rem(t.hover_width);
    v.sector_width = rem(t.sector_width);
    v.sector_dash = {rem(t.sector_dash[0]), rem(t.sector_dash[1])};
    v.range_outline_width = rem(t.range_outline_width);
    v.legend_width = rem(t.legend_width);
    v.legend_height_fraction = t.legend_height_fraction;
    v.legend_min_height = rem(t.legend_min_height);
    v.legend_padding = rem(t.legend_padding);
    v.axis_text = entry(set.typography, "Axis");
    v.number_text = entry(set.typography, "Number");
    return v;
}

// A colour text may name another colour, which is read from the active mode's set: the table is
// built while its own mode is active, so every colour reads as a lookup of the text would.
ResolvedColors resolve_colors(const DesignTokens& set) {
    ResolvedColors out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = embedded_design_color(set.colors.texts[i]);
    return out;
}

}  // namespace

unsigned color_vision_index() {
    return active_slot();
}

void set_active_color_vision(ColorVision mode) {
    active_index.store(mode.index(), std::memory_order_relaxed);
}

const DesignTokens& design_tokens() {
    return token_set(active_slot());
}

const ResolvedVisualization& visualization_tokens() {
    unsigned slot = active_slot();
    auto& s = visualization_slots[slot];
    std::call_once(s.once, [&] { s.value = resolve_visualization(token_set(slot)); });
    return *s.value;
}

// The resolved set's colours: read from the same texts once per mode, not on every lookup.
std::vector<kui::Hsla> design_lap_colors() {
    return visualization_tokens().lap_colors;
}

const ResolvedColors& resolved_design_colors() {
    unsigned slot = active_slot();
    auto& s = color_slots[slot];
    std::call_once(s.once, [&] { s.value = resolve_colors(token_set(slot)); });
    return *s.value;
}

}  // namespace orsolt::ui::design
