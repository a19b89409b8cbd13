/*
 * Pins the exact JSON text that metrics and preferences are saved as, including key order and
 * which keys are left out. A metric can be written compact, pretty, as a JSON value or as an array
 * element, and the tests hold all four to the same object. The content hash and the history text
 * are checked against that compact form, so a change to one writer has to be matched in the
 * others. Failures of the nested channel writer and the size limit of the history text are covered
 * as well.
 */
#include "kelvanor-desk/lap_details/lap_details_preferences_json.hpp"

#include "kelvanor-script-modules/sip_hash.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

// The channel part expected for speed_metric(). It has no display name, so that field of the
// metric is not persisted here.
const char* const speed_channel =
    R"({"key":"GPS/Speed","display_unit":null,"smoothness":0.0,"arguments":{}})";
const char* const mean = R"({"builtin":"Mean"})";

// The aggregation is left at its default, which the expected texts spell as the builtin Mean.
LapDetailsMetric speed_metric() {
    LapDetailsMetric metric;
    metric.id = 4;
    metric.channel.key = "GPS/Speed";
    metric.channel.display_name = "Speed";
    return metric;
}

// A failed write is recorded as a test failure but does not stop the caller, which then gets
// whatever was written so far.
std::string compact(const LapDetailsMetric& metric) {
    std::string out;
    EXPECT_TRUE(write_metric_compact(metric, out));
    return out;
}

TEST(LapDetailsPreferencesJson, MetricWritesItsKeysInOrderAndLeavesAbsentOnesOut) {
    struct Case {
        const char* name;
        std::optional<std::string> column_name;
        std::optional<BetterDirection> better;
        std::string text;
    };
    // Each expected text is joined from the same two fragments, so the cases differ only in the
    // optional name and better keys. The name goes between channel and aggregation, and better
    // goes last.
    const std::string c = speed_channel, a = mean;
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt,
         "{\"channel\":" + c + ",\"aggregation\":" + a + "}"},
        {"better only", std::nullopt, BetterDirection::higher,
         "{\"channel\":" + c + ",\"aggregation\":" + a + ",\"better\":\"higher\"}"},
        {"name only", "Top speed", std::nullopt,
         "{\"channel\":" + c + ",\"name\":\"Top speed\",\"aggregation\":" + a + "}"},
        {"both", "Top speed", BetterDirection::lower,
         "{\"channel\":" + c + ",\"name\":\"Top speed\",\"aggregation\":" + a +
             ",\"better\":\"lower\"}"},
    };
    for (const Case& cs : cases) {
        LapDetailsMetric metric = speed_metric();
        metric.name = cs.column_name;
        metric.better = cs.better;
        const std::string text = compact(metric);
        EXPECT_EQ(text, cs.text) << cs.name;

        // The other three writers give the same object, keys in the same order.
        auto value = metric_json_value(metric);
        ASSERT_TRUE(value);
        // Channel and aggregation are always present, and each optional field that is set adds one
        // key, so the last case has 4.
        EXPECT_EQ(value->size(), 2u + (cs.column_name ? 1 : 0) + (cs.better ? 1 : 0));
        EXPECT_EQ(value->dump(), text) << cs.name;
        // The flag marks the first element. With true no comma is written and with false one comes
        // before the object, while both brackets are left to the caller.
        std::string element = "[";
        ASSERT_TRUE(write_metric_array_element(metric, true, element));
        ASSERT_TRUE(write_metric_array_element(metric, false, element));
        EXPECT_EQ(element, "[" + text + "," + text) << cs.name;
        std::string pretty;
        // The given indent applies to the closing brace, and keys sit two spaces deeper. The
        // opening brace gets no indent, because the caller has already placed it on its line.
        ASSERT_TRUE(write_metric_pretty(metric, "    ", pretty));
        EXPECT_EQ(Json::parse(pretty).dump(), text) << cs.name;
        EXPECT_EQ(pretty.substr(0, 18), "{\n      \"channel\":") << pretty;
        EXPECT_EQ(pretty.substr(pretty.size() - 6), "\n    }") << pretty;
        // One line break comes before each key and one before the closing brace, so nested values
        // stay on one line. With all 4 keys that makes 5 breaks.
        EXPECT_EQ(std::count(pretty.begin(), pretty.end(), '\n'), long(value->size()) + 1);
    }
}

TEST(LapDetailsPreferencesJson, PreferencesWriteMetricsAlwaysAndSortOnlyWhenSet) {
    struct Case {
        const char* name;
        std::size_t metrics;
        std::optional<DetailSort> sort;
        std::string text;
    };
    const std::string m =
        "{\"channel\":" + std::string(speed_channel) + ",\"aggregation\":" + mean + "}";
    // A plain column is written as a string, but a metric column becomes an object holding its
    // index. The metric_index of the time sort does not show up in the text.
    const Case cases[] = {
        {"empty, no sort", 0, std::nullopt, R"({"metrics":[]})"},
        {"two, no sort", 2, std::nullopt, "{\"metrics\":[" + m + "," + m + "]}"},
        {"sorted by time", 1,
         DetailSort{.column = DetailSortColumn::time, .metric_index = 0, .descending = true},
         "{\"metrics\":[" + m + R"(],"sort":{"column":"time","direction":"descending"}})"},
        {"sorted by a metric", 0,
         DetailSort{.column = DetailSortColumn::metric, .metric_index = 2, .descending = false},
         R"({"metrics":[],"sort":{"column":{"metric":2},"direction":"ascending"}})"},
    };
    for (const Case& c : cases) {
        LapDetailsPreferences preferences;
        preferences.metrics.assign(c.metrics, speed_metric());
        preferences.sort = c.sort;
        std::string out;
        ASSERT_TRUE(write_preferences_compact(preferences, out)) << c.name;
        EXPECT_EQ(out, c.text) << c.name;
        // The history text must equal the compact text byte for byte while it is within the size
        // limit.
        auto history = preferences_history_text(preferences);
        ASSERT_TRUE(history);
        EXPECT_EQ(*history, c.text);
    }
}

TEST(LapDetailsPreferencesJson, CompactTextChangesExactlyWhenAPersistedFieldChanges) {
    const LapDetailsMetric base = speed_metric();
    const std::string text = compact(base);
    struct Case {
        const char* name;
        void (*change)(LapDetailsMetric&);
        bool changes;
    };
    // The id is left out of both text and hash, so two metrics that differ only by id count as the
    // same content. The other listed fields must change both.
    const Case cases[] = {
        {"id", [](LapDetailsMetric& m) { m.id = 99; }, false},
        {"channel", [](LapDetailsMetric& m) { m.channel.key = "GPS/Heading"; }, true},
        {"smoothness", [](LapDetailsMetric& m) { m.channel.smoothness = 0.5; }, true},
        {"name", [](LapDetailsMetric& m) { m.name = "Vmax"; }, true},
        {"aggregation", [](LapDetailsMetric& m) { m.aggregation = BuiltinAggregation::max; }, true},
        {"better", [](LapDetailsMetric& m) { m.better = BetterDirection::lower; }, true},
    };
    for (const Case& c : cases) {
        LapDetailsMetric changed = base;
        c.change(changed);
        EXPECT_EQ(compact(changed) != text, c.changes) << c.name;
        EXPECT_EQ(metric_content_hash(changed) != metric_content_hash(base), c.changes) << c.name;
    }
}

TEST(LapDetailsPreferencesJson, ANestedWriterFailureStopsEveryWriterUnchanged) {
    LapDetailsMetric metric = speed_metric();
    // JSON has no form for NaN, so the channel writer fails. Its own error text is taken as the
    // reference, and each outer writer has to pass it on without rewording it.
    metric.channel.smoothness = std::nan("");
    const std::string nested = channel_choice_json(metric.channel).error();
    std::string out = "kept";
    EXPECT_EQ(write_metric_compact(metric, out).error(), nested);
    EXPECT_EQ(write_metric_pretty(metric, "", out).error(), nested);
    EXPECT_EQ(metric_json_value(metric).error(), nested);
    // The bad metric is second, so the failure arises after one element has already been accepted.
    LapDetailsPreferences preferences{.metrics = {speed_metric(), metric}, .sort = {}};
    EXPECT_EQ(write_preferences_compact(preferences, out).error(), nested);
    // The editor's content check hashes the empty text in that case.
    EXPECT_EQ(metric_content_hash(metric), script_modules::text_key(""));
}

TEST(LapDetailsPreferencesJson, HistoryTextOverTwoMebibytesIsRefused) {
    // The fixed part of one metric is the compact text with an empty name.
    LapDetailsMetric metric = speed_metric();
    metric.name = "";
    LapDetailsPreferences preferences{.metrics = {metric}, .sort = {}};
    // Each x in the name takes one byte and needs no escaping, so a name of total minus fixed
    // characters gives a text of exactly total bytes.
    const std::size_t fixed = preferences_history_text(preferences)->size();
    struct Case {
        std::size_t total;
        bool accepted;
    };
    // The limit itself is still accepted, and one byte more is refused.
    for (const Case& c :
         {Case{preferences_history_limit - 1, true}, Case{preferences_history_limit, true},
          Case{preferences_history_limit + 1, false}}) {
        preferences.metrics[0].name = std::string(c.total - fixed, 'x');
        auto text = preferences_history_text(preferences);
        ASSERT_EQ(text.has_value(), c.accepted) << c.total;
        if (text) {
            EXPECT_EQ(text->size(), c.total);
        } else {
            EXPECT_EQ(text.error().code, application::ErrorCode::limit_exceeded);
            EXPECT_EQ(text.error().message,
                      "Result exceeds the response limit; paginate or narrow the request.");
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
