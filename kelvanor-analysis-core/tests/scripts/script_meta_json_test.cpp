/*
 * Validates the source of one math script and checks the "meta" part of the resulting JSON report.
 * The script's five inputs vary in kind, default, bounds, unit and setting, so the checks show
 * which keys each variation writes and which values are filled in as null. Two kinds of check are
 * used: key lists, where order counts, and single values.
 */
#include <gtest/gtest.h>

#include "kelvanor-analysis-core/scripts/script_validation_report.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// Returns the keys in iteration order. The expected lists are not alphabetical, so they hold only
// while Json keeps insertion order.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// A validation report carries the declaration with every input as an object
// whose keys follow the input's kind.
TEST(ScriptMetaJson, TheDeclarationAndEachInputAreWrittenInTheirStoredForm) {
    const std::string source =
        "return { name = 'grip', description = 'grip use', unit = 'km/h', inputs = {\n"
        "  { name = 'speed', kind = 'channel', default = { predefined = 'speed' } },\n"
        "  { name = 'brake', description = 'pedal', kind = 'channel', optional = true,\n"
        "    default = { channel = 'BrakePct' } },\n"
        "  { name = 'bare', kind = 'channel' },\n"
        "  { name = 'gain', kind = 'number', default = 2, min = 0, max = 10 },\n"
        "  { name = 'limit', kind = 'number', unit = 'km/h', setting = 'speed_limit' },\n"
        "},\n"
        "on_sample = function(state, sample, emit) emit({ timestamp = sample.time, value = 1 }) "
        "end }";
    const auto report = validate_library_script(source, nullptr);
    ASSERT_TRUE(report) << report.error().message;
    const Json& meta = (*report)["meta"];
    // The script states no kind, yet the report writes one, and it is "math". The unit km/h
    // likewise gains a canonical unit, Speed.
    EXPECT_EQ(keys_of(meta), (std::vector<std::string>{"kind", "name", "description", "unit",
                                                       "canonical_unit", "inputs"}));
    EXPECT_EQ(meta["kind"], "math");
    EXPECT_EQ(meta["canonical_unit"], "Speed");
    const Json& inputs = meta["inputs"];
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(inputs[0], Json::parse(R"({"name":"speed","description":null,"kind":"channel",)"
                                     R"("unit":null,"canonical_unit":null,)"
                                     R"("default":{"predefined":"speed"},"optional":false})"));
    // A default given as a bare channel name is stored as an object whose system is null.
    EXPECT_EQ(inputs[1]["default"], Json::parse(R"({"channel":"BrakePct","system":null})"));
    EXPECT_EQ(inputs[1]["description"], "pedal");
    EXPECT_EQ(inputs[1]["optional"], true);
    EXPECT_TRUE(inputs[2]["default"].is_null());
    // A number input without unit or setting has these six keys; "limit", which has both, adds
    // four more.
    EXPECT_EQ(keys_of(inputs[3]),
              (std::vector<std::string>{"name", "description", "kind", "default", "min", "max"}));
    EXPECT_EQ(inputs[3]["default"], 2.0);
    EXPECT_EQ(keys_of(inputs[4]),
              (std::vector<std::string>{"name", "description", "kind", "default", "min", "max",
                                        "unit", "canonical_unit", "setting", "required"}));
    EXPECT_EQ(inputs[4]["unit"], "km/h");
    EXPECT_EQ(inputs[4]["canonical_unit"], "Speed");
    // The script never mentions "required"; the report supplies it for this input, which has a
    // setting and no default.
    EXPECT_EQ(inputs[4]["required"], true);
    EXPECT_TRUE(inputs[4]["min"].is_null());
}

}  // namespace
}  // namespace kelvanor::analysis
