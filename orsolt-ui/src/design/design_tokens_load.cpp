/*
 * Turns the design token JSON into a DesignTokens value. read_design_tokens parses the text,
 * merges the overrides of a non-standard colour vision mode into the tree, then hands it to
 * read_tokens, which walks the nested records through one shared RecordReader. That reader holds
 * the first error, so the read helpers return partly filled values without checking, and the
 * result counts only after failed() has been asked. design_tokens_load does this for the built-in
 * document and treats an error as fatal.
 */
#include "orsolt-ui/design/design_tokens_load.hpp"

#include "design/record_reader.hpp"

#include "ui-framework/fatal.hpp"

#include <algorithm>

namespace orsolt::ui::design {

namespace {

TypeSpec read_type_spec(RecordReader& r, const Json& j) {
    TypeSpec spec;
    // The field readers capture the local by reference, which holds because record() runs them
    // before it returns.
    r.record(j, "TypeSpec",
             {{"font_family", [&](const Json& v) { spec.font_family = r.string(v); }},
              {"size_px", [&](const Json& v) { spec.size_px = r.f32(v); }},
              {"line_height_px", [&](const Json& v) { spec.line_height_px = r.f32(v); }},
              {"weight", [&](const Json& v) { spec.weight = r.f32(v); }},
              {"tracking_em", [&](const Json& v) { spec.tracking_em = r.f32(v); }},
              {"implemented_tracking_em",
               [&](const Json& v) { spec.implemented_tracking_em = r.f32(v); }}});
    return spec;
}

ControlState read_control_state(RecordReader& r, const Json& j) {
    ControlState state;
    r.record(j, "ControlState",
             {{"background", [&](const Json& v) { state.background = r.string(v); }},
              {"foreground", [&](const Json& v) { state.foreground = r.string(v); }},
              {"border", [&](const Json& v) { state.border = r.string(v); }}});
    return state;
}

Colors read_colors(RecordReader& r, const Json& j) {
    Colors colors;
    // Forty-two fields are too many to spell out: the names table is the list.
    std::vector<RecordField> fields;
    fields.reserve(color_names.size());
    // Position i ties color_names[i] to texts[i], the pairing Colors::find relies on. The lambda
    // copies i, since the loop variable is gone by the time record() calls it.
    for (std::size_t i = 0; i < color_names.size(); ++i)
        fields.push_back(
            {color_names[i], [&r, &colors, i](const Json& v) { colors.texts[i] = r.string(v); }});
    r.record(j, "Colors", fields);
    return colors;
}

ColorVisionOverrides read_overrides(RecordReader& r, const Json& j) {
    ColorVisionOverrides out;
    // Keys under colors are not checked against color_names here. An unknown one is refused only
    // when its mode is merged, since it then lands in the main colors record.
    r.record(j, "ColorVisionOverrides",
             {{"colors",
               [&](const Json& v) {
                   out.colors = r.map<std::string>(v, [&](const Json& c) { return r.string(c); });
               }},
              {"lap_colors", [&](const Json& v) { out.lap_colors = r.string_list(v); }}});
    return out;
}

ColorVisionTokens read_color_vision(RecordReader& r, const Json& j) {
    ColorVisionTokens out;
    r.record(j, "ColorVisionTokens",
             {{"red_green", [&](const Json& v) { out.red_green = read_overrides(r, v); }},
              {"blue_yellow", [&](const Json& v) { out.blue_yellow = read_overrides(r, v); }}});
    return out;
}

DataTokens read_data(RecordReader& r, const Json& j) {
    DataTokens out;
    r.record(j, "DataTokens",
             {{"lap_colors", [&](const Json& v) { out.lap_colors = r.string_list(v); }}});
    return out;
}

VisualizationTokens read_visualization(RecordReader& r, const Json& j) {
    VisualizationTokens t;
    // Each field's reader keeps the field's address: a reference parameter captured by
    // reference would outlive the call that made it.
    auto number = [&r](float& field) {
        return [&r, at = &field](const Json& v) { *at = r.f32(v); };
    };
    auto dash = [&r](std::array<float, 2>& field) {
        return [&r, at = &field](const Json& v) { *at = r.f32_pair(v); };
    };
    r.record(j, "VisualizationTokens",
             {{"trace_width", number(t.trace_width)},
              {"grid_width", number(t.grid_width)},
              {"cursor_width", number(t.cursor_width)},
              {"cursor_dash", dash(t.cursor_dash)},
              {"hover_width", number(t.hover_width)},
              {"sector_width", number(t.sector_width)},
              {"sector_dash", dash(t.sector_dash)},
              {"range_outline_width", number(t.range_outline_width)},
              {"legend_width", number(t.legend_width)},
              {"legend_height_fraction", number(t.legend_height_fraction)},
              {"legend_min_height", number(t.legend_min_height)},
              {"legend_padding", number(t.legend_padding)}});
    return t;
}

std::map<std::string, std::map<std::string, ControlState>> read_controls(RecordReader& r,
                                                                         const Json& j) {
    // The outer key is the control kind and the inner one the state, as design_control_colors
    // looks them up. Neither is checked against a list here, so a misspelt state is noticed only
    // at lookup.
    return r.map<std::map<std::string, ControlState>>(j, [&](const Json& kind) {
        return r.map<ControlState>(kind, [&](const Json& v) { return read_control_state(r, v); });
    });
}

DesignTokens read_tokens(RecordReader& r, const Json& j) {
    DesignTokens t;
    auto f32_map = [&r](std::map<std::string, float>& field) {
        return [&r, at = &field](const Json& v) {
            *at = r.map<float>(v, [&r](const Json& n) { return r.f32(n); });
        };
    };
    r.record(
        j, "DesignTokens",
        {{"$schema", [&](const Json& v) { t.schema = r.string(v); }},
         {"metadata", [&](const Json& v) { t.metadata = v; }},
         {"syntax",
          [&](const Json& v) {
              // fail() does not leave the lambda, so the value is still stored, and record() stops
              // right after. metadata has no such check and takes any JSON value.
              if (!v.is_object())
                  r.fail("invalid type: " + describe_json(v) + ", expected a map");
              t.syntax = v;
          }},
         {"version", [&](const Json& v) { t.version = r.u32(v); }},
         {"root_size_px", [&](const Json& v) { t.root_size_px = r.f32(v); }},
         {"root_sizes_px", [&](const Json& v) { t.root_sizes_px = r.f32_list(v); }},
         {"colors", [&](const Json& v) { t.colors = read_colors(r, v); }},
         {"typography",
          [&](const Json& v) {
              t.typography =
                  r.map<TypeSpec>(v, [&](const Json& s) { return read_type_spec(r, s); });
          }},
         {"spacing", [&](const Json& v) { t.spacing = r.f32_list(v); }},
         {"geometry", f32_map(t.geometry)},
         {"controls", [&](const Json& v) { t.controls = read_controls(r, v); }},
         {"opacity", f32_map(t.opacity)},
         {"motion",
          [&](const Json& v) {
              // Whole numbers only, as design_motion turns them into milliseconds: 120 reads,
              // 120.5 is refused as floating point.
              t.motion = r.map<std::uint64_t>(v, [&](const Json& n) { return r.u64(n); });
          }},
         {"data", [&](const Json& v) { t.data = read_data(r, v); }},
         {"color_vision", [&](const Json& v) { t.color_vision = read_color_vision(r, v); }},
         {"visualization", [&](const Json& v) { t.visualization = read_visualization(r, v); }}});
    return t;
}

// Merges the overrides of `mode` into the tree before the records are read.
void merge_overrides(Json& tree, ColorVision mode) {
    // A copy, not a reference: ordered_json keeps an object's members in a vector, so inserting
    // colors or data below could move them.
    Json entry;
    // contains() comes before each lookup because operator[] on a mutable object inserts a null
    // member for an absent key.
    if (tree.is_object() && tree.contains("color_vision") && tree["color_vision"].is_object() &&
        tree["color_vision"].contains(mode.stored_name()))
        entry = tree["color_vision"][std::string(mode.stored_name())];
    if (!tree.is_object())
        return;
    // Colours merge key by key: an override of accent replaces that text alone, and the colours it
    // does not name keep their standard text.
    if (entry.is_object() && entry.contains("colors") && entry["colors"].is_object()) {
        Json& colors = tree["colors"];
        if (colors.is_object())
            for (const auto& [key, value] : entry["colors"].items())
                colors[key] = value;
    }
    // Lap colours are replaced as a whole list, not merged. A mode without its own list writes
    // null, which string_list later refuses as "invalid type: null, expected a sequence", so the
    // standard list is never used in its place.
    Json lap_colors =
        entry.is_object() && entry.contains("lap_colors") ? entry["lap_colors"] : Json();
    // An absent data member is inserted here as null, so the read reports a type error for it
    // instead of a missing field.
    Json& data = tree["data"];
    if (data.is_object())
        data["lap_colors"] = lap_colors;
}

}  // namespace

// Returns null for an unknown name. The pointer leads into this object's texts, so it must not
// outlive the Colors.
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
    // Merging before the read puts the overrides through the same checks as the standard values.
    // The standard mode skips the merge, yet its color_vision records are still read and checked.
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
    // The dereference below needs a value, so this relies on kui::fatal not returning.
    if (!tokens)
        kui::fatal("valid Orsolt design tokens: " + tokens.error());
    // Without the move the whole token set would be copied, since *tokens is not a plain local
    // that a return moves by itself.
    return std::move(*tokens);
}

}  // namespace orsolt::ui::design
