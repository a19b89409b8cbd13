#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "lmu_fixture.hpp"
#include "support/lmu_whole_tables.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_reader.hpp"
#include "telemetry_files/importers/lmu/lmu_early_tables.hpp"
#include "telemetry_files/importers/lmu/lmu_recording.hpp"
#include "telemetry_files/importers/lmu/lmu_tick_rooms.hpp"

namespace kelvanor::telemetry {
namespace {

// Tables spanning several chunks at rates that fill every tick, leave ticks
// between rows, or do not divide 400; with NULLs, NaN and infinities in the
// middle of runs, integers, four wheel columns, a GPS time and events.
std::vector<std::string> awkward_database() {
    std::vector<std::string> statements = testing::lmu_lists();
    statements.insert(
        statements.end(),
        {
            "INSERT INTO channelsList VALUES ('GPS Latitude', 50, 'deg'), ('GPS Longitude', 50, "
            "'deg'), ('Ground Speed', 100, 'km/h'), ('GPS Time', 10, 's'), ('Sixty', 60, ''), "
            "('Gear', 100, ''), ('Wheels', 25, 'bar'), ('Fast', 400, 'mph')",
            "INSERT INTO eventsList VALUES ('Lap', '')",
            "CREATE TABLE \"GPS Latitude\" AS SELECT CASE WHEN i % 97 = 5 THEN NULL ELSE 48 + i * "
            "1e-5 END AS value FROM range(5000) t(i)",
            "CREATE TABLE \"GPS Longitude\" AS SELECT 11 + sin(i / 300.0) * 1e-3 AS value FROM "
            "range(5000) t(i)",
            "CREATE TABLE \"Ground Speed\" AS SELECT CAST(CASE WHEN i % 1000 = 7 THEN 'nan' WHEN i "
            "% 1000 = 8 THEN 'inf' WHEN i % 501 = 3 THEN NULL ELSE 100 + sin(i / 50.0) END AS "
            "REAL) AS value FROM range(10000) t(i)",
            "CREATE TABLE \"GPS Time\" AS SELECT 1000 + i * 0.1 AS value FROM range(1000) t(i)",
            "CREATE TABLE Sixty AS SELECT i * 0.5 AS value FROM range(6000) t(i)",
            // Rows deleted after they were written still count in the
            // table's stored size.
            "DELETE FROM Sixty WHERE value * 2 % 50 = 0",
            "CREATE TABLE Gear AS SELECT CAST(CASE WHEN i % 2099 = 1 THEN NULL ELSE i % 7 END AS "
            "TINYINT) AS value FROM range(10000) t(i)",
            "CREATE TABLE Wheels AS SELECT i * 1.0 AS value1, CASE WHEN i % 3 = 0 THEN NULL ELSE "
            "i * 2.0 END AS value2, i * 3.0 AS value3, i * 4.0 AS value4 FROM range(2500) t(i)",
            "CREATE TABLE Fast AS SELECT CAST(i AS DOUBLE) AS value FROM range(3000) t(i)",
            "CREATE TABLE Lap (ts DOUBLE, value INTEGER)",
            "INSERT INTO Lap VALUES (1000.0, 0), (1030.2, 1), (NULL, 5), (1060.4, 2)",
        });
    return statements;
}

std::optional<ChannelValues> values_of(const TelemetryFile& file, const std::string& name) {
    return file.channel_values_in(ChannelName("lmu", name), 0, file.sample_count() - 1);
}

// The database read by streaming each table onto the ticks, and the file
// that assembling its tables read whole gives: the two must be equal, absent
// ticks included.
void expect_streamed_read_as_whole_tables(const std::string& path) {
    auto streamed = read_lmu_database(path);
    ASSERT_TRUE(streamed) << streamed.error().text();
    auto recording = testing::read_lmu_recording(path);
    ASSERT_TRUE(recording) << recording.error().text();
    auto whole = testing::assemble_lmu_file(path, std::move(*recording));
    ASSERT_TRUE(whole) << whole.error().text();

    ASSERT_EQ(streamed->sample_count(), whole->sample_count());
    EXPECT_EQ(streamed->timestamps_in(0, streamed->sample_count()),
              whole->timestamps_in(0, whole->sample_count()));
    ASSERT_EQ(streamed->channels(), whole->channels());
    for (const ChannelName& name : streamed->channels()) {
        auto a = streamed->channel_values_in(name, 0, streamed->sample_count() - 1);
        auto b = whole->channel_values_in(name, 0, whole->sample_count() - 1);
        EXPECT_TRUE(*a == *b) << name.to_string();
        EXPECT_TRUE(std::ranges::equal(a->dense_floats(), b->dense_floats()) &&
                    std::ranges::equal(a->dense_ints(), b->dense_ints()))
            << name.to_string();
    }
}

// Streaming each table onto the ticks gives the file that assembling the
// tables read whole gives, absent ticks included.
TEST(LmuTickRead, StreamedTablesGiveTheFileOfTablesReadWhole) {
    const std::string path = testing::temporary_path("awkward.duckdb");
    testing::write_database(path, awkward_database());
    expect_streamed_read_as_whole_tables(path);
    auto streamed = read_lmu_database(path);
    ASSERT_TRUE(streamed) << streamed.error().text();

    // Every row lands on a tick of its own, and NULL, NaN and infinite rows are absent.
    struct Case {
        const char* channel;
        std::uint64_t present;
        double last;
    };
    for (const Case& c : std::vector<Case>{
             {"Gear", 10000 - 5, 9999 % 7},
             {"Wheels FR", 2500 - 834, 2498 * 2.0},  // row 2499 is NULL
             {"Sixty", 6000 - 120, 5999 * 0.5},
         }) {
        auto values = values_of(*streamed, c.channel);
        ASSERT_TRUE(values) << c.channel;
        EXPECT_EQ(values->present().count(), c.present) << c.channel;
        EXPECT_EQ(values->value_as_float(*values->present().last()), c.last) << c.channel;
    }
    EXPECT_FALSE(values_of(*streamed, "Wheels FR")->is_present(0));
}

// A table whose later rows fill every tick lands there in runs that start
// within a word of the presence bitmap; NULL and NaN rows of such a run are
// absent, the others hold their values.
TEST(LmuTickRead, RunsOfConsecutiveTicksKeepEachRowsPresence) {
    std::vector<std::string> statements = testing::lmu_lists();
    statements.insert(
        statements.end(),
        {
            "INSERT INTO channelsList VALUES ('GPS Latitude', 10, 'deg'), ('GPS Longitude', 10, "
            "'deg'), ('Ground Speed', 100, 'm/s'), ('Brake Pos', 50, '')",
            "CREATE TABLE \"GPS Latitude\" AS SELECT 48 + i * 1e-5 AS value FROM range(500) t(i)",
            "CREATE TABLE \"GPS Longitude\" AS SELECT 11.0 AS value FROM range(500) t(i)",
            "CREATE TABLE \"Ground Speed\" AS SELECT 30.0 AS value FROM range(1000) t(i)",
            "CREATE TABLE \"Brake Pos\" AS SELECT CASE WHEN i % 97 = 5 THEN NULL WHEN i % 89 = 3 "
            "THEN 'nan'::DOUBLE ELSE i * 0.25 END AS value FROM range(5000) t(i)",
        });
    const std::string path = testing::temporary_path("runs.duckdb");
    testing::write_database(path, statements);
    auto file = read_lmu_database(path);
    ASSERT_TRUE(file) << file.error().text();
    auto brake = values_of(*file, "Brake Pos");
    ASSERT_TRUE(brake);
    // Ticks every 4 up to the last 100 Hz row, every 8 after it: row i lies
    // at sample 2 i before row 500, and at sample 500 + i from row 500 on.
    std::uint64_t expected_count = 0;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        const bool absent = i % 97 == 5 || i % 89 == 3;
        expected_count += absent ? 0 : 1;
        const std::uint64_t sample = i < 500 ? 2 * i : 500 + i;
        ASSERT_EQ(brake->is_present(sample), !absent) << "row " << i;
        if (!absent) {
            ASSERT_EQ(brake->float_at(sample), static_cast<double>(i) * 0.25) << "row " << i;
        }
    }
    EXPECT_EQ(brake->present().count(), expected_count);
    EXPECT_EQ(file->sample_count(), 5500u);
}

// Channels that are only kept are converted to canonical units as their rows
// are placed: with an offset (Fahrenheit), between rows, on consecutive ticks
// and on uneven ones, with NULL and NaN rows, their values are those that
// converting the placed tables gives, and so are those the file derives its
// speed, g forces and steering from.
TEST(LmuTickRead, ChannelsConvertedAsTheyArePlacedHoldTheConvertedValues) {
    std::vector<std::string> statements = testing::lmu_lists();
    const char* oil =
        "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN 'nan'::DOUBLE ELSE 180 + "
        "i % 30 END AS value";
    // At 7 Hz the rows of Oil Temp lie unevenly on the ticks.
    for (int oil_rate : {10, 7}) {
        statements.resize(testing::lmu_lists().size());
        statements.insert(
            statements.end(),
            {fmt::format("INSERT INTO channelsList VALUES ('GPS Latitude', 10, 'deg'), ('GPS "
                         "Longitude', 10, 'deg'), ('Ground Speed', 100, 'km/h'), ('Oil Temp', "
                         "{0}, 'fahrenheit'), ('Water Temp', 100, 'fahrenheit'), ('G Force Lat', "
                         "100, 'g'), ('Steering Pos', 100, '%'), ('Tyres', 25, 'bar')",
                         oil_rate),
             "CREATE TABLE \"GPS Latitude\" AS SELECT 48 + i * 1e-5 AS value FROM range(500) t(i)",
             "CREATE TABLE \"GPS Longitude\" AS SELECT 11.0 AS value FROM range(500) t(i)",
             "CREATE TABLE \"Ground Speed\" AS SELECT 100 + sin(i / 50.0) AS value FROM "
             "range(5000) t(i)",
             fmt::format("CREATE TABLE \"Oil Temp\" AS SELECT {} FROM range(500) t(i)", oil),
             fmt::format("CREATE TABLE \"Water Temp\" AS SELECT {} FROM range(5000) t(i)", oil),
             "CREATE TABLE \"G Force Lat\" AS SELECT sin(i / 10.0) AS value FROM range(5000) t(i)",
             "CREATE TABLE \"Steering Pos\" AS SELECT sin(i / 50.0) * 0.9 AS value FROM "
             "range(5000) t(i)",
             "CREATE TABLE Tyres AS SELECT 1.5 + i % 10 / 100.0 AS value1, CASE WHEN i % 5 = 0 "
             "THEN NULL ELSE 1.7 END AS value2 FROM range(1250) t(i)"});
        const std::string path =
            testing::temporary_path(fmt::format("converted-{}.duckdb", oil_rate));
        testing::write_database(path, statements);
        SCOPED_TRACE(oil_rate);
        expect_streamed_read_as_whole_tables(path);
    }
}

// The ticks foreseen from the channel list before the catalog is read: the
// rows of the first table at the narrowest stride when every rate divides
// 400 in strides that are multiples of it; nothing for other rates or when
// that table cannot be counted.
TEST(LmuTickRead, TicksAreForeseenOnlyForRatesThatShareTheirTicks) {
    const std::string path = testing::temporary_path("foreseen-ticks.duckdb");
    std::vector<std::string> statements = testing::lmu_lists();
    statements.insert(statements.end(),
                      {"CREATE TABLE Fast AS SELECT i AS value FROM range(1200) t(i)",
                       "CREATE TABLE Slow AS SELECT i AS value FROM range(300) t(i)",
                       "CREATE TABLE Sixty AS SELECT i AS value FROM range(720) t(i)"});
    testing::write_database(path, statements);
    auto session = open_lmu_database(path);
    ASSERT_TRUE(session) << session.error().text();
    auto row = [](std::string name, std::optional<std::int64_t> frequency) {
        return LmuChannelRow{std::move(name), frequency, std::nullopt};
    };
    struct Case {
        std::vector<LmuChannelRow> channels;
        std::optional<std::uint64_t> ticks;
    };
    const Case cases[] = {
        {{row("Slow", 25), row("Fast", 100)}, 1200},
        {{row("Fast", 100), row("Slow", 25), row("Ignored", 0), row("Unrated", std::nullopt)},
         1200},
        {{row("Fast", 100), row("Sixty", 60)}, std::nullopt},
        {{row("Slow", 80), row("Fast", 100)}, std::nullopt},
        {{row("Missing", 100), row("Slow", 25)}, std::nullopt},
        {{}, std::nullopt},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        EXPECT_EQ(expected_lmu_tick_count(*session, cases[c].channels), cases[c].ticks)
            << "case " << c;
    }
}

// Tables placed while the catalog is read, from the channel list alone, give
// the file that the catalog's tables give: with value columns of every kind
// and others beside them, a missing table, a table listed twice, a table
// without values, rows deleted; and where they cannot hold, because the list
// names a view or the ticks foreseen do not hold (the first table of the
// narrowest stride ends early or has rows deleted, a table runs past it).
TEST(LmuTickRead, TablesPlacedBeforeTheCatalogIsReadGiveTheFileOfTablesReadWhole) {
    const std::vector<std::string> base = {
        "INSERT INTO channelsList VALUES ('GPS Latitude', 10, 'deg'), ('GPS Longitude', 10, "
        "'deg'), ('Ground Speed', 100, 'km/h'), ('Kinds', 50, ''), ('Wheels', 25, 'bar')",
        "CREATE TABLE \"GPS Latitude\" AS SELECT 48 + i * 1e-5 AS value FROM range(500) t(i)",
        "CREATE TABLE \"GPS Longitude\" AS SELECT 11.0 AS value FROM range(500) t(i)",
        "CREATE TABLE \"Ground Speed\" AS SELECT CASE WHEN i % 9 = 0 THEN NULL ELSE 30 + i % 7 "
        "END AS value FROM range(5000) t(i)",
        "CREATE TABLE Kinds AS SELECT CAST(i AS REAL) / 4 AS value1, CAST(i / 3 AS DECIMAL(9, "
        "2)) AS value2, CAST(i AS INTEGER) AS value3, i % 3 = 0 AS value4, CAST(i AS HUGEINT) "
        "AS value5, 'note' AS label FROM range(2500) t(i)",
        "CREATE TABLE Wheels AS SELECT i * 1.0 AS value1, i * 2.0 AS value2, i * 3.0 AS value3, "
        "CASE WHEN i % 4 = 0 THEN NULL ELSE i * 4.0 END AS value4 FROM range(1250) t(i)",
    };
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"INSERT INTO channelsList VALUES ('Missing', 25, ''), ('Wheels', 25, 'bar'), "
         "('Labels', 10, '')",
         "CREATE TABLE Labels AS SELECT 'a' AS label FROM range(500) t(i)"},
        {"CREATE VIEW Seen AS SELECT value1 AS value FROM Wheels",
         "INSERT INTO channelsList VALUES ('Seen', 25, '')"},
        {"INSERT INTO channelsList VALUES ('Brake', 100, '')",
         "CREATE TABLE Brake AS SELECT i * 0.5 AS value FROM range(4000) t(i)",
         "INSERT INTO channelsList VALUES ('Throttle', 100, '')",
         "CREATE TABLE Throttle AS SELECT i * 0.5 AS value FROM range(6000) t(i)"},
        {"DELETE FROM Wheels WHERE value1 > 1000"},
        {"DELETE FROM \"Ground Speed\" WHERE value = 31"},
        {"INSERT INTO channelsList VALUES ('Long', 25, '')",
         "CREATE TABLE Long AS SELECT i * 0.5 AS value FROM range(1300) t(i)"},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<std::string> statements = testing::lmu_lists();
        statements.insert(statements.end(), base.begin(), base.end());
        statements.insert(statements.end(), cases[c].begin(), cases[c].end());
        const std::string path = testing::temporary_path(fmt::format("early-{}.duckdb", c));
        testing::write_database(path, statements);
        SCOPED_TRACE(c);
        expect_streamed_read_as_whole_tables(path);
    }
}

// A column's type as a query gives it is classed as the catalog's name of
// that type is.
TEST(LmuTickRead, ColumnTypesOfAQueryAreClassedAsTheCatalogsTypeNames) {
    const std::string path = testing::temporary_path("column-types.duckdb");
    testing::write_database(
        path, {"CREATE TABLE Types (a DOUBLE, b REAL, c DECIMAL(18, 3), d DECIMAL(4, 1), e "
               "BOOLEAN, f TINYINT, g SMALLINT, h INTEGER, i BIGINT, j HUGEINT, k UTINYINT, l "
               "USMALLINT, m UINTEGER, n UBIGINT, o UHUGEINT, p VARCHAR, q DATE, r TIMESTAMP, s "
               "BLOB, t INTEGER[], u UUID, v INTERVAL)"});
    auto session = open_lmu_database(path);
    ASSERT_TRUE(session) << session.error().text();
    auto statement = session->prepare("SELECT * FROM Types");
    ASSERT_TRUE(statement) << statement.error();
    auto catalog = session->query(
        "SELECT column_name, data_type FROM duckdb_columns() WHERE table_name = 'Types' ORDER "
        "BY column_index");
    ASSERT_TRUE(catalog) << catalog.error();
    std::size_t column = 0;
    while (*catalog->advance()) {
        ASSERT_LT(column, statement->column_count());
        const LmuColumn by_name = make_lmu_column(*catalog->text(0), *catalog->text(1));
        const LmuColumn by_type =
            make_lmu_column(statement->column_name(column), statement->column_type(column));
        EXPECT_EQ(by_type.name, by_name.name);
        EXPECT_EQ(by_type.kind, by_name.kind) << by_name.name;
        EXPECT_EQ(by_type.is_boolean, by_name.is_boolean) << by_name.name;
        ++column;
    }
    EXPECT_EQ(column, statement->column_count());
}

}  // namespace
}  // namespace kelvanor::telemetry
