/*
 * Checks how samples of mixed type become one typed channel column, first from a bare list, then
 * from a record, a single source and a list of files. The first sample that is present fixes the
 * type and later ones are converted to it. Entries without a value keep their slot, so the column
 * stays aligned with the positions asked for. When no type can be settled there is no column at
 * all.
 */
#include "telemetry-lib/laps/typed_channel_column.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

using Floats = std::vector<std::optional<double>>;
using Ints = std::vector<std::optional<std::int64_t>>;

// An empty `v` still gives a present sample of type Float that merely lacks a number, which is not
// the same as `absent`.
TypedSample f(std::optional<double> v) {
    return SampleValue::of_float(v);
}
TypedSample i(std::optional<std::int64_t> v) {
    return SampleValue::of_int(v);
}
// Carries neither a value nor a type, so it can never decide the type of a column.
const TypedSample absent = std::nullopt;

// In the saturating case the leading integer has no value and still makes the column Int.
// 9223372036854775808.0 is 2^63, one above the largest int64, so it is clamped to the maximum.
// Floats are cut toward zero (-2.9 gives -2) and NaN becomes 0.
TEST(TypedChannelColumn, FirstPresentSampleDecidesTheColumnType) {
    const double nan = std::nan("");
    const double big = 1e300;
    struct Case {
        const char* name;
        std::vector<TypedSample> samples;
        // Empty where the samples hold nothing that is present, so that no column is expected.
        std::optional<ChannelValues> column;
    };
    const Case cases[] = {
        {"float first",
         {absent, f(1.5), i(2)},
         ChannelValues::from_optional_floats({{}, 1.5, 2.0})},
        {"integer first",
         {i(3), f(2.9), f(-2.9), f(nan)},
         ChannelValues::from_optional_ints({3, 2, -2, 0})},
        {"saturating",
         {i(std::nullopt), f(big), f(-big), f(9223372036854775808.0), f(std::nullopt)},
         ChannelValues::from_optional_ints({{},
                                            std::numeric_limits<std::int64_t>::max(),
                                            std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::int64_t>::max(),
                                            {}})},
        {"video data", {f(1.5), absent, i(3)}, ChannelValues::from_optional_floats({1.5, {}, 3.0})},
        {"integer then float", {i(2), f(2.7)}, ChannelValues::from_optional_ints({2, 2})},
        {"only absent", {absent, absent}, std::nullopt},
        {"no samples", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typed_column(c.samples), c.column) << c.name;
    }
}

TEST(TypedChannelColumn, RecordKeepsItsNamesAndKind) {
    SampledChannelRecord record{ChannelName("a", "b"), ChannelType::Int, {absent, i(4)}};
    const auto column = typed_column_from_samples(std::move(record));
    ASSERT_TRUE(column);
    EXPECT_EQ(column->names, ChannelName("a", "b"));
    EXPECT_EQ(column->kind, ChannelType::Int);
    EXPECT_EQ(column->values, ChannelValues::from_optional_ints({{}, 4}));
    // The record states Int, yet its only sample is absent, so the stated kind alone does not
    // produce a column.
    SampledChannelRecord empty{ChannelName("a", "b"), ChannelType::Int, {absent}};
    EXPECT_FALSE(typed_column_from_samples(std::move(empty)));
}

// Answers with a fixed kind and counts how often it was sampled. The counter is mutable because
// the interface methods are const.
struct FakeSource final : LapChannelSource {
    std::optional<ChannelType> kind;
    mutable int sampled = 0;
    std::optional<ChannelType> channel_kind(const ChannelName&) const override {
        EXPECT_EQ(sampled, 1);  // samples are taken before the kind is asked
        return kind;
    }
    // Returns a float for every position, even an empty one, so the size of the result depends
    // only on the number of positions.
    std::vector<TypedSample> sample_channel(
        std::size_t, std::span<const OptionalCollectorPosition> positions) const override {
        ++sampled;
        return std::vector<TypedSample>(positions.size(), SampleValue::of_float(1.0));
    }
};

TEST(TypedChannelColumn, SourceWithAnUnknownKindGivesNoColumn) {
    const std::vector<OptionalCollectorPosition> positions = {CollectorPosition{0, 0},
                                                              std::nullopt};
    FakeSource known;
    known.kind = ChannelType::Float;
    const auto column = typed_column_from_source(known, positions, 0, ChannelName("x", "y"));
    ASSERT_TRUE(column);
    EXPECT_EQ(column->values.size(), 2u);
    // `kind` stays empty here. The samples are floats and could have decided a type, but the
    // unknown kind is enough to refuse the column.
    FakeSource unknown;
    EXPECT_FALSE(typed_column_from_source(unknown, positions, 0, ChannelName("x", "y")));
}

TEST(TypedChannelColumn, FilesLendTheKindOfTheFirstThatHasTheChannel) {
    const auto without =
        std::make_shared<const TelemetryFile>(testing::build(testing::samples_with({0.0, 1.0})));
    const auto with = std::make_shared<const TelemetryFile>(
        testing::build(testing::samples_with({0.0, 1.0}, {testing::int_channel("gear", {3, 4})})));
    const std::vector<FileHandle> files = {without, with};
    // The first number of a position picks the file and the second the sample. {1, 1} reads gear 4
    // and {1, 0} reads gear 3 from the second file. {0, 0} points into the file without the
    // channel and gives an empty entry, as does the position that is itself empty.
    const std::vector<OptionalCollectorPosition> positions = {
        CollectorPosition{1, 1}, CollectorPosition{0, 0}, std::nullopt, CollectorPosition{1, 0}};
    const auto column = typed_column_from_sources(files, positions, 0, testing::named("gear"));
    ASSERT_TRUE(column);
    EXPECT_EQ(column->kind, ChannelType::Int);
    EXPECT_EQ(column->values, ChannelValues::from_optional_ints({4, {}, {}, 3}));

    // With no file that has the channel there is no kind to lend, so the result is empty and not a
    // column of blanks.
    const std::vector<FileHandle> none = {without, without};
    EXPECT_FALSE(typed_column_from_sources(none, positions, 0, testing::named("gear")));
}

}  // namespace
}  // namespace kelvanor::telemetry
