/*
 * Checks how read_lmu_database turns DuckDB tables into a TelemetryFile. Most tests describe the
 * tables as Table values; database_of turns these into SQL, and read_tables writes the database
 * and reads it back. Sampled tables are laid on a common grid of 400 ticks a second. A tick on
 * which no sampled table has a row makes no sample, so a sample index can fall behind its tick.
 * Event tables carry their own times and hold their last value. The last test writes its SQL by
 * hand, with column types that database_of does not produce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "lmu_fixture.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_reader.hpp"

namespace kelvanor::telemetry {
namespace {

using Metadata = std::unordered_map<std::string, std::string>;

// A table of a test database with one value column: sampled at `frequency`
// rows a second and listed in channelsList, or, with a frequency of 0, an
// event table with a time per row, listed in eventsList.
struct Table {
    std::string name;
    std::int64_t frequency = 0;
    // Used only for an event table, where it must be as long as `values`, because rows are built
    // by the index of the value.
    std::vector<double> times;
    std::vector<double> values;
    std::string unit;
    bool integer = false;
};

Table sampled(std::string name, std::int64_t frequency, std::vector<double> values,
              std::string unit = "", bool integer = false) {
    return Table{std::move(name), frequency, {}, std::move(values), std::move(unit), integer};
}

Table stamped(std::string name, std::vector<double> times, std::vector<double> values) {
    return Table{std::move(name), 0, std::move(times), std::move(values), "", false};
}

// Wraps the name in double quotes and doubles those inside, so names with spaces such as GPS
// Latitude work as SQL identifiers.
std::string quoted_identifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// Text literals take single quotes, doubled inside. Metadata values such as the CarSetup JSON hold
// double quotes, which pass through unchanged.
std::string quoted_text(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return quoted + "'";
}

// An integer column gets the value cut to a whole number. For a double, "{}" prints the shortest
// text that reads back as the same number, which the test of exact conversion relies on.
std::string number(const Table& table, double value) {
    return table.integer ? fmt::format("{}", static_cast<std::int64_t>(value))
                         : fmt::format("{}", value);
}

// The statements that write the tables and metadata into an LMU database.
std::vector<std::string> database_of(const std::vector<Table>& tables, const Metadata& metadata) {
    std::vector<std::string> statements = testing::lmu_lists();
    for (const Table& table : tables) {
        const std::string name = quoted_identifier(table.name);
        const char* type = table.integer ? "BIGINT" : "DOUBLE";
        const bool event = table.frequency == 0;
        statements.push_back(event ? fmt::format("INSERT INTO eventsList VALUES ({}, {})",
                                                 quoted_text(table.name), quoted_text(table.unit))
                                   : fmt::format("INSERT INTO channelsList VALUES ({}, {}, {})",
                                                 quoted_text(table.name), table.frequency,
                                                 quoted_text(table.unit)));
        statements.push_back(event
                                 ? fmt::format("CREATE TABLE {} (ts DOUBLE, value {})", name, type)
                                 : fmt::format("CREATE TABLE {} (value {})", name, type));
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < table.values.size(); ++i) {
            rows.push_back(
                event ? fmt::format("({}, {})", table.times[i], number(table, table.values[i]))
                      : fmt::format("({})", number(table, table.values[i])));
        }
        // VALUES needs at least one row, so for an empty table no insert is written and the table
        // stays empty.
        if (!rows.empty()) {
            statements.push_back(
                fmt::format("INSERT INTO {} VALUES {}", name, fmt::join(rows, ", ")));
        }
    }
    for (const auto& [key, value] : metadata) {
        statements.push_back(fmt::format("INSERT INTO metadata VALUES ({}, {})", quoted_text(key),
                                         quoted_text(value)));
    }
    return statements;
}

// Writes the tables into a database named `name` and reads it as the program does.
std::expected<TelemetryFile, LmuError> read_tables(const std::string& name,
                                                   const std::vector<Table>& tables,
                                                   const Metadata& metadata = {},
                                                   const std::vector<std::string>& more = {}) {
    const std::string path = testing::temporary_path(name + ".duckdb");
    std::vector<std::string> statements = database_of(tables, metadata);
    statements.insert(statements.end(), more.begin(), more.end());
    testing::write_database(path, statements);
    return read_lmu_database(path);
}

// Position and speed tables at 400 Hz with `rows` rows moving north.
std::vector<Table> moving(std::size_t rows) {
    std::vector<double> lat, lon, speed;
    for (std::size_t i = 0; i < rows; ++i) {
        lat.push_back(48.0 + static_cast<double>(i) * 1e-4);
        // Only the latitude changes, so the direction of travel is due north and the heading 0.
        lon.push_back(11.0);
        speed.push_back(36.0);
    }
    // The order matters to RequiredChannelsAndSamples, which reaches latitude as 0, longitude as 1
    // and speed as the last. The 36 km/h become 10 m/s.
    return {sampled("GPS Latitude", 400, lat), sampled("GPS Longitude", 400, lon),
            sampled("Ground Speed", 400, speed, "km/h")};
}

std::optional<ChannelValues> values_of(const TelemetryFile& file, const std::string& name) {
    return file.channel_values_in(ChannelName("lmu", name), 0, file.sample_count() - 1);
}

TEST(LmuAssembly, TicksOfMixedRatesAndTheTimeBase) {
    std::vector<Table> tables = moving(8);
    // Two rows at 100 Hz lie 400 / 100 = 4 ticks apart, on ticks 0 and 4. Between them the channel
    // is absent, not held.
    tables.push_back(sampled("Slow", 100, {1, 2}));
    const std::filesystem::path path = testing::temporary_path("session.duckdb");
    auto file = read_tables("session", tables);
    ASSERT_TRUE(file) << file.error().text();
    ASSERT_EQ(file->sample_count(), 8u);
    EXPECT_DOUBLE_EQ(file->time_at_sample(7), 0.0175);
    auto slow = values_of(*file, "Slow");
    EXPECT_TRUE(slow->is_present(0));
    EXPECT_TRUE(slow->is_present(4));
    EXPECT_FALSE(slow->is_present(1));
    EXPECT_DOUBLE_EQ(*values_of(*file, "speed")->value_as_float(0), 10.0);
    EXPECT_FALSE(values_of(*file, "Ground Speed")) << "the speed source is not listed";
    // The name is the file's, without its folder and extension.
    EXPECT_EQ(file->display_name(), path.stem().string());
    EXPECT_EQ(file->source(), TelemetrySource::Lmu);
}

// A 60 Hz table has a row every round(400 / 60) = 7 ticks, so its rows run
// past one second: row 60 lies on tick 420, after the 400 Hz table's last.
TEST(LmuAssembly, RowsOfRatesThatDoNotDivide400LieWholeStridesApart) {
    std::vector<Table> tables = moving(401);
    // Rows 0 to 57 end on tick 57 * 7 = 399. Rows 58, 59 and 60 lie on 406, 413 and 420, past the
    // last 400 Hz tick, and add samples 401, 402 and 403.
    tables.push_back(sampled("Sixty", 60, std::vector<double>(61, 1.0)));
    auto file = read_tables("sixty", tables);
    ASSERT_TRUE(file) << file.error().text();
    ASSERT_EQ(file->sample_count(), 404u) << "ticks 0 to 400, then 406, 413 and 420";
    auto sixty = values_of(*file, "Sixty");
    EXPECT_TRUE(sixty->is_present(7));
    EXPECT_TRUE(sixty->is_present(14));
    EXPECT_FALSE(sixty->is_present(13));
    EXPECT_FALSE(sixty->is_present(400));
    EXPECT_TRUE(sixty->is_present(403));
    // Sample 403 is tick 420, so its time is 420 / 400 = 1.05 s. From sample 401 on, index and
    // tick differ.
    EXPECT_DOUBLE_EQ(file->time_at_sample(403), 1.05);

    // Ending within the 400 Hz table, it adds no tick.
    tables.back().values.resize(58);
    auto within = read_tables("sixty-within", tables);
    ASSERT_TRUE(within) << within.error().text();
    ASSERT_EQ(within->sample_count(), 401u);
    auto rows = values_of(*within, "Sixty");
    EXPECT_TRUE(rows->is_present(14));
    EXPECT_FALSE(rows->is_present(13));
    EXPECT_TRUE(rows->is_present(399));

    // GPS time at that rate is read at the same ticks: its third row at tick
    // 14, and time runs on at 400 Hz after it.
    tables.back().values.resize(61, 1.0);
    tables.push_back(sampled("GPS Time", 60, {100.0, 100.1, 100.2}));
    auto timed = read_tables("sixty-gps-time", tables);
    ASSERT_TRUE(timed) << timed.error().text();
    EXPECT_NEAR(timed->time_at_sample(7), 0.1, 1e-9);
    EXPECT_NEAR(timed->time_at_sample(14), 0.2, 1e-9);
    // The last GPS time is 0.2 s at tick 14; seven ticks later it is 0.2 + 7 / 400 = 0.2175 s.
    EXPECT_NEAR(timed->time_at_sample(21), 0.2175, 1e-9);
}

TEST(LmuAssembly, GpsTimeDrivesTheTimeBaseAndNeverGoesBack) {
    std::vector<Table> tables = moving(121);
    // At 10 Hz the rows lie 40 ticks apart, on ticks 0 and 40. Tick 20 is halfway and gets 0.05 s.
    // After tick 40 time runs on by 1 / 400 s a tick, so tick 120 gets 0.1 + 80 / 400 = 0.3 s.
    tables.push_back(sampled("GPS Time", 10, {100.0, 100.1}));
    auto file = read_tables("gps-time", tables);
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_NEAR(file->time_at_sample(20), 0.05, 1e-9);
    EXPECT_NEAR(file->time_at_sample(120), 0.3, 1e-9);

    std::vector<Table> backwards = moving(81);
    // The 4.0 at tick 40 lies before the 5.0 at tick 0 and is raised to it, giving 0 s; the 6.0 at
    // tick 80 then gives 1 s.
    backwards.push_back(sampled("GPS Time", 10, {5.0, 4.0, 6.0}));
    auto flattened = read_tables("gps-time-backwards", backwards);
    ASSERT_TRUE(flattened) << flattened.error().text();
    EXPECT_DOUBLE_EQ(flattened->time_at_sample(40), 0.0);
    EXPECT_DOUBLE_EQ(flattened->time_at_sample(80), 1.0);
}

TEST(LmuAssembly, EventTablesHoldTheirLastValue) {
    std::vector<Table> tables = moving(800);
    // With 1.0001 as the origin, the value 4 starts at 0.4999 s, between tick 199 at 0.4975 s and
    // tick 200 at 0.5 s, so it first shows on tick 200.
    tables.push_back(stamped("Flag", {1.0001, 1.5}, {3, 4}));
    // 1.002 is 0.0019 s after the origin and falls between tick 0 and tick 1 at 0.0025 s. Before
    // its first event a table has no value, so sample 0 is absent.
    tables.push_back(stamped("Late", {1.002}, {9}));
    auto file = read_tables("events", tables);
    ASSERT_TRUE(file) << file.error().text();
    // The earliest event time is the origin of the tick times.
    auto flag = values_of(*file, "Flag");
    EXPECT_TRUE(flag->is_present(0));
    EXPECT_DOUBLE_EQ(*flag->value_as_float(199), 3.0);
    EXPECT_DOUBLE_EQ(*flag->value_as_float(200), 4.0);
    auto late = values_of(*file, "Late");
    EXPECT_FALSE(late->is_present(0));
    EXPECT_TRUE(late->is_present(1));
}

TEST(LmuAssembly, RequiredChannelsAndSamples) {
    struct Case {
        const char* name;
        std::vector<Table> tables;
        std::string text;
    };
    // Coordinates of 0, 0 are no position, so a latitude table full of zeros counts as missing.
    std::vector<Table> zeros = moving(2);
    zeros[0].values = {0, 0};
    zeros[1].values = {0, 0};
    std::vector<Table> no_speed = moving(2);
    no_speed.pop_back();
    std::vector<Table> no_longitude = moving(2);
    no_longitude.erase(no_longitude.begin() + 1);
    // Event tables alone make no samples: "events only" gives the same text as no tables at all.
    for (const Case& c : std::vector<Case>{
             {"empty", {}, "No data samples found in file"},
             {"events only", {stamped("Lap", {1}, {1})}, "No data samples found in file"},
             {"zeros", zeros, "Missing required channel: GPS Latitude"},
             {"no longitude", no_longitude, "Missing required channel: GPS Longitude"},
             {"no speed", no_speed, "Missing required channel: Ground Speed"},
         }) {
        auto file = read_tables(c.name, c.tables);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error().text(), c.text) << c.name;
    }
}

TEST(LmuAssembly, DerivedChannelsAndStandardNames) {
    std::vector<Table> tables = moving(4);
    // 1.5 g is 1.5 * 9.80665 = 14.709975 m/s^2. It comes out negated as longitudinal_g although
    // the table is named "G Force Lat", and the 1 of "G Force Long", which has no unit, comes out
    // as -1 in lateral_g.
    tables.push_back(sampled("G Force Lat", 400, {1.5, 1.5, 1.5, 1.5}, "g"));
    tables.push_back(sampled("G Force Long", 400, {1, 1, 1, 1}));
    // The "%" values are fractions of the steering lock: 0.5 * 270 = 135 degrees, and -1 gives
    // -270.
    tables.push_back(sampled("Steering Pos", 400, {0.5, -1, 0, 1}, "%"));
    tables.push_back(sampled("Gear", 400, {1, 2, 3, 4}, "", true));
    // Integers with a unit to convert become floats, 36 km/h being 10 m/s, while Gear has no unit
    // and stays an integer.
    tables.push_back(sampled("Wheel", 400, {36, 36, 36, 36}, "km/h", true));
    tables.push_back(sampled("speed", 400, {1, 1, 1, 1}));
    tables.push_back(sampled("Engine RPM", 400, {1, 1, 1, 1}));
    // A table's second value column is named as another table is: the one
    // listed first gives the channel.
    tables.push_back(sampled("Oil 1", 400, {3, 3, 3, 3}));
    // This row enters channelsList last, after "Oil 1", and its second column still gives the
    // channel the value 2, so the order of insertion does not decide.
    const std::vector<std::string> oil = {
        "INSERT INTO channelsList VALUES ('Oil', 400, '')",
        "CREATE TABLE Oil (value DOUBLE, value1 DOUBLE)",
        "INSERT INTO Oil VALUES (1, 2), (1, 2), (1, 2), (1, 2)",
    };
    // The lock is the number in brackets, 270, and spaces around the text are allowed. Without
    // brackets, as in the second half of the test, no steering_angle is derived.
    Metadata metadata = {{"CarSetup", R"({"VM_STEER_LOCK": {"stringValue": " 540 (270) "}})"},
                         {"SteamID", "1"},
                         {"DriverName", "A"},
                         {"RecordingTime", "2024-06-15T14_03_22Z"}};
    auto file = read_tables("derived", tables, metadata, oil);
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_NEAR(*values_of(*file, "longitudinal_g")->value_as_float(0), -14.709975, 1e-9);
    EXPECT_DOUBLE_EQ(*values_of(*file, "lateral_g")->value_as_float(0), -1.0);
    EXPECT_NEAR(*values_of(*file, "steering_angle")->value_as_float(0), 135.0, 1e-9);
    EXPECT_NEAR(*values_of(*file, "steering_angle")->value_as_float(1), -270.0, 1e-9);
    EXPECT_EQ(values_of(*file, "Gear")->kind(), ChannelType::Int);
    EXPECT_EQ(values_of(*file, "Wheel")->kind(), ChannelType::Float);
    EXPECT_DOUBLE_EQ(*values_of(*file, "Wheel")->value_as_float(0), 10.0);
    EXPECT_DOUBLE_EQ(*values_of(*file, "Oil 1")->value_as_float(0), 2.0) << "first one wins";
    EXPECT_DOUBLE_EQ(*values_of(*file, "speed")->value_as_float(0), 10.0) << "derived speed wins";
    EXPECT_NEAR(*values_of(*file, "heading")->value_as_float(0), 0.0, 1e-6);
    MandatoryChannelNames names = file->mandatory_channel_names();
    EXPECT_EQ(names.get(LabeledChannel::Gear), ChannelName("lmu", "Gear"));
    EXPECT_EQ(names.get(LabeledChannel::Rpm), ChannelName("lmu", "Engine RPM"));
    EXPECT_EQ(names.get(LabeledChannel::SteeringAngle), ChannelName("lmu", "steering_angle"));
    EXPECT_FALSE(names.get(LabeledChannel::YawRate));
    auto kept = file->metadata();
    // CarSetup and SteamID are left out of the kept metadata, though the lock was taken from
    // CarSetup, and DriverName is kept as "driver".
    EXPECT_FALSE(kept.contains("CarSetup"));
    EXPECT_FALSE(kept.contains("SteamID"));
    EXPECT_EQ(kept.at("driver"), "A");
    ASSERT_TRUE(file->start_time());
    EXPECT_EQ(file->start_time()->seconds_of_day, 14u * 3600 + 3 * 60 + 22);
    EXPECT_EQ(file->start_time()->day, 15u);

    metadata["CarSetup"] = R"({"VM_STEER_LOCK": {"stringValue": "540"}})";
    // This form of the time differs from the one read above, so the file opens without a start
    // time.
    metadata["RecordingTime"] = "2024-06-15 14:03:22";
    auto no_lock = read_tables("derived-no-lock", tables, metadata);
    ASSERT_TRUE(no_lock) << no_lock.error().text();
    EXPECT_FALSE(values_of(*no_lock, "steering_angle"));
    EXPECT_FALSE(no_lock->start_time());
}

// Each value is converted as its unit says, a division staying a division, whether its table
// lies on every tick or on every fourth one.
TEST(LmuAssembly, ChannelsAreConvertedExactlyAsTheirUnitSays) {
    std::vector<Table> tables = moving(8);
    const std::vector<double> speeds = {3.0, 7.0, 3.0, 7.0, 3.0, 7.0, 3.0, 7.0};
    // The second row lies on tick 4, so the speeds are checked on each tick and the temperatures
    // on samples 0 and 4.
    const std::vector<double> temperatures = {212.0, 98.6};
    tables.push_back(sampled("Wheel Speed", 400, speeds, "km/h"));
    tables.push_back(sampled("Oil Temp", 100, temperatures, "F"));
    auto file = read_tables("exact", tables);
    ASSERT_TRUE(file) << file.error().text();
    const ConcreteUnit kmh = ConcreteUnit::parse("km/h");
    const ConcreteUnit fahrenheit = ConcreteUnit::parse("F");
    const auto wheel = values_of(*file, "Wheel Speed");
    ASSERT_TRUE(wheel);
    for (std::size_t k = 0; k < speeds.size(); ++k) {
        EXPECT_EQ(*wheel->value_as_float(k), kmh.to_canonical(speeds[k])) << k;
    }
    const auto oil = values_of(*file, "Oil Temp");
    ASSERT_TRUE(oil);
    EXPECT_EQ(*oil->value_as_float(0), fahrenheit.to_canonical(212.0));
    EXPECT_EQ(*oil->value_as_float(4), fahrenheit.to_canonical(98.6));
}

TEST(LmuAssembly, FinishPointFromTheLapCounterOutsideThePits) {
    // Builds a drive of one row a second, so the latitude at second i is 48 + i / 1000. Without
    // pit times no "In Pits" table is made.
    auto with_pits = [](const std::string& name, std::vector<double> pit_times,
                        std::vector<double> pit_values) {
        std::vector<double> lat, lon, speed;
        for (int i = 0; i < 61; ++i) {
            lat.push_back(48.0 + i * 1e-3);
            lon.push_back(11.0);
            speed.push_back(1);
        }
        // The lap counter goes up at seconds 10, 30 and 50. The repeated values at 20 and 40 are
        // no new laps.
        std::vector<Table> tables = {
            sampled("GPS Latitude", 1, lat),
            sampled("GPS Longitude", 1, lon),
            sampled("Ground Speed", 1, speed),
            stamped("Lap", {0, 10, 20, 30, 40, 50}, {0, 1, 1, 2, 2, 3}),
        };
        if (!pit_times.empty()) {
            tables.push_back(stamped("In Pits", pit_times, pit_values));
        }
        return read_tables(name, tables);
    };
    auto free = with_pits("pits-free", {}, {});
    ASSERT_TRUE(free) << free.error().text();
    EXPECT_NEAR(free->finish_point()->lat, 48.010, 1e-9);
    // The pits are left at second 45, so the increases at 10 and 30 are passed over and the one at
    // 50 gives 48.050.
    auto leaving = with_pits("pits-leaving", {0, 45}, {1, 0});
    EXPECT_NEAR(leaving->finish_point()->lat, 48.050, 1e-9);
    // No increase happens outside the pits, so the first one, at second 10, is used after all.
    auto always = with_pits("pits-always", {0}, {1});
    EXPECT_NEAR(always->finish_point()->lat, 48.010, 1e-9);
}

// REAL, TINYINT and INTEGER columns have to be read as well as DOUBLE and BIGINT, the two types
// database_of writes.
TEST(LmuDatabase, ReadsADatabaseWrittenWithTheLmuLayout) {
    std::string path = testing::temporary_path("full.duckdb");
    std::vector<std::string> statements = testing::lmu_lists();
    statements.insert(statements.end(),
                      {
                          "INSERT INTO channelsList VALUES ('GPS Latitude', 10, 'deg'), ('GPS "
                          "Longitude', 10, 'deg'), "
                          "('Ground Speed', 10, 'm/s'), ('Gear', 10, '')",
                          "INSERT INTO eventsList VALUES ('Lap', '')",
                          "INSERT INTO metadata VALUES ('DriverName', 'Kim')",
                          "CREATE TABLE \"GPS Latitude\" (value DOUBLE)",
                          "CREATE TABLE \"GPS Longitude\" (value DOUBLE)",
                          "CREATE TABLE \"Ground Speed\" (value REAL)",
                          "CREATE TABLE Gear (value TINYINT)",
                          "CREATE TABLE Lap (ts DOUBLE, value INTEGER)",
                          "INSERT INTO \"GPS Latitude\" SELECT 48 + i * 0.0001 FROM range(20) t(i)",
                          "INSERT INTO \"GPS Longitude\" SELECT 11 FROM range(20)",
                          "INSERT INTO \"Ground Speed\" SELECT 30 FROM range(20)",
                          "INSERT INTO Gear SELECT 3 FROM range(20)",
                          "INSERT INTO Lap VALUES (0, 1), (1, 2)",
                      });
    testing::write_database(path, statements);
    auto file = read_lmu_database(path);
    ASSERT_TRUE(file) << file.error().text();
    // Rows 40 ticks apart still make only 20 samples, as ticks without a row are left out. The
    // last one is at 19 / 10 = 1.9 s.
    EXPECT_EQ(file->sample_count(), 20u);
    EXPECT_DOUBLE_EQ(file->time_at_sample(19), 1.9);
    EXPECT_EQ(file->metadata().at("driver"), "Kim");
    // The lap counter rises from 1 to 2 at 1 s, within the recording, which gives the finish
    // point.
    EXPECT_TRUE(file->finish_point());
    EXPECT_EQ(values_of(*file, "Gear")->optional_int(5), 3);
}

}  // namespace
}  // namespace kelvanor::telemetry
