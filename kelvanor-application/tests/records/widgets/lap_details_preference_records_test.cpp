/*
 * Runs tables of JSON texts through the record codec for the lap details preferences, their
 * metrics and the split sizes. Each table pairs an input with the JSON written back or with the
 * refusal message, and is built once on its first use, so that the reading tests and the schema
 * test at the end share one list. The default metric holds a freshly drawn id, which a fixed text
 * cannot state, and has a test of its own.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/layout/split_sizes.hpp"
#include "kelvanor-application/records/widgets/lap_details_preference_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::widgets {
namespace {

using namespace kelvanor::application::testing;

// The $2 is a placeholder for an id and is not valid JSON, so it has to be filled in before the
// text is parsed. Keys and floats already stand as the writer gives them, which lets one string
// serve as input and as expected output.
const std::string speed_trace =
    R"({"id":$2,"channel":{"Base":"Speed"},"display_unit_override":null,"fill_opacity":0.0,"smoothness":0.0,"line_style":"Solid","show_value":false})";

// An absent aggregation becomes max, while a null one is refused. The plural key aggregations is
// unknown here and skipped. In an array the places are channel, name, aggregation, so null,"min"
// leaves the name unset and picks min.
const std::vector<RecordCase>& metric_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"channel":)" + speed_trace + "}",
              R"({"channel":)" + speed_trace + R"(,"aggregation":"max"})"),
        reads(R"({"channel":)" + speed_trace +
                  R"(,"name":"Top","aggregation":"mean","better":"higher","aggregations":[]})",
              R"({"channel":)" + speed_trace +
                  R"(,"name":"Top","aggregation":"mean","better":"higher"})"),
        reads("[" + speed_trace + R"(,null,"min"])",
              R"({"channel":)" + speed_trace + R"(,"aggregation":"min"})", positional_form),
        fails(R"({"channel":null})",
              "invalid type: null, expected struct PersistedTelemetryPlotChannel"),
        fails(R"({"channel":)" + speed_trace + R"(,"aggregation":null})",
              R"(invalid type: null, expected an aggregation name or {"script": {...}})"),
        fails(R"({"name":"Top"})", "missing field `channel`"),
        fails(R"({"channel":)" + speed_trace + R"(,"better":"faster"})",
              "unknown variant `faster`, expected `lower` or `higher`"),
    };
    return cases;
}

TEST(LapDetailsPreferenceRecords, AMetricHoldsOneAggregationTheLargestWhenAbsent) {
    expect_record_cases<Record<PersistedLapDetailsMetric>>(metric_cases());
}

// A null sort equals an absent one and is not written. The sector column carries an index, so it
// is read from a one-member object such as {"sector":2} and refused as a bare string, while lap
// and time are bare names. The metric given without an aggregation comes back with max, so a
// nested record gets its defaults too.
const std::vector<RecordCase>& preference_cases() {
    const std::string metric = R"({"channel":)" + speed_trace + R"(,"aggregation":"max"})";
    static const std::vector<RecordCase> cases = {
        reads(R"({"metrics":[],"sort":null})", R"({"metrics":[]})"),
        reads(R"({"metrics":[],"sort":{"column":"lap","direction":"descending"}})",
              R"({"metrics":[],"sort":{"column":"lap","direction":"descending"}})"),
        reads(R"({"metrics":[],"sort":{"column":{"sector":2},"direction":"ascending"}})",
              R"({"metrics":[],"sort":{"column":{"sector":2},"direction":"ascending"}})"),
        fails(R"({"metrics":[],"sort":{"column":"sector","direction":"ascending"}})",
              "invalid type: unit variant, expected newtype variant"),
        fails(R"({"metrics":[],"sort":{"column":{"sector":-1},"direction":"ascending"}})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"metrics":[],"sort":{"column":"lap","direction":"Ascending"}})",
              "unknown variant `Ascending`, expected `descending` or `ascending`"),
        fails(R"({"metrics":[],"sort":{"direction":"ascending"}})", "missing field `column`"),
        fails(R"({"metrics":[],"sort":["lap"]})",
              "invalid length 1, expected struct DetailSort with 2 elements"),
        reads(R"({"metrics":[{"channel":)" + speed_trace +
                  R"(}],"sort":{"column":{"metric":0},"direction":"ascending"},"width":3})",
              R"({"metrics":[)" + metric +
                  R"(],"sort":{"column":{"metric":0},"direction":"ascending"}})"),
        reads(R"({"metrics":[],"sort":{"column":"time","direction":"descending"}})",
              R"({"metrics":[],"sort":{"column":"time","direction":"descending"}})"),
        fails(R"({"metrics":{}})", "invalid type: map, expected a sequence"),
        fails(R"({"metrics":[],"sort":{"column":"speed","direction":"descending"}})",
              "unknown variant `speed`, expected one of `color`, `lap`, `reference`, `time`, "
              "`sector`, `metric`"),
    };
    return cases;
}

TEST(LapDetailsPreferenceRecords, PreferencesReadTheirMetricsAndSortSkippingOtherKeys) {
    expect_record_cases<Record<LapDetailsPreferenceData>>(preference_cases());
}

TEST(LapDetailsPreferenceRecords, AbsentMetricsGiveTheTopSpeedMetricWithAFreshTrace) {
    // The empty object and the empty array both lack metrics and take the default metric; an empty
    // list under the key stays empty.
    const auto first = read_value<Record<LapDetailsPreferenceData>>(parse_input("{}"));
    const auto second = read_value<Record<LapDetailsPreferenceData>>(parse_input("[]"));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->metrics.size(), 1U);
    const auto written = write_value<Record<PersistedLapDetailsMetric>>(first->metrics[0]);
    EXPECT_EQ(written["name"], "Tmax");
    EXPECT_EQ(written["aggregation"], "max");
    EXPECT_EQ(written["better"], "higher");
    EXPECT_EQ(written["channel"]["channel"], Json::parse(R"({"Base":"Speed"})"));
    EXPECT_EQ(written["channel"]["show_value"], true);
    EXPECT_EQ(written["channel"]["line_style"], "Solid");
    EXPECT_FALSE(first->sort.has_value());
    ASSERT_EQ(second->metrics.size(), 1U);
    // Two reads must not share a trace id, so the default metric has to get a new one for each
    // read.
    EXPECT_NE(first->metrics[0].channel.id, second->metrics[0].channel.id);
}

// Both keys are written even when unset, as null. An array may be shorter than the record, so
// [120] sets beside and leaves below null, but a third element is refused.
const std::vector<RecordCase>& split_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", R"({"beside":null,"below":null})"),
        reads(R"({"beside":240.5,"below":null,"ratio":2})", R"({"beside":240.5,"below":null})"),
        reads("[120]", R"({"beside":120.0,"below":null})", positional_form),
        reads("[null,80]", R"({"beside":null,"below":80.0})", positional_form),
        fails("[1,2,3]", "invalid length 3, expected fewer elements in array"),
        fails(R"({"beside":"wide"})", R"(invalid type: string "wide", expected f32)"),
    };
    return cases;
}

TEST(SplitSizesRecord, EitherSizeMayBeUnsetAndUnknownKeysAreSkipped) {
    expect_record_cases<Record<layout::SplitSizes>>(split_cases());
}

// A case added to one of these lists takes part in the reading test and the schema check alike.
TEST(LapDetailsPreferenceRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({probe<Record<PersistedLapDetailsMetric>>(metric_cases()),
                            probe<Record<LapDetailsPreferenceData>>(preference_cases()),
                            probe<Record<layout::SplitSizes>>(split_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::widgets
