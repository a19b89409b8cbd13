/*
 * Checks the records that describe edits by reading JSON text, writing it back and comparing, or
 * by matching the error message. The marks $1 to $3 are not JSON, so they have to be replaced
 * before a text is parsed; a mark repeated in the input and the expected output follows one
 * identifier through the record. Longer cases are joined from the shared texts for a version, a
 * trace and an axis. Lists held in functions serve both the reading tests and the schema test at
 * the end.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::command_edits {
namespace {

using namespace kelvanor::application::testing;

// Used for the before and after states of several edits. Both keys are required, but the view may
// be null.
const std::string version = R"({"model":{"rows":[]},"view":null})";

// Page and view accept any JSON, such as the numbers 1 and 2 in the replacement. By name,
// before_active may be absent and becomes null; in the array form it must hold its place, because
// elements are known only by position. With six elements the missing value is after_active at
// index 6, hence length 6. With seven, only the replacement at index 7 is absent, which is
// allowed. The messages call the struct Edit, not PageStructureEdit.
const std::vector<RecordCase>& page_edit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"page":{"name":"A"},"view":{},"insert":true,"before_order":[],"after_order":[$1],"after_active":$1,"note":"x"})",
            R"({"page":{"name":"A"},"view":{},"insert":true,"before_order":[],"after_order":[$1],"before_active":null,"after_active":$1,"replacement":null})"),
        reads(
            R"([{},{},false,[$1],[],$1,null,{"page":1,"view":2}])",
            R"({"page":{},"view":{},"insert":false,"before_order":[$1],"after_order":[],"before_active":$1,"after_active":null,"replacement":{"page":1,"view":2}})"),
        fails(R"({"page":{},"view":{},"insert":true,"before_order":[]})",
              "missing field `after_order`"),
        fails(R"([{},{},false])", "invalid length 3, expected struct Edit with 8 elements"),
        // Only the replaced page may be left off the positional form.
        reads(
            R"([{},null,true,[],[$1],null,$1])",
            R"({"page":{},"view":null,"insert":true,"before_order":[],"after_order":[$1],"before_active":null,"after_active":$1,"replacement":null})",
            positional_form),
        fails(R"([{},null,true,[],[$1],null])",
              "invalid length 6, expected struct Edit with 8 elements"),
        fails(
            R"({"page":{},"view":{},"insert":true,"before_order":[],"after_order":[],"replacement":{"page":1}})",
            "missing field `view`"),
    };
    return cases;
}

// A zoom holds exactly two numbers, and one or three give different messages. Whole numbers are
// written back with a decimal point, 12 as 12.0, and absent optional members come back as null.
const std::vector<RecordCase>& coordinates_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"axis":"distance","value":12})",
              R"({"axis":"distance","value":12.0,"visible":null,"zoom":null,"comparison":null})"),
        reads(R"({"axis":"time","value":0,"zoom":[1.5,9]})",
              R"({"axis":"time","value":0.0,"visible":null,"zoom":[1.5,9.0],"comparison":null})"),
        fails(R"({"axis":"time","value":0,"zoom":[1.5]})",
              "invalid length 1, expected a tuple of size 2"),
        fails(R"({"axis":"time","value":0,"zoom":[1,2,3]})",
              "invalid length 3, expected fewer elements in array"),
        fails(R"({"axis":"lap","value":0})",
              "unknown variant `lap`, expected one of `time`, `distance`, `track_distance`"),
    };
    return cases;
}

// An entry without source or kind gets null and recorded_or_live_lap. Both offsets come back as
// decimals, 0 as 0.0, while color_index stays the integer 2. Giving one offset does not make the
// other optional.
const std::vector<RecordCase>& selection_edit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"before":{"entries":[]},"after":{"entries":[{"id":$1,"color_index":2,"time_offset_seconds":0,"distance_offset_meters":1.5}],"reference":$1}})",
            R"({"before":{"entries":[],"reference":null,"highlighted":null,"fullscreen":null},"after":{"entries":[{"source":null,"id":$1,"kind":"recorded_or_live_lap","color_index":2,"time_offset_seconds":0.0,"distance_offset_meters":1.5}],"reference":$1,"highlighted":null,"fullscreen":null}})"),
        fails(
            R"({"before":{"entries":[]},"after":{"entries":[{"id":$1,"color_index":2,"time_offset_seconds":0}]}})",
            "missing field `distance_offset_meters`"),
    };
    return cases;
}

// The place moved to is given as an array inside a record read by name. $3, $2 and 1 fill page,
// row and index in that order; the marks are swapped against the from place, so a mix-up of page
// and row would show.
const std::vector<RecordCase>& transfer_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"target":$1,"from":{"page":$2,"row":$3,"index":0},"to":[$3,$2,1],"before":[)" +
                version + R"(],"after":[]})",
            R"({"target":$1,"from":{"page":$2,"row":$3,"index":0},"to":{"page":$3,"row":$2,"index":1},"before":[)" +
                version + R"(],"after":[]})",
            positional_form),
        fails(R"({"target":$1,"from":{"page":$2,"row":$3},"to":{},"before":[],"after":[]})",
              "missing field `index`"),
    };
    return cases;
}

TEST(CommandEditRecords, PageEditsSkipUnknownKeysAndNameEveryMissingOne) {
    expect_record_cases<Record<PageStructureEdit>>(page_edit_cases());
    expect_record_cases<Record<PageEventsEdit>>(
        {reads(R"({"before":)" + version + R"(,"after":)" + version +
                   R"(,"invalidate_detectors":true})",
               R"({"before":)" + version + R"(,"after":)" + version +
                   R"(,"invalidate_detectors":true})"),
         fails(R"({"before":)" + version + R"(,"after":{"model":1}})", "missing field `view`")});
    expect_record_cases<Record<PageSettingsEdit>>(
        {fails(R"({"before":)" + version + "}", "missing field `after`")});
}

TEST(CommandEditRecords, TraceAndTransferEditsKeepTheirVersions) {
    // Absent previous and next traces become null. The failing case lacks many members, yet the
    // error is about the index, because a bad value is reported as soon as it is read.
    expect_record_cases<Record<TraceEdit>>(
        {reads(
             R"({"axis":$1,"target":$2,"index":0,"reorder":true,"order_before":[$2],"order_after":[$2],"before":)" +
                 version + R"(,"after":)" + version + "}",
             R"({"axis":$1,"target":$2,"index":0,"reorder":true,"previous":null,"next":null,"order_before":[$2],"order_after":[$2],"before":)" +
                 version + R"(,"after":)" + version + "}"),
         fails(R"({"axis":$1,"target":$2,"index":-1})",
               "invalid value: integer `-1`, expected usize")});
    expect_record_cases<Record<WidgetTransferEdit>>(transfer_cases());
    // The array order is row, from, to, source index, destination index, before, after. The
    // indexes 0 and 2 differ, so a swap would show.
    expect_record_cases<Record<RowTransferEdit>>({reads(
        R"([$1,$2,$3,0,2,[],[]])",
        R"({"row":$1,"from":$2,"to":$3,"source_index":0,"destination_index":2,"before":[],"after":[]})")});
}

// The saved trace and axis are spelled out with their nulls and decimals, so the same text serves
// as input and as expected output. Their ids are $ marks, so the texts are usable only inside a
// case.
const std::string saved_trace =
    R"({"id":$3,"channel":{"Base":"Speed"},"display_unit_override":null,"fill_opacity":0.0,"smoothness":0.5,"line_style":"Dashed","point_radius":1.0,"show_value":true})";
const std::string saved_axis =
    R"({"id":$2,"name":"S","color_index":0,"show_grid":null,"logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"channels":[]})";

// A previous axis holding just a name fails on color_index, although its id is missing too. The
// plot "x" fails on its length of 1 before the absent members come into play.
const std::vector<RecordCase>& axis_edit_cases() {
    static const std::vector<RecordCase> cases = {
        // An axis leaving the plot; the extra key is skipped and the absent entering axis is none.
        reads(R"({"plot":$1,"target":$2,"index":1,"reorder":false,"previous":)" + saved_axis +
                  R"(,"order_before":[$2],"order_after":[],"before":)" + version + R"(,"after":)" +
                  version + R"(,"note":1})",
              R"({"plot":$1,"target":$2,"index":1,"reorder":false,"previous":)" + saved_axis +
                  R"(,"next":null,"order_before":[$2],"order_after":[],"before":)" + version +
                  R"(,"after":)" + version + "}"),
        fails(
            R"({"plot":$1,"target":$2,"index":0,"reorder":false,"order_before":[],"order_after":[],"after":)" +
                version + "}",
            "missing field `before`"),
        fails(R"({"plot":"x","target":$2})", "UUID parsing failed: invalid length: found 1"),
        fails(R"({"plot":$1,"target":$2,"index":0,"reorder":false,"previous":{"name":"S"}})",
              "missing field `color_index`"),
    };
    return cases;
}

// Null and absent give different errors here: a null previous is a wrong type, an absent next is a
// missing field.
const std::vector<RecordCase>& widget_channel_edit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"target":$1,"slot":2,"kind":"scatter","previous":)" + saved_trace +
                  R"(,"next":)" + saved_trace + R"(,"before":)" + version + R"(,"after":)" +
                  version + R"(,"extra":true})",
              R"({"target":$1,"slot":2,"kind":"scatter","previous":)" + saved_trace +
                  R"(,"next":)" + saved_trace + R"(,"before":)" + version + R"(,"after":)" +
                  version + "}"),
        // Unlike the trace and axis edits, both sides of a channel slot must be there.
        fails(R"({"target":$1,"slot":2,"kind":"scatter","previous":null})",
              "invalid type: null, expected struct PersistedTelemetryPlotChannel"),
        fails(R"({"target":$1,"slot":2,"kind":"scatter","previous":)" + saved_trace + "}",
              "missing field `next`"),
        fails(R"({"target":$1,"slot":-1})", "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

TEST(CommandEditRecords, AxisAndWidgetChannelEditsReadTheSavedFormOfEachSide) {
    expect_record_cases<Record<AxisEdit>>(axis_edit_cases());
    expect_record_cases<Record<WidgetChannelEdit>>(widget_channel_edit_cases());
}

TEST(CommandEditRecords, CursorSelectionAndSettingEditsReadTheirStates) {
    expect_record_cases<Record<Coordinates>>(coordinates_cases());
    expect_record_cases<Record<LapSelectionEdit>>(selection_edit_cases());
    // Written in full, null members included, so that it comes back unchanged on either side of
    // the edit.
    const std::string at =
        R"({"axis":"time","value":1.0,"visible":null,"zoom":null,"comparison":null})";
    expect_record_cases<Record<CursorAxisEdit>>(
        {reads(R"({"before":)" + at + R"(,"after":)" + at + R"(,"context":{"source":$1}})",
               R"({"before":)" + at + R"(,"after":)" + at + R"(,"context":{"source":$1}})"),
         fails(R"({"before":)" + at + R"(,"after":)" + at + "}", "missing field `context`")});
    // The two sides may hold different setting names: Fuel is only in after, as when a setting is
    // added. A unit without a value is not a setting.
    expect_record_cases<Record<ScriptSettingsEdit>>(
        {reads(R"({"before":{},"after":{"Fuel":{"value":2,"unit":"l"}}})",
               R"({"before":{},"after":{"Fuel":{"value":2.0,"unit":"l"}}})"),
         fails(R"({"before":{"Fuel":{"unit":"l"}},"after":{}})", "missing field `value`")});
}

// Only the six types whose cases sit in a shared function are probed; the inline cases above are
// checked by reading alone.
TEST(CommandEditRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<PageStructureEdit>>(page_edit_cases()),
        probe<Record<Coordinates>>(coordinates_cases()),
        probe<Record<LapSelectionEdit>>(selection_edit_cases()),
        probe<Record<WidgetTransferEdit>>(transfer_cases()),
        probe<Record<AxisEdit>>(axis_edit_cases()),
        probe<Record<WidgetChannelEdit>>(widget_channel_edit_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::command_edits
