#include <gtest/gtest.h>

#include <cmath>

#include "lmu_fixture.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_reader.hpp"

namespace kelvanor::telemetry {
namespace {

using Metadata = std::unordered_map<std::string, std::string>;

LmuChannel float_channel(std::string name, std::vector<double> values, std::string unit = "") {
    LmuChannel channel;
    channel.name = std::move(name);
    channel.unit = LmuUnit::from_text(unit, false);
    channel.floats = std::move(values);
    channel.present.assign(channel.floats.size(), 1);
    return channel;
}

LmuChannel int_channel(std::string name, std::vector<std::int64_t> values, std::string unit = "") {
    LmuChannel channel;
    channel.name = std::move(name);
    channel.unit = LmuUnit::from_text(unit, false);
    channel.is_float = false;
    channel.integers = std::move(values);
    channel.present.assign(channel.integers.size(), 1);
    return channel;
}

LmuTable sampled(std::string name, std::int64_t frequency, std::vector<LmuChannel> channels) {
    return LmuTable{std::move(name), std::move(channels),
                    LmuSampled{lmu_stride(frequency), frequency}};
}

LmuTable stamped(std::string name, std::vector<double> times, std::vector<LmuChannel> channels) {
    return LmuTable{std::move(name), std::move(channels), LmuTimestamped{std::move(times)}};
}

// Position and speed tables at 400 Hz with `rows` rows moving north.
std::vector<LmuTable> moving(std::size_t rows) {
    std::vector<double> lat, lon, speed;
    for (std::size_t i = 0; i < rows; ++i) {
        lat.push_back(48.0 + static_cast<double>(i) * 1e-4);
        lon.push_back(11.0);
        speed.push_back(36.0);
    }
    return {sampled("GPS Latitude", 400, {float_channel("GPS Latitude", lat)}),
            sampled("GPS Longitude", 400, {float_channel("GPS Longitude", lon)}),
            sampled("Ground Speed", 400, {float_channel("Ground Speed", speed, "km/h")})};
}

std::optional<ChannelValues> values_of(const TelemetryFile& file, const std::string& name) {
    return file.channel_values_in(ChannelName("lmu", name), 0, file.sample_count() - 1);
}

TEST(LmuAssembly, TicksOfMixedRatesAndTheTimeBase) {
    std::vector<LmuTable> tables = moving(8);
    tables.push_back(sampled("Slow", 100, {float_channel("Slow", {1, 2})}));
    auto file = assemble_lmu_file("/x/session.duckdb", tables, {});
    ASSERT_TRUE(file) << file.error().text();
    ASSERT_EQ(file->sample_count(), 8u);
    EXPECT_DOUBLE_EQ(file->time_at_sample(7), 0.0175);
    auto slow = values_of(*file, "Slow");
    EXPECT_TRUE(slow->is_present(0));
    EXPECT_TRUE(slow->is_present(4));
    EXPECT_FALSE(slow->is_present(1));
    EXPECT_DOUBLE_EQ(*values_of(*file, "speed")->value_as_float(0), 10.0);
    EXPECT_FALSE(values_of(*file, "Ground Speed")) << "the speed source is not listed";
    EXPECT_EQ(file->display_name(), "session");
    EXPECT_EQ(file->source(), TelemetrySource::Lmu);
}

TEST(LmuAssembly, RatesThatDoNotDivide400KeepTheirPace) {
    std::vector<LmuTable> tables = moving(401);
    tables.push_back(
        sampled("Sixty", 60,
                std::vector<LmuChannel>{float_channel("Sixty", std::vector<double>(61, 1.0))}));
    auto file = assemble_lmu_file("s.duckdb", tables, {});
    ASSERT_TRUE(file) << file.error().text();
    auto sixty = values_of(*file, "Sixty");
    // Row 60 of a 60 Hz table lies at one second: tick 400, not 60 * 7 = 420.
    EXPECT_TRUE(sixty->is_present(400));
    EXPECT_TRUE(sixty->is_present(7));   // row 1 at round(6.67)
    EXPECT_TRUE(sixty->is_present(13));  // row 2 at round(13.33)
}

TEST(LmuAssembly, GpsTimeDrivesTheTimeBaseAndNeverGoesBack) {
    std::vector<LmuTable> tables = moving(121);
    tables.push_back(sampled("GPS Time", 10, {float_channel("GPS Time", {100.0, 100.1})}));
    auto file = assemble_lmu_file("s.duckdb", tables, {});
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_NEAR(file->time_at_sample(20), 0.05, 1e-9);
    EXPECT_NEAR(file->time_at_sample(120), 0.3, 1e-9);

    std::vector<LmuTable> backwards = moving(81);
    backwards.push_back(sampled("GPS Time", 10, {float_channel("GPS Time", {5.0, 4.0, 6.0})}));
    auto flattened = assemble_lmu_file("s.duckdb", backwards, {});
    ASSERT_TRUE(flattened);
    EXPECT_DOUBLE_EQ(flattened->time_at_sample(40), 0.0);
    EXPECT_DOUBLE_EQ(flattened->time_at_sample(80), 1.0);
}

TEST(LmuAssembly, EventTablesHoldTheirLastValue) {
    std::vector<LmuTable> tables = moving(800);
    tables.push_back(stamped("Flag", {1.0001, 1.5}, {float_channel("Flag", {3, 4})}));
    tables.push_back(stamped("Late", {1.002}, {float_channel("Late", {9})}));
    auto file = assemble_lmu_file("s.duckdb", tables, {});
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
        std::vector<LmuTable> tables;
        std::string text;
    };
    std::vector<LmuTable> zeros = moving(2);
    zeros[0].channels[0].floats = {0, 0};
    zeros[1].channels[0].floats = {0, 0};
    std::vector<LmuTable> no_speed = moving(2);
    no_speed.pop_back();
    std::vector<LmuTable> no_longitude = moving(2);
    no_longitude.erase(no_longitude.begin() + 1);
    for (const Case& c : std::vector<Case>{
             {{}, "No data samples found in file"},
             {{stamped("Lap", {1}, {float_channel("Lap", {1})})}, "No data samples found in file"},
             {zeros, "Missing required channel: GPS Latitude"},
             {no_longitude, "Missing required channel: GPS Longitude"},
             {no_speed, "Missing required channel: Ground Speed"},
         }) {
        auto file = assemble_lmu_file("s.duckdb", c.tables, {});
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().text(), c.text);
    }
}

TEST(LmuAssembly, DerivedChannelsAndStandardNames) {
    std::vector<LmuTable> tables = moving(4);
    tables.push_back(
        sampled("G Force Lat", 400, {float_channel("G Force Lat", {1.5, 1.5, 1.5, 1.5}, "g")}));
    tables.push_back(sampled("G Force Long", 400, {float_channel("G Force Long", {1, 1, 1, 1})}));
    tables.push_back(
        sampled("Steering Pos", 400, {float_channel("Steering Pos", {0.5, -1, 0, 1}, "%")}));
    tables.push_back(sampled("Gear", 400, {int_channel("Gear", {1, 2, 3, 4})}));
    tables.push_back(sampled("Wheel", 400, {int_channel("Wheel", {36, 36, 36, 36}, "km/h")}));
    tables.push_back(sampled("speed", 400, {float_channel("speed", {1, 1, 1, 1})}));
    tables.push_back(sampled("Engine RPM", 400, {float_channel("Engine RPM", {1, 1, 1, 1})}));
    tables.push_back(sampled("Engine RPM", 400, {float_channel("Engine RPM", {2, 2, 2, 2})}));
    Metadata metadata = {{"CarSetup", R"({"VM_STEER_LOCK": {"stringValue": " 540 (270) "}})"},
                         {"SteamID", "1"},
                         {"DriverName", "A"},
                         {"RecordingTime", "2024-06-15T14_03_22Z"}};
    auto file = assemble_lmu_file("s.duckdb", tables, metadata);
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_NEAR(*values_of(*file, "longitudinal_g")->value_as_float(0), -14.709975, 1e-9);
    EXPECT_DOUBLE_EQ(*values_of(*file, "lateral_g")->value_as_float(0), -1.0);
    EXPECT_NEAR(*values_of(*file, "steering_angle")->value_as_float(0), 135.0, 1e-9);
    EXPECT_NEAR(*values_of(*file, "steering_angle")->value_as_float(1), -270.0, 1e-9);
    EXPECT_EQ(values_of(*file, "Gear")->kind(), ChannelType::Int);
    EXPECT_EQ(values_of(*file, "Wheel")->kind(), ChannelType::Float);
    EXPECT_DOUBLE_EQ(*values_of(*file, "Wheel")->value_as_float(0), 10.0);
    EXPECT_DOUBLE_EQ(*values_of(*file, "Engine RPM")->value_as_float(0), 1.0) << "first one wins";
    EXPECT_DOUBLE_EQ(*values_of(*file, "speed")->value_as_float(0), 10.0) << "derived speed wins";
    EXPECT_NEAR(*values_of(*file, "heading")->value_as_float(0), 0.0, 1e-6);
    MandatoryChannelNames names = file->mandatory_channel_names();
    EXPECT_EQ(names.get(LabeledChannel::Gear), ChannelName("lmu", "Gear"));
    EXPECT_EQ(names.get(LabeledChannel::Rpm), ChannelName("lmu", "Engine RPM"));
    EXPECT_EQ(names.get(LabeledChannel::SteeringAngle), ChannelName("lmu", "steering_angle"));
    EXPECT_FALSE(names.get(LabeledChannel::YawRate));
    auto kept = file->metadata();
    EXPECT_FALSE(kept.contains("CarSetup"));
    EXPECT_FALSE(kept.contains("SteamID"));
    EXPECT_EQ(kept.at("driver"), "A");
    ASSERT_TRUE(file->start_time());
    EXPECT_EQ(file->start_time()->seconds_of_day, 14u * 3600 + 3 * 60 + 22);
    EXPECT_EQ(file->start_time()->day, 15u);

    metadata["CarSetup"] = R"({"VM_STEER_LOCK": {"stringValue": "540"}})";
    metadata["RecordingTime"] = "2024-06-15 14:03:22";
    auto no_lock = assemble_lmu_file("s.duckdb", tables, metadata);
    ASSERT_TRUE(no_lock);
    EXPECT_FALSE(values_of(*no_lock, "steering_angle"));
    EXPECT_FALSE(no_lock->start_time());
}

TEST(LmuAssembly, FinishPointFromTheLapCounterOutsideThePits) {
    auto with_pits = [](std::vector<double> pit_times, std::vector<double> pit_values) {
        std::vector<double> lat, lon, speed;
        for (int i = 0; i < 61; ++i) {
            lat.push_back(48.0 + i * 1e-3);
            lon.push_back(11.0);
            speed.push_back(1);
        }
        std::vector<LmuTable> tables = {
            sampled("GPS Latitude", 1, {float_channel("GPS Latitude", lat)}),
            sampled("GPS Longitude", 1, {float_channel("GPS Longitude", lon)}),
            sampled("Ground Speed", 1, {float_channel("Ground Speed", speed)}),
            stamped("Lap", {0, 10, 20, 30, 40, 50}, {float_channel("Lap", {0, 1, 1, 2, 2, 3})}),
        };
        if (!pit_times.empty()) {
            tables.push_back(stamped("In Pits", pit_times, {float_channel("In Pits", pit_values)}));
        }
        return assemble_lmu_file("s.duckdb", tables, {});
    };
    auto free = with_pits({}, {});
    ASSERT_TRUE(free) << free.error().text();
    EXPECT_NEAR(free->finish_point()->lat, 48.010, 1e-9);
    auto leaving = with_pits({0, 45}, {1, 0});
    EXPECT_NEAR(leaving->finish_point()->lat, 48.050, 1e-9);
    auto always = with_pits({0}, {1});
    EXPECT_NEAR(always->finish_point()->lat, 48.010, 1e-9);
}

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
    EXPECT_EQ(file->sample_count(), 20u);
    EXPECT_DOUBLE_EQ(file->time_at_sample(19), 1.9);
    EXPECT_EQ(file->metadata().at("driver"), "Kim");
    EXPECT_TRUE(file->finish_point());
    EXPECT_EQ(values_of(*file, "Gear")->optional_int(5), 3);
}

}  // namespace
}  // namespace kelvanor::telemetry
