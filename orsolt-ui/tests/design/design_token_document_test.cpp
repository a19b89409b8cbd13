/*
 * Checks the reader that turns the JSON token document into DesignTokens: the standard values, the
 * overrides merged for a mode, and the message for each kind of document it refuses. Most refusals
 * go through read_edited, which parses the compiled-in document, applies a small edit and reads
 * the result as text again. Duplicate keys and trailing text are added to the raw text instead,
 * since a parsed document holds a key once. The expected tables repeat the document's values, so a
 * changed token has to be changed here too.
 */
#include "orsolt-ui/design/design_tokens_load.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

namespace orsolt::ui::design {
namespace {

using Json = nlohmann::ordered_json;

// Looked up by name, so the order here is free. Tokens that share a text, such as danger and live,
// are separate entries in the document, and leaving one out is an error.
const std::pair<const char*, const char*> standard_colors[] = {
    {"app", "#000000"},
    {"panel", "#181818"},
    {"floating", "#1A1A1A"},
    {"subtle", "#202020"},
    {"secondary", "#292929"},
    {"hover", "#282828"},
    {"selected", "#2F2F2F"},
    {"switch_disabled", "#393939"},
    {"border", "#484848"},
    {"navigation_border", "#636363"},
    {"unchecked", "#7D7D7D"},
    {"foreground", "#FFFFFF"},
    {"support", "#B5B5B5"},
    {"muted", "#8B8B8B"},
    {"accent", "#E57200"},
    {"accent_hover", "#FF8C1A"},
    {"accent_pressed", "#BF5F00"},
    {"primary", "#4C82EE"},
    {"primary_hover", "#3D6ED1"},
    {"primary_pressed", "#365FBA"},
    {"tertiary", "#E57200"},
    {"tertiary_hover", "#FF8C1A"},
    {"tertiary_pressed", "#BF5F00"},
    {"switch_on", "#5B8E3F"},
    {"success", "#2EE880"},
    {"danger", "#E8606E"},
    {"danger_hover", "#F47784"},
    {"danger_pressed", "#CC4A58"},
    {"live", "#E8606E"},
    {"warning", "#FFB310"},
    {"global_best", "#A13CF8"},
    {"file_best", "#2EE880"},
    {"optimal", "#FFB310"},
    {"information", "#4C82EE"},
    {"input_fill", "#2F2F2F"},
    {"disabled_foreground", "#8B8B8B"},
    {"divider", "#484848"},
    {"focus", "#4C82EE"},
    {"table_stripe", "#1E1E1E"},
    {"table_divider", "#2C2C2C"},
    {"sector_neutral", "#484848"},
    {"sector_neutral_emphasized", "#5A5A5A"},
};

// The loaded set keeps the document's own units: lengths in pixels, colours as unparsed texts.
// Numbers are compared exactly, because a value such as 0.4 must read as the same float as the
// literal.
TEST(DesignTokenDocument, StandardValuesMatchTheDesign) {
    DesignTokens t = design_tokens_load(ColorVision::standard);
    EXPECT_EQ(t.version, 1u);
    EXPECT_EQ(t.schema, "tokens.schema.json");
    EXPECT_EQ(t.root_size_px, 14.f);
    EXPECT_EQ(t.root_sizes_px, (std::vector<float>{10, 12, 14, 16, 18}));
    EXPECT_EQ(t.spacing, (std::vector<float>{2, 4, 8, 10, 12, 14, 16, 19, 20, 22, 24, 32}));
    for (const auto& [name, text] : standard_colors)
        EXPECT_EQ(*t.colors.find(name), text) << name;

    // Holds the members that differ between roles. The implemented tracking is 0 for every role
    // and is checked in the loop without a column.
    struct Role {
        const char* key;
        const char* family;
        float size, line, weight, tracking;
    };
    const Role roles[] = {
        {"H1", "Noto Sans", 40, 40, 400, 0.1f},
        {"H2", "Noto Sans", 16, 16, 500, 0.02f},
        {"L1", "Noto Sans", 11, 20, 500, 0.12f},
        {"L2", "Noto Sans", 10, 14, 400, 0.1f},
        {"L3", "Noto Sans", 10, 20, 500, 0.1f},
        {"T1", "Noto Sans", 11, 20, 400, 0.1f},
        {"T2", "Noto Sans", 11, 16, 400, 0.02f},
        {"Caption", "Noto Sans", 8, 10, 500, 0.04f},
        {"Number", "Noto Sans Mono", 11, 20, 400, 0.02f},
        {"Axis", "Noto Sans Mono", 10, 14, 400, 0},
        {"LargeNumber", "Noto Sans Mono", 40, 48, 400, 0.04f},
        {"Code", "Noto Sans Mono", 11, 16, 400, 0},
        {"TableText", "Noto Sans", 12, 25.5f, 400, 0.1f},
        {"TableNumber", "Noto Sans Mono", 12, 25.5f, 400, 0},
        {"TableTag", "Noto Sans", 10, 12, 400, 0.1f},
    };
    // With the sizes equal and every listed key found below, the document can hold no role that
    // this table lacks.
    ASSERT_EQ(t.typography.size(), std::size(roles));
    for (const auto& r : roles) {
        // at() throws on a missing key, which fails the test, where operator[] would insert an
        // empty entry.
        const TypeSpec& s = t.typography.at(r.key);
        EXPECT_EQ(s.font_family, r.family) << r.key;
        EXPECT_EQ(s.size_px, r.size) << r.key;
        EXPECT_EQ(s.line_height_px, r.line) << r.key;
        EXPECT_EQ(s.weight, r.weight) << r.key;
        EXPECT_EQ(s.tracking_em, r.tracking) << r.key;
        EXPECT_EQ(s.implemented_tracking_em, 0.f) << r.key;
    }

    // Only the count covers the whole map and the list below is a sample, so adding or removing a
    // length means changing this number.
    EXPECT_EQ(t.geometry.size(), 100u);
    const std::pair<const char*, float> lengths[] = {
        {"radius", 8},
        {"selection_outline", 0.8f},
        {"switch_thumb_selected_x", 12.5f},
        {"sidebar_width", 307},
        {"navigation_border", 0.4f},
        {"tooltip_max_width", 320},
        {"shadow_x", 0},
        {"shadow_y", 8},
        {"shadow_blur", 24},
        {"domain_table_row", 25.5f},
        {"table_tag_radius", 4},
        {"input_padding", 11},
    };
    for (const auto& [name, px] : lengths)
        EXPECT_EQ(t.geometry.at(name), px) << name;

    // Control states refer to colours by token name, not by hex text, so a renamed colour token
    // must be renamed in them too. The loop at the end of this group catches a name that no longer
    // resolves.
    EXPECT_EQ(t.controls.size(), 16u);
    const ControlState& focus = t.controls.at("input").at("focus");
    EXPECT_EQ(focus.background, "input_fill");
    EXPECT_EQ(focus.foreground, "foreground");
    EXPECT_EQ(focus.border, "focus");
    EXPECT_EQ(t.controls.at("icon").at("active").foreground, "app");
    EXPECT_EQ(t.controls.at("insertion").at("normal").border, "unchecked");
    EXPECT_EQ(t.controls.at("switch").at("disabled").foreground, "border");
    // Kinds do not all have the same states: input has error but no pressed. count() can ask for
    // an absent state, where at() would throw.
    EXPECT_EQ(t.controls.at("input").count("error"), 1u);
    EXPECT_EQ(t.controls.at("input").count("pressed"), 0u);
    EXPECT_EQ(t.controls.at("radio").size(), 5u);
    EXPECT_EQ(t.controls.at("radio").at("hover").border,
              t.controls.at("checkbox").at("hover").border);
    // Every colour a control names is a colour token or transparent.
    for (const auto& [kind, states] : t.controls)
        for (const auto& [state, c] : states)
            for (const auto* name : {&c.background, &c.foreground, &c.border})
                EXPECT_TRUE(*name == "transparent" || t.colors.find(*name)) << kind << "." << state;

    EXPECT_EQ(t.opacity.size(), 10u);
    EXPECT_EQ(t.opacity.at("floating_shadow"), 0.5f);
    EXPECT_EQ(t.opacity.at("satellite_header"), 0.7f);
    // The whole map is compared, so an added duration fails here as well. Its keys are sorted,
    // which makes the order in the document irrelevant.
    EXPECT_EQ(t.motion, (std::map<std::string, std::uint64_t>{
                            {"disclosure_ms", 150}, {"live_blink_ms", 1000}, {"switch_ms", 120}}));
    // Here the order matters, because a lap colour is picked by its index in this list.
    EXPECT_EQ(t.data.lap_colors,
              (std::vector<std::string>{"#2EE880", "#E8606E", "#5A9BD5", "#E8964C", "#0FA58F",
                                        "#6F7CFF", "#3DB8E6", "#E8B84C", "#D070FF"}));
    EXPECT_EQ(t.visualization.cursor_width, 1.5f);
    EXPECT_EQ(t.visualization.cursor_dash, (DashPair{4, 4}));
    EXPECT_EQ(t.visualization.sector_dash, (DashPair{3, 4}));
    EXPECT_EQ(t.visualization.legend_height_fraction, 0.9f);
    EXPECT_EQ(t.visualization.legend_min_height, 32.f);
    // The syntax part stays JSON. A dotted name such as editor.invisible is one flat key and no
    // path, while the entries under syntax are nested objects.
    EXPECT_EQ(t.syntax.at("editor.invisible"), "#73737366");
    EXPECT_FALSE(t.syntax.contains("editor.gutter.background"));
    EXPECT_EQ(t.syntax.at("syntax").at("title").at("font_weight"), 600);
}

// A mode's colour overrides replace just the texts they name, so accent keeps its standard value
// under red_green. The lap colours are replaced as a whole list.
TEST(DesignTokenDocument, ModesMergeTheirOverrides) {
    DesignTokens rg = design_tokens_load(ColorVision::red_green);
    EXPECT_EQ(*rg.colors.find("success"), "#6CC4FF");
    EXPECT_EQ(*rg.colors.find("file_best"), "#6CC4FF");
    EXPECT_EQ(*rg.colors.find("danger"), "#FF5F57");
    EXPECT_EQ(*rg.colors.find("danger_hover"), "#FF7A72");
    EXPECT_EQ(*rg.colors.find("danger_pressed"), "#E0473F");
    EXPECT_EQ(*rg.colors.find("live"), "#FF5F57");
    EXPECT_EQ(*rg.colors.find("accent"), "#E57200");
    EXPECT_EQ(rg.data.lap_colors,
              (std::vector<std::string>{"#3D8BFF", "#F5E050", "#76DBF3", "#E0823F", "#6FD6A8",
                                        "#C99BFF", "#FF9B85", "#2FA8C8", "#C9B458"}));
    DesignTokens by = design_tokens_load(ColorVision::blue_yellow);
    DesignTokens st = design_tokens_load(ColorVision::standard);
    // Blue_yellow changes no named colour, so its texts must equal the standard ones in every
    // slot. Its lap colours differ at indexes 3 to 6 only.
    EXPECT_EQ(by.colors.texts, st.colors.texts);
    EXPECT_EQ(by.data.lap_colors,
              (std::vector<std::string>{"#2EE880", "#E8606E", "#5A9BD5", "#F3DE90", "#B7B5FC",
                                        "#A7D91D", "#FF8FB1", "#E8B84C", "#D070FF"}));
}

// The compiled-in document, changed by `edit`, then read in `mode`.
std::expected<DesignTokens, std::string> read_edited(const std::function<void(Json&)>& edit,
                                                     ColorVision mode = ColorVision::standard) {
    // Each call parses the document afresh, so edits do not add up from case to case. The ordered
    // JSON type keeps the keys in document order and appends new ones at the end, which decides
    // the fault that is met first.
    Json doc = Json::parse(design_token_document());
    edit(doc);
    // Dumping to text sends the edit through the same entry point as a real document, syntax
    // included.
    return read_design_tokens(doc.dump(), mode);
}

// Each edit makes one fault, and the whole message is compared. The wording follows the number of
// allowed names: one stands alone, two are joined by "or", more are listed after "one of".
TEST(DesignTokenDocument, ReaderRefusesIllFormedDocuments) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        std::string message;
    };
    const Case cases[] = {
        {"missing member", [](Json& d) { d.erase("motion"); }, "missing field `motion`"},
        {"missing colour", [](Json& d) { d["colors"].erase("live"); }, "missing field `live`"},
        {"unknown member", [](Json& d) { d["data"]["extra"] = 1; },
         "unknown field `extra`, expected `lap_colors`"},
        {"unknown type spec member", [](Json& d) { d["typography"]["H1"]["style"] = 1; },
         "unknown field `style`, expected one of `font_family`, `size_px`, `line_height_px`, "
         "`weight`, "
         "`tracking_em`, `implemented_tracking_em`"},
        {"unknown override member", [](Json& d) { d["color_vision"]["red_green"]["x"] = 1; },
         "unknown field `x`, expected `colors` or `lap_colors`"},
        {"record of wrong type", [](Json& d) { d["colors"] = 5; },
         "invalid type: integer `5`, expected struct Colors"},
        {"string of wrong type", [](Json& d) { d["$schema"] = true; },
         "invalid type: boolean `true`, expected a string"},
        {"negative duration", [](Json& d) { d["motion"]["switch_ms"] = -1; },
         "invalid value: integer `-1`, expected u64"},
        {"fractional duration", [](Json& d) { d["motion"]["switch_ms"] = 1.5; },
         "invalid type: floating point `1.5`, expected u64"},
        {"three-number dash",
         [](Json& d) {
             // A dash is a pair, and the two wrong lengths fail differently: three numbers are
             // more than expected, while one number names the tuple size it falls short of.
             d["visualization"]["cursor_dash"] = Json::array({4, 4, 4});
         },
         "invalid length 3, expected fewer elements in array"},
        {"one-number dash", [](Json& d) { d["visualization"]["cursor_dash"] = Json::array({4}); },
         "invalid length 1, expected a tuple of size 2"},
    };
    for (const auto& c : cases) {
        // Read in the standard mode, and still the unknown member inside the red_green override is
        // refused: the form of every mode's override record is checked whichever mode is asked
        // for.
        auto tokens = read_edited(c.edit);
        ASSERT_FALSE(tokens) << c.what;
        EXPECT_EQ(tokens.error(), c.message) << c.what;
    }
    // Only white space may follow the document's closing brace; any other text after it makes the
    // whole document invalid.
    EXPECT_FALSE(
        read_design_tokens(std::string(design_token_document()) + " x", ColorVision::standard));
    EXPECT_TRUE(
        read_design_tokens(std::string(design_token_document()) + " \n\t", ColorVision::standard));
}

// A record is an object, read entry by entry, so the first entry at fault names the error, or the
// array of its values in field order, read element by element; an array too short names the
// record and its field count, one too long is refused as longer.
TEST(DesignTokenDocument, RecordsAreObjectsReadEntryByEntryOrArraysReadByPosition) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        std::string message;
    };
    // Messages for short arrays give the length found and the field count, with "element" in the
    // singular for a record of one field. A bad element is reported before the length, so an array
    // holding only the number 5 fails by its type and not as too short.
    const Case cases[] = {
        {"a short control state",
         [](Json& d) {
             d["controls"]["primary"]["normal"] = Json::array({"transparent", "foreground"});
         },
         "invalid length 2, expected struct ControlState with 3 elements"},
        {"a long control state",
         [](Json& d) {
             // The record has three fields, so the fourth value is the one too many. The message
             // gives the full length of the array, 4.
             d["controls"]["primary"]["normal"] =
                 Json::array({"transparent", "foreground", "unchecked", "border"});
         },
         "invalid length 4, expected fewer elements in array"},
        {"empty data", [](Json& d) { d["data"] = Json::array(); },
         "invalid length 0, expected struct DataTokens with 1 element"},
        {"empty visualization array", [](Json& d) { d["visualization"] = Json::array(); },
         "invalid length 0, expected struct VisualizationTokens with 12 elements"},
        {"one colour", [](Json& d) { d["colors"] = Json::array({"#000000"}); },
         "invalid length 1, expected struct Colors with 42 elements"},
        {"empty override", [](Json& d) { d["color_vision"]["red_green"] = Json::array(); },
         "invalid length 0, expected struct ColorVisionOverrides with 2 elements"},
        {"a bad element before the array ends",
         [](Json& d) { d["controls"]["primary"]["normal"] = Json::array({5}); },
         "invalid type: integer `5`, expected a string"},
        {"document as an array", [](Json& d) { d = Json::array({d}); },
         "invalid type: map, expected a string"},
        {"extra control key", [](Json& d) { d["controls"]["primary"]["normal"]["shadow"] = "x"; },
         "unknown field `shadow`, expected one of `background`, `foreground`, `border`"},
        {"control without border",
         [](Json& d) { d["controls"]["primary"]["normal"].erase("border"); },
         "missing field `border`"},
        {"bad value before an unknown key",
         [](Json& d) {
             // Three faults at once: background has the wrong type, shadow is unknown and border
             // is missing. Background comes first in the object, so its error is the one reported.
             d["controls"]["primary"]["normal"] =
                 Json{{"background", 5}, {"shadow", "x"}, {"foreground", "a"}};
         },
         "invalid type: integer `5`, expected a string"},
        {"unknown key before a missing one",
         [](Json& d) {
             // Foreground and border are missing too, but missing fields can only be noticed once
             // all entries are read, so the unknown key is reported first.
             d["controls"]["primary"]["normal"] = Json{{"shadow", "x"}, {"background", "a"}};
         },
         "unknown field `shadow`, expected one of `background`, `foreground`, `border`"},
        {"string width", [](Json& d) { d["visualization"]["trace_width"] = "1"; },
         "invalid type: string \"1\", expected f32"},
    };
    for (const auto& c : cases) {
        auto tokens = read_edited(c.edit);
        ASSERT_FALSE(tokens) << c.what;
        EXPECT_EQ(tokens.error(), c.message) << c.what;
    }
}

// Records written as the arrays of their values read as the same records written as objects.
TEST(DesignTokenDocument, ARecordWrittenByPositionReadsAsItsObject) {
    // Collects the record's values in the order of the given keys. A key the record lacks makes
    // at() throw, so a misspelt name in the lists below cannot pass unnoticed.
    const auto by_position = [](const Json& record, std::span<const std::string_view> keys) {
        Json values = Json::array();
        for (std::string_view key : keys)
            values.push_back(record.at(std::string(key)));
        return values;
    };
    // These lists must follow the field order of the records. Position is all the reader has to go
    // by: two swapped names of the same type would read without an error and give wrong values.
    constexpr std::array<std::string_view, 3> control_keys = {"background", "foreground", "border"};
    constexpr std::array<std::string_view, 1> data_keys = {"lap_colors"};
    constexpr std::array<std::string_view, 12> visualization_keys = {
        "trace_width",       "grid_width",
        "cursor_width",      "cursor_dash",
        "hover_width",       "sector_width",
        "sector_dash",       "range_outline_width",
        "legend_width",      "legend_height_fraction",
        "legend_min_height", "legend_padding"};
    auto positional = read_edited([&](Json& d) {
        Json& normal = d["controls"]["primary"]["normal"];
        // The array is built completely before it is assigned, so the record can be read and
        // replaced through the same reference.
        normal = by_position(normal, control_keys);
        d["data"] = by_position(d["data"], data_keys);
        d["visualization"] = by_position(d["visualization"], visualization_keys);
        // The colour names double as the field order of the colour record, so all 42 texts must
        // land in their own slots.
        d["colors"] = by_position(d["colors"], color_names);
    });
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(positional) << positional.error();
    const DesignTokens objects = design_tokens_load(ColorVision::standard);
    const ControlState& normal = positional->controls.at("primary").at("normal");
    const ControlState& expected = objects.controls.at("primary").at("normal");
    EXPECT_EQ(normal.background, expected.background);
    EXPECT_EQ(normal.foreground, expected.foreground);
    EXPECT_EQ(normal.border, expected.border);
    EXPECT_EQ(positional->data.lap_colors, objects.data.lap_colors);
    EXPECT_EQ(positional->visualization.cursor_dash, objects.visualization.cursor_dash);
    EXPECT_EQ(positional->visualization.legend_padding, objects.visualization.legend_padding);
    EXPECT_EQ(positional->colors.texts, objects.colors.texts);
}

TEST(DesignTokenDocument, AnOverrideOfAnUnknownColourFailsOnlyInItsMode) {
    // An override's colour names are checked only when they are merged, so a wrong name goes
    // unnoticed in the other modes, unlike an unknown member of the override record itself.
    auto edit = [](Json& d) { d["color_vision"]["red_green"]["colors"]["sparkle"] = "#FFFFFF"; };
    EXPECT_TRUE(read_edited(edit, ColorVision::standard));
    EXPECT_TRUE(read_edited(edit, ColorVision::blue_yellow));
    auto rg = read_edited(edit, ColorVision::red_green);
    ASSERT_FALSE(rg);
    // Only the start is compared, since the message may go on after the name.
    EXPECT_TRUE(rg.error().starts_with("unknown field `sparkle`")) << rg.error();

    auto no_laps =
        read_edited([](Json& d) { d["color_vision"]["blue_yellow"].erase("lap_colors"); },
                    ColorVision::blue_yellow);
    // The lap colours are a required member of an override, so leaving them out is an error and
    // does not fall back to the standard list.
    ASSERT_FALSE(no_laps);
}

TEST(DesignTokenDocument, ALaterDuplicateKeyWins) {
    std::string text(design_token_document());
    auto at = text.find("\"motion\": {");
    // Without a match, npos + 11 would wrap round to 10 and the text would be inserted at a wrong
    // place.
    ASSERT_NE(at, std::string::npos);
    // The searched text is 11 characters long, so the new entry lands right after the opening
    // brace and needs a comma behind it.
    text.insert(at + 11, "\"switch_ms\": 1, ");
    // The document's own switch_ms now comes after the inserted one and replaces it.
    auto tokens = read_design_tokens(text, ColorVision::standard);
    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(tokens->motion.at("switch_ms"), 120u);
    text = std::string(design_token_document());
    at = text.find("\"live_blink_ms\": 1000");
    // Here the 21 characters matched end with the value 1000, so the new entry brings its comma in
    // front. The 7 wins because the document's own switch_ms stands before this point.
    text.insert(at + 21, ", \"switch_ms\": 7");
    tokens = read_design_tokens(text, ColorVision::standard);
    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(tokens->motion.at("switch_ms"), 7u);
}

}  // namespace
}  // namespace orsolt::ui::design
