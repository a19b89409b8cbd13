/*
 * Checks the VBO reader on real recordings and on short texts, from the raw lines to channel
 * values, times, positions, videos and the exact error texts. read_vbo_file takes a text and a
 * path; the path supplies the display name and the folder of the videos. read_vbo_file_checked
 * opens the path itself, which lets the tests reach IO and UTF-8 errors. Coordinates in the text
 * are minutes of arc with west positive, so expected longitudes are divided by 60 and change sign.
 */
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "lmu_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

const std::string testdata = KELVANOR_TESTDATA_DIR;

// The index range includes its last sample, so the file must hold at least one. A channel the file
// lacks gives an empty optional.
std::optional<ChannelValues> values_of(const TelemetryFile& file, const std::string& name) {
    return file.channel_values_in(ChannelName("vbo", name), 0, file.sample_count() - 1);
}

TEST(VboReader, ReadsTheRealRecordings) {
    auto file = read_vbo_file_checked(testdata + "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(file->sample_count(), 5586u);
    EXPECT_EQ(file->source(), TelemetrySource::Vbo);
    EXPECT_FALSE(file->is_exact());
    EXPECT_EQ(file->display_name(), "25IR05_RdAm_FP1_Run05_TL");
    Metadata metadata = file->metadata();
    EXPECT_EQ(metadata.at("file_created"), "2025-08-01 14:52:19");
    EXPECT_EQ(metadata.at("row_count"), "5586");
    EXPECT_TRUE(metadata.at("comments").starts_with("(c) "));
    EXPECT_EQ(file->channels().size(), 10u + 21u);
    EXPECT_NEAR(file->time_at_sample(25), 1.0, 1e-9) << "25 Hz from the sample period";
    auto start = file->start_time();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->year, 2025);
    // The creation line reads 14:52:19 but the start is expected at 19:52:20, so its time of day
    // is not that line's clock time.
    EXPECT_EQ(start->seconds_of_day, 19u * 3600 + 52 * 60 + 20);
    auto position = file->position_at_sample(0);
    ASSERT_TRUE(position);
    EXPECT_NEAR(position->lat, 43.8, 0.1);
    EXPECT_NEAR(position->lon, -88.0, 0.1);
    auto finish = file->finish_point();
    ASSERT_TRUE(finish);
    EXPECT_NEAR(finish->lat, position->lat, 0.05);
    auto videos = file->attached_names();
    ASSERT_FALSE(videos.empty());
    EXPECT_TRUE(videos[0].ends_with("/vbo/25IR05_RdAm_FP1_Run05_TL_0001.mp4")) << videos[0];

    auto far = read_vbo_file_checked(testdata + "/vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    ASSERT_TRUE(far) << far.error().text();
    EXPECT_NEAR(far->finish_point()->lat, 25.45, 0.01);
    EXPECT_NEAR(far->finish_point()->lon, -80.41, 0.01);
}

std::string text_of(const std::string& path) {
    // Binary mode keeps the line endings as recorded. A file that does not open gives an empty
    // string, which the test below catches when its search finds nothing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The start line is read as the format gives it, a longitude and then a latitude, even where
// its writer put them the other way round and the line so lies far from its track.
TEST(VboReader, AStartLineIsReadLongitudeFirstAsWritten) {
    const std::string path = testdata + "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo";
    std::string text = text_of(path);
    const std::string line = "+5279.378270 +2627.874410";
    const auto at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, line.size(), "+2627.874410 +5279.378270");
    auto swapped = read_vbo_file(text, path);
    ASSERT_TRUE(swapped) << swapped.error().text();
    // 5279.378270 minutes are about 87.99 degrees, now the latitude, and 2627.874410 about 43.80,
    // negated as the longitude. The comparison is exact, so a conversion that rounds differently
    // from one division by 60 fails here.
    EXPECT_EQ(swapped->finish_point()->lat, 5279.378270 / 60.0);
    EXPECT_EQ(swapped->finish_point()->lon, -(2627.874410 / 60.0));
}

TEST(VboReader, WorkedRowAndStandardChannels) {
    auto file = read_vbo_file(
        "[column names]\nsats time lat long velocity heading height vert-vel\n[data]\n"
        "8 123456.78 +03039.36320 -00061.48500 100.0 90.0 45.0 0.5\n",
        "/data/run.vbo");
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_NEAR(*values_of(*file, "speed")->value_as_float(0), 27.77777777777778, 1e-12);
    EXPECT_EQ(values_of(*file, "Satellites")->optional_int(0), 8);
    EXPECT_DOUBLE_EQ(*values_of(*file, "Vert-Vel")->value_as_float(0), 0.5);
    EXPECT_FALSE(values_of(*file, "Sample Period"));
    EXPECT_FALSE(file->start_time()) << "no creation line";
    EXPECT_FALSE(file->metadata().contains("file_created"));
    EXPECT_EQ(file->display_name(), "run");
}

TEST(VboReader, TimesWithoutASamplePeriodComeFromTheTimeOfDay) {
    // 235959.50 is 86399.5 s and 000000.30 is 0.3 s. With a day of 86400 s added, the third row
    // lies 86400.3 - 86399.5 = 0.8 s after the first.
    auto file = read_vbo_file(
        "[column names]\nsats time lat lon\n[data]\n"
        "5 235959.50 3000 -600\n5 235959.90 3000 -600\n5 000000.30 3000 -600\n",
        "wrap.vbo");
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_NEAR(file->time_at_sample(1), 0.4, 1e-9);
    EXPECT_NEAR(file->time_at_sample(2), 0.8, 1e-9) << "midnight adds a day";
    EXPECT_NEAR(file->position_at_sample(0)->lon, 10.0, 1e-12) << "lon is longitude";

    // One second back is an error and not a passage of midnight, unlike the step from 235959.90 to
    // 000000.30 above. The message counts data rows from 1.
    auto backwards = read_vbo_file(
        "[column names]\nsats time lat long\n[data]\n5 120000 1 1\n5 115959 1 1\n", "b.vbo");
    ASSERT_FALSE(backwards);
    EXPECT_EQ(backwards.error().text(), "Invalid file format: time goes backwards at data row 2");
}

TEST(VboReader, PositionsNeedAFixAndFiniteCoordinates) {
    // The four rows kept are a fix, no fix, a latitude that is not a number, and a fix one degree
    // further north. The time column stays at 1, so the time asserted below must come from the
    // sample period.
    auto file = read_vbo_file(
        "[column names]\nsats time lat long sampleperiod\n[data]\n"
        "0 1 60 60 0.1\n4 1 60 60 0.1\n0 1 60 60 0.1\n4 1 nan 60 0.1\n4 1 120 60 0.1\n",
        "fix.vbo");
    ASSERT_TRUE(file) << file.error().text();
    ASSERT_EQ(file->sample_count(), 4u) << "the leading row without a fix is dropped";
    auto distance = values_of(*file, "distance");
    EXPECT_TRUE(distance->is_present(0));
    EXPECT_FALSE(distance->is_present(1));
    EXPECT_FALSE(distance->is_present(2));
    // The distance bridges the two samples without a position: 60 to 120 minutes of latitude is
    // one degree, about 111.2 km.
    EXPECT_NEAR(*distance->value_as_float(3), 111194.9, 1.0);
    EXPECT_NEAR(file->time_at_sample(3), 0.3, 1e-12);

    auto no_satellites = read_vbo_file("[column names]\ntime lat long\n[data]\n1 60 60\n", "n.vbo");
    ASSERT_TRUE(no_satellites);
    EXPECT_TRUE(no_satellites->position_at_sample(0))
        << "no satellite column: finite positions count";
}

TEST(VboReader, ExtraColumnsUnitsVideoAndNameClashes) {
    // The three units belong to Wheel, Boost and Oil in that order; the standard columns before
    // them take none from the list.
    auto file = read_vbo_file(
        "[channel units]\nkm/h\n(NULL)\nbar\n[avi]\nvideo\nmp4\n"
        "[column names]\nsats time lat long velocity Wheel Boost Oil avifileindex\n[data]\n"
        "1 1 60 60 36 36 1.5 2 1\n1 1 60 60 36 36 1.5 2 1\n1 1 60 60 36 36 1.5 2 2\n",
        "/runs/a.vbo");
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_NEAR(*values_of(*file, "speed")->value_as_float(0), 10.0, 1e-12);
    EXPECT_NEAR(*values_of(*file, "Wheel")->value_as_float(0), 10.0, 1e-12);
    EXPECT_EQ(file->channel_unit(ChannelName("vbo", "Boost")), CanonicalUnit::None);
    EXPECT_EQ(file->channel_unit(ChannelName("vbo", "Oil")), CanonicalUnit::Pressure);
    // The [avi] section gives the stem and the extension, and the row's index goes between them,
    // padded to four digits. Index 1 occurs in two rows but is listed once.
    EXPECT_EQ(file->attached_names(),
              (std::vector<std::string>{"/runs/video0001.mp4", "/runs/video0002.mp4"}));
    auto video = file->video_positions();
    ASSERT_TRUE(video);
    // The file number indexes attached_names from 0, so avifileindex 1 becomes 0.
    EXPECT_EQ((*video)[1]->file, 0u);
    EXPECT_EQ((*video)[2]->file, 1u);
}

// A file is refused rather than given made-up positions or times, or a column
// dropped for its name.
TEST(VboReader, RefusesColumnsThatCannotMakeTheRows) {
    struct Case {
        const char* columns;
        const char* row;
        const char* text;
    };
    // Each row parses under its columns, so the refusal comes from the columns themselves. A
    // missing time is not reported beside a sampleperiod, lng is not taken for a longitude as lon
    // and long are, and an extra column may not repeat the name of another channel.
    const Case cases[] = {
        {"sats time velocity", "1 1 36", R"(Missing required columns: ["latitude", "longitude"])"},
        {"sats lat long", "1 60 60", R"(Missing required columns: ["time"])"},
        {"sats lat sampleperiod", "1 60 0.1", R"(Missing required columns: ["longitude"])"},
        {"sats time lat lng", "1 1 60 60", R"(Missing required columns: ["longitude"])"},
        {"sats time lat long velocity speed", "1 1 60 60 36 36",
         "Mismatch between extra channel indices and metadata"},
        {"sats time lat long Oil Oil", "1 1 60 60 2 3",
         "Mismatch between extra channel indices and metadata"},
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string("[column names]\n") + c.columns + "\n[data]\n" + c.row + "\n";
        const auto file = read_vbo_file(text, "x.vbo");
        ASSERT_FALSE(file) << c.columns;
        EXPECT_EQ(file.error().text(), c.text) << c.columns;
    }
    EXPECT_TRUE(
        read_vbo_file("[column names]\nsats lat long sampleperiod\n[data]\n1 60 60 0.1\n", "x.vbo"))
        << "a sample period times the rows";
    EXPECT_EQ(VboError::missing_required_columns({}).text(), "Missing required columns: []");
    EXPECT_EQ(VboError::missing_required_columns({R"(a"b)", R"(c\d)"}).text(),
              R"(Missing required columns: ["a\"b", "c\\d"])");
}

TEST(VboReader, ErrorsAndInvalidText) {
    std::string path = testing::temporary_path("bad.vbo");
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the reader opens the path.
    std::ofstream(path) << "[column names]\ntime\n[data]\n\xFF\xFE\n";
    auto invalid = read_vbo_file_checked(path);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text(), "IO error: stream did not contain valid UTF-8");
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok \xE2\x82"}) {
        std::ofstream(path, std::ios::binary) << "[column names]\ntime\n" << bad;
        EXPECT_FALSE(read_vbo_file_checked(path)) << "overlong, surrogate, too large or cut";
    }
    // The literal is split before C because C is a hex digit and would otherwise join the escape
    // in front of it. The text has no data rows and is accepted although it names no time or
    // position column.
    std::ofstream(path, std::ios::binary) << "[channel units]\n\xC2\xB0"
                                             "C\n[column names]\ntemp\n";
    EXPECT_TRUE(read_vbo_file_checked(path));
    EXPECT_EQ(read_vbo_file_checked(path + ".missing").error().text(),
              "IO error: No such file or directory");
    EXPECT_EQ(read_vbo_file("[data]\n1\n", "x.vbo").error().text(),
              "No [column names] section found in VBO file");
    // Hour 24 and minute 60 are both out of range. The second row is needed because a failed row
    // is reported once more text follows it.
    EXPECT_EQ(
        read_vbo_file("[column names]\nsats time\n[data]\n1 246000\n2 1\n", "x.vbo").error().text(),
        "Invalid time format '246000' (expected HHMMSS.sss)");
    EXPECT_EQ(read_vbo_file("[channel units]\na\nb\nc\nd\n[column names]\nx y z\n", "x.vbo")
                  .error()
                  .text(),
              "Units count (4) doesn't match extra channels count (3)");
    // A failed row is reported once the text goes on after it.
    const auto bad_count =
        read_vbo_file("[column names]\nsats time\n[data]\n7sats 120000.00\n8 120000.04\n", "x.vbo");
    ASSERT_FALSE(bad_count);
    EXPECT_EQ(bad_count.error().text(),
              "Failed to parse numeric value '7sats' for column 'satellites'");
    const auto short_row = read_vbo_file(
        "[column names]\nsats time lat\n[data]\n8 120000.00\n8 120000.04 1\n", "x.vbo");
    ASSERT_FALSE(short_row);
    EXPECT_EQ(short_row.error().text(), "Missing data token for column 'latitude'");
}

}  // namespace
}  // namespace kelvanor::telemetry
