// The lap table widget's configuration: its checks as a table of cases, and the apply against a
// saved table (what it changes, when the columns count as changed, and what it refuses).

#include "kelvanor-desk/widgets/table/table_configuration.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "support/saved_script.hpp"
#include "widgets/aggregation_library_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;
using application::ErrorCode;

// The braces pick the built-in alternative of the setting; script() below fills the other one.
ss::AggregationSetting builtin(wr::AggregationKind kind) {
    return {kind};
}

// Passing {} as the revision leaves it absent. The path, revision and name can be varied
// separately, which the cases use to show which of them identifies a script.
ss::AggregationSetting script(std::string path, std::optional<std::string> revision,
                              std::string name) {
    return {ss::ScriptAggregationSetting{.script = std::move(path),
                                         .script_revision = std::move(revision),
                                         .arguments = {},
                                         .name = std::move(name)}};
}

// Builds a configuration with one column, a valid table name and no sort, so that a refusal can
// come from the column's label or aggregations alone.
TableConfiguration with_column(std::vector<ss::AggregationSetting> aggregations,
                               std::optional<std::string> label = std::nullopt) {
    TableConfiguration configuration;
    configuration.name = "Laps";
    configuration.columns.push_back(
        {.name = std::move(label), .aggregations = std::move(aggregations), .better = {}});
    return configuration;
}

TEST(TableConfigurationChecks, RefuseWithTheirMessages) {
    const std::string labels =
        "Column labels must be at most 256 bytes without control characters.";
    const std::string repeats =
        "Each column aggregation may appear only once, at most sixteen per column.";
    const std::string sort = "The sort column or aggregation is not present in this table.";
    // The sixteen differ in path but share the name "A" and have no revision, so their acceptance
    // shows that an equal name is no repeat.
    std::vector<ss::AggregationSetting> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(script("aggregations/a" + std::to_string(i) + ".luau", {}, "A"));
    // The seventeenth is a built-in that the list does not hold yet: the refusal comes from the
    // count, not from a repeat.
    auto seventeen = sixteen;
    seventeen.push_back(builtin(wr::AggregationKind::mean));
    // There is one column, so 0 is the only valid metric index and the sort's 1 lies just past it.
    // The aggregation itself, max, is one the column holds.
    TableConfiguration sorted = with_column({builtin(wr::AggregationKind::max)});
    sorted.sort = wr::TableSortSetting{
        .column = {wr::MetricSortColumn{.metric_index = 1,
                                        .aggregation = builtin(wr::AggregationKind::max)}},
        .direction = wr::SortDirection::ascending};
    // Starts as a copy of the sort above, then points at the existing column 0 but by min, which
    // that column lacks. This isolates the check of the aggregation from the check of the index.
    TableConfiguration other_aggregation = sorted;
    std::get<wr::MetricSortColumn>(other_aggregation.sort->column.value) = {
        .metric_index = 0, .aggregation = builtin(wr::AggregationKind::min)};
    // An empty message stands for an accepted configuration. The label limit counts bytes. U+0085
    // is a control character although its UTF-8 form takes two bytes above the ASCII range, while
    // U+00A0 is a printable space and passes. The two entries for d.luau differ in revision and
    // name and still count as a repeat, because their path is the same.
    const std::vector<std::tuple<std::string, TableConfiguration, std::string>> cases = {
        {"a label of 256 bytes", with_column({}, std::string(256, 'x')), ""},
        {"a label of 257 bytes", with_column({}, std::string(257, 'x')), labels},
        {"a tab", with_column({}, "a\tb"), labels},
        {"U+0085", with_column({}, "a\u0085b"), labels},
        {"U+00A0", with_column({}, "a\u00A0b"), ""},
        {"sixteen aggregations", with_column(sixteen), ""},
        {"seventeen aggregations", with_column(seventeen), repeats},
        {"the same script without a revision",
         with_column({script("aggregations/d.luau", "abc", "D"),
                      script("aggregations/d.luau", {}, "Other name")}),
         repeats},
        {"a sort past the columns", sorted, sort},
        {"a sort on an aggregation the column lacks", other_aggregation, sort},
    };
    for (const auto& [name, configuration, message] : cases) {
        const auto checked = validate_table_configuration(configuration);
        EXPECT_EQ(checked ? std::string() : checked.error().message, message) << name;
    }
}

// The tests below rely on these positions: column 0 holds mean at 0 and the lap delta script at 1,
// column 1 holds max at 0. The table starts without a sort.
PersistedTableWidget saved_table() {
    PersistedTableWidget saved;
    saved.name = "Laps";
    saved.metrics.resize(2);
    const auto delta =
        testing::saved_script({.name = "Lap delta", .file_name = "aggregations/lap_delta.luau"});
    saved.metrics[0].aggregations = {{wr::AggregationKind::mean}, {delta}};
    saved.metrics[1].aggregations = {{wr::AggregationKind::max}};
    return saved;
}

TEST(TableConfigurationApply, NameAndSortAloneKeepTheColumns) {
    PersistedTableWidget saved = saved_table();
    TableConfiguration configuration = table_configuration_of(saved);
    // The result has two layers: an error when the configuration is refused, otherwise a flag that
    // tells whether the columns changed. A configuration read from the table and applied straight
    // back must give false.
    const auto unchanged = apply_table_configuration(saved, configuration);
    ASSERT_TRUE(unchanged) << unchanged.error().message;
    EXPECT_FALSE(*unchanged);
    configuration.name = "Renamed";
    // Filled in place: a sort built whole and assigned trips a false uninitialised-use warning.
    auto& sort = configuration.sort.emplace();
    // The sort names the script by its path, without a revision, and is still matched to the one
    // column 0 holds.
    sort.column.value = wr::MetricSortColumn{
        .metric_index = 0, .aggregation = script("aggregations/lap_delta.luau", {}, "Lap delta")};
    sort.direction = wr::SortDirection::descending;
    const auto renamed = apply_table_configuration(saved, configuration);
    ASSERT_TRUE(renamed) << renamed.error().message;
    // False here does not mean that nothing was written: the name and the sort are stored, but the
    // flag speaks for the columns alone.
    EXPECT_FALSE(*renamed);
    EXPECT_EQ(saved.name, "Renamed");
    ASSERT_TRUE(saved.sort);
    EXPECT_TRUE(std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(
        std::get<wr::SavedMetricSortColumn>(saved.sort->column.value).aggregation.value))
        << "the sort takes the column's own script";
    // Both aggregations remain in column 0, so the sort on the script stays valid and the order is
    // the one difference.
    std::swap(configuration.columns[0].aggregations[0], configuration.columns[0].aggregations[1]);
    EXPECT_TRUE(*apply_table_configuration(saved, configuration)) << "reordering is a change";
}

TEST(TableConfigurationApply, RefusalsLeaveTheTableAsItWas) {
    using Change = std::function<void(TableConfiguration&)>;
    // Each change is made on top of a renamed configuration that would otherwise be accepted. The
    // unknown script is refused because apply is called here without bindings for it.
    const std::vector<std::tuple<std::string, Change, ErrorCode, std::string>> cases = {
        {"another scope", [](TableConfiguration& c) { c.scope = wr::TableLapScope::all; },
         ErrorCode::busy,
         "Changing table scope requires rebuilding its channel membership. Create a table with "
         "the desired scope, or change Scope in the table settings."},
        {"one column fewer", [](TableConfiguration& c) { c.columns.pop_back(); },
         ErrorCode::invalid_arguments,
         "The sort column or aggregation is not present in this table."},
        {"an unknown script",
         [](TableConfiguration& c) {
             c.columns[1].aggregations.push_back(script("aggregations/new.luau", {}, "New"));
         },
         ErrorCode::invalid_arguments,
         "Aggregation script 'aggregations/new.luau' is not resolved against the script library."},
    };
    for (const auto& [name, change, code, message] : cases) {
        PersistedTableWidget saved = saved_table();
        // The serialised record is compared as text, which covers the recorded fields at once,
        // without naming them.
        const auto before =
            application::write_value<application::Record<PersistedTableWidget>>(saved).dump();
        TableConfiguration configuration = table_configuration_of(saved);
        // Renaming first gives apply something valid to write. If it stored the name before it met
        // the refused part, the dump taken afterwards would differ.
        configuration.name = "Changed";
        change(configuration);
        const auto applied = apply_table_configuration(saved, configuration);
        ASSERT_FALSE(applied) << name;
        EXPECT_EQ(applied.error().code, code) << name;
        EXPECT_EQ(applied.error().message, message) << name;
        // A wait before retrying is given with busy and with no other code, since the invalid
        // arguments would fail again unchanged.
        EXPECT_EQ(applied.error().retry_after_ms.has_value(), code == ErrorCode::busy) << name;
        EXPECT_EQ(application::write_value<application::Record<PersistedTableWidget>>(saved).dump(),
                  before)
            << name;
    }
}

using testing::peak_library;
using testing::peak_revision;
using testing::peak_source;

TEST(TableAggregationScripts, ANewScriptIsBoundAgainstTheLibraryAndJoinsItsColumn) {
    const auto library = peak_library();
    PersistedTableWidget saved = saved_table();
    // Taken before the edit: it tells the check which scripts each column held already.
    const TableConfiguration previous = table_configuration_of(saved);
    TableConfiguration configuration = previous;
    configuration.columns[1].aggregations.push_back(
        script("aggregations/peak.luau", peak_revision(), "Peak"));

    // Bindings are indexed by column, then by aggregation, in the order of the configuration. An
    // entry is empty where nothing had to be looked up, so [1][1], the added script, is the one
    // filled here.
    const auto bindings = validate_table_aggregation_scripts(configuration, &previous, library);
    ASSERT_TRUE(bindings) << bindings.error().message;
    ASSERT_EQ(bindings->size(), 2U);
    EXPECT_FALSE((*bindings)[0][1]) << "the column's own script is not looked up again";
    ASSERT_EQ((*bindings)[1].size(), 2U);
    EXPECT_FALSE((*bindings)[1][0]) << "a built-in needs no binding";
    ASSERT_TRUE((*bindings)[1][1]);

    // The bindings supply the script that the configuration names by path and revision only.
    // Without them apply refuses a new script as not resolved, as the test above shows.
    const auto applied = apply_table_configuration(saved, configuration, *bindings);
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_TRUE(*applied);
    ASSERT_EQ(saved.metrics[1].aggregations.size(), 2U);
    const auto* bound = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
        &saved.metrics[1].aggregations[1].value);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(*(*bound)->source, peak_source) << "the saved table keeps the script's source";
    ASSERT_TRUE((*bound)->file_name);
    // The file name is optional, hence the check before it; the two dereferences go through the
    // optional and then through what it holds.
    EXPECT_EQ(**(*bound)->file_name, "aggregations/peak.luau");
}

TEST(TableAggregationScripts, OnlyScriptsTheColumnDoesNotHoldMeetTheLibrarysChecks) {
    const auto library = peak_library();
    const PersistedTableWidget saved = saved_table();
    const TableConfiguration previous = table_configuration_of(saved);
    // Comparing the configuration with itself leaves no new script, so a null library is accepted.
    const auto unpublished = validate_table_aggregation_scripts(previous, &previous, nullptr);
    EXPECT_TRUE(unpublished) << "held scripts need no library";

    // The same configuration without a previous one fails: lap_delta.luau now has to be found, and
    // the library does not hold it.
    const auto without_previous = validate_table_aggregation_scripts(previous, nullptr, library);
    ASSERT_FALSE(without_previous) << "every script is checked without a previous configuration";
    EXPECT_EQ(without_previous.error().message,
              "Script 'aggregations/lap_delta.luau' is not in the library.");

    // Column 0 keeps its script and column 1 gains the same one. What a column held before exempts
    // that column alone, so the second use goes to the library and fails there.
    TableConfiguration moved = previous;
    moved.columns[1].aggregations.push_back(moved.columns[0].aggregations[1]);
    const auto other_column = validate_table_aggregation_scripts(moved, &previous, library);
    ASSERT_FALSE(other_column) << "a script held by another column is looked up";

    TableConfiguration changed = previous;
    // The path is in the library but the revision is not the library's, which gives a conflict
    // instead of a missing script.
    changed.columns[1].aggregations.push_back(script("aggregations/peak.luau", "0000", "Peak"));
    const auto stale = validate_table_aggregation_scripts(changed, &previous, library);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    EXPECT_EQ(stale.error().message,
              "The script source changed. Read and validate it before retrying.");
    // The stale configuration from above now fails earlier: with no library there is no revision
    // to compare, so the message is about publishing.
    const auto no_library = validate_table_aggregation_scripts(changed, &previous, nullptr);
    ASSERT_FALSE(no_library);
    EXPECT_EQ(no_library.error().message,
              "The script library has not been published. Reload it and retry.");
}

}  // namespace
}  // namespace kelvanor::desk
