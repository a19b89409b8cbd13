/*
 * Pins the exact wording of the error texts. Each error type builds its own text, and
 * TelemetryFileError puts a prefix for the kind of file in front of the text of the error it
 * carries. The first test goes through the wrapper and the others call the inner types directly,
 * without that prefix. Comparison is letter for letter, so a change of wording has to be made here
 * too.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"

namespace kelvanor::telemetry {
namespace {

// A reader's own typed error, as the CSV or akln reader would wrap it.
class SampleReaderError final : public ReaderError {
  public:
    // Stands for a reader with an error class of its own. The wrapper knows it only through the
    // base class, so the text below must come from this override.
    std::string text() const override { return "CSV file has no rows"; }
};

TEST(TelemetryFileError, TextsOfEveryKind) {
    // Prefixes can stack: an IO failure in the IBT reader gives "IBT error: ", then "IO error: ",
    // then the message. Some kinds take their own error type, while wrapping takes a kind and a
    // shared pointer to a ReaderError. Native files are reported as KLN.
    const std::vector<std::pair<TelemetryFileError, std::string>> cases = {
        {TelemetryFileError::not_matching_any_file_type(), "Not matching any file type"},
        {TelemetryFileError::file_not_found(), "File not found"},
        {TelemetryFileError::ibt(IbtError::missing_required_channel("YawNorth or Yaw")),
         "IBT error: Missing required channel: YawNorth or Yaw"},
        {TelemetryFileError::ibt(IbtError::io("No such file or directory")),
         "IBT error: IO error: No such file or directory"},
        {TelemetryFileError::vbo(VboError::missing_data_token("rpm")),
         "VBO error: Missing data token for column 'rpm'"},
        {TelemetryFileError::native(NativeFileError::invalid_path()), "KLN error: Invalid Path"},
        {TelemetryFileError::native(NativeFileError::io_error("disk full")),
         "KLN error: IO Error: disk full"},
        {TelemetryFileError::wrapping(TelemetryFileError::Kind::Csv,
                                      std::make_shared<SampleReaderError>()),
         "CSV error: CSV file has no rows"},
        {TelemetryFileError::wrapping(TelemetryFileError::Kind::Akln,
                                      std::make_shared<ReaderErrorText>("bad frame")),
         "AKLN error: bad frame"},
        {TelemetryFileError::wrapping(TelemetryFileError::Kind::Pi,
                                      std::make_shared<ReaderErrorText>("x")),
         "PI error: x"},
        {TelemetryFileError::wrapping(TelemetryFileError::Kind::Lmu,
                                      std::make_shared<ReaderErrorText>("y")),
         "LMU error: y"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.text(), text);
    }
}

TEST(VboError, Texts) {
    // The first number is the count of units and the second the count of channels. Swapping the
    // arguments would still compile but give a false message.
    EXPECT_EQ(VboError::units_count_mismatch(3, 4).text(),
              "Units count (3) doesn't match extra channels count (4)");
    EXPECT_EQ(VboError::invalid_number("x1", "rpm").text(),
              "Failed to parse numeric value 'x1' for column 'rpm'");
    EXPECT_EQ(VboError::missing_data_token("rpm").text(), "Missing data token for column 'rpm'");
    EXPECT_EQ(VboError::invalid_time_format("12").text(),
              "Invalid time format '12' (expected HHMMSS.sss)");
    EXPECT_EQ(VboError::no_column_names_section().text(),
              "No [column names] section found in VBO file");
    EXPECT_EQ(VboError::invalid_file_format("no data").text(), "Invalid file format: no data");
}

TEST(NativeAndTrackErrors, Texts) {
    EXPECT_EQ(NativeFileError::invalid_input("bad").text(), "Invalid input: bad");
    // This text adds the closing full stop itself, so the detail is passed without one.
    EXPECT_EQ(TrackFileError::damaged("it ends early").text(),
              "The track file is damaged: it ends early.");
    // The version number passed in does not appear in the text.
    EXPECT_EQ(TrackFileError::newer_version(9).text(),
              "This track was saved by a newer version of Kelvanor. Update Kelvanor to open it.");
}

TEST(ExtendError, Texts) {
    // The file is named by a text label, and the channel is written as its system and name joined
    // by "::".
    EXPECT_EQ(ExtendError::missing_channel("1", ChannelName("GPS", "Speed")).text(),
              "Missing channel in file 1: GPS::Speed");
    EXPECT_EQ(ExtendError::type_mismatch(ChannelName("a", "b")).text(),
              "Type missmatch in channel a::b");
    EXPECT_EQ(ExtendError::mandatory_names_mismatch().text(),
              "Mandatory channel names do not match");
    EXPECT_EQ(ExtendError::no_video("lap.kln").text(), "File lap.kln doesn't have video");
    EXPECT_EQ(ExtendError::starts_before_end("2").text(),
              "File 2, starts before the file it would extend ends");
}

}  // namespace
}  // namespace kelvanor::telemetry
