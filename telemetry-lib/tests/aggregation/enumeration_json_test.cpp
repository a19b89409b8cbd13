/*
 * Pins the JSON spelling of three enumerations: aggregations, histogram weights and script kinds.
 * The first test walks a list of names for each enumeration, writes the value, and reads it back
 * from the plain string and from a map with that name as its only key and null as its value. The
 * second feeds other shapes to the text readers and checks that they are refused, for the
 * histogram weight with the wording of the error as well.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/aggregation/aggregation_json.hpp"
#include "telemetry-lib/scripting/script_kind_json.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace {

using namespace kelvanor::telemetry;
using kelvanor::telemetry::json::Json;
using kelvanor::telemetry::scripting::ScriptKind;

TEST(EnumerationJson, EveryValueIsWrittenByItsNameAndReadBackInBothForms) {
    // The order here must follow the enumerators' numeric values, since the index is cast to the
    // enumeration: index 4 has to be the value written as "mean". An enumerator inserted in the
    // middle shifts the names after it.
    const std::vector<std::string> aggregations = {"current",  "first",  "last", "change", "mean",
                                                   "integral", "median", "min",  "max"};
    for (std::size_t i = 0; i < aggregations.size(); ++i) {
        const auto value = static_cast<Aggregation>(i);
        EXPECT_EQ(aggregation_to_json(value).dump(), "\"" + aggregations[i] + "\"");
        EXPECT_EQ(aggregation_from_json(aggregation_to_json(value)), value);
        // For index 0 the text read is {"current":null}, the map form of a value that carries no
        // data.
        EXPECT_EQ(aggregation_from_json_text("{\"" + aggregations[i] + "\":null}"), value);
    }
    const std::vector<std::string> weights = {"sample_count", "time_occupancy"};
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const auto value = static_cast<HistogramWeight>(i);
        EXPECT_EQ(histogram_weight_to_json(value).dump(), "\"" + weights[i] + "\"");
        EXPECT_EQ(histogram_weight_from_json_text("\"" + weights[i] + "\""), value);
        EXPECT_EQ(histogram_weight_from_json_text("{\"" + weights[i] + "\":null}"), value);
    }
    const std::vector<std::string> kinds = {"math", "events", "aggregation"};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto value = static_cast<ScriptKind>(i);
        EXPECT_EQ(scripting::script_kind_to_json(value).dump(), "\"" + kinds[i] + "\"");
        EXPECT_EQ(scripting::script_kind_from_json(scripting::script_kind_to_json(value)), value);
        EXPECT_EQ(scripting::script_kind_from_json_text("{\"" + kinds[i] + "\":null}"), value);
    }
    EXPECT_EQ(aggregation_enum_name, "Aggregation");
    EXPECT_EQ(histogram_weight_enum_name, "HistogramWeight");
    EXPECT_EQ(scripting::script_kind_enum_name, "ScriptKind");
}

TEST(EnumerationJson, OtherFormsAreRefused) {
    struct Case {
        const char* text;
        const char* message;  // a prefix of the refusal
    };
    const Case cases[] = {
        {R"({"sample_count":1})", "invalid type: integer `1`"},
        {R"("Sample_count")", "unknown variant `Sample_count`, expected one of `sample_count`"},
        {R"(0)", "invalid type: integer `0`, expected string or map"},
        {R"([])", "invalid type: sequence, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
        {R"(true)", "invalid type: boolean `true`, expected string or map"},
        {R"({})", "invalid length 0"},
        {R"({"sample_count":null,"time_occupancy":null})", "invalid length 2"},
        {R"({"sample_count":{}})", "invalid type: map"},
        {R"("sample_count" x)", ""},
    };
    // Messages are compared by prefix, so the empty one for trailing text after a valid string
    // asks only for a refusal, whatever its wording.
    for (const Case& c : cases) {
        auto read = histogram_weight_from_json_text(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_TRUE(read.error().message.starts_with(c.message))
            << c.text << " -> " << read.error().message;
    }
    // Names are matched with their case, so "Math" is not "math".
    EXPECT_FALSE(scripting::script_kind_from_json_text(R"("Math")"));
    EXPECT_FALSE(scripting::script_kind_from_json_text(R"({"math":"x"})"));
    EXPECT_FALSE(aggregation_from_json_text(R"("average")"));
}

}  // namespace
