/*
 * Checks the VBO parser on text alone, from single number tokens up to a whole document with its
 * header sections. Most cases join a column heading section with a few data rows and look at the
 * columns that come out, already converted to degrees and seconds. The column names decide how
 * each later data row is read, so their order and presence matter throughout. One real file
 * confirms the header sections that the short texts leave out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "telemetry_files/importers/vbo/vbo_document.hpp"
#include "telemetry_files/importers/vbo/vbo_number.hpp"

namespace kelvanor::telemetry {
namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

const std::string standard_columns =
    "[column names]\nsats time lat long velocity heading height vert-vel\n";

TEST(VboNumbers, TokenRules) {
    struct Case {
        const char* token;
        std::optional<double> value;
    };
    // The whole token has to be a number: trailing letters, a second sign, an exponent without
    // digits and hex are refused. Digits may be missing on one side of the point, and infinity
    // matches in any case.
    for (const Case& c : std::vector<Case>{{"+03039.36320", 3039.3632},
                                           {"-1.5e2", -150.0},
                                           {"7", 7.0},
                                           {"1.", 1.0},
                                           {".5", 0.5},
                                           {"7sats", std::nullopt},
                                           {"", std::nullopt},
                                           {"+-1", std::nullopt},
                                           {"1e", std::nullopt},
                                           {"0x10", std::nullopt},
                                           {"INF", INFINITY},
                                           {"-Infinity", -INFINITY}}) {
        EXPECT_EQ(parse_vbo_number(c.token), c.value) << c.token;
    }
    // NaN does not compare equal even to itself, so it cannot sit in the table above.
    EXPECT_TRUE(std::isnan(*parse_vbo_number("NaN")));
    // Fractions are cut off, negatives and NaN give 0, and a value that is too large stops at 2^64
    // - 1.
    EXPECT_EQ(saturating_count(7.9), 7u);
    EXPECT_EQ(saturating_count(-3), 0u);
    EXPECT_EQ(saturating_count(1e30), 18446744073709551615u);
    EXPECT_EQ(saturating_count(NAN), 0u);
}

TEST(VboDocument, ReadsTheWorkedRow) {
    // Positions are stored in minutes with west positive: 3039.3632 / 60 is about 50.656 degrees,
    // and -61.485 / 60 changes sign to 1.02475. The time is HHMMSS.ss, so 123456.78 is 45296.78
    // seconds after midnight.
    auto document = parse_vbo_text(
        standard_columns + "[data]\n8 123456.78 +03039.36320 -00061.48500 100.0 90.0 45.0 0.5\n");
    ASSERT_TRUE(document);
    ASSERT_EQ(document->row_count(), 1u);
    EXPECT_DOUBLE_EQ(document->latitude[0], 50.65605333333333);
    EXPECT_DOUBLE_EQ(document->longitude[0], 1.02475);
    EXPECT_DOUBLE_EQ(document->velocity[0], 100.0);
    EXPECT_NEAR(document->time_of_day[0], 12 * 3600 + 34 * 60 + 56.78, 1e-9);
    EXPECT_TRUE(document->extras.empty());
}

TEST(VboDocument, RowFailuresNameTheColumnAndWaitForTheNextLine) {
    struct Case {
        std::string row;
        VboProblem::Kind kind;
        std::string value;
        std::string column;
    };
    // Tokens are matched to columns from the left, so "8 1" fills satellites and time and runs out
    // at latitude. The last time is refused although its hours, minutes and seconds all look in
    // range.
    for (const Case& c : std::vector<Case>{
             {"8 246000 1 1 1 1 1 1", VboProblem::Kind::InvalidTime, "246000", ""},
             {"8 1", VboProblem::Kind::MissingDataToken, "", "latitude"},
             {"8 1 abc 1 1 1 1 1", VboProblem::Kind::InvalidNumber, "abc", "latitude"},
             {"8 235959.9996 1 1 1 1 1 1", VboProblem::Kind::InvalidTime, "235959.9996", ""}}) {
        std::string text = standard_columns + "[data]\n" + c.row + "\n";
        EXPECT_TRUE(parse_vbo_text(text)) << "a failing last line is dropped: " << c.row;
        // One more row after the failing one turns the text accepted above into an error.
        auto failed = parse_vbo_text(text + "\n\n8 1 1 1 1 1 1 1\n");
        ASSERT_FALSE(failed) << c.row;
        EXPECT_EQ(failed.error().kind, c.kind);
        EXPECT_EQ(failed.error().value, c.value);
        EXPECT_EQ(failed.error().column, c.column);
    }
}

TEST(VboDocument, SectionsAndColumnsMatchInAnyCase) {
    // The first and last rows both report 0 satellites. The last one follows a row with a fix, so
    // it stays and two rows remain.
    auto document = parse_vbo_text(
        "[COLUMN NAMES]\nSATS Time Lat LONG Velocity\n[DATA]\n0 1 1 1 1\n5 1 60 -60 36\n0 2 1 1 "
        "1\n");
    ASSERT_TRUE(document);
    ASSERT_EQ(document->row_count(), 2u) << "leading rows without a fix are dropped";
    EXPECT_DOUBLE_EQ(document->latitude[0], 1.0);
    EXPECT_DOUBLE_EQ(document->longitude[0], 1.0) << "LONG is read as longitude";
    EXPECT_EQ(document->satellites[1], 0u);
}

TEST(VboDocument, PairsUnitsWithExtraColumns) {
    const std::string units = "[channel units]\ns\nbar\n(NULL)\nkm/h\n";
    // The first unit, s, belongs to avisynctime even though that column comes last. That leaves
    // bar, no unit and km/h for a, b and c.
    auto with_sync = parse_vbo_text(
        units + "[column names]\nsats time a b c avisynctime\n[data]\n1 1 2 3 4 5\n");
    ASSERT_TRUE(with_sync);
    ASSERT_EQ(with_sync->extras.size(), 3u);
    EXPECT_EQ(with_sync->extras[0].unit, "bar");
    EXPECT_EQ(with_sync->extras[1].unit, std::nullopt);
    EXPECT_EQ(with_sync->extras[2].unit, "km/h");
    EXPECT_EQ(with_sync->extras[2].values, std::vector<double>{4.0});

    // Without avisynctime four units face three columns. The mismatch is reported even though the
    // text has no data section.
    auto mismatch = parse_vbo_text(units + "[column names]\nsats time a b c\n");
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().kind, VboProblem::Kind::UnitsCountMismatch);
    EXPECT_EQ(mismatch.error().units, 4u);
    EXPECT_EQ(mismatch.error().channels, 3u);
}

TEST(VboDocument, NeedsColumnNamesAndIgnoresRowsBeforeThem) {
    auto none = parse_vbo_text("[data]\n1 2 3\n");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, VboProblem::Kind::NoColumnNames);
    // The first data section comes before the column names, so its row is skipped; the second one
    // supplies the single row.
    auto later = parse_vbo_text("[data]\n1 2 3\n[column names]\nsats time\n[data]\n1 120000\n");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->row_count(), 1u);
}

TEST(VboDocument, ReadsTheRealFileHeaderSections) {
    auto document = parse_vbo_text(
        read_text(std::string(KELVANOR_TESTDATA_DIR) + "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo"));
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->created);
    EXPECT_EQ(document->created->year, 2025);
    EXPECT_EQ(document->created->month, 8u);
    EXPECT_EQ(document->created->day, 1u);
    EXPECT_EQ(document->created->hour, 14u);
    EXPECT_EQ(document->extras.size(), 21u);
    EXPECT_TRUE(document->has(VboColumn::SamplePeriod));
    EXPECT_TRUE(document->has(VboColumn::AviSyncTime));
    EXPECT_EQ(document->video_prefix, "25IR05_RdAm_FP1_Run05_TL_");
    EXPECT_EQ(document->video_extension, "mp4");
    ASSERT_TRUE(document->finish_point);
    EXPECT_NEAR(document->finish_point->first, 43.79, 0.1);
    // The finish point is in degrees with west negative, the same convention as the converted
    // rows.
    EXPECT_NEAR(document->finish_point->second, -88.0, 0.1);
    EXPECT_GT(document->row_count(), 5000u);
}

}  // namespace
}  // namespace kelvanor::telemetry
