/*
 * Pins the stored JSON form of TraceSettings: a default value is written and read back,
 * hand-written texts are accepted or refused, and the schema is compared piece by piece. These
 * three tests go through the Settings record codec, so key names, required keys and enum names
 * have to agree between writer, reader and schema. The last test covers two free readers that are
 * more forgiving, since an unknown string gives them a fallback choice instead of a refusal.
 */
#include "kelvanor-desk-model/traces/trace_style.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk::traces {
namespace {

using application::Json;
using Settings = application::Record<TraceSettings>;

TEST(TraceSettingsRecord, WritesEveryKeyInOrder) {
    const Json written = application::write_value<Settings>(TraceSettings{});
    std::vector<std::string> keys;
    // The keys are gathered by iteration, so the comparison below checks their order as well as
    // their names, and an extra or missing key fails too.
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"fill_opacity", "line_style", "point_radius",
                                              "show_value"}));
    EXPECT_EQ(written["line_style"], "Solid");
    EXPECT_EQ(written["point_radius"], 1.5);
    const auto back = application::read_value<Settings>(written);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, TraceSettings{});
}

TEST(TraceSettingsRecord, ReadingRules) {
    struct Case {
        const char* text;
        std::optional<LineStyle> style;  // nothing: refused
    };
    // The second case writes the enum value as an object with a null payload, which reads the same
    // as the bare string. The refused texts have, in order, a name in the wrong case, an unknown
    // key and no point_radius.
    const Case cases[] = {
        {R"({"fill_opacity": 0.5, "line_style": "Points", "point_radius": 3, "show_value": false})",
         LineStyle::Points},
        {R"({"fill_opacity": 0, "line_style": {"Dashed": null}, "point_radius": 1, "show_value": true})",
         LineStyle::Dashed},
        {R"({"fill_opacity": 0, "line_style": "solid", "point_radius": 1, "show_value": true})",
         std::nullopt},
        {R"({"fill_opacity": 0, "line_style": "Solid", "point_radius": 1, "show_value": true, "id": "x"})",
         std::nullopt},
        {R"({"fill_opacity": 0, "line_style": "Solid", "show_value": true})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = application::read_value<Settings>(Json::parse(c.text));
        // Stops at the first disagreement, so c.style surely holds a value when it is dereferenced
        // below.
        ASSERT_EQ(read.has_value(), c.style.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(read->line_style, *c.style) << c.text;
        }
    }
}

TEST(TraceSettingsRecord, SchemaPublishesTheRanges) {
    const Json schema = application::root_schema_document<Settings>();
    EXPECT_EQ(schema["title"], "TraceSettings");
    EXPECT_EQ(schema["additionalProperties"], false);
    EXPECT_EQ(schema["required"],
              Json::parse(R"(["fill_opacity", "line_style", "point_radius", "show_value"])"));
    EXPECT_EQ(schema["properties"]["fill_opacity"],
              Json::parse(R"({"type": "number", "format": "double", "minimum": 0, "maximum": 1})"));
    EXPECT_EQ(
        schema["properties"]["point_radius"],
        Json::parse(R"({"type": "number", "format": "float", "minimum": 0.5, "maximum": 8})"));
    EXPECT_EQ(schema["properties"]["line_style"]["$ref"], "#/$defs/LineStyle");
    EXPECT_EQ(
        schema["$defs"]["LineStyle"],
        Json::parse(R"({"type": "string", "enum": ["Solid", "Dashed", "Points", "Invisible"]})"));
}

TEST(TraceChoices, DrawnLapsAndColorByReadLeniently) {
    EXPECT_EQ(read_drawn_laps(Json("all")), DrawnLaps::All);
    // Matching is case-sensitive, so "ALL" is an unknown string and falls back to Selected.
    EXPECT_EQ(read_drawn_laps(Json("ALL")), DrawnLaps::Selected);
    EXPECT_EQ(read_drawn_laps(Json::parse(R"({"all": null})")), DrawnLaps::All);
    // A JSON value of another type, here a number, gives nothing rather than the fallback.
    EXPECT_EQ(read_drawn_laps(Json(3)), std::nullopt);
    EXPECT_EQ(read_color_by(Json("outing")), ColorBy::Outing);
    EXPECT_EQ(read_color_by(Json("Outing")), ColorBy::Lap);
    EXPECT_EQ(read_color_by(Json(true)), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk::traces
