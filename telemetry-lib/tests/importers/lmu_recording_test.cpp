/*
 * Builds small DuckDB files with SQL, reads them back through the LMU reader and compares tables,
 * values and error texts with what the SQL put in. The first tests need no file: they check column
 * classes, channel names, strides, query texts and units directly. The others take a path from
 * `temporary_path`, let `write_database` fill and close the file, and only then read it.
 * `read_recording` stops at the recording on its ticks, for tests that look into single tables;
 * `read_lmu_database` is used where the read has to fail.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <variant>

#include "lmu_fixture.hpp"
#include "support/duckdb_database.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_reader.hpp"
#include "telemetry_files/importers/lmu/lmu_recording.hpp"
#include "telemetry_files/importers/lmu/lmu_tick_read.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::lmu_lists;
using testing::temporary_path;
using testing::write_database;

// The list tables come first because the statements in `more` run after them in order and may
// insert into them.
std::vector<std::string> with_lists(std::vector<std::string> more) {
    std::vector<std::string> all = lmu_lists();
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// One generic lambda serves both alternatives because each has a `name`; a further alternative
// without one would not compile.
std::string name_of(const std::variant<LmuTickTable, LmuTable>& table) {
    return std::visit([](const auto& t) { return t.name; }, table);
}

// A table of the recording as read (sampled tables on their ticks, event
// tables as they are), or nothing.
template <typename Table>
const Table* table_named(const LmuTickRecording& recording, const std::string& name) {
    for (const auto& table : recording.tables) {
        if (name_of(table) == name) {
            // Null also when the name matches but the table is of the other kind, so a caller's
            // null check tests the kind too. The pointer leads into `recording`, which has to
            // outlive it.
            return std::get_if<Table>(&table);
        }
    }
    return nullptr;
}

std::expected<LmuTickRecording, LmuError> read_recording(const std::string& path) {
    auto read = read_lmu_ticks_leaving_open(path);
    if (!read) {
        return std::unexpected(read.error());
    }
    // Only the recording is moved out; whatever else the result holds is destroyed on return.
    return std::move(read->recording);
}

TEST(LmuTables, ColumnClassesNamesStridesAndQuoting) {
    // Type names match in either case and with parameters attached. Booleans count as integers;
    // text and timestamps are neither integer nor float.
    EXPECT_EQ(classify_lmu_column_type("decimal(10,2)"), LmuColumnKind::Float);
    EXPECT_EQ(classify_lmu_column_type("REAL"), LmuColumnKind::Float);
    EXPECT_EQ(classify_lmu_column_type("boolean"), LmuColumnKind::Integer);
    EXPECT_EQ(classify_lmu_column_type("UHUGEINT"), LmuColumnKind::Integer);
    EXPECT_EQ(classify_lmu_column_type("VARCHAR"), LmuColumnKind::Other);
    EXPECT_EQ(classify_lmu_column_type("TIMESTAMP"), LmuColumnKind::Other);
    // A value column is exactly `value`, optionally followed by digits, in lower case.
    for (const char* name : {"value", "value1", "value12"}) {
        EXPECT_TRUE(is_lmu_value_column_name(name)) << name;
    }
    for (const char* name : {"values", "Value", "value_1", "val"}) {
        EXPECT_FALSE(is_lmu_value_column_name(name)) << name;
    }
    using Names = std::vector<std::string>;
    EXPECT_EQ(
        lmu_channel_names("Tyre Pressure", {"value1", "value2", "value3", "value4"}),
        (Names{"Tyre Pressure FL", "Tyre Pressure FR", "Tyre Pressure RL", "Tyre Pressure RR"}));
    EXPECT_EQ(lmu_channel_names("X", {"value", "value1"}), (Names{"X", "X 1"}));
    // With four value columns the wheel suffix follows the position, not the number: `value2`
    // stands third and becomes RL. A plain `value` keeps the bare table name even in second place,
    // so no FR appears. With any other count tested here, the column's own number is the suffix.
    EXPECT_EQ(lmu_channel_names("Y", {"value1", "value", "value2", "value3"}),
              (Names{"Y FL", "Y", "Y RL", "Y RR"}));
    EXPECT_EQ(lmu_channel_names("Wheel Speed", {"value", "value2"}),
              (Names{"Wheel Speed", "Wheel Speed 2"}));
    // The stride is 400 divided by the frequency, rounded to the nearest whole number with halves
    // going up: 400 / 160 = 2.5 gives 3, and 400 / 7 = 57.1 gives 57.
    for (auto [frequency, stride] : std::vector<std::pair<int, int>>{
             {400, 1}, {100, 4}, {50, 8}, {160, 3}, {7, 57}, {3, 133}, {1, 400}}) {
        EXPECT_EQ(lmu_stride(frequency), static_cast<std::uint64_t>(stride)) << frequency;
    }
    EXPECT_EQ(quote_lmu_identifier("a\"b"), "\"a\"\"b\"");
}

// Every table is read in a fixed order: a sampled table's rows are its ticks as written, an
// event table's rows go by time and then as written.
TEST(LmuTables, TablesAreReadInTheirOrder) {
    const std::vector<LmuColumn> columns{{"ts", false, LmuColumnKind::Float},
                                         {"value", false, LmuColumnKind::Float},
                                         {"value1", true, LmuColumnKind::Integer},
                                         {"note", false, LmuColumnKind::Other}};
    // `ts` and `note` are left out of the sampled query: the one is not a value column, the other
    // has no numeric kind. TRY_CAST turns a value that does not fit into NULL instead of failing
    // the whole query.
    const auto sampled = lmu_table_query("Wheel \"Speed\"", "", columns, false);
    ASSERT_TRUE(sampled);
    EXPECT_EQ(sampled->sql,
              "SELECT TRY_CAST(\"value\" AS DOUBLE), TRY_CAST(\"value1\" AS BIGINT) FROM "
              "main.\"Wheel \"\"Speed\"\"\" ORDER BY rowid");
    // The time is selected first, ahead of the value columns. Sorting by `rowid` as well settles
    // the order of rows with equal times.
    const auto timestamped = lmu_table_query("Pit", "", columns, true);
    ASSERT_TRUE(timestamped);
    EXPECT_EQ(timestamped->sql,
              "SELECT TRY_CAST(ts AS DOUBLE), TRY_CAST(\"value\" AS DOUBLE), "
              "TRY_CAST(\"value1\" AS BIGINT) FROM main.\"Pit\" ORDER BY ts, rowid");
}

TEST(LmuUnits, FormsAndConversions) {
    EXPECT_EQ(LmuUnit::from_text(" Pa ", false).form, LmuUnit::Form::Pascal);
    // Pascals are scaled by 1 / 100000, so 250000 becomes 2.5. The spelling is case-sensitive:
    // `pa` is not taken for pascals.
    EXPECT_DOUBLE_EQ(LmuUnit::from_text("Pa", false).to_canonical(250000), 2.5);
    EXPECT_NE(LmuUnit::from_text("pa", false).form, LmuUnit::Form::Pascal);
    // A true second argument overrides the text: even a known unit then gives none.
    EXPECT_EQ(LmuUnit::from_text("km/h", true).canonical_unit(), CanonicalUnit::None);
    LmuUnit speed = LmuUnit::from_text("km/h", false);
    EXPECT_EQ(speed.form, LmuUnit::Form::Concrete);
    EXPECT_FALSE(speed.keeps_integers());
    EXPECT_EQ(LmuUnit::from_text("", false).canonical_unit(), CanonicalUnit::None);
    EXPECT_TRUE(LmuUnit::from_text("", false).keeps_integers());
    // Unknown text gives a custom unit, whereas empty text means no unit at all.
    EXPECT_EQ(LmuUnit::from_text("furlongs", false).canonical_unit(), CanonicalUnit::Custom);
}

TEST(LmuRecording, ReadsListedTablesOnce) {
    std::string path = temporary_path("lists.duckdb");
    write_database(
        path,
        with_lists({
            "INSERT INTO channelsList VALUES ('Speed', 100, 'km/h'), ('Zero', 0, NULL), "
            "('TooFast', 401, NULL), ('NoRate', NULL, NULL), ('Missing', 10, NULL), "
            "('Dup', 0, NULL), ('Texts', 10, NULL), ('Odd\"Name', 10, 'bar')",
            "INSERT INTO eventsList VALUES ('Speed', NULL), ('Dup', NULL), ('NoTs', NULL), "
            "('Lap', '')",
            "INSERT INTO metadata VALUES ('DriverName', 'A'), ('Empty', NULL), ('DriverName', 'B')",
            "CREATE TABLE Speed (value DOUBLE, ts DOUBLE)",
            "INSERT INTO Speed VALUES (36, 0), (NULL, 1), ('nan'::DOUBLE, 2)",
            "CREATE TABLE Zero (value DOUBLE)",
            "CREATE TABLE TooFast (value DOUBLE)",
            "CREATE TABLE NoRate (value DOUBLE)",
            "CREATE TABLE Dup (ts DOUBLE, value BOOLEAN)",
            "INSERT INTO Dup VALUES (2.0, true), (NULL, false), (1.0, false), ('inf'::DOUBLE, "
            "true)",
            "CREATE TABLE Texts (value VARCHAR, val DOUBLE)",
            "CREATE TABLE NoTs (value DOUBLE)",
            "CREATE TABLE Lap (ts DOUBLE, value1 INTEGER, value DECIMAL(10,2))",
            "INSERT INTO Lap VALUES (5, 1, 1.25)",
            "CREATE TABLE \"Odd\"\"Name\" (value DOUBLE)",
            "INSERT INTO \"Odd\"\"Name\" VALUES (1)",
        }));
    auto recording = read_recording(path);
    ASSERT_TRUE(recording) << recording.error().text();
    std::vector<std::string> names;
    for (const auto& table : recording->tables) {
        names.push_back(name_of(table));
    }
    // Dropped are rates of 0, above 400 or NULL (Zero, TooFast, NoRate), a name without a table
    // (Missing), a table without a numeric value column (Texts) and an event table without `ts`
    // (NoTs). Speed is in both lists but is read once, as sampled. Dup has rate 0 as a channel, so
    // it is read as an event table. Sampled tables come before event tables, and not in list
    // order: Odd"Name was listed after Speed.
    EXPECT_EQ(names, (std::vector<std::string>{"Odd\"Name", "Speed", "Dup", "Lap"}));
    // For a repeated key the later row wins, and a NULL value leaves no entry.
    EXPECT_EQ(recording->metadata.at("DriverName"), "B");
    EXPECT_FALSE(recording->metadata.contains("Empty"));

    // Speed's rows lie on ticks 0, 4 and 8 of the 400 Hz base, the first
    // three ticks of the recording; its NULL and NaN rows are absent.
    const auto* speed = table_named<LmuTickTable>(*recording, "Speed");
    ASSERT_NE(speed, nullptr);
    // Speed is read as sampled, so its `ts` column is ignored and does not become a channel.
    ASSERT_EQ(speed->channels.size(), 1u);
    EXPECT_EQ(speed->sampled.stride, 4u);
    EXPECT_EQ(recording->ticks, (std::vector<std::uint64_t>{0, 4, 8}));
    EXPECT_TRUE(speed->channels[0].present(0));
    EXPECT_FALSE(speed->channels[0].present(1));
    EXPECT_FALSE(speed->channels[0].present(2));
    EXPECT_EQ(speed->channels[0].count, 1u);
    EXPECT_EQ(speed->channels[0].unit.canonical_unit(), CanonicalUnit::Speed);

    const auto* dup = table_named<LmuTable>(*recording, "Dup");
    ASSERT_NE(dup, nullptr);
    // Of the four rows, those with a NULL or infinite time are dropped. The remaining (2.0, true)
    // and (1.0, false) are sorted by time, and the values move along with their times, giving 0
    // and then 1.
    EXPECT_EQ(std::get<LmuTimestamped>(dup->timing).times, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(dup->channels[0].integers, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(dup->channels[0].unit.canonical_unit(), CanonicalUnit::None);

    const auto* lap = table_named<LmuTable>(*recording, "Lap");
    ASSERT_NE(lap, nullptr);
    ASSERT_EQ(lap->channels.size(), 2u);
    // Channels keep the order in which the columns were declared, here `value1` before `value`.
    // The DECIMAL column is read as floats, while the INTEGER column stays integer.
    EXPECT_EQ(lap->channels[0].name, "Lap 1");
    EXPECT_FALSE(lap->channels[0].is_float);
    EXPECT_EQ(lap->channels[1].name, "Lap");
    EXPECT_DOUBLE_EQ(lap->channels[1].floats[0], 1.25);
}

TEST(LmuRecording, RefusesForeignAndMissingFiles) {
    std::string foreign = temporary_path("foreign.duckdb");
    // Two of the list tables exist by name, but with other columns and without `metadata`; that is
    // not enough to pass as an LMU file.
    write_database(
        foreign, {"CREATE TABLE channelsList (x INTEGER)", "CREATE TABLE eventsList (x INTEGER)"});
    auto not_lmu = read_lmu_database(foreign);
    ASSERT_FALSE(not_lmu);
    EXPECT_EQ(not_lmu.error().text(), "Not a Le Mans Ultimate data file");

    // `temporary_path` only makes a path and removes leftovers, so no file exists here.
    auto missing = read_lmu_database(temporary_path("none.duckdb"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LmuError::Kind::Database);
    EXPECT_FALSE(missing.error().text().empty());

    std::string bad_names = temporary_path("bad-names.duckdb");
    // A NULL channel name fails the whole read, unlike a NULL frequency, which just drops that
    // channel.
    write_database(bad_names, with_lists({"INSERT INTO channelsList VALUES (NULL, 10, NULL)"}));
    auto failed = read_lmu_database(bad_names);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, LmuError::Kind::Database);
}

// The values of one column in the table's storage order, as a separate
// connection reads them with an explicit sort.
std::vector<double> stored_order(const std::string& path, const std::string& table) {
    auto values =
        testing::query_duckdb_doubles(path, "SELECT value FROM \"" + table + "\" ORDER BY rowid");
    // ASSERT macros need a function returning void, so a failed query is recorded here and gives
    // an empty vector, which the caller's own check then stops on.
    EXPECT_TRUE(values) << values.error();
    return values.value_or(std::vector<double>{});
}

// Sampled rows come in the order they were written, over several row groups,
// several transactions, deleted and updated rows, and with many tables read
// side by side.
TEST(LmuRecording, SampledRowsKeepTheirWrittenOrder) {
    const std::string path = temporary_path("order.duckdb");
    std::vector<std::string> statements = lmu_lists();
    constexpr int tables = 24;
    for (int k = 0; k < tables; ++k) {
        const std::string name = "\"T" + std::to_string(k) + "\"";
        const std::string rows = std::to_string(k == 0 ? 400000 : 5000 + 997 * k);
        // Values are a permutation of the rows: nothing sorted by value.
        statements.push_back("CREATE TABLE " + name + " (value DOUBLE)");
        // The offset of k * 1e7 keeps these values apart between tables, so rows that landed in
        // the wrong table would show.
        statements.push_back("INSERT INTO " + name + " SELECT " + std::to_string(k) +
                             " * 1e7 + (i * 7919) % " + rows + " FROM range(" + rows + ") t(i)");
        // The random order differs from run to run, which is why the expected values are read back
        // from the file and not computed.
        statements.push_back("INSERT INTO " + name + " SELECT -(i * 104729 % 1000) FROM range(" +
                             rows + ") t(i) ORDER BY random()");
        statements.push_back("DELETE FROM " + name + " WHERE value::BIGINT % 97 = 0");
        statements.push_back("UPDATE " + name +
                             " SET value = value + 0.5 WHERE value::BIGINT % 89 = 0");
        statements.push_back("INSERT INTO channelsList VALUES ('T" + std::to_string(k) +
                             "', 100, '')");
    }
    // Moves what was written so far from the log into the database file, so the rows of T0 are
    // then split between the two.
    statements.push_back("CHECKPOINT");
    statements.push_back("INSERT INTO \"T0\" VALUES (1.25), (-3.5)");  // kept in the log only
    write_database(path, statements);

    std::vector<std::vector<double>> expected;
    for (int k = 0; k < tables; ++k) {
        expected.push_back(stored_order(path, "T" + std::to_string(k)));
    }
    auto recording = read_recording(path);
    ASSERT_TRUE(recording) << recording.error().text();
    // Every table is at 100 Hz, so row i of each lies on tick i.
    for (int k = 0; k < tables; ++k) {
        const auto* table = table_named<LmuTickTable>(*recording, "T" + std::to_string(k));
        ASSERT_NE(table, nullptr) << k;
        ASSERT_FALSE(expected[k].empty());
        const LmuTickChannel& channel = table->channels[0];
        // `rows` counts the table's rows and `count` the values present; they agree because no
        // value here is NULL or NaN.
        EXPECT_EQ(table->rows, expected[k].size()) << "table T" << k;
        EXPECT_EQ(channel.count, expected[k].size()) << "table T" << k;
        EXPECT_TRUE(std::equal(expected[k].begin(), expected[k].end(), channel.floats.begin()))
            << "table T" << k;
    }
    // T0 receives 800002 rows and loses 4124 + 4400 to the DELETE, leaving 791478, well above 3 *
    // 122880 = 368640.
    EXPECT_GT(expected[0].size(), 3u * 122880u) << "the large table spans row groups";
}

TEST(LmuRecording, ReportsAFileLockedByTheSimulator) {
    std::string path = temporary_path("locked.duckdb");
    write_database(path, lmu_lists());
    // Through this pipe the child reports that it has got past the locking call; without it the
    // parent could try to read too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Record locks belong to a process, so one taken by the test itself would not conflict with
    // its own later open. A second process has to hold it.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through `_exit`, because a normal exit would run static destructors, among
    // them the one that deletes this test program's temporary files. The sleep limits how long the
    // child lasts if it is not killed.
    if (child == 0) {
        // Hold the write lock the way a writing process does, then wait.
        int descriptor = ::open(path.c_str(), O_RDWR);
        // Zeroed start and length, counted from the beginning of the file, cover the whole file,
        // since length 0 means up to its end.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(descriptor, F_SETLK, &lock);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::sleep(30);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // The result is only checked after the child is killed and reaped and the pipe closed, because
    // a failing ASSERT returns at once and would skip that cleanup.
    auto locked = read_lmu_database(path);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().text(), "The file is still open in Le Mans Ultimate");
}

}  // namespace
}  // namespace kelvanor::telemetry
