#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lmu_fixture.hpp"
#include "telemetry_files/importers/lmu/lmu_recording.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::lmu_lists;
using testing::temporary_path;
using testing::write_database;

std::vector<std::string> with_lists(std::vector<std::string> more) {
    std::vector<std::string> all = lmu_lists();
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

const LmuTable* table_named(const LmuRecording& recording, const std::string& name) {
    for (const LmuTable& table : recording.tables) {
        if (table.name == name) {
            return &table;
        }
    }
    return nullptr;
}

TEST(LmuTables, ColumnClassesNamesStridesAndQuoting) {
    EXPECT_EQ(classify_lmu_column_type("decimal(10,2)"), LmuColumnKind::Float);
    EXPECT_EQ(classify_lmu_column_type("REAL"), LmuColumnKind::Float);
    EXPECT_EQ(classify_lmu_column_type("boolean"), LmuColumnKind::Integer);
    EXPECT_EQ(classify_lmu_column_type("UHUGEINT"), LmuColumnKind::Integer);
    EXPECT_EQ(classify_lmu_column_type("VARCHAR"), LmuColumnKind::Other);
    EXPECT_EQ(classify_lmu_column_type("TIMESTAMP"), LmuColumnKind::Other);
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
    EXPECT_EQ(lmu_channel_names("Y", {"value1", "value", "value2", "value3"}),
              (Names{"Y FL", "Y", "Y RL", "Y RR"}));
    EXPECT_EQ(lmu_channel_names("Wheel Speed", {"value", "value2"}),
              (Names{"Wheel Speed", "Wheel Speed 2"}));
    for (auto [frequency, stride] : std::vector<std::pair<int, int>>{
             {400, 1}, {100, 4}, {50, 8}, {160, 3}, {7, 57}, {3, 133}, {1, 400}}) {
        EXPECT_EQ(lmu_stride(frequency), static_cast<std::uint64_t>(stride)) << frequency;
    }
    EXPECT_EQ(quote_lmu_identifier("a\"b"), "\"a\"\"b\"");
}

TEST(LmuUnits, FormsAndConversions) {
    EXPECT_EQ(LmuUnit::from_text(" Pa ", false).form, LmuUnit::Form::Pascal);
    EXPECT_DOUBLE_EQ(LmuUnit::from_text("Pa", false).to_canonical(250000), 2.5);
    EXPECT_NE(LmuUnit::from_text("pa", false).form, LmuUnit::Form::Pascal);
    EXPECT_EQ(LmuUnit::from_text("km/h", true).canonical_unit(), CanonicalUnit::None);
    LmuUnit speed = LmuUnit::from_text("km/h", false);
    EXPECT_EQ(speed.form, LmuUnit::Form::Concrete);
    EXPECT_FALSE(speed.keeps_integers());
    EXPECT_EQ(LmuUnit::from_text("", false).canonical_unit(), CanonicalUnit::None);
    EXPECT_TRUE(LmuUnit::from_text("", false).keeps_integers());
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
    auto recording = read_lmu_recording(path);
    ASSERT_TRUE(recording) << recording.error().text();
    std::vector<std::string> names;
    for (const LmuTable& table : recording->tables) {
        names.push_back(table.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Odd\"Name", "Speed", "Dup", "Lap"}));
    EXPECT_EQ(recording->metadata.at("DriverName"), "B");
    EXPECT_FALSE(recording->metadata.contains("Empty"));

    const LmuTable* speed = table_named(*recording, "Speed");
    ASSERT_EQ(speed->channels.size(), 1u);
    EXPECT_EQ(std::get<LmuSampled>(speed->timing).stride, 4u);
    EXPECT_EQ(speed->channels[0].present, (std::vector<std::uint8_t>{1, 0, 0}));
    EXPECT_EQ(speed->channels[0].unit.canonical_unit(), CanonicalUnit::Speed);

    const LmuTable* dup = table_named(*recording, "Dup");
    EXPECT_EQ(std::get<LmuTimestamped>(dup->timing).times, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(dup->channels[0].integers, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(dup->channels[0].unit.canonical_unit(), CanonicalUnit::None);

    const LmuTable* lap = table_named(*recording, "Lap");
    ASSERT_EQ(lap->channels.size(), 2u);
    EXPECT_EQ(lap->channels[0].name, "Lap 1");
    EXPECT_FALSE(lap->channels[0].is_float);
    EXPECT_EQ(lap->channels[1].name, "Lap");
    EXPECT_DOUBLE_EQ(lap->channels[1].floats[0], 1.25);
}

TEST(LmuRecording, RefusesForeignAndMissingFiles) {
    std::string foreign = temporary_path("foreign.duckdb");
    write_database(
        foreign, {"CREATE TABLE channelsList (x INTEGER)", "CREATE TABLE eventsList (x INTEGER)"});
    auto not_lmu = read_lmu_recording(foreign);
    ASSERT_FALSE(not_lmu);
    EXPECT_EQ(not_lmu.error().text(), "Not a Le Mans Ultimate data file");

    auto missing = read_lmu_recording(temporary_path("none.duckdb"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LmuError::Kind::Database);
    EXPECT_FALSE(missing.error().text().empty());

    std::string bad_names = temporary_path("bad-names.duckdb");
    write_database(bad_names, with_lists({"INSERT INTO channelsList VALUES (NULL, 10, NULL)"}));
    auto failed = read_lmu_recording(bad_names);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, LmuError::Kind::Database);
}

TEST(LmuRecording, ReportsAFileLockedByTheSimulator) {
    std::string path = temporary_path("locked.duckdb");
    write_database(path, lmu_lists());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Hold the write lock the way a writing process does, then wait.
        int descriptor = ::open(path.c_str(), O_RDWR);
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
    auto locked = read_lmu_recording(path);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().text(), "The file is still open in Le Mans Ultimate");
}

}  // namespace
}  // namespace kelvanor::telemetry
