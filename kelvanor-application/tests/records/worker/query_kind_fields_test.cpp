// The lap comparison and script preview kinds of a worker telemetry query:
// which of the query object's keys each takes, and how it refuses the rest.
#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"

namespace kelvanor::application::records::worker {
namespace {

// Two ids that differ only in the last digit, one for the compared lap and one for the reference.
// They hold no quotes; the test adds those where it builds JSON text.
constexpr const char* lap_a = "00000000-0000-4000-8000-00000000000a";
constexpr const char* lap_b = "00000000-0000-4000-8000-00000000000b";

// A query object: the query's own keys, then the kind's text.
Json query(const std::string& kind_members) {
    // The query's own keys come first and are valid, so whatever the kind's text does wrong is the
    // only fault there is to report.
    return Json::parse(R"({"source":"00000000-0000-4000-8000-000000000001","through":3,)" +
                       kind_members + "}");
}

// One row of a table; the members are inserted as raw JSON text, which lets a row repeat a key or
// choose the order of its keys.
struct Case {
    std::string members;
    std::string error;  // empty: the query reads
};

// Runs the rows in order. A query wrongly refused is noted and the loop goes on, while one wrongly
// accepted ends the loop, because there is no error to compare.
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto read = read_telemetry_query(query(c.members));
        if (c.error.empty()) {
            EXPECT_TRUE(read) << c.members << ": " << read.error();
        } else {
            ASSERT_FALSE(read) << c.members;
            EXPECT_EQ(read.error(), c.error) << c.members;
        }
    }
}

TEST(CompareLapsKind, TakesOnlyItsSelectionBesideTheQuerysOwnKeys) {
    // The quotes are added here so that both ids can be joined into the rows as finished JSON
    // strings.
    const std::string laps = std::string(R"(")") + lap_a + R"(")";
    const std::string reference = std::string(R"(")") + lap_b + R"(")";
    // Index 4 selects the same kind as the name `compare_laps`. The selection reads as an object
    // or as a pair, laps first and then the reference, and the laps may be empty. Its keys are not
    // accepted one level up: a `reference` beside the tag is an unknown field. An array of one
    // element is refused by its length, while null, a text and a boolean are refused by their
    // type.
    expect_cases({
        {R"("query":"compare_laps","selection":{"laps":[)" + laps + R"(],"reference":)" +
             reference + "}",
         ""},
        {R"("query":4,"selection":[[)" + laps + "]," + reference + "]", ""},
        {R"("query":"compare_laps","selection":{"laps":[],"reference":)" + reference + "}", ""},
        {R"("query":"compare_laps")", "missing field `selection`"},
        {R"("query":"compare_laps","offset":0,"selection":[[],)" + reference + "]",
         "unknown field `offset`, expected `selection`"},
        {R"("query":"compare_laps","reference":)" + reference + R"(,"laps":[])",
         "unknown field `reference`, expected `selection`"},
        {R"("query":"compare_laps","selection":[[]])",
         "invalid length 1, expected struct Comparison with 2 elements"},
        {R"("query":"compare_laps","selection":null)",
         "invalid type: null, expected struct Comparison"},
        {R"("query":"compare_laps","selection":"x")",
         "invalid type: string \"x\", expected struct Comparison"},
        {R"("query":"compare_laps","selection":true)",
         "invalid type: boolean `true`, expected struct Comparison"},
    });
    // A selection of 5 would be refused on its own. The read succeeds because the later value
    // replaces it while the text is parsed, before the reader sees the query.
    const auto twice = read_telemetry_query(query(R"("query":"compare_laps","selection":5,)"
                                                  R"("selection":[[],)" +
                                                  reference + "]"));
    ASSERT_TRUE(twice) << twice.error();
}

TEST(PreviewKind, ReadsItsScriptBudgetAndBindingsAndRefusesTheRest) {
    // `max_points` is left out although it is required, so each row built on this text can give it
    // a value of its own, good or bad.
    const std::string base = R"("query":"preview","script":"return {}","overrides":{})";
    // A budget of 0 is accepted, and so is a null lap, but null settings are not. A setting must
    // be an object with a numeric `value`. Of the two required keys missing from the row with an
    // empty script, `overrides` is named, because it stands before `max_points` in the field list.
    // An unknown key is refused in the kind itself and skipped inside `modules`.
    expect_cases({
        {base + R"(,"max_points":0)", ""},
        {base + R"(,"max_points":0,"lap":null)", ""},
        {base + R"(,"max_points":0,"settings":{"a":{"value":1},"a":{"value":2}})", ""},
        {base + R"(,"max_points":0,"settings":{"a":1})",
         "invalid type: integer `1`, expected struct SettingValue"},
        {base + R"(,"max_points":0,"settings":{"a":{"value":"1"}})",
         "invalid type: string \"1\", expected f64"},
        {base + R"(,"max_points":0,"settings":null)", "invalid type: null, expected a map"},
        {base + R"(,"max_points":0,"path":"x.luau")",
         "unknown field `path`, expected one of `script`, `modules`, `settings`, `lap`, "
         "`reference`, `overrides`, `max_points`"},
        {base + R"(,"max_points":1.0)", "invalid type: floating point `1.0`, expected usize"},
        {base + R"(,"max_points":-1)", "invalid value: integer `-1`, expected usize"},
        {R"("query":"preview","script":"")", "missing field `overrides`"},
        {R"("query":"preview","bogus":1)",
         "unknown field `bogus`, expected one of `script`, `modules`, `settings`, `lap`, "
         "`reference`, `overrides`, `max_points`"},
        {base + R"(,"max_points":0,"modules":{"main":null,"sources":{},"other":1})", ""},
        {base + R"(,"max_points":0,"lap":"x")", "UUID parsing failed: invalid length: found 1"},
    });
    // `b` is written before `a`, and `a` appears twice, so this one text shows both the order in
    // which settings are held and which of two equal keys wins.
    const auto read = read_telemetry_query(query(
        base +
        R"(,"max_points":0,"settings":{"b":{"value":1},"a":{"value":2},"a":{"value":3,"unit":"m"}})"));
    ASSERT_TRUE(read) << read.error();
    const auto& preview = std::get<PreviewKind>(read->kind.value);
    // Three entries were written and two remain. The size must be right before begin() is
    // dereferenced, hence the fatal check.
    ASSERT_EQ(preview.settings.size(), 2u);
    // The settings are held sorted by name, not as written: `b` came first in the text. Code that
    // walks them can rely on that order.
    EXPECT_EQ(preview.settings.begin()->first, "a");
    // The second `a` replaces the first as a whole, so its value is 3 and not 2, and its unit is
    // kept with it.
    EXPECT_EQ(preview.settings.begin()->second, Json::parse(R"({"value":3.0,"unit":"m"})"));
    // A lap that was not given is an empty optional, not an id of zeros.
    EXPECT_FALSE(preview.lap);
    EXPECT_EQ(preview.max_points, 0u);
}

}  // namespace
}  // namespace kelvanor::application::records::worker

namespace kelvanor::application::records::worker {
namespace {

// The query's own members are read as they are written, their required ones
// checked after the last, and all of them before the kind.
TEST(QueryOwnMembers, AreReadInTheirWrittenOrderBeforeTheKind) {
    // All of these fail, so the second text is the expected message. With `source` and `through`
    // both bad, whichever is written first is reported. A bad `through` comes before a missing
    // `source`, as absence is checked last. A null `math` is reported even after the unknown kind
    // `nope`, since the kind is read once the query's own members are done. Variant names are case
    // sensitive, so `Laps` is unknown. In a spec given as an array, the fifth element is
    // `overrides`, where the number `fast` matches no binding.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"5", "invalid type: integer `5`, expected struct Query"},
        {"[]", "invalid type: sequence, expected struct Query"},
        {R"({"through": -1, "source": "x"})", "invalid value: integer `-1`, expected u64"},
        {R"({"source": "x", "through": -1})", "UUID parsing failed: invalid length: found 1"},
        {R"({"through": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"query": "laps", "through": 1})", "missing field `source`"},
        {R"({"query": "nope", "source": "00000000-0000-4000-8000-000000000001", "through": 1,
            "math": null})",
         "invalid type: null, expected a sequence"},
        {R"({"through": 1, "source": "00000000-0000-4000-8000-000000000001", "query": "Laps"})",
         "unknown variant `Laps`, expected one of `prepare`, `__prepare_laps`, "
         "`detector_events`, `lap_channels`, `compare_laps`, `optimal_lap`, `inspect`, "
         "`export_lap_channels`, `export`, `aggregate`, `preview`, `plot`, `resampled`, `raw`, "
         "`laps`, `events`"},
        // The math specs are read where they stand, so their faults come before those of
        // the kind and of the required members.
        {R"({"query": "nope", "source": "00000000-0000-4000-8000-000000000001", "through": 1,
            "math": [{"name": "m", "source": "return {}"}]})",
         "missing field `path`"},
        {R"({"math": [["m", "m.luau"]], "query": "nope"})",
         "invalid length 2, expected struct MathSpec with 6 elements"},
        {R"({"source": "00000000-0000-4000-8000-000000000001", "through": 1, "query": "raw",
            "offset": -1, "math": [["m", "m.luau", "return {}", {}, {"k": {"number": "fast"}}]]})",
         "data did not match any variant of untagged enum Binding"},
        {R"({"source": "00000000-0000-4000-8000-000000000001", "through": 1, "query": "Raw",
            "math": [{"name": "m", "path": "m.luau", "source": "", "settings": {"k": {}}}]})",
         "missing field `value`"},
        {R"({"source": "00000000-0000-4000-8000-000000000001", "through": 1, "query": "raw",
            "math": [{"name": "m", "path": "m.luau", "source": "", "description": ""}]})",
         "unknown field `description`, expected one of `name`, `path`, `source`, `modules`, "
         "`overrides`, `settings`"},
        // The detector's selection is the kind's own record, read with the kind.
        {R"({"source": "00000000-0000-4000-8000-000000000001", "through": 1,
            "query": "detector_events", "selection": {"limit": 5}})",
         "missing field `page`"},
        {R"({"source": "00000000-0000-4000-8000-000000000001", "through": 1,
            "query": "detector_events", "selection": 5})",
         "invalid type: integer `5`, expected struct DetectorSelection"},
    };
    // The text is parsed as it stands, with no prefix added, because these cases depend on where
    // `source` and `through` are written, or on their being absent.
    for (const auto& [text, error] : cases) {
        const auto read = read_telemetry_query(Json::parse(text));
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error(), error) << text;
    }
    // The query's own members may follow the kind's. The id is also accepted in braces, and it is
    // written back without them.
    const auto laps = read_telemetry_query(Json::parse(
        R"({"query": "laps", "offset": 0, "limit": 5, "sectors": true, "through": 7,
            "source": "{00000000-0000-4000-8000-000000000001}"})"));
    ASSERT_TRUE(laps) << laps.error();
    EXPECT_EQ(laps->through, 7u);
    EXPECT_EQ(laps->source.to_string(), "00000000-0000-4000-8000-000000000001");

    // The two specs use both forms. The array stops after name, path and source, the three
    // required values; the object leaves out only `modules`.
    const auto math = read_telemetry_query(Json::parse(
        R"({"query": "inspect", "through": 7, "source": "00000000-0000-4000-8000-000000000001",
            "math": [["m", "m.luau", "return {}"],
                     {"name": "n", "path": "n.luau", "source": "", "overrides": {"k": {"number": 2}},
                      "settings": {"s": {"value": 3}}}]})"));
    ASSERT_TRUE(math) << math.error();
    // Fatal, because the lines below index both specs.
    ASSERT_EQ(math->math.size(), 2u);
    EXPECT_TRUE(math->math[0].overrides.empty());
    EXPECT_TRUE(math->math[0].settings.empty());
    EXPECT_EQ(math->math[1].settings.at("s").value, 3.0);
    // Writing gives the object form whichever form was read, and the three members the array left
    // out appear as empty objects. A spec read from an array is therefore not written back as the
    // same text.
    EXPECT_EQ(write_value<MathSpecs>(math->math)[0],
              Json::parse(R"({"name": "m", "path": "m.luau", "source": "return {}",
                              "modules": {}, "overrides": {}, "settings": {}})"));
}

}  // namespace
}  // namespace kelvanor::application::records::worker
