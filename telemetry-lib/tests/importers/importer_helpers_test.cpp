/*
 * Checks three small text helpers of the importers: the LMU event query with its quoted table
 * name, the CSV header keys, and the VBO unit texts.
 */
#include "telemetry-lib/telemetry_files/importers/importer_helpers.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(ImporterHelpers, LmuEventQueryQuotesItsTable) {
    EXPECT_EQ(lmu_event_list_query(quote_lmu_identifier("eventsList")),
              R"(SELECT eventName, unit FROM main."eventsList" ORDER BY eventName)");
    // A quote inside the name is doubled, so a"b stays one identifier.
    EXPECT_EQ(lmu_event_list_query(quote_lmu_identifier(R"(a"b)")),
              R"(SELECT eventName, unit FROM main."a""b" ORDER BY eventName)");
}

TEST(ImporterHelpers, CsvKeysKeepAsciiLettersAndDigits) {
    struct Case {
        const char* header;
        const char* key;
        bool time;
    };
    // "Time (s)" loses its brackets but keeps the s, and "times" is not a time key. Headers
    // without ASCII letters or digits give an empty key.
    const Case cases[] = {
        {"Elapsed Time", "elapsedtime", true},
        {"Session_Time", "sessiontime", true},
        {"TimeStamp", "timestamp", true},
        {"TIME", "time", true},
        {"Time (s)", "times", false},
        {"", "", false},
        {" _-() ", "", false},
        {"G\u00e9ar 2", "gar2", false},  // a non-ASCII letter is dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csv_column_key(c.header), c.key) << c.header;
        EXPECT_EQ(is_csv_time_key(csv_column_key(c.header)), c.time) << c.header;
    }
}

TEST(ImporterHelpers, VboUnitTextsAreTrimmedAndNullMeansNone) {
    // Trimming comes first, so "(null)" is recognised between a tab and a space.
    EXPECT_EQ(vbo_unit_text("\t(null) "), std::nullopt);
    EXPECT_EQ(vbo_unit_text("   "), std::nullopt);
    EXPECT_EQ(vbo_unit_text("m"), "m");
}

}  // namespace
}  // namespace kelvanor::telemetry
