/*
 * Checks what read_ibt_file makes of recordings, some of them real files from the testdata folder
 * and others small ones built with IbtFixture. A fixture test describes variables and records,
 * writes them to a temporary file, reads that file back and looks at the TelemetryFile or the
 * error text. The numbers of a record follow the order of the variables, so fixtures built on
 * minimal() start with latitude, longitude, speed and yaw, then the extras. Channels are looked up
 * under the system name "ibt". Some tests go through open_telemetry_file, which has to recognise
 * the recording from its path alone.
 */
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ibt_fixture.hpp"
#include "lmu_fixture.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry_files/importers/ibt/ibt_records.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::IbtFixture;
using testing::IbtFixtureVariable;

const std::string testdata = KELVANOR_TESTDATA_DIR;

// The channel's values by name, read through the file's channel catalog.
std::optional<ChannelValues> values_of(const TelemetryFile& file, const std::string& system,
                                       const std::string& name) {
    // The range includes its last index, so the file needs at least one sample. That holds here
    // because a recording without records is refused with "No data samples found in file".
    return file.channel_values_in(ChannelName(system, name), 0, file.sample_count() - 1);
}

// Gives the variables a readable file needs and leaves the records to the test. Extras are
// appended, so the first extra is value 4 of a record, counting from 0.
IbtFixture minimal(std::vector<IbtFixtureVariable> extra = {}) {
    IbtFixture fixture;
    fixture.variables = {
        {5, "Lat", "deg"}, {5, "Lon", "deg"}, {4, "Speed", "m/s"}, {5, "Yaw", "rad"}};
    fixture.variables.insert(fixture.variables.end(), extra.begin(), extra.end());
    return fixture;
}

TEST(IbtReader, ReadsTheRealRecording) {
    auto file = read_ibt_file(testdata + "/ibt/amg.ibt");
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(file->sample_count(), 3371u);
    EXPECT_EQ(file->source(), TelemetrySource::Ibt);
    EXPECT_TRUE(file->is_exact());
    EXPECT_EQ(file->display_name(), "amg");
    Metadata metadata = file->metadata();
    EXPECT_EQ(metadata.at("version"), "2");
    EXPECT_EQ(metadata.at("tick_rate"), "60 Hz");
    EXPECT_EQ(file->time_at_sample(0), 0.0);
    // 3371 samples have 3370 steps between them, and 3370 / 60 is about 56.17 s.
    EXPECT_NEAR(file->time_at_sample(3370), 56.2, 0.2);
    auto rpm = values_of(*file, "ibt", "RPM");
    ASSERT_TRUE(rpm);
    EXPECT_NEAR(*rpm->value_as_float(1001), 991.8974, 1e-3);
    EXPECT_EQ(file->mandatory_channel_names().get(LabeledChannel::Throttle),
              ChannelName("ibt", "throttle"));

    auto valid = read_ibt_file(testdata + "/ibt/valid_test_file.ibt");
    ASSERT_TRUE(valid) << valid.error().text();
    EXPECT_EQ(valid->sample_count(), 390u);
}

// The channel a variable of amg.ibt becomes: the mapped pedals by their
// standard name, every other variable by its own.
std::string channel_for_variable(const std::string& variable) {
    if (variable == "Throttle" || variable == "Brake" || variable == "Clutch") {
        std::string lower = variable;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        return lower;
    }
    return variable;
}

TEST(IbtReader, PercentChannelsOfTheRealRecordingKeepTheirFractions) {
    const std::string path = testdata + "/ibt/amg.ibt";
    auto file = read_ibt_file(path);
    ASSERT_TRUE(file) << file.error().text();
    // Opens the same recording a second time, below the reader, to have the stored numbers to
    // compare with. Columns and variables share their index, so v addresses both.
    auto raw = IbtFile::open(path);
    ASSERT_TRUE(raw);
    std::size_t records = 0;
    auto columns = raw->read_columns(records);
    ASSERT_TRUE(columns);
    std::size_t checked = 0;
    for (std::size_t v = 0; v < raw->variables().size(); ++v) {
        const IbtVariableHeader& variable = raw->variables()[v];
        if (variable.unit != "%" || (*columns)[v].floats.empty()) {
            continue;
        }
        auto values = values_of(*file, "ibt", channel_for_variable(variable.name));
        ASSERT_TRUE(values) << variable.name;
        for (std::size_t k = 0; k < records; ++k) {
            double expected = (*columns)[v].floats[k];
            // A NaN never equals itself, so ASSERT_EQ would fail on it even where both sides
            // agree.
            if (std::isfinite(expected)) {
                // Exact equality shows any scaling: a stored 0.5 has to come back as 0.5, not as
                // 0.005 or 50.
                ASSERT_EQ(values->value_as_float(k), expected) << variable.name << " at " << k;
            }
        }
        ++checked;
    }
    // Without this count the test would pass if the loop compared nothing.
    EXPECT_GE(checked, 5u) << "Throttle, ThrottleRaw, Brake, BrakeRaw and FuelLevelPct at least";
    auto fuel = values_of(*file, "ibt", "FuelLevelPct");
    ASSERT_TRUE(fuel);
    // Divided by 100, even a full tank of 1.0 would read 0.01, so 0.1 tells a kept fraction from a
    // scaled one.
    EXPECT_GT(*fuel->value_as_float(0), 0.1) << "a tank far from empty is not a few thousandths";
}

// The reader maps only its fixed variables: "RPM" stays an extra channel under its own name, and
// the rpm and yaw rate roles stay unset.
TEST(IbtReader, RpmAndYawRateRolesStayUnset) {
    auto file = read_ibt_file(testdata + "/ibt/amg.ibt");
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_FALSE(file->mandatory_channel_names().get(LabeledChannel::Rpm));
    EXPECT_FALSE(file->mandatory_channel_names().get(LabeledChannel::YawRate));
    EXPECT_TRUE(values_of(*file, "ibt", "RPM"));
}

TEST(IbtReader, RefusesDamagedRecordingsWithClearErrors) {
    struct Case {
        std::string file;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {"invalid_test_file.ibt", "Invalid header data"},
             {"live_test_file.ibt", "Missing required channel: Lat"},
             {"no_such_file.ibt", "IO error: No such file or directory"},
         }) {
        auto file = read_ibt_file(testdata + "/ibt/" + c.file);
        ASSERT_FALSE(file) << c.file;
        EXPECT_EQ(file.error().text(), c.text) << c.file;
    }
}

TEST(IbtReader, MapsHeadingTimeAndPositions) {
    IbtFixture fixture = minimal();
    fixture.tick_rate = 60;
    for (int k = 0; k < 121; ++k) {
        // Latitude grows by 1e-5 degrees a record, about 1.1119 m. Record 1 is set to 0, 0 to
        // leave one gap in the positions.
        double lat = k == 1 ? 0.0 : 47.0 + k * 1e-5;
        double lon = k == 1 ? 0.0 : 8.0;
        fixture.records.push_back({lat, lon, 10.0, -1.5707963267948966});
    }
    fixture.trailing_bytes = 7;
    auto file = read_ibt_file(fixture.write(testing::temporary_path("heading.ibt")));
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(file->sample_count(), 121u) << "a cut record at the end is ignored";
    EXPECT_DOUBLE_EQ(file->time_at_sample(120), 2.0);
    // -pi/2 is -90 degrees, which is brought into the range from 0 to 360 as 270.
    EXPECT_DOUBLE_EQ(*file->mandatory_value_at_sample(MandatoryValueRole::Heading, 0), 270.0);
    EXPECT_FALSE(file->position_at_sample(1)) << "0, 0 is not a position";
    auto distance = values_of(*file, "ibt", "distance");
    EXPECT_FALSE(distance->is_present(1));
    // The step over the gap runs from record 0 to record 2, which is 2e-5 degrees of latitude.
    // Nothing is added for the way to 0, 0 and back.
    EXPECT_NEAR(*distance->value_as_float(2), 2 * 1.1119, 1e-3) << "resumes from the last position";
    EXPECT_TRUE(values_of(*file, "ibt", "Yaw") == std::nullopt) << "the chosen yaw is no extra";
}

TEST(IbtReader, OptionalChannelsAndExtras) {
    // With the four variables of minimal() in front, SessionTime is value 4, Throttle 5, LatAccel
    // 6, Gear 7, the nameless one 8, Weird 9, YawNorth 10, OnPit 11 and the second Throttle 12.
    // The repeated name must not keep the file from being read.
    IbtFixture fixture = minimal({{5, "SessionTime", "s"},
                                  {4, "Throttle", "%"},
                                  {5, "LatAccel", "m/s^2"},
                                  {2, "Gear", ""},
                                  {4, "", "bar"},
                                  {6, "Weird", ""},
                                  {5, "YawNorth", "rad"},
                                  {1, "OnPit", ""},
                                  {4, "Throttle", ""}});
    fixture.records.push_back({47, 8, 1, 0, 1000.5, NAN, 9.81, 3, 2, 0, 0, 1, 0.5});
    fixture.records.push_back({47, 8, 1, 0, 1001.0, 0.5, 1.0, 4, 2, 0, 0, 0, 0.5});
    auto file = read_ibt_file(fixture.write(testing::temporary_path("optional.ibt")));
    ASSERT_TRUE(file) << file.error().text();
    // Time starts at the first SessionTime: 1000.5 becomes 0 and 1001.0 becomes 0.5.
    EXPECT_DOUBLE_EQ(file->time_at_sample(0), 0.0);
    EXPECT_DOUBLE_EQ(file->time_at_sample(1), 0.5);
    EXPECT_TRUE(values_of(*file, "ibt", "throttle")->is_present(0)) << "NaN throttle stays present";
    // One variable gives two channels: lateral_g with the sign turned, and LatAccel under its own
    // name with the recorded sign.
    EXPECT_DOUBLE_EQ(*values_of(*file, "ibt", "lateral_g")->value_as_float(0), -9.81);
    EXPECT_DOUBLE_EQ(*values_of(*file, "ibt", "LatAccel")->value_as_float(0), 9.81);
    EXPECT_EQ(values_of(*file, "ibt", "gear")->optional_int(1), 4);
    // A variable without a name is called after its index in the variable list, counted from 0,
    // here 8.
    EXPECT_TRUE(values_of(*file, "ibt", "Channel_8"));
    EXPECT_FALSE(values_of(*file, "ibt", "Weird"));
    // YawNorth supplies the heading when both are present, so Yaw is left over; in the test above
    // Yaw was used and is not listed.
    EXPECT_TRUE(values_of(*file, "ibt", "Yaw")) << "the unchosen yaw is an extra channel";
    EXPECT_EQ(values_of(*file, "ibt", "OnPit")->optional_int(0), 1);
    EXPECT_EQ(file->mandatory_channel_names().get(LabeledChannel::LateralG),
              ChannelName("ibt", "lateral_g"));
}

TEST(IbtReader, SteeringAngleIsStoredInDegrees) {
    struct Case {
        std::string unit;
        double recorded;
        double degrees;
    };
    for (const Case& c : std::vector<Case>{{"rad", 0.5, 0.5 * 57.29577951308232},
                                           {"deg", 90.0, 90.0},
                                           {"wheel turns", 0.5, 0.5 * 57.29577951308232}}) {
        IbtFixture fixture = minimal({{5, "SteeringWheelAngle", c.unit}});
        fixture.records.push_back({47, 8, 1, 0, c.recorded});
        // A NaN angle becomes an absent sample, unlike the NaN throttle above, which stays
        // present.
        fixture.records.push_back({47, 8, 1, 0, NAN});
        auto file = open_telemetry_file(fixture.write(testing::temporary_path("steer.ibt")));
        ASSERT_TRUE(file) << c.unit;
        auto steering = values_of(*file, "ibt", "steering_angle");
        ASSERT_TRUE(steering) << c.unit;
        EXPECT_EQ(*steering->value_as_float(0), c.degrees) << c.unit;
        EXPECT_FALSE(steering->is_present(1)) << c.unit;
        EXPECT_EQ(file->channel_unit(ChannelName("ibt", "steering_angle")), CanonicalUnit::Angle);
    }
}

// Each value is converted as its unit says, a division staying a division, so that the values
// agree to the last bit with the same unit converted anywhere else.
TEST(IbtReader, ExtraChannelsAreConvertedExactlyAsTheirUnitSays) {
    IbtFixture fixture = minimal({{5, "WheelSpeed", "km/h"}, {5, "OilTemp", "F"}});
    const std::vector<std::pair<double, double>> recorded = {{3.0, 212.0}, {7.0, 98.6}};
    for (const auto& [speed, temperature] : recorded) {
        fixture.records.push_back({47, 8, 1, 0, speed, temperature});
    }
    auto file = open_telemetry_file(fixture.write(testing::temporary_path("exact.ibt")));
    ASSERT_TRUE(file) << file.error().text();
    const ConcreteUnit kmh = ConcreteUnit::parse("km/h");
    const ConcreteUnit fahrenheit = ConcreteUnit::parse("F");
    // Both sides of the comparison below use the same parsed unit, so this makes sure that "F" is
    // read as a temperature at all.
    ASSERT_EQ(fahrenheit.kind(), CanonicalUnit::Temperature);
    auto speeds = values_of(*file, "ibt", "WheelSpeed");
    auto temperatures = values_of(*file, "ibt", "OilTemp");
    for (std::size_t k = 0; k < recorded.size(); ++k) {
        // EXPECT_EQ is needed because EXPECT_DOUBLE_EQ would let a last-bit difference pass, such
        // as multiplying by 1 / 3.6 in place of dividing by 3.6 can cause.
        EXPECT_EQ(*speeds->value_as_float(k), kmh.to_canonical(recorded[k].first));
        EXPECT_EQ(*temperatures->value_as_float(k), fahrenheit.to_canonical(recorded[k].second));
    }
    EXPECT_EQ(file->channel_unit(ChannelName("ibt", "OilTemp")), CanonicalUnit::Temperature);
}

// With SessionTime the tick rate gives no time, so a rate of zero or less is
// only what the file says it is.
TEST(IbtReader, ReadsSessionTimeWhateverTheTickRate) {
    for (std::int32_t rate : {0, -60}) {
        // SessionTime supplies the time here. The same zero rate without it is refused as "Invalid
        // header data" in the next test.
        IbtFixture fixture = minimal({{5, "SessionTime", "s"}});
        fixture.tick_rate = rate;
        fixture.records = {{47, 8, 1, 0, 100.0}, {47, 8, 1, 0, 100.25}};
        auto file = open_telemetry_file(fixture.write(testing::temporary_path("session_rate.ibt")));
        ASSERT_TRUE(file) << rate << ": " << file.error().text();
        EXPECT_DOUBLE_EQ(file->time_at_sample(1), 0.25) << rate;
        EXPECT_EQ(file->metadata().at("tick_rate"), std::to_string(rate) + " Hz");
    }
}

TEST(IbtReader, RefusesWhatCannotMakeAFile) {
    struct Case {
        std::string name;
        IbtFixture fixture;
        std::string text;
    };
    IbtFixture no_yaw;
    no_yaw.variables = {{5, "Lat", ""}, {5, "Lon", ""}, {4, "Speed", ""}};
    IbtFixture zero_rate = minimal();
    zero_rate.tick_rate = 0;
    zero_rate.records = {{47, 8, 1, 0}, {47, 8, 1, 0}};
    // Both the rate and Lat are wrong here. The expected text names Lat, so required variables are
    // looked up before the rate is judged.
    IbtFixture zero_rate_no_lat = zero_rate;
    zero_rate_no_lat.variables.front().name = "Latitude";
    IbtFixture outside = minimal({{5, "Far", "", 4000}});
    outside.record_length = 100;
    // 12 is followed by 11. Times that go back are refused here, whereas the GPS time of an LMU
    // database is held level.
    IbtFixture backwards = minimal({{5, "SessionTime", "s"}});
    backwards.records = {{47, 8, 1, 0, 10.0}, {47, 8, 1, 0, 12.0}, {47, 8, 1, 0, 11.0}};
    IbtFixture empty = minimal();
    // An offset before the file's start fails as the seek to it does; the records' offset is
    // used only once the required variables are found.
    IbtFixture headers_before_start = minimal();
    headers_before_start.variable_header_offset = -144;
    // Sets no variables of its own and still expects the seek error, so the offset is used before
    // the required variables are looked for.
    IbtFixture no_headers_before_start;
    no_headers_before_start.variable_header_offset = -1;
    IbtFixture records_before_start = minimal();
    records_before_start.records = {{47, 8, 1, 0}};
    records_before_start.first_record_offset = -8;
    IbtFixture records_before_start_no_lat = records_before_start;
    records_before_start_no_lat.variables.front().name = "Latitude";
    // The offset is bad as well, but the expected text is the header's: a record length of 0 is
    // refused before the seek to the records.
    IbtFixture no_record_length = minimal();
    no_record_length.record_length = 0;
    no_record_length.first_record_offset = -8;
    for (Case& c : std::vector<Case>{
             {"noyaw", no_yaw, "Missing required channel: YawNorth or Yaw"},
             {"rate", zero_rate, "Invalid header data"},
             {"ratenolat", zero_rate_no_lat, "Missing required channel: Lat"},
             {"outside", outside, "Invalid header data"},
             {"backwards", backwards, "Invalid header data"},
             {"empty", empty, "No data samples found in file"},
             {"headersbefore", headers_before_start, "IO error: Invalid argument"},
             {"noheadersbefore", no_headers_before_start, "IO error: Invalid argument"},
             {"recordsbefore", records_before_start, "IO error: Invalid argument"},
             {"recordsbeforenolat", records_before_start_no_lat, "Missing required channel: Lat"},
             {"norecordlength", no_record_length, "Invalid header data"}}) {
        auto file = read_ibt_file(c.fixture.write(testing::temporary_path(c.name + ".ibt")));
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error().text(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
