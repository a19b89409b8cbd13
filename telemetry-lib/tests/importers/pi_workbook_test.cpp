/*
 * Checks the reading of Pi workbooks at two levels. Rows built in memory go straight to the
 * channel and event readers, which makes the rules for headings, times and names quick to state.
 * Fixture files and workbooks written on the spot go through the whole path, so they also cover
 * cell decoding, sheet placement and the choice of reader. Channel and event errors name a sheet
 * row counted from 1, with the headings included, so the expected numbers depend on where a sheet
 * begins.
 */
#include "telemetry-lib/telemetry_files/importers/pi/pi_workbook_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "lmu_fixture.hpp"
#include "support/xls_workbook_writing.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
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

// A default cell serves as a blank one.
const WorkbookCell empty{};

const WorkbookRows outing = {{text("Name"), text("Value")}, {text("Driver"), text("Kim")}};

// Gives "read" on success, so accepted and refused rows can share one form of comparison. The
// outing rows are the same valid ones each time, which leaves the channel rows as the cause of an
// error.
std::string channel_error(const WorkbookRows& rows) {
    auto file = read_pi_workbook_channels("run.xls", outing, rows);
    return file ? std::string("read") : file.error().text();
}

std::string event_error(const WorkbookRows& rows) {
    // With nothing but the rows set, the headings count as sheet row 1 and the first event as row
    // 2.
    auto events = read_pi_workbook_events({.rows = rows});
    return events ? std::string("read") : events.error().text();
}

TEST(PiWorkbook, ReadsAWorkbookFile) {
    auto file = read_pi_workbook(fixtures + "pi_workbook.xls");
    ASSERT_TRUE(file) << file.error().text();
    // The result has two layers: the outer one holds an error when the workbook cannot be read,
    // the inner one is empty when it is no Pi workbook. Both need checking before the double
    // dereference below.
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
    // A missing value stays absent instead of being filled from its neighbours. The index counts
    // from the start of the requested range, so 0 means sample 1 here.
    EXPECT_FALSE(loaded.channel_values_in(ChannelName("pi", "Oil"), 1, 1)->is_present(0));
    EXPECT_FALSE(loaded.has_channel(ChannelName("pi", "Note")));
    // LibreOffice writes its boolean cells as the numbers 1 and 0.
    EXPECT_TRUE(loaded.has_channel(ChannelName("pi", "Flag")));
    EXPECT_TRUE(loaded.state_copy().source_units) << "the user chooses the units";
    EXPECT_EQ(loaded.events().size(), 2u);
    // Identities carry the row on the sheet, not a running count, so the two events are 2 and 4.
    auto pit = loaded.events().find("pi:xls:event:2");
    ASSERT_TRUE(pit);
    EXPECT_EQ(pit->event_type, "Pit In");
    EXPECT_EQ(pit->text, "Box this lap\nSource: Driver");
    EXPECT_TRUE(loaded.events().find("pi:xls:event:4"));
}

using testing::XlsFixtureCell;
using testing::XlsFixtureSheet;

// The three sheets of a small workbook, each placed at the given first cell.
// The sheet's extent covers an empty row and column after the cells.
std::vector<XlsFixtureSheet> placed_sheets(std::uint16_t first_row, std::uint16_t first_column) {
    auto cell = [](auto value) { return XlsFixtureCell::of(value); };
    return {
        {"Outing Information",
         first_row,
         first_column,
         {{cell("Name"), cell("Value")}, {cell("Driver"), cell("Kim")}}},
        {"Channel Data",
         first_row,
         first_column,
         {{cell("Time"), cell("Speed"), {}},
          {cell(0.0), cell(10.0), {}},
          {cell(0.1), cell(11.0), {}},
          {{}, {}, {}}}},
        {"Event Data",
         first_row,
         first_column,
         {{cell("Time"), cell("Name")}, {cell(12.5), cell("Pit In")}, {cell(13.0), {}}}},
    };
}

// A sheet may begin anywhere: its used range starts at its first cell, and
// events are named and reported by their rows' numbers on the sheet.
TEST(PiWorkbook, SheetsMayBeginBelowAndRightOfTheFirstCell) {
    // first_row counts from 0 but messages count from 1. With first_row 3 the headings are on row
    // 4, Pit In is on row 5 and the nameless event on row 6.
    struct Case {
        std::uint16_t first_row;
        std::uint16_t first_column;
        std::string pit_identity;
        std::string event_error;
    };
    for (const Case& c : std::vector<Case>{
             {0, 0, "pi:xls:event:2", "Invalid PI workbook event at row 3: Name is missing"},
             {3, 2, "pi:xls:event:5", "Invalid PI workbook event at row 6: Name is missing"},
         }) {
        std::vector<XlsFixtureSheet> sheets = placed_sheets(c.first_row, c.first_column);
        const std::string name = "placed_" + std::to_string(c.first_row) + ".xls";
        // The last event has no name, and that single row refuses the whole file, good channels
        // included.
        auto failed =
            open_telemetry_file(testing::write_xls_workbook(testing::temporary_path(name), sheets));
        ASSERT_FALSE(failed) << c.first_row;
        EXPECT_EQ(failed.error().text(), "PI error: " + c.event_error);

        // sheets[2] is Event Data. Without its nameless last row the same workbook opens.
        sheets[2].rows.pop_back();
        auto file =
            open_telemetry_file(testing::write_xls_workbook(testing::temporary_path(name), sheets));
        ASSERT_TRUE(file) << c.first_row << ": " << file.error().text();
        // The blank row inside the sheet's extent adds no third sample.
        EXPECT_EQ(file->sample_count(), 2u);
        EXPECT_DOUBLE_EQ(file->time_at_sample(1), 0.1);
        EXPECT_TRUE(file->has_channel(ChannelName("pi", "Speed")));
        EXPECT_EQ(file->metadata().at("Driver"), "Kim");
        EXPECT_TRUE(file->events().find(c.pit_identity)) << c.first_row;
    }
}

// Writes a real workbook and opens it, so the cells pass through the decoder and errors carry the
// prefix that open_telemetry_file puts in front.
std::string workbook_outcome(const std::string& name, const std::vector<XlsFixtureSheet>& sheets) {
    auto file =
        open_telemetry_file(testing::write_xls_workbook(testing::temporary_path(name), sheets));
    return file ? std::string("read") : file.error().text();
}

// Boolean and error cells are cells of their own kinds, not the numbers 0
// and 1, and formulas give their cached results.
TEST(PiWorkbook, BooleanErrorAndFormulaCellsKeepTheirKinds) {
    auto cell = [](auto value) { return XlsFixtureCell::of(value); };
    const XlsFixtureSheet outing_sheet{"Outing Information", 0, 0, {{cell("Name"), cell("Value")}}};
    const XlsFixtureSheet channels{
        "Channel Data",
        0,
        0,
        {{cell("Time"), cell("Speed"), cell("Flag"), cell("Fault"), cell("Sum"), cell("Check")},
         {cell(0.0), cell(10.0), XlsFixtureCell::boolean(true), cell(1.0),
          XlsFixtureCell::formula_number(2.5), XlsFixtureCell::formula_bool(false)},
         {cell(0.1), cell(11.0), XlsFixtureCell::boolean(false), XlsFixtureCell::error(0x07),
          XlsFixtureCell::formula_number(3.5), XlsFixtureCell::formula_bool(true)}}};
    // No Event Data sheet is passed and the file still opens, so that sheet is optional.
    auto file = open_telemetry_file(testing::write_xls_workbook(
        testing::temporary_path("kinds.xls"), {outing_sheet, channels}));
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_TRUE(file->has_channel(ChannelName("pi", "Speed")));
    EXPECT_FALSE(file->has_channel(ChannelName("pi", "Flag")));
    // One error cell is enough to drop the column, although its other value is a number.
    EXPECT_FALSE(file->has_channel(ChannelName("pi", "Fault")));
    EXPECT_FALSE(file->has_channel(ChannelName("pi", "Check")));
    auto sum = file->channel_values_in(ChannelName("pi", "Sum"), 0, 1);
    ASSERT_TRUE(sum);
    EXPECT_DOUBLE_EQ(*sum->value_as_float(1), 3.5);

    struct Case {
        std::string name;
        XlsFixtureCell time;
        std::string channel_error;
        std::string event_error;
    };
    // Booleans and errors are each tried as a stored cell and as a formula result, since a time
    // must be refused in either form.
    for (const Case& c : std::vector<Case>{
             {"true", XlsFixtureCell::boolean(true), "at data row 2: TRUE", "Bool(true)"},
             {"false", XlsFixtureCell::formula_bool(false), "at data row 2: FALSE", "Bool(false)"},
             {"div0", XlsFixtureCell::error(0x07), "at data row 2: #DIV/0!", "Error(#DIV/0!)"},
             {"na", XlsFixtureCell::formula_error(0x2A), "at data row 2: #N/A", "Error(#N/A)"},
         }) {
        XlsFixtureSheet bad_time = channels;
        // This is the Time cell of the first data row. The headings are row 1, so the message says
        // row 2.
        bad_time.rows[1][0] = c.time;
        EXPECT_EQ(workbook_outcome("time-" + c.name + ".xls", {outing_sheet, bad_time}),
                  "PI error: PI workbook Time value is missing or invalid " + c.channel_error);
        const XlsFixtureSheet events{
            "Event Data", 0, 0, {{cell("Time"), cell("Name")}, {c.time, cell("Pit In")}}};
        // The channels are the good ones here, which leaves the event sheet as the cause. The two
        // readers spell the same cell differently: TRUE in a channel error, Bool(true) in an event
        // error.
        EXPECT_EQ(workbook_outcome("event-" + c.name + ".xls", {outing_sheet, channels, events}),
                  "PI error: Invalid PI workbook event at row 2: Time is missing or not a "
                  "finite number: " +
                      c.event_error);
    }
}

TEST(PiWorkbook, OtherWorkbooksAreNoPiWorkbooks) {
    // Being some other workbook is a success with an empty value, which the opener can report as
    // no match. A file that is no xls workbook at all is an error.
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
    // Headings are trimmed before they are compared, so the padded one is a second Time column.
    EXPECT_EQ(channel_error({{text("Time"), text(" Time ")}}),
              "PI workbook Channel Data sheet contains more than one Time column");
    EXPECT_EQ(channel_error({{text("Time"), text("A")}}),
              "PI workbook Channel Data sheet has no data rows");
    // Text that looks like a number is not converted; a time has to be a numeric cell.
    EXPECT_EQ(channel_error({{text("Time"), text("A")}, {text("0.5"), number(1)}}),
              "PI workbook Time value is missing or invalid at data row 2: 0.5");
    EXPECT_EQ(channel_error({{text("Time"), text("A")},
                             {number(0), number(1)},
                             {number(0.2), number(1)},
                             {number(0.1), number(1)}}),
              "PI workbook Time is not monotonically increasing at data row 4");
    // Equal neighbouring times are accepted, while the step back from 0.2 to 0.1 above is refused.
    EXPECT_EQ(channel_error({{text("Time"), text("A")},
                             {number(0), number(1)},
                             {number(0.1), number(1)},
                             {number(0.1), number(1)},
                             {number(0.2), number(1)}}),
              "read");
    // The second Speed holds text and would give no channel, yet its repeated heading still
    // refuses the sheet.
    EXPECT_EQ(channel_error({{text("Time"), text("Speed"), text("Speed")},
                             {number(0), number(1), text("x")}}),
              "PI workbook Channel Data sheet contains duplicate channel name Speed");
    EXPECT_EQ(channel_error({{text("Time"), text("A"), text("B")}, {number(0), text("x"), empty}}),
              "PI workbook Channel Data sheet has no numeric data columns");
    // An infinite value costs its own column, not the file, as long as another numeric column
    // remains.
    auto file = read_pi_workbook_channels(
        "run.xls", outing,
        {{text("Time"), text("speed"), text("Bad")}, {number(0), number(1), number(INFINITY)}});
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_TRUE(file->has_channel(ChannelName("pi", "speed")));
    EXPECT_FALSE(file->has_channel(ChannelName("pi", "Bad")));
}

TEST(PiWorkbook, EventDataChecks) {
    // No rows means no events, unlike Channel Data, where the same input is an error.
    EXPECT_EQ(event_error({}), "read");
    EXPECT_EQ(event_error({{text("Time"), text("Message")}}),
              "Invalid PI workbook Event Data sheet: missing Name column");
    // With both columns absent, Time is the one reported.
    EXPECT_EQ(event_error({{text("Message")}}),
              "Invalid PI workbook Event Data sheet: missing Time column");
    EXPECT_EQ(event_error({{text("Time"), text("Name"), text(" Name")}}),
              "Invalid PI workbook Event Data sheet: duplicate Name column");
    EXPECT_EQ(event_error({{text("Time"), text("Name")}, {number(1), text(" ")}}),
              "Invalid PI workbook event at row 2: Name is missing");
    // The blank row is skipped but still counted, so the bad time is on row 3.
    EXPECT_EQ(event_error({{text("Time"), text("Name")}, {empty, empty}, {text("abc"), text("x")}}),
              "Invalid PI workbook event at row 3: Time is missing or not a finite number: "
              "String(\"abc\")");
    // Event names may repeat.
    EXPECT_EQ(
        event_error({{text("Time"), text("Name")}, {number(1), text("x")}, {number(2), text("x")}}),
        "read");
}

}  // namespace
}  // namespace kelvanor::telemetry
