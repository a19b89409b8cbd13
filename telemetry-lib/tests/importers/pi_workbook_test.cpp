#include "telemetry-lib/telemetry_files/importers/pi/pi_workbook_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "telemetry_files/importers/pi/pi_workbook_sheets.hpp"
#include "telemetry_files/importers/pi/xls_workbook.hpp"

namespace kelvanor::telemetry {
namespace {

// Workbooks made once with LibreOffice from the .fods files beside them.
const std::string fixtures = std::string(KELVANOR_TEST_SOURCE_DIR) + "/fixtures/pi/";

WorkbookCell number(double value) {
    WorkbookCell cell;
    cell.kind = WorkbookCell::Kind::Float;
    cell.float_value = value;
    return cell;
}

WorkbookCell text(std::string value) {
    WorkbookCell cell;
    cell.kind = WorkbookCell::Kind::Text;
    cell.text = std::move(value);
    return cell;
}

const WorkbookCell empty{};

const WorkbookRows outing = {{text("Name"), text("Value")}, {text("Driver"), text("Kim")}};

std::string channel_error(const WorkbookRows& rows) {
    auto file = read_pi_workbook_channels("run.xls", outing, rows);
    return file ? std::string("read") : file.error().text();
}

std::string event_error(const WorkbookRows& rows) {
    auto events = read_pi_workbook_events(rows);
    return events ? std::string("read") : events.error().text();
}

TEST(PiWorkbook, ReadsAWorkbookFile) {
    auto file = read_pi_workbook(fixtures + "pi_workbook.xls");
    ASSERT_TRUE(file) << file.error().text();
    ASSERT_TRUE(*file);
    const TelemetryFile& loaded = **file;
    EXPECT_EQ(loaded.sample_count(), 3u);
    EXPECT_EQ(loaded.source(), TelemetrySource::Pi);
    EXPECT_EQ(loaded.display_name(), "pi_workbook.xls");
    EXPECT_DOUBLE_EQ(loaded.time_at_sample(2), 0.2) << "times are kept as they are";
    Metadata metadata = loaded.metadata();
    EXPECT_EQ(metadata.at("Driver"), "Kim");
    EXPECT_EQ(metadata.at("row_count"), "3");
    EXPECT_TRUE(loaded.has_channel(ChannelName("pi", "Speed")));
    EXPECT_TRUE(loaded.has_channel(ChannelName("pi", "Oil")));
    EXPECT_FALSE(loaded.channel_values_in(ChannelName("pi", "Oil"), 1, 1)->is_present(0));
    EXPECT_FALSE(loaded.has_channel(ChannelName("pi", "Note")));
    // The spreadsheet reader reports boolean cells as the integers 0 and 1.
    EXPECT_TRUE(loaded.has_channel(ChannelName("pi", "Flag")));
    EXPECT_TRUE(loaded.state_copy().source_units) << "the user chooses the units";
    EXPECT_EQ(loaded.events().size(), 2u);
    auto pit = loaded.events().find("pi:xls:event:2");
    ASSERT_TRUE(pit);
    EXPECT_EQ(pit->event_type, "Pit In");
    EXPECT_EQ(pit->text, "Box this lap\nSource: Driver");
    EXPECT_TRUE(loaded.events().find("pi:xls:event:4"));
}

TEST(PiWorkbook, OtherWorkbooksAreNoPiWorkbooks) {
    auto lower_case = read_pi_workbook(fixtures + "not_pi_workbook.xls");
    ASSERT_TRUE(lower_case);
    EXPECT_FALSE(*lower_case);
    auto unreadable = read_pi_workbook(fixtures + "not_pi_workbook.fods");
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().text().starts_with("Failed to read PI workbook: "));
}

TEST(PiWorkbook, ChannelDataChecks) {
    EXPECT_EQ(channel_error({}), "PI workbook Channel Data sheet is missing a Time column");
    EXPECT_EQ(channel_error({{text("Speed")}}),
              "PI workbook Channel Data sheet is missing a Time column");
    EXPECT_EQ(channel_error({{text("Time"), text(" Time ")}}),
              "PI workbook Channel Data sheet contains more than one Time column");
    EXPECT_EQ(channel_error({{text("Time"), text("A")}}),
              "PI workbook Channel Data sheet has no data rows");
    EXPECT_EQ(channel_error({{text("Time"), text("A")}, {text("0.5"), number(1)}}),
              "PI workbook Time value is missing or invalid at data row 2: 0.5");
    EXPECT_EQ(channel_error({{text("Time"), text("A")},
                             {number(0), number(1)},
                             {number(0.2), number(1)},
                             {number(0.1), number(1)}}),
              "PI workbook Time is not monotonically increasing at data row 4");
    EXPECT_EQ(channel_error({{text("Time"), text("A")},
                             {number(0), number(1)},
                             {number(0.1), number(1)},
                             {number(0.1), number(1)},
                             {number(0.2), number(1)}}),
              "read");
    EXPECT_EQ(channel_error({{text("Time"), text("Speed"), text("Speed")},
                             {number(0), number(1), text("x")}}),
              "PI workbook Channel Data sheet contains duplicate channel name Speed");
    EXPECT_EQ(channel_error({{text("Time"), text("A"), text("B")}, {number(0), text("x"), empty}}),
              "PI workbook Channel Data sheet has no numeric data columns");
    auto file = read_pi_workbook_channels(
        "run.xls", outing,
        {{text("Time"), text("speed"), text("Bad")}, {number(0), number(1), number(INFINITY)}});
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_TRUE(file->has_channel(ChannelName("pi", "speed")));
    EXPECT_FALSE(file->has_channel(ChannelName("pi", "Bad")));
}

TEST(PiWorkbook, EventDataChecks) {
    EXPECT_EQ(event_error({}), "read");
    EXPECT_EQ(event_error({{text("Time"), text("Message")}}),
              "Invalid PI workbook Event Data sheet: missing Name column");
    EXPECT_EQ(event_error({{text("Message")}}),
              "Invalid PI workbook Event Data sheet: missing Time column");
    EXPECT_EQ(event_error({{text("Time"), text("Name"), text(" Name")}}),
              "Invalid PI workbook Event Data sheet: duplicate Name column");
    EXPECT_EQ(event_error({{text("Time"), text("Name")}, {number(1), text(" ")}}),
              "Invalid PI workbook event at row 2: Name is missing");
    EXPECT_EQ(event_error({{text("Time"), text("Name")}, {empty, empty}, {text("abc"), text("x")}}),
              "Invalid PI workbook event at row 3: Time is missing or not a finite number: "
              "String(\"abc\")");
    EXPECT_EQ(
        event_error({{text("Time"), text("Name")}, {number(1), text("x")}, {number(2), text("x")}}),
        "read");
}

}  // namespace
}  // namespace kelvanor::telemetry
