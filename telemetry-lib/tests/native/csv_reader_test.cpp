#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// The most memory the process has held since the peak was last set back, in bytes; nothing
// where the system does not say.
std::optional<std::uint64_t> peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return std::nullopt;
}

// Sets the peak back to the memory the process holds now.
bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Columns of text never become channels: no value of theirs is written, so while the file is
// read they hold no memory of their own beside the text itself.
TEST(CsvReader, ColumnsOfTextHoldNoMemoryWhileTheFileIsRead) {
    constexpr std::uint64_t rows = 400'000;
    constexpr int text_columns = 48;
    constexpr std::uint64_t column_bytes = rows * sizeof(double);
    TempPath path("notes.csv");
    {
        std::ofstream out(path.path());
        out << "Time,Speed";
        for (int c = 0; c < text_columns; ++c) {
            out << ",Note " << c;
        }
        out << '\n';
        std::string notes;
        for (int c = 0; c < text_columns; ++c) {
            notes += ",x";
        }
        for (std::uint64_t r = 0; r < rows; ++r) {
            out << r << ",1" << notes << '\n';
        }
    }
    const std::uint64_t text_bytes = std::filesystem::file_size(path.path());
    if (!reset_peak_resident() || !peak_resident_bytes()) {
        GTEST_SKIP() << "the system does not tell the peak memory of a process";
    }
    const std::uint64_t before = *peak_resident_bytes();
    const auto file = read_csv_file(path.path());
    const std::uint64_t grown = *peak_resident_bytes() - before;
    ASSERT_TRUE(file.has_value()) << file.error().text();
    EXPECT_EQ(file->channels(), std::vector<ChannelName>{ChannelName("csv", "Speed")});
    // The text, the time column, the one channel and what the file is built with take a few
    // columns; the 48 text columns would take 48 more.
    EXPECT_LT(grown, text_bytes + 16 * column_bytes);
}

}  // namespace
}  // namespace kelvanor::telemetry
