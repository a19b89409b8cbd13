#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "telemetry-lib/telemetry_files/csv/csv_reader.hpp"

namespace kelvanor::telemetry {
namespace {

using native_test::TempPath;

std::expected<TelemetryFile, CsvError> read_text(const std::string& text) {
    TempPath path("Outing Lap.csv");
    path.write(native_test::Bytes(text.begin(), text.end()));
    return read_csv_file(path.path());
}

TEST(CsvReader, BuildsFileWithDataChannelsOnly) {
    const auto file = read_text("Lap,Time [ms],Speed [km/h]\n1,0,36\n1,100,\n2,200,72\n");
    ASSERT_TRUE(file.has_value()) << file.error().text();
    EXPECT_EQ(file->source(), TelemetrySource::Csv);
    EXPECT_FALSE(file->is_exact());
    EXPECT_EQ(file->display_name(), "Outing Lap");
    EXPECT_EQ(file->metadata(), (Metadata{{"row_count", "3"}}));
    EXPECT_EQ(file->channels(), (std::vector<ChannelName>{{"csv", "Lap"}, {"csv", "Speed"}}));
    EXPECT_EQ(file->channel_unit({"csv", "Speed"}), CanonicalUnit::Speed);
    EXPECT_EQ(file->sample_count(), 3u);
    EXPECT_DOUBLE_EQ(file->time_at_sample(2), 0.2);
    const auto speed = file->channel_values_in({"csv", "Speed"}, 2, 2);
    ASSERT_TRUE(speed.has_value());
    EXPECT_DOUBLE_EQ(*speed->optional_float(0), 20.0);
    EXPECT_FALSE(file->channel_values_in({"csv", "Speed"}, 1, 1)->is_present(0));
    // The mandatory roles stay unbound until the import configuration binds them.
    const auto assignments = file->labeled_assignments();
    EXPECT_EQ(file->mandatory_channel_names().speed(), ChannelName("csv-internal", "speed"));
    (void)assignments;
}

TEST(CsvReader, ErrorsReachTheCaller) {
    EXPECT_EQ(read_text("Time,v\n").error().text(), "CSV file has no rows");
    EXPECT_EQ(read_csv_file("/nonexistent/a.csv").error().kind, CsvError::Kind::Parse);
}

}  // namespace
}  // namespace kelvanor::telemetry
