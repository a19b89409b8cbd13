/*
 * Exercises the Pi text export from raw bytes to a finished telemetry file. Small exports are
 * assembled from tab-separated channel blocks, then parsed and built in memory by build, so most
 * cases need no file on disk. The stages are also checked alone: decoding, parsing into sections,
 * resampling onto the time base, and the cheap probe for the identifier. Building depends on a
 * Time block and GPS blocks, which position_blocks supplies.
 */
#include "telemetry-lib/telemetry_files/importers/pi/pi_text_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "lmu_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

// A channel block of (time, value) rows.
std::string block(const std::string& header, std::vector<std::pair<double, double>> rows) {
    std::string text = "{ChannelBlock}\nTime\t" + header + "\n";
    for (auto [t, v] : rows) {
        // to_string prints six decimals, so 48.001 is written as 48.001000 and anything finer
        // would be rounded.
        text += std::to_string(t) + "\t" + std::to_string(v) + "\n";
    }
    return text;
}

// The Time block has three rows and the GPS blocks two, so the middle latitude has to be
// interpolated. Starting at 10 instead of 0 shows that the built file shifts its times to begin at
// 0.
std::string position_blocks() {
    return block("Time", {{10, 0}, {10.5, 0}, {11, 0}}) +
           block("GPS Latitude", {{10, 48.0}, {11, 48.001}}) +
           block("GPS Longitude", {{10, 11.0}, {11, 11.0}});
}

std::string with_identifier(const std::string& body) {
    return "PiToolboxVersionedASCIIDataSet\nVersion\t+7\n{OutingInformation}\nDriver\tKim\n" + body;
}

std::optional<ChannelValues> values_of(const TelemetryFile& file, const std::string& name) {
    // The end of the range is inclusive, so the file needs at least one sample.
    return file.channel_values_in(ChannelName("pi", name), 0, file.sample_count() - 1);
}

std::expected<TelemetryFile, PiError> build(const std::string& text) {
    return PiTextExport::into_telemetry_file(parse_pi_text(text));
}

TEST(PiText, ParsesSectionsHeadersAndRows) {
    // The row with abc joins the Throttle block, the event with too few fields is dropped, and the
    // Version under {Other} must not replace 7.
    PiTextExport parsed =
        parse_pi_text(with_identifier(block("Throttle [%]", {{0.5, 1}}) + "0.5\tabc\n" +
                                      block("Brake[]", {}) + block("RPM", {}) + block("a]b[c", {}) +
                                      "{EventBlock}\nTime\tName\tA\tB\tC\n1."
                                      "5\tFinish\tx\ty\tz\n2\tshort\n{Other}\nVersion\t-7\n"));
    EXPECT_EQ(parsed.version, 7u);
    EXPECT_EQ(parsed.outing_information.at("Driver"), "Kim");
    ASSERT_EQ(parsed.channels.size(), 4u);
    EXPECT_EQ(parsed.channels[3].name, "a]b[c") << "a \"]\" before \"[\" leaves the header whole";
    EXPECT_EQ(parsed.channels[0].name, "Throttle");
    EXPECT_EQ(parsed.channels[0].unit, "%");
    EXPECT_EQ(parsed.channels[0].samples.size(), 1u) << "a row that does not parse is skipped";
    EXPECT_EQ(parsed.channels[1].name, "Brake");
    EXPECT_EQ(parsed.channels[1].unit, std::nullopt);
    EXPECT_EQ(parsed.channels[2].name, "RPM");
    ASSERT_EQ(parsed.events.size(), 1u);
    EXPECT_EQ(parsed.events[0].texts[0], "Finish");
}

TEST(PiText, ResamplesOntoTheBase) {
    std::vector<std::pair<double, double>> samples = {{1, 10}, {2, 20}};
    // Between samples the value is linear, so 1.5 gives 15. Before the first sample the line is
    // extended, 10 - 10 = 0 at time 0, but after the last one its value is held, 20 at time 3.
    EXPECT_EQ(resample_onto(samples, {0, 1, 1.5, 2, 3}), (std::vector<double>{0, 10, 15, 20, 20}));
    // One sample has no slope, so its value fills the base; no samples give zeros.
    EXPECT_EQ(resample_onto({{1, 7}}, {0, 5}), (std::vector<double>{7, 7}));
    EXPECT_EQ(resample_onto({}, {0, 5}), (std::vector<double>{0, 0}));
}

TEST(PiText, BuildsDerivedChannelsFromPositionsOnly) {
    auto file = build(with_identifier(position_blocks()));
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(file->channels().size(), 5u);
    EXPECT_EQ(file->sample_count(), 3u);
    EXPECT_DOUBLE_EQ(file->time_at_sample(2), 1.0);
    // With no speed channel in the export, speed reads 0 even though the position has moved.
    EXPECT_DOUBLE_EQ(*values_of(*file, "speed")->value_as_float(1), 0.0);
    EXPECT_DOUBLE_EQ(*values_of(*file, "heading")->value_as_float(0), 0.0);
    EXPECT_NEAR(*values_of(*file, "heading")->value_as_float(1), 0.0, 1e-9) << "due north";
    // 0.001 degrees of latitude on a sphere of radius 6371 km is about 111.19 m.
    EXPECT_NEAR(*values_of(*file, "distance")->value_as_float(2), 111.19, 0.01);
    EXPECT_EQ(file->source(), TelemetrySource::Pi);
    Metadata metadata = file->metadata();
    EXPECT_EQ(metadata.at("version"), "7");
    EXPECT_EQ(metadata.at("row_count"), "3");
    EXPECT_EQ(metadata.at("Driver"), "Kim");
    EXPECT_FALSE(file->finish_point());
}

TEST(PiText, SpeedUnitsExcludedChannelsAndFinish) {
    struct Case {
        std::string header;
        double expected;
    };
    // The kph in a name and the km/h in brackets both divide by 3.6, so 36 becomes 10 m/s. A Speed
    // without a unit is taken as it stands.
    for (const Case& c :
         std::vector<Case>{{"GPS Speed kph", 10.0}, {"Speed [km/h]", 10.0}, {"Speed", 36.0}}) {
        auto file = build(position_blocks() + block(c.header, {{10, 36}, {11, 36}}));
        ASSERT_TRUE(file) << file.error().text();
        EXPECT_NEAR(*values_of(*file, "speed")->value_as_float(0), c.expected, 1e-12) << c.header;
    }
    // The event row has no heading line above it and is still read, with the finish text in its
    // last field.
    auto file = build(position_blocks() + block("Lap Time", {{10, 1}}) +
                      block("Yaw Rate", {{10, 1}}) + block("Oil [bar]", {{10.5, 2}, {11, 3}}) +
                      "{EventBlock}\n10\tx\ty\tz\tfinish line\n");
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_FALSE(file->has_channel(ChannelName("pi", "Lap Time")));
    EXPECT_FALSE(file->has_channel(ChannelName("pi", "Yaw Rate")));
    EXPECT_EQ(file->channel_unit(ChannelName("pi", "Oil")), CanonicalUnit::Pressure);
    // The slope from (10.5, 2) to (11, 3) is 2 per second, so half a second earlier gives 1.
    EXPECT_DOUBLE_EQ(*values_of(*file, "Oil")->value_as_float(0), 1.0) << "extrapolated back";
    EXPECT_EQ(file->metadata().at("event_count"), "1");
    ASSERT_TRUE(file->finish_point());
    EXPECT_DOUBLE_EQ(file->finish_point()->lat, 48.001);
}

TEST(PiText, RefusesExportsThatCannotMakeAFile) {
    struct Case {
        std::string text;
        std::string message;
    };
    // A missing Time block and an empty one give different errors. The message numbers samples
    // from 1, so the step back from 1 to 0 is at sample 2.
    for (const Case& c : std::vector<Case>{
             {with_identifier(""), "No data samples found in file"},
             {block("Speed", {{0, 1}}), "Missing required channel: Time"},
             {block("Time", {{0, 0}}) + block("Speed", {{0, 1}}),
              "Missing required channel: GPS latitude/longitude channels"},
             {block("Time", {}) + block("GPS Lat", {}) + block("GPS Lon", {}),
              "No data samples found in file"},
             {block("Time", {{1, 0}, {0, 0}}) + block("GPS Lat", {{0, 1}}) +
                  block("GPS Lon", {{0, 1}}),
              "Invalid Pi Toolbox export: time is not monotonically increasing at sample 2"},
             {position_blocks() + block("Oil", {{10, 1}}) + block("Oil", {{10, 2}}),
              "Invalid Pi Toolbox export: duplicate channel name Oil"},
         }) {
        auto file = build(c.text);
        ASSERT_FALSE(file) << c.message;
        EXPECT_EQ(file.error().text(), c.message);
    }
}

TEST(PiText, DecodesByteOrderMarksAndProbesTheIdentifier) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter a is one.
    EXPECT_EQ(decode_pi_text("\xEF\xBB\xBF"
                             "a\xC2\xB0"),
              "a\xC2\xB0");
    // Without a byte order mark the bytes are read as Windows-1252, where 0xB0 is the degree sign
    // and 0x80 the euro sign.
    EXPECT_EQ(decode_pi_text("a\xB0\x80"), "a\xC2\xB0\xE2\x82\xAC");
    // The length is passed because the first zero byte would otherwise end the string.
    EXPECT_EQ(decode_pi_text(std::string("\xFF\xFE"
                                         "a\0\xB0\0",
                                         6)),
              "a\xC2\xB0");
    EXPECT_EQ(decode_pi_text(std::string("\xFE\xFF\0a\0\xB0", 6)), "a\xC2\xB0");

    std::string text = with_identifier(position_blocks());
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    std::string path = testing::temporary_path("export.txt");
    std::ofstream(path, std::ios::binary) << utf16;
    EXPECT_EQ(probe_pi_file(path), false) << "the probe looks at the bytes as stored";
    auto wide = read_pi_text_file(path);
    ASSERT_TRUE(wide) << wide.error().text();
    EXPECT_EQ(wide->display_name(), std::string(std::filesystem::path(path).filename()));

    std::string plain = testing::temporary_path("laps.csv");
    std::ofstream(plain, std::ios::binary) << text;
    EXPECT_EQ(probe_pi_file(plain), true);
    std::string tiny = testing::temporary_path("tiny.txt");
    std::ofstream(tiny, std::ios::binary) << "PiToolbox";
    // Nine bytes are too few for the identifier, which is a plain no; a file that cannot be opened
    // is an error instead.
    EXPECT_EQ(probe_pi_file(tiny), false);
    EXPECT_EQ(probe_pi_file(tiny + ".missing").error().text(),
              "IO error: No such file or directory");
}

}  // namespace
}  // namespace kelvanor::telemetry
