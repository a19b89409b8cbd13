// The definitions the published settings schemas name: each named type once per document under
// its definition name, every occurrence a reference to it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "kelvanor-application/features/settings_feature.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/records/script_settings/aggregation_setting_schema.hpp"

namespace kelvanor::application {
namespace {

// Looks a target up by exact id. An unknown id throws, which GoogleTest reports as a failure of
// the calling test, so callers need no check of their own.
const SettingsTarget& target_of(std::string_view id) {
    for (const auto& target : settings_targets()) {
        if (target.id == id) {
            return target;
        }
    }
    throw std::runtime_error("no target");
}

Json root_schema_of(std::string_view id) {
    return root_schema_document(target_of(id).schema());
}

// Reads only the $defs at the root of the document, where references starting with #/$defs/
// resolve. A document without definitions gives an empty set, and the contains() check keeps
// operator[] from being asked for an absent key on a const value.
std::set<std::string> definition_names(const Json& document) {
    std::set<std::string> names;
    if (document.contains("$defs")) {
        for (const auto& [name, schema] : document["$defs"].items()) {
            names.insert(name);
        }
    }
    return names;
}

// Every "$ref" anywhere in the document.
void collect_references(const Json& value, std::vector<std::string>& out) {
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            // Only a string value counts as a reference. A member named $ref that holds an object
            // is searched like any other value.
            if (key == "$ref" && inner.is_string()) {
                // Repeats are kept, in document order: two properties that both refer to LineStyle
                // add two entries. Tests that count references rely on this.
                out.push_back(inner.get<std::string>());
            } else {
                collect_references(inner, out);
            }
        }
    } else if (value.is_array()) {
        // Arrays matter because branches such as anyOf and oneOf hold their schemas in one.
        // Scalars match neither test and end the descent.
        for (const auto& inner : value) {
            collect_references(inner, out);
        }
    }
}

// Works in two directions: the listed names must or must not be defined, and then every reference
// found in the document must lead to a definition that exists.
TEST(SettingsSchemaNames, EachTargetNamesItsTypesUnderTheirDefinitionNames) {
    struct Case {
        std::string_view target;
        std::set<std::string> present;
        std::set<std::string> absent;
    };
    // The names are compared whole, so DrawnLapsSchema can be required while DrawnLaps is
    // forbidden. Names in neither set are not checked, which lets a target define more types than
    // its case lists.
    const std::vector<Case> cases = {
        {"plot_trace", {"LineStyle"}, {}},
        {"plot_axis", {"ShowAxisGrid", "AxisReferenceLine"}, {}},
        {"widget_histogram",
         {"HistogramMode", "DrawnLapsSchema", "ColorBySchema"},
         {"DrawnLaps", "ColorBy", "HistogramWeight"}},
        {"widget_scatter",
         {"ScatterAxisSettings", "AxisSettings", "ScatterAspectRatio", "DrawnLapsSchema",
          "ColorBySchema"},
         {"DrawnLaps", "ColorBy"}},
        {"widget_events", {"RuleSchema", "EventSource", "EventScope"}, {"EventFilter"}},
        {"widget_stint", {"StintAxisSettings", "StintShow", "AxisSettings", "ColorBySchema"}, {}},
        {"widget_table",
         {"TableColumn", "TableSortSetting", "TableSortColumnSetting", "TableLapScope"},
         {}},
        {"widget_track_map",
         {"TrackMapPalette", "TrackMapColorMode", "TrackMapLineWidth", "TrackMapOrientation",
          "TrackMapChannelLayout"},
         {}},
    };
    for (const auto& c : cases) {
        const Json document = root_schema_of(c.target);
        const auto names = definition_names(document);
        for (const auto& name : c.present) {
            EXPECT_TRUE(names.contains(name)) << c.target << " lacks " << name;
        }
        for (const auto& name : c.absent) {
            EXPECT_FALSE(names.contains(name)) << c.target << " still has " << name;
        }
        std::vector<std::string> references;
        collect_references(document, references);
        for (const auto& reference : references) {
            const std::string prefix = "#/$defs/";
            // rfind with position 0 is a prefix test. It is an ASSERT because the next step cuts
            // off those 8 characters: "#/$defs/LineStyle" becomes "LineStyle", while a reference
            // of another form would give a meaningless name.
            ASSERT_EQ(reference.rfind(prefix, 0), 0u) << reference;
            EXPECT_TRUE(names.contains(reference.substr(prefix.size())))
                << c.target << ": " << reference << " leads nowhere";
        }
    }
}

// The weight's two names are written in place; the mode stays a definition of its own.
TEST(SettingsSchemaNames, TheHistogramWeightIsWrittenInPlace) {
    const Json document = root_schema_of("widget_histogram");
    EXPECT_EQ(document["properties"]["weight"],
              Json::parse(R"({"type": "string", "enum": ["sample_count", "time_occupancy"]})"));
    EXPECT_EQ(document["properties"]["mode"]["$ref"], "#/$defs/HistogramMode");
}

// The trace settings are published exactly as below: the ranges the settings service enforces
// (whole bounds as integers), a bare reference to the one line style definition, and no
// descriptions, so each setting is described by its own name.
TEST(SettingsSchemaNames, TraceSettingsRootIsItsFragmentWithTitleDialectAndOneLineStyle) {
    const Json document = root_schema_of("plot_trace");
    EXPECT_EQ(document["title"], "TraceSettings");
    EXPECT_EQ(document["$schema"], "https://json-schema.org/draft/2020-12/schema");
    EXPECT_EQ(document["type"], "object");
    EXPECT_EQ(document["additionalProperties"], false);
    // Comparing the dumped text also fixes the order of the keys and the form of the numbers: a
    // bound written as 0.0 instead of 0 would fail here although the two are numerically equal.
    EXPECT_EQ(document["properties"].dump(),
              R"({"fill_opacity":{"type":"number","format":"double","minimum":0,"maximum":1},)"
              R"("line_style":{"$ref":"#/$defs/LineStyle"},)"
              R"("point_radius":{"type":"number","format":"float","minimum":0.5,"maximum":8},)"
              R"("show_value":{"type":"boolean"}})");
    EXPECT_EQ(document["required"].dump(),
              R"(["fill_opacity","line_style","point_radius","show_value"])");
    // The whole $defs object is compared, so a second definition would fail the test as well as a
    // changed enum.
    EXPECT_EQ(document["$defs"].dump(),
              R"({"LineStyle":{"type":"string","enum":["Solid","Dashed","Points","Invisible"]}})");

    const FeatureDescriptor trace = SettingsFeature(target_of("plot_trace")).descriptor();
    // The description falls back to the setting's id, so the point_radius setting is described as
    // "point_radius".
    for (const auto& setting : trace.settings)
        EXPECT_EQ(setting.description, setting.id);
}

TEST(SettingsSchemaNames, ScatterAxesReferOneDefinitionThatRefersToTheAxisModel) {
    const Json document = root_schema_of("widget_scatter");
    // An object with a single member. Comparing it whole with the items of y_axes forbids any
    // keyword beside the reference, while for x_axis only the $ref value is compared and other
    // keywords may stand next to it.
    const Json reference = {{"$ref", "#/$defs/ScatterAxisSettings"}};
    EXPECT_EQ(document["properties"]["x_axis"]["$ref"], reference["$ref"]);
    EXPECT_EQ(document["properties"]["y_axes"]["items"], reference);
    const Json& axis = document["$defs"]["ScatterAxisSettings"];
    // The definition is itself a reference with a description beside it, which the 2020-12 dialect
    // allows. A reader therefore follows two steps from x_axis: ScatterAxisSettings, then
    // AxisSettings.
    EXPECT_EQ(axis["$ref"], "#/$defs/AxisSettings");
    EXPECT_FALSE(axis.contains("title"));
    EXPECT_EQ(axis["description"],
              "An axis in the settings: the plot's axis model, compared by what it saves\n"
              "(`AxisSettings` has no equality of its own).");
    EXPECT_EQ(document["properties"]["laps"]["$ref"], "#/$defs/DrawnLapsSchema");
    EXPECT_EQ(document["properties"]["color_by"]["$ref"], "#/$defs/ColorBySchema");
}

TEST(SettingsSchemaNames, LapChoicesListTheUsualChoiceFirstWithTheirMeanings) {
    const Json document = root_schema_of("widget_histogram");
    const Json& color_by = document["$defs"]["ColorBySchema"];
    // The size is asserted first because the lines below index entries 0 and 1 of a const array,
    // which must exist.
    ASSERT_EQ(color_by["oneOf"].size(), 2u);
    // The position is part of the expectation: "lap" has to be entry 0 and "outing" entry 1, so
    // reordering the choices fails even if their texts stay the same.
    EXPECT_EQ(color_by["oneOf"][0],
              Json({{"description", "Each shown lap in its own colour, laps not shown in grey."},
                    {"type", "string"},
                    {"const", "lap"}}));
    EXPECT_EQ(color_by["oneOf"][1]["const"], "outing");
    const std::string first_line = "How an assistant-facing settings schema names [`ColorBy`]:\n";
    // Only the opening line of the description is fixed; the text after it may change freely.
    EXPECT_EQ(color_by["description"].get<std::string>().rfind(first_line, 0), 0u);
    const Json& drawn = document["$defs"]["DrawnLapsSchema"];
    EXPECT_EQ(drawn["oneOf"][0]["const"], "selected");
    EXPECT_EQ(drawn["oneOf"][1]["description"],
              "Every lap of the enabled outings, the shown laps on top.");
}

TEST(SettingsSchemaNames, TrackMapChoicesSayWhatTheyDrawAndThePalettesListTheirOwnNames) {
    const Json document = root_schema_of("widget_track_map");
    const Json& defs = document["$defs"];
    // The inner list becomes a JSON array because its elements are plain strings; a braced list
    // turns into an object only when each element is a pair that starts with a string. The
    // palettes need no description each, so one enum holds them all.
    EXPECT_EQ(defs["TrackMapPalette"],
              Json({{"type", "string"},
                    {"enum", {"sequential", "diverging", "green_gray_red", "viridis", "plasma"}}}));
    // Builds the form a described choice takes: its own branch with a const, since an enum has no
    // place for a text per value. The keys are in the order in which the schema publishes them.
    const auto choice = [](const char* name, const char* text) {
        return Json({{"description", text}, {"type", "string"}, {"const", name}});
    };
    // Both forms appear in one oneOf. The two modes without a description share a single enum
    // branch, and best_sectors gets a branch of its own to carry its text.
    EXPECT_EQ(
        defs["TrackMapColorMode"]["oneOf"],
        Json::array({Json({{"type", "string"}, {"enum", {"lap_colors", "channel"}}}),
                     choice("best_sectors",
                            "The track once, each sector coloured by how one side's best "
                            "time in it\ncompares with the other side's (`best_sectors`).")}));
    EXPECT_EQ(defs["TrackMapLineWidth"]["oneOf"],
              Json::array({choice("car_width", "As wide as the car, from the Car width setting."),
                           choice("fixed", "The widget's line width.")}));
    EXPECT_EQ(defs["TrackMapLineWidth"]["description"],
              "How wide Lap colors mode draws a lap's band.");
    EXPECT_EQ(defs["TrackMapOrientation"]["oneOf"],
              Json::array({choice("track",
                                  "Turned by the track's own display rotation, as every map of "
                                  "that track."),
                           choice("north_up", "North up, whatever the track's rotation.")}));
    EXPECT_EQ(defs["TrackMapOrientation"]["description"],
              "Which way up a Track Map draws the track.");
}

// The aggregation is written in place, every built-in name and the library script form whole,
// so the value's settings name no definition.
TEST(SettingsSchemaNames, ValueSettingsLimitTheNameAndSayWhatTheAggregationTakes) {
    const Json document = root_schema_of("widget_value");
    EXPECT_EQ(document["properties"]["name"], Json({{"type", "string"}, {"maxLength", 256}}));
    // Two plain strings in braces make an array, not a key and value. Array order counts in the
    // comparison, so name must come before aggregation.
    EXPECT_EQ(document["required"], Json({"name", "aggregation"}));
    EXPECT_EQ(document["additionalProperties"], false);
    EXPECT_FALSE(document.contains("$defs")) << document.dump();
    const std::string arguments =
        "Inputs by name; omitted inputs use their declared defaults (channel inputs their default "
        "channel for each outing). Number inputs are canonical (m/s, bar, seconds, degrees, 0-1 "
        "fractions), whatever unit an input declares; unit \"channel\" means the aggregated "
        "channel's canonical unit. Channel inputs bind {\"predefined\": \"brake\"} or "
        "{\"system\": ..., \"channel\": ...}; the script reads them as sample.channels.<input> "
        "at each sample of the aggregated channel. scripts.list reports each input's kind and "
        "unit.";
    // The schema for one argument value: a number, a predefined channel or a system and channel
    // pair. Closing both objects to additional properties keeps the forms apart: {"predefined":
    // "brake", "channel": "x"} fits none of the three.
    const Json channel_by_name = Json::parse(R"({"anyOf": [
        {"type": "number"},
        {"type": "object", "required": ["predefined"], "additionalProperties": false,
         "properties": {"predefined": {"type": "string"}}},
        {"type": "object", "required": ["system", "channel"], "additionalProperties": false,
         "properties": {"system": {"type": "string"}, "channel": {"type": "string"}}}]})");
    Json expected = Json::parse(R"({"anyOf": [
        {"type": "string",
         "enum": ["current", "first", "last", "change", "mean", "integral", "median", "min",
                  "max"]},
        {"type": "object",
         "description": "A library aggregation script (kind = \"aggregation\") from scripts.list.",
         "required": ["script"],
         "additionalProperties": false,
         "properties": {
           "script": {"type": "string", "description": "Library-relative script path."},
           "script_revision": {"type": "string",
                               "description": "Optional exact SHA-256 source revision."},
           "arguments": {"type": "object"},
           "name": {"type": "string",
                    "description": "Published display name; ignored on input."}}}],
      "description": "A built-in aggregation, or an aggregation script from the library."})");
    // Entry 1 of anyOf is the script form, entry 0 being the list of built-in names. The reference
    // points into expected, so the two assignments below complete it in place and have to run
    // before the comparison.
    Json& members = expected["anyOf"][1]["properties"]["arguments"];
    // Used as additionalProperties, the schema applies to every argument whatever its name, since
    // input names differ from script to script.
    members["additionalProperties"] = channel_by_name;
    members["description"] = arguments;
    // Keywords in the generator's published order, which JSON Schema gives no meaning.
    const auto unordered = [](const Json& schema) { return nlohmann::json::parse(schema.dump()); };
    // Both sides are parsed again into the key-sorted JSON type, so the order of keywords no
    // longer matters. The order inside arrays still does, for the enum names and the anyOf
    // branches alike.
    EXPECT_EQ(unordered(document["properties"]["aggregation"]), unordered(expected));
}

TEST(SettingsSchemaNames, EventFiltersReferToOneRuleDefinition) {
    const Json document = root_schema_of("widget_events");
    std::vector<std::string> references;
    collect_references(document["properties"]["filters"], references);
    // The vector is compared whole, so the filters must contain exactly one reference. A second
    // one would fail even if it also led to RuleSchema.
    EXPECT_EQ(references, (std::vector<std::string>{"#/$defs/RuleSchema"}));
    EXPECT_EQ(document["$defs"]["RuleSchema"]["type"], "object");
    EXPECT_EQ(document["$defs"]["RuleSchema"]["additionalProperties"], false);
}

TEST(SettingsSchemaNames, ConfigureCarriesTheDefinitionsItsSettingsReferTo) {
    for (const auto& feature : make_settings_features()) {
        const FeatureDescriptor descriptor = feature->descriptor();
        // The configure operation is found by its position, so an operation inserted before it
        // would make this test examine a different schema.
        const Json& configure = descriptor.operations[1].input_schema;
        std::vector<std::string> references;
        collect_references(configure["properties"]["settings"], references);
        // The definitions are read from the root of the configure schema, not from its settings
        // property, because "#/$defs/..." resolves from the root of the document that holds the
        // reference. A settings schema embedded there needs its definitions lifted to that root.
        const auto names = definition_names(configure);
        for (const auto& reference : references) {
            EXPECT_TRUE(names.contains(reference.substr(std::string("#/$defs/").size())))
                << descriptor.id << ": " << reference;
        }
    }
}

// A table's column and sort aggregations and a stint's per-lap values are written in place as
// the aggregation setting's schema: every built-in for a table, all but `current` for a stint.
TEST(SettingsSchemaNames, TableAndStintAggregationsAreTheAggregationSettingWrittenInPlace) {
    // Keywords in the generator's published order, which JSON Schema gives no meaning.
    const auto unordered = [](const Json& schema) { return nlohmann::json::parse(schema.dump()); };
    // Gives the expected schema in key-sorted form, so whatever is compared with it must go
    // through unordered() too. The flag decides whether the built-in name current is accepted:
    // true for tables, false for stints.
    const auto in_place = [&](bool allow_current) {
        return unordered(records::script_settings::aggregation_setting_json_schema(allow_current));
    };
    const Json table = root_schema_of("widget_table");
    const Json& column_aggregations = table["$defs"]["TableColumn"]["properties"]["aggregations"];
    EXPECT_EQ(column_aggregations["maxItems"], 16);
    EXPECT_EQ(unordered(column_aggregations["items"]), in_place(true));
    // A std::function, because the lambda has to call itself by name. It searches depth first and
    // returns a copy of the first match, so the test does not depend on where the sort column sits
    // in the document.
    const std::function<std::optional<Json>(const Json&)> sort_aggregation =
        [&](const Json& value) -> std::optional<Json> {
        // A sort column is recognised by having a metric_index property. The tests run from left
        // to right, so the inner lookup happens only once properties is known to exist.
        if (value.is_object() && value.contains("properties") &&
            value["properties"].contains("metric_index"))
            return value["properties"]["aggregation"];
        // Objects and arrays are both entered, and iterating an object visits its values. Any
        // other value falls through to nullopt, which tells the caller to go on with the next
        // sibling.
        if (value.is_structured())
            for (const auto& inner : value)
                if (auto found = sort_aggregation(inner))
                    return found;
        return std::nullopt;
    };
    auto sort = sort_aggregation(table);
    ASSERT_TRUE(sort) << "the sort column's aggregation";
    EXPECT_EQ((*sort)["description"], "One of the column's aggregations.");
    auto sort_form = unordered(*sort);
    auto any_form = in_place(true);
    // The descriptions differ on purpose: the sort column says its aggregation is one of the
    // column's. Removing the outermost description from both copies leaves the accepted forms to
    // be compared, with nested descriptions still included.
    sort_form.erase("description");
    any_form.erase("description");
    EXPECT_EQ(sort_form, any_form);

    const Json stint = root_schema_of("widget_stint");
    const Json& values = stint["$defs"]["StintAxisSettings"]["properties"]["values"];
    EXPECT_EQ(values["maxItems"], 8);
    // Stint values reuse the same setting without current, so passing true here would no longer
    // match.
    EXPECT_EQ(unordered(values["items"]), in_place(false));
    std::vector<std::string> references;
    // Both documents add to the same list, as collect_references appends and never clears.
    collect_references(table, references);
    collect_references(stint, references);
    // Searches the whole reference text, so "#/$defs/AggregationSetting" would fail, as would any
    // definition name with "Aggregation" in the middle. This covers the places in both documents
    // that the comparisons above do not reach.
    for (const auto& reference : references)
        EXPECT_EQ(reference.find("Aggregation"), std::string::npos) << reference;
}

}  // namespace
}  // namespace kelvanor::application
