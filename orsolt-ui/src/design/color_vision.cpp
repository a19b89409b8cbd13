/*
 * Gives each colour vision mode its stored name and its label, finds a mode by its label, and
 * describes the stored names as a JSON schema. The name table is indexed by the mode's value, so
 * its rows must keep the order of the values. The schema spells the stored names out again, so a
 * renamed or added mode has to be changed there too.
 */
#include "orsolt-ui/design/color_vision.hpp"

#include <array>

namespace orsolt::ui::design {

namespace {

struct ModeNames {
    std::string_view stored;
    std::string_view label;
};

// The labels hold an en dash (U+2013), never a hyphen.
constexpr std::array<ModeNames, ColorVision::count> mode_names = {{
    {"standard", "Standard"},
    {"red_green", "Red\u2013green"},
    {"blue_yellow", "Blue\u2013yellow"},
}};

}  // namespace

std::string_view ColorVision::stored_name() const {
    return mode_names[index()].stored;
}

std::string_view ColorVision::label() const {
    return mode_names[index()].label;
}

// The match is exact: "Red-green" with a hyphen gives no mode, and neither does the stored name
// "red_green".
std::optional<ColorVision> ColorVision::from_label(std::string_view text) {
    for (unsigned i = 0; i < count; ++i)
        if (mode_names[i].label == text)
            return ColorVision(static_cast<Value>(i));
    return std::nullopt;
}

nlohmann::ordered_json ColorVision::json_schema() {
    using Json = nlohmann::ordered_json;
    Json one_of = Json::array();
    one_of.push_back(Json{{"type", "string"}, {"enum", Json::array({"standard"})}});
    one_of.push_back(
        Json{{"type", "string"},
             {"const", "red_green"},
             {"description", "Protanopia, protanomaly, deuteranopia and deuteranomaly."}});
    one_of.push_back(Json{{"type", "string"},
                          {"const", "blue_yellow"},
                          {"description", "Tritanopia and tritanomaly."}});
    Json schema = Json::object();
    schema["oneOf"] = one_of;
    schema["description"] =
        "How colors are rendered for the person's color vision. A preference of the person: it "
        "changes\n"
        "how colors look and nothing that is saved, so lap and grid color indices and palette "
        "choices\n"
        "mean the same in every mode.";
    return schema;
}

}  // namespace orsolt::ui::design
