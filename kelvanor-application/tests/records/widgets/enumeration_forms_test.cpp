// The written names of the aggregations, histogram weights and script kinds that saved pages,
// settings and script declarations hold, and the two forms in which a saved value reads.

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "kelvanor-application/records/widgets/widget_enums.hpp"

namespace kelvanor::application::records {
namespace {

// Casts 0 to count - 1 to E and writes each value through the codec, so the names come back in
// numeric order. The enumerators therefore have to run from zero without gaps: with
// HistogramWeight and a count of 2, value 0 gives sample_count and value 1 gives time_occupancy.
template <typename E>
std::vector<std::string> written_names(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(write_value<UnitEnum<E>>(static_cast<E>(i)).template get<std::string>());
    return names;
}

TEST(EnumerationForms, EachValueIsWrittenAsItsLowerCaseName) {
    // The count is passed by hand, not taken from the enum, so a new enumerator is covered once
    // both the count and the expected list have grown.
    EXPECT_EQ(written_names<widgets::AggregationKind>(9),
              (std::vector<std::string>{"current", "first", "last", "change", "mean", "integral",
                                        "median", "min", "max"}));
    EXPECT_EQ(written_names<widgets::HistogramWeight>(2),
              (std::vector<std::string>{"sample_count", "time_occupancy"}));
    EXPECT_EQ(written_names<script_library::ScriptKind>(3),
              (std::vector<std::string>{"math", "events", "aggregation"}));
}

TEST(EnumerationForms, ANameOrAOneMemberObjectHoldingNullReads) {
    using Weight = UnitEnum<widgets::HistogramWeight>;
    using Kind = UnitEnum<script_library::ScriptKind>;
    EXPECT_EQ(read_text_value<Weight>(R"("time_occupancy")"),
              widgets::HistogramWeight::time_occupancy);
    EXPECT_EQ(read_text_value<Weight>(R"({"sample_count":null})"),
              widgets::HistogramWeight::sample_count);
    EXPECT_EQ(read_text_value<Kind>(R"({"math":null})"), script_library::ScriptKind::math);
    struct Case {
        const char* text;
        std::string message;
    };
    // An object has to hold null under the name, the name is matched with its case, and a number
    // or an array is refused by its type.
    const Case refused[] = {
        {R"({"sample_count":1})", "invalid type: integer `1`, expected unit"},
        {R"("Sample_count")",
         "unknown variant `Sample_count`, expected `sample_count` or `time_occupancy`"},
        {"0", "invalid type: integer `0`, expected string or map"},
        {"[]", "invalid type: sequence, expected string or map"},
    };
    for (const Case& c : refused) {
        const auto read = read_value<Weight>(Json::parse(c.text));
        // Stops the test at a case that reads after all, because error() may be asked only of a
        // result without a value.
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.message) << c.text;
    }
}

}  // namespace
}  // namespace kelvanor::application::records
