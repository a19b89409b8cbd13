// The saved forms of the stint and lap table widgets: a saved text read and written again gives
// the same bytes, missing keys take their defaults, and bad values fail the whole widget.

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
using application::Json;

// A failed read comes back as an error string inside the expected, so a test can assert on it and
// print the reason.
template <class T>
std::expected<T, std::string> read(const std::string& text) {
    return application::read_text_value<application::Record<T>>(text);
}

// dump() without an indent gives compact JSON. A text compared with this result must therefore
// have no spaces between tokens and must list its keys in the order the writer emits them.
template <class T>
std::string write(const T& value) {
    return application::write_value<application::Record<T>>(value).dump();
}

// A channel object as the trace writes it, to embed in the texts below.
std::string speed_channel_text() {
    // The text comes from the writer itself, so embedding it in a larger text cannot break a byte
    // comparison through a detail of the channel's own form.
    application::records::plot::PersistedTelemetryPlotChannel channel;
    channel.channel = telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed);
    return application::write_value<
               application::Record<application::records::plot::PersistedTelemetryPlotChannel>>(
               channel)
        .dump();
}

std::string axis_text() {
    return application::write_value<application::Record<application::records::plot::AxisSettings>>(
               application::records::plot::AxisSettings{})
        .dump();
}

TEST(SavedStintWidget, ReadsAndWritesTheSameBytes) {
    // Every key the writer emits has to be spelled out here, because a key left to its default
    // would be added on writing and the bytes would differ. The two entries share a channel and
    // differ only in their value, so both must survive as separate entries.
    const std::string text =
        R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","width":1.5,"name":"Stint",)"
        R"("show":"per_lap","color_by":"lap","axes":[{"axis":)" +
        axis_text() + R"(,"channels":[{"channel":)" + speed_channel_text() +
        R"(,"value":"median"},{"channel":)" + speed_channel_text() + R"(,"value":"integral"}]}]})";
    const auto widget = read<wr::PersistedStintWidget>(text);
    ASSERT_TRUE(widget) << widget.error();
    EXPECT_EQ(write(*widget), text);
}

TEST(SavedStintWidget, MissingKeysTakeTheirDefaultsAndBadValuesFail) {
    // Only width and name are given. The unknown key "extra" does not fail the read, and the key
    // list below shows that it is not written back either.
    const auto bare = read<wr::PersistedStintWidget>(R"({"width":1,"name":"S","extra":[1]})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->show, wr::StintShow::trace);
    EXPECT_EQ(bare->color_by, wr::ColorBy::outing);
    // The written text is parsed again to check its keys in order. The expected list is not
    // alphabetical, so the check also relies on Json keeping keys in the order they were written.
    const Json written = Json::parse(write(*bare));
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "width", "name", "show", "color_by", "axes"}));
    // An enum value may also be saved as an object with one null member, so {"per_lap":null} reads
    // the same as "per_lap". The first axis is an empty object, and the second holds a channel
    // without a "value" key.
    const auto channel = read<wr::PersistedStintWidget>(
        R"({"width":1,"name":"S","show":{"per_lap":null},"axes":[{},{"channels":[{"channel":)" +
        speed_channel_text() + "}]}]}");
    ASSERT_TRUE(channel) << channel.error();
    EXPECT_EQ(channel->show, wr::StintShow::per_lap);
    // The size is asserted first because the lines below index both axes.
    ASSERT_EQ(channel->axes.size(), 2U);
    EXPECT_EQ(channel->axes[0].axis.name, "Axis 1");
    EXPECT_EQ(std::get<wr::AggregationKind>(channel->axes[1].channels[0].value.value),
              wr::AggregationKind::mean);
    // The four texts fail for different reasons: width is missing, width is null, show has an
    // unknown name, and the key name appears twice. A duplicate is an error even though either
    // value alone would be valid.
    for (const std::string bad :
         {R"({"name":"S"})", R"({"width":null,"name":"S"})",
          R"({"width":1,"name":"S","show":"lap"})", R"({"width":1,"name":"S","name":"T"})"})
        EXPECT_FALSE(read<wr::PersistedStintWidget>(bad)) << bad;
}

TEST(SavedTableWidget, ReadsAndWritesTheSameBytes) {
    const std::string channel = speed_channel_text();
    // The texts cover the three states of sort: by an aggregation of a metric, absent, and by the
    // time column. The second metric of the first text has neither name nor better, so an unset
    // optional key must be left out on writing, not written as null. Whole widths keep their ".0".
    const std::vector<std::string> texts = {
        R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","width":2.0,"name":"Laps","scope":"all",)"
        R"("metrics":[{"channel":)" +
            channel +
            R"(,"name":"Top","aggregations":["current","max"],"better":"higher"},{"channel":)" +
            channel +
            R"(,"aggregations":["mean"]}],"sort":{"column":{"metric":{"metric_index":0,)"
            R"("aggregation":"max"}},"direction":"ascending"}})",
        R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","width":1.0,"name":"","scope":"selected",)"
        R"("metrics":[]})",
        R"({"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","width":1.0,"name":"T","scope":"selected",)"
        R"("metrics":[],"sort":{"column":"time","direction":"descending"}})",
    };
    for (const std::string& text : texts) {
        const auto widget = read<wr::PersistedTableWidget>(text);
        ASSERT_TRUE(widget) << widget.error();
        EXPECT_EQ(write(*widget), text);
    }
}

TEST(SavedTableWidget, MissingKeysTakeTheirDefaults) {
    // A null sort or name counts as not set, unlike a null width in the stint widget, which fails
    // the read. The first metric has no aggregations key, while the second has an empty list.
    const auto table = read<wr::PersistedTableWidget>(
        R"({"width":1,"name":"T","scope":{"all":null},"sort":null,"metrics":[{"channel":)" +
        speed_channel_text() + R"(,"name":null},{"channel":)" + speed_channel_text() +
        R"(,"aggregations":[]}]})");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->scope, wr::TableLapScope::all);
    EXPECT_FALSE(table->sort);
    ASSERT_EQ(table->metrics[0].aggregations.size(), 1U);
    EXPECT_EQ(std::get<wr::AggregationKind>(table->metrics[0].aggregations[0].value),
              wr::AggregationKind::current);
    // An empty list is a choice of its own and stays empty. Only a missing key is filled with
    // "current".
    EXPECT_TRUE(table->metrics[1].aggregations.empty());
    const auto again = read<wr::PersistedTableWidget>(R"({"width":1,"name":"T"})");
    EXPECT_NE(table->id, again->id) << "a table saved without identity gets a new one";
    EXPECT_FALSE(read<wr::PersistedTableWidget>(R"({"width":1})"));
}

}  // namespace
}  // namespace kelvanor::desk
