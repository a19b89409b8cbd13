#include "orsolt-ui/design/design_tokens_load.hpp"

#include "design/record_reader.hpp"

#include "ui-framework/fatal.hpp"

#include <algorithm>

namespace orsolt::ui::design {

namespace {

TypeSpec read_type_spec(RecordReader& r, const Json& j) {
    TypeSpec spec;
    if (!r.record(j, "TypeSpec",
                  {"font_family", "size_px", "line_height_px", "weight", "tracking_em",
                   "implemented_tracking_em"}))
        return spec;
    spec.font_family = r.string(r.member(j, "font_family"));
    spec.size_px = r.f32(r.member(j, "size_px"));
    spec.line_height_px = r.f32(r.member(j, "line_height_px"));
    spec.weight = r.f32(r.member(j, "weight"));
    spec.tracking_em = r.f32(r.member(j, "tracking_em"));
    spec.implemented_tracking_em = r.f32(r.member(j, "implemented_tracking_em"));
    return spec;
}

ControlState read_control_state(RecordReader& r, const Json& j) {
    ControlState state;
    if (!r.record(j, "ControlState", {"background", "foreground", "border"}))
        return state;
    state.background = r.string(r.member(j, "background"));
    state.foreground = r.string(r.member(j, "foreground"));
    state.border = r.string(r.member(j, "border"));
    return state;
}

Colors read_colors(RecordReader& r, const Json& j) {
    Colors colors;
    if (r.failed())
        return colors;
    if (!j.is_object()) {
        r.fail("invalid type: " + describe_json(j) + ", expected struct Colors");
        return colors;
    }
    // Forty-two members are too many to spell out as a list; the names table is the list.
    for (const auto& [key, item] : j.items()) {
        if (std::find(color_names.begin(), color_names.end(), key) == color_names.end()) {
            std::string list = "one of ";
            for (std::size_t i = 0; i < color_names.size(); ++i)
                list += (i ? ", `" : "`") + std::string(color_names[i]) + "`";
            r.fail("unknown field `" + key + "`, expected " + list);
            return colors;
        }
    }
    for (std::size_t i = 0; i < color_names.size(); ++i) {
        if (!j.contains(color_names[i])) {
            r.fail("missing field `" + std::string(color_names[i]) + "`");
            return colors;
        }
        colors.texts[i] = r.string(j.at(std::string(color_names[i])));
    }
    return colors;
}

ColorVisionOverrides read_overrides(RecordReader& r, const Json& j) {
    ColorVisionOverrides out;
    if (!r.record(j, "ColorVisionOverrides", {"colors", "lap_colors"}))
        return out;
    out.colors =
        r.map<std::string>(r.member(j, "colors"), [&](const Json& v) { return r.string(v); });
    out.lap_colors = r.string_list(r.member(j, "lap_colors"));
    return out;
}

ColorVisionTokens read_color_vision(RecordReader& r, const Json& j) {
    ColorVisionTokens out;
    if (!r.record(j, "ColorVisionTokens", {"red_green", "blue_yellow"}))
        return out;
    out.red_green = read_overrides(r, r.member(j, "red_green"));
    out.blue_yellow = read_overrides(r, r.member(j, "blue_yellow"));
    return out;
}

DataTokens read_data(RecordReader& r, const Json& j) {
    DataTokens out;
    if (!r.record(j, "DataTokens", {"lap_colors"}))
        return out;
    out.lap_colors = r.string_list(r.member(j, "lap_colors"));
    return out;
}

VisualizationTokens read_visualization(RecordReader& r, const Json& j) {
    VisualizationTokens v;
    if (!r.record(j, "VisualizationTokens",
                  {"trace_width", "grid_width", "cursor_width", "cursor_dash", "hover_width",
                   "sector_width", "sector_dash", "range_outline_width", "legend_width",
                   "legend_height_fraction", "legend_min_height", "legend_padding"}))
        return v;
    v.trace_width = r.f32(r.member(j, "trace_width"));
    v.grid_width = r.f32(r.member(j, "grid_width"));
    v.cursor_width = r.f32(r.member(j, "cursor_width"));
    v.cursor_dash = r.f32_pair(r.member(j, "cursor_dash"));
    v.hover_width = r.f32(r.member(j, "hover_width"));
    v.sector_width = r.f32(r.member(j, "sector_width"));
    v.sector_dash = r.f32_pair(r.member(j, "sector_dash"));
    v.range_outline_width = r.f32(r.member(j, "range_outline_width"));
    v.legend_width = r.f32(r.member(j, "legend_width"));
    v.legend_height_fraction = r.f32(r.member(j, "legend_height_fraction"));
    v.legend_min_height = r.f32(r.member(j, "legend_min_height"));
    v.legend_padding = r.f32(r.member(j, "legend_padding"));
    return v;
}

DesignTokens read_tokens(RecordReader& r, const Json& j) {
    DesignTokens t;
    if (!r.record(j, "DesignTokens",
                  {"$schema", "metadata", "syntax", "version", "root_size_px", "root_sizes_px",
                   "colors", "typography", "spacing", "geometry", "controls", "opacity", "motion",
                   "data", "color_vision", "visualization"}))
        return t;
    t.schema = r.string(r.member(j, "$schema"));
    t.metadata = r.member(j, "metadata");
    const Json& syntax = r.member(j, "syntax");
    if (!r.failed() && !syntax.is_object())
        r.fail("invalid type: " + describe_json(syntax) + ", expected a map");
    t.syntax = syntax;
    t.version = r.u32(r.member(j, "version"));
    t.root_size_px = r.f32(r.member(j, "root_size_px"));
    t.root_sizes_px = r.f32_list(r.member(j, "root_sizes_px"));
    t.colors = read_colors(r, r.member(j, "colors"));
    t.typography = r.map<TypeSpec>(r.member(j, "typography"),
                                   [&](const Json& v) { return read_type_spec(r, v); });
    t.spacing = r.f32_list(r.member(j, "spacing"));
    t.geometry = r.map<float>(r.member(j, "geometry"), [&](const Json& v) { return r.f32(v); });
    t.controls =
        r.map<std::map<std::string, ControlState>>(r.member(j, "controls"), [&](const Json& kind) {
            return r.map<ControlState>(kind,
                                       [&](const Json& v) { return read_control_state(r, v); });
        });
    t.opacity = r.map<float>(r.member(j, "opacity"), [&](const Json& v) { return r.f32(v); });
    t.motion = r.map<std::uint64_t>(r.member(j, "motion"), [&](const Json& v) { return r.u64(v); });
    t.data = read_data(r, r.member(j, "data"));
    t.color_vision = read_color_vision(r, r.member(j, "color_vision"));
    t.visualization = read_visualization(r, r.member(j, "visualization"));
    return t;
}

// Merges the overrides of `mode` into the tree before the records are read.
void merge_overrides(Json& tree, ColorVision mode) {
    Json entry;
    if (tree.is_object() && tree.contains("color_vision") && tree["color_vision"].is_object() &&
        tree["color_vision"].contains(mode.stored_name()))
        entry = tree["color_vision"][std::string(mode.stored_name())];
    if (!tree.is_object())
        return;
    if (entry.is_object() && entry.contains("colors") && entry["colors"].is_object()) {
        Json& colors = tree["colors"];
        if (colors.is_object())
            for (const auto& [key, value] : entry["colors"].items())
                colors[key] = value;
    }
    Json lap_colors =
        entry.is_object() && entry.contains("lap_colors") ? entry["lap_colors"] : Json();
    Json& data = tree["data"];
    if (data.is_object())
        data["lap_colors"] = lap_colors;
}

}  // namespace

const std::string* Colors::find(std::string_view name) const {
    auto it = std::find(color_names.begin(), color_names.end(), name);
    if (it == color_names.end())
        return nullptr;
    return &texts[static_cast<std::size_t>(it - color_names.begin())];
}

std::expected<DesignTokens, std::string> read_design_tokens(std::string_view text,
                                                            ColorVision mode) {
    Json tree;
    try {
        tree = Json::parse(text);
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (mode != ColorVision::standard)
        merge_overrides(tree, mode);
    RecordReader reader;
    DesignTokens tokens = read_tokens(reader, tree);
    if (reader.failed())
        return std::unexpected(reader.error());
    return tokens;
}

DesignTokens design_tokens_load(ColorVision mode) {
    auto tokens = read_design_tokens(design_token_document(), mode);
    if (!tokens)
        kui::fatal("valid Orsolt design tokens: " + tokens.error());
    return std::move(*tokens);
}

}  // namespace orsolt::ui::design
