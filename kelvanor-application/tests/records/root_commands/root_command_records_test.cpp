/*
 * Checks how command and read records are read from JSON and written back, running tables of cases
 * against one record type at a time. `reads` pairs an input with the full text it must come back
 * as, so filled-in defaults show up in the second string, while `fails` pairs an input with the
 * exact error message. Ids appear as `$1`, `$2` and `$3`, which must be replaced before the text
 * is JSON; a number repeated within a case means the same id. The tables sit in functions because
 * the reading tests and the schema comparison at the end share them.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::root_commands {
namespace {

using namespace kelvanor::application::testing;

// Pasted into inputs and expected outputs alike, so a case using it also proves that the channel
// choice comes back unchanged.
const std::string speed = R"({"predefined":"speed"})";
// A rule with its five keys written out. Nothing is left to a default, so the same text serves as
// input and as expected output.
const std::string no_filter =
    R"({"types":[],"text":"","min_value":null,"max_value":null,"unit":null})";
// The detector tables embed this whole object; the case that expects `script_revision` to be
// missing writes its own shorter one.
const std::string script = R"({"script":"e/brake.luau","script_revision":"r","arguments":{}})";

// The object form may leave out `name` and `activate`, which become null and true, but the array
// form has to give all four values in field order: `[3]` fails on its length and takes no
// defaults. Leaving out `activate` is not the same as sending null, since the field holds a plain
// boolean. Keys match by exact case, so `Name` is unknown.
const std::vector<RecordCase>& duplicate_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision":3,"target":$1})",
              R"({"expected_revision":3,"target":$1,"name":null,"activate":true})"),
        reads(R"([3,$1,"Copy",false])",
              R"({"expected_revision":3,"target":$1,"name":"Copy","activate":false})"),
        fails(R"({"expected_revision":3,"target":$1,"activate":null})",
              "invalid type: null, expected a boolean"),
        fails(R"({"target":$1})", "missing field `expected_revision`"),
        fails(R"({"expected_revision":3,"target":$1,"Name":"x"})",
              "unknown field `Name`, expected one of `expected_revision`, `target`, `name`, "
              "`activate`"),
        fails(R"([3])", "invalid length 1, expected struct Duplicate with 4 elements"),
    };
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // both tests that use the table.
    return cases;
}

// `configuration` is taken as raw JSON: an object and an array both come back untouched. It must
// be present, unlike `index`, which becomes null when absent and otherwise has to be zero or more.
const std::vector<RecordCase>& load_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision":1,"configuration":{"name":"A"}})",
            R"({"expected_revision":1,"configuration":{"name":"A"},"name":null,"index":null,"activate":true})"),
        reads(
            R"({"expected_revision":1,"configuration":[1],"index":2})",
            R"({"expected_revision":1,"configuration":[1],"name":null,"index":2,"activate":true})"),
        fails(R"({"expected_revision":1,"configuration":{},"index":-1})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"expected_revision":1})", "missing field `configuration`"),
    };
    return cases;
}

// The default height is held in single precision, so 0.2 comes back as 0.20000000298023224, the
// nearest float widened to double, while 0.5 is exact in binary and returns as 0.5. A changed
// default needs its widened value in the expected text. `axes` may be empty but not absent. A
// channel of 7 fits no accepted form, so the error names the enum and not the number.
const std::vector<RecordCase>& create_plot_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision":1,"page":$1,"axes":[{"name":"Speed","channels":[)" + speed +
                  "]}]}",
              R"({"expected_revision":1,"page":$1,"axes":[{"name":"Speed","channels":[)" + speed +
                  R"(]}],"height":0.20000000298023224,"index":null})"),
        reads(R"([1,$1,[],0.5,0])",
              R"({"expected_revision":1,"page":$1,"axes":[],"height":0.5,"index":0})"),
        fails(R"({"expected_revision":1,"page":$1,"axes":[{"name":"S","channels":[],"unit":1}]})",
              "unknown field `unit`, expected `name` or `channels`"),
        fails(R"({"expected_revision":1,"page":$1,"axes":[{"name":"S","channels":[7]}]})",
              "data did not match any variant of untagged enum ChannelChoice"),
        fails(R"({"expected_revision":1,"page":$1})", "missing field `axes`"),
    };
    return cases;
}

// The revision is an unsigned 64-bit integer, so 2.5 is refused and not rounded.
const std::vector<RecordCase>& remove_from_page_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"([2,$1,$2])", R"({"expected_revision":2,"page":$1,"target":$2})"),
        fails(R"([2,$1])", "invalid length 2, expected struct Remove with 3 elements"),
        fails(R"({"expected_revision":2.5,"page":$1,"target":$2})",
              "invalid type: floating point `2.5`, expected u64"),
    };
    return cases;
}

// An empty `order` passes at this level. The reader sees just the text, so whether the ids belong
// to the target cannot be settled here.
const std::vector<RecordCase>& reorder_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision":2,"target":$1,"order":[]})",
              R"({"expected_revision":2,"target":$1,"order":[]})"),
        reads(R"([2,$1,[$2,$3]])", R"({"expected_revision":2,"target":$1,"order":[$2,$3]})"),
        fails(R"({"expected_revision":2,"target":$1,"order":[],"all":true})",
              "unknown field `all`, expected one of `expected_revision`, `target`, `order`"),
    };
    return cases;
}

// Settings left out come back as null and not as some default value, which keeps "not mentioned"
// apart from a value that was sent. `smoothness` accepts an integer and widens it: 1 is written
// back as 1.0.
const std::vector<RecordCase>& trace_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision":2,"target":$1})",
            R"({"expected_revision":2,"target":$1,"channel":null,"smoothness":null,"display_unit":null})"),
        reads(R"({"expected_revision":2,"target":$1,"channel":)" + speed +
                  R"(,"smoothness":1,"display_unit":"automatic"})",
              R"({"expected_revision":2,"target":$1,"channel":)" + speed +
                  R"(,"smoothness":1.0,"display_unit":"automatic"})"),
        fails(R"({"expected_revision":2,"target":$1,"smoothness":"high"})",
              R"(invalid type: string "high", expected f64)"),
    };
    return cases;
}

// The array case gives eight values in field order with `row` ahead of `index`, so `$2` lands in
// `row` and 0 in `index`. Naming the same channel twice is accepted and both entries are kept.
// Five values are too few for an array, although the three lacking ones (`row`, `index` and
// `fraction`) have defaults in the object form: null, null and 0.25.
const std::vector<RecordCase>& create_widget_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision":1,"page":$1,"kind":"value"})",
            R"({"expected_revision":1,"page":$1,"kind":"value","channels":[],"settings":{},"row":null,"index":null,"fraction":0.25})"),
        reads(R"([1,$1,"scatter",[)" + speed + "," + speed + R"(],{"x":1},$2,0,0.5])",
              R"({"expected_revision":1,"page":$1,"kind":"scatter","channels":[)" + speed + "," +
                  speed + R"(],"settings":{"x":1},"row":$2,"index":0,"fraction":0.5})"),
        // Settings of any form are read; the widget kind refuses what is not an object.
        reads(
            R"({"expected_revision":1,"page":$1,"kind":"value","settings":[]})",
            R"({"expected_revision":1,"page":$1,"kind":"value","channels":[],"settings":[],"row":null,"index":null,"fraction":0.25})"),
        fails(R"([1,$1,"value",[],{}])",
              "invalid length 5, expected struct Create with 8 elements"),
    };
    return cases;
}

// A new detector is enabled unless the input says otherwise. The failing case shows that an error
// inside the nested script object surfaces with its own message, without a path leading to
// `script`.
const std::vector<RecordCase>& detector_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision":1,"page":$1,"script":)" + script + "}",
              R"({"expected_revision":1,"page":$1,"script":)" + script +
                  R"(,"enabled":true,"index":null})"),
        fails(R"({"expected_revision":1,"page":$1,"script":{"script":"e/a.luau"}})",
              "missing field `script_revision`"),
    };
    return cases;
}

// An absent `enabled` becomes null here, not true as when a detector is added, so a request that
// leaves it out stays distinct from one that switches the detector on.
const std::vector<RecordCase>& configure_detector_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision":1,"page":$1,"target":$2})",
              R"({"expected_revision":1,"page":$1,"target":$2,"enabled":null,"script":null})"),
        reads(R"([1,$1,$2,false,)" + script + "]",
              R"({"expected_revision":1,"page":$1,"target":$2,"enabled":false,"script":)" + script +
                  "}"),
    };
    return cases;
}

// Filters are published as a list of rules; one rule alone is still read as a list of it.
constexpr const char* one_rule_alone = "the schema tells of a list of rules only";

// Null and `[]` must stay apart in the output, since the empty list is a real value. The object
// holding just `types` is neither a list nor a whole rule, and the enum's message does not say
// which key is lacking. In the array form a null `show_markers` still has to be written out to
// keep `filters` in fourth place.
const std::vector<RecordCase>& markers_cases() {
    static const std::vector<RecordCase> cases = {
        // One filter counts as a list of one; null leaves the filters as they are.
        reads(R"({"expected_revision":1,"page":$1,"filters":)" + no_filter + "}",
              R"({"expected_revision":1,"page":$1,"show_markers":null,"filters":[)" + no_filter +
                  "]}",
              one_rule_alone),
        reads(R"({"expected_revision":1,"page":$1,"show_markers":true,"filters":[]})",
              R"({"expected_revision":1,"page":$1,"show_markers":true,"filters":[]})"),
        reads(R"({"expected_revision":1,"page":$1,"filters":null})",
              R"({"expected_revision":1,"page":$1,"show_markers":null,"filters":null})"),
        reads(R"([1,$1,null,[]])",
              R"({"expected_revision":1,"page":$1,"show_markers":null,"filters":[]})",
              positional_form),
        fails(R"([1,$1])", "invalid length 2, expected struct Markers with 4 elements"),
        fails(R"({"expected_revision":1,"page":$1,"filters":{"types":["brake"]}})",
              "data did not match any variant of untagged enum Saved"),
        fails(R"({"expected_revision":1,"page":$1,"hidden":true})",
              "unknown field `hidden`, expected one of `expected_revision`, `page`, "
              "`show_markers`, `filters`"),
    };
    return cases;
}

// `row` and `index` fall back to null in an object, yet the four-value array is refused: a
// trailing null must be written out.
const std::vector<RecordCase>& move_widget_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision":1,"target":$1,"page":$2})",
              R"({"expected_revision":1,"target":$1,"page":$2,"row":null,"index":null})"),
        fails(R"([1,$1,$2,null])", "invalid length 4, expected struct MoveWidget with 5 elements"),
    };
    return cases;
}

// The revision is optional for this read and comes after `page`, so `[$1,4,"summary"]` puts 4 in
// `expected_revision`.
const std::vector<RecordCase>& read_page_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"page":$1})", R"({"page":$1,"expected_revision":null,"detail":"full"})"),
        reads(R"([$1,4,"summary"])", R"({"page":$1,"expected_revision":4,"detail":"summary"})"),
        fails(R"({"page":$1,"detail":"brief"})",
              "unknown variant `brief`, expected `full` or `summary`"),
    };
    return cases;
}

// `reference` may be absent, a plain id, or an object with a source and a lap, and the object gets
// a null `snapshot` of its own. The string `lap` is no UUID, so it fits neither form. `start` and
// `end` are floating point, so 0 and 10 come back as 0.0 and 10.0, while `offset` and `limit` stay
// integers. `filters` must be given, though one rule without brackets is enough.
const std::vector<RecordCase>& query_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"page":$1,"detector":$2,"expected_revision":1,"source":$3,"start":0,"end":10,"offset":0,"limit":50,"filters":)" +
                no_filter + "}",
            R"({"page":$1,"detector":$2,"expected_revision":1,"source":$3,"snapshot":null,"reference":null,"start":0.0,"end":10.0,"offset":0,"limit":50,"filters":[)" +
                no_filter + "]}",
            one_rule_alone),
        reads(
            R"({"page":$1,"detector":$2,"expected_revision":1,"source":$3,"reference":$1,"start":0,"end":1,"offset":0,"limit":1,"filters":)" +
                no_filter + "}",
            R"({"page":$1,"detector":$2,"expected_revision":1,"source":$3,"snapshot":null,"reference":$1,"start":0.0,"end":1.0,"offset":0,"limit":1,"filters":[)" +
                no_filter + "]}",
            one_rule_alone),
        reads(
            R"({"page":$1,"detector":$2,"expected_revision":1,"source":$3,"reference":{"source":$3,"lap":$2},"start":0,"end":1,"offset":0,"limit":1,"filters":)" +
                no_filter + "}",
            R"({"page":$1,"detector":$2,"expected_revision":1,"source":$3,"snapshot":null,"reference":{"source":$3,"snapshot":null,"lap":$2},"start":0.0,"end":1.0,"offset":0,"limit":1,"filters":[)" +
                no_filter + "]}",
            one_rule_alone),
        fails(
            R"({"page":$1,"detector":$2,"expected_revision":1,"source":$3,"start":0,"end":1,"offset":0,"limit":1})",
            "missing field `filters`"),
        fails(
            R"({"page":$1,"detector":$2,"expected_revision":1,"source":$3,"reference":"lap","start":0,"end":1,"offset":0,"limit":1,"filters":[)" +
                no_filter + "]}",
            "data did not match any variant of untagged enum Reference", uuid_text),
    };
    return cases;
}

// Unlike a query, this record may be wholly empty: `{}` gives hidden markers, no filters and no
// detectors. Defaults also reach into lists, so a detector given with just a script is written
// back with `enabled` true.
const std::vector<RecordCase>& events_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", R"({"show_markers":false,"filters":[],"detectors":[]})"),
        reads(
            R"({"filters":{"types":[],"text":"lock","min_value":null,"max_value":null,"unit":null},"detectors":[{"script":)" +
                script + "}]}",
            R"({"show_markers":false,"filters":[{"types":[],"text":"lock","min_value":null,"max_value":null,"unit":null}],"detectors":[{"script":)" +
                script + R"(,"enabled":true}]})",
            one_rule_alone),
        fails(R"({"show_markers":true,"markers":[]})",
              "unknown field `markers`, expected one of `show_markers`, `filters`, `detectors`"),
    };
    return cases;
}

TEST(RootCommandRecords, PageCommandsFillTheirDefaultsAndRefuseUnknownKeys) {
    expect_record_cases<Record<DuplicatePage>>(duplicate_cases());
    expect_record_cases<Record<LoadPage>>(load_cases());
    // A null configuration and an absent one differ: null is kept as a value, absence is an error.
    expect_record_cases<Record<ReplacePage>>(
        {reads(R"([1,$1,null])", R"({"expected_revision":1,"target":$1,"configuration":null})"),
         fails(R"({"expected_revision":1,"target":$1})", "missing field `configuration`")});
}

TEST(RootCommandRecords, PlotAxisAndTraceCommandsReadBothForms) {
    expect_record_cases<Record<CreatePlot>>(create_plot_cases());
    expect_record_cases<Record<RemoveFromPage>>(remove_from_page_cases());
    expect_record_cases<Record<Reorder>>(reorder_cases());
    expect_record_cases<Record<ConfigureTrace>>(trace_cases());
    // `index` may be null but not left off the array, so `[1,$1,"Brake"]` is one value short.
    expect_record_cases<Record<AddAxis>>(
        {reads(R"([1,$1,"Brake",null])",
               R"({"expected_revision":1,"target":$1,"name":"Brake","index":null})"),
         fails(R"([1,$1,"Brake"])", "invalid length 3, expected struct Add with 4 elements")});
    // The channel is given by `system` and `channel` in place of the predefined form, which covers
    // a second shape of channel choice.
    expect_record_cases<Record<AddTrace>>(
        {reads(
             R"({"expected_revision":1,"target":$1,"channel":{"system":"ibt","channel":"Speed"}})",
             R"({"expected_revision":1,"target":$1,"channel":{"system":"ibt","channel":"Speed"},"index":null})"),
         fails(R"({"expected_revision":1,"target":$1})", "missing field `channel`")});
}

TEST(RootCommandRecords, WidgetCommandsTakeTheirDefaultChannelsSettingsAndWidth) {
    expect_record_cases<Record<CreateWidget>>(create_widget_cases());
    // A slot is an unsigned position, so -1 already fails while being read. The other settings are
    // null when absent, as for a trace.
    expect_record_cases<Record<ConfigureWidgetChannel>>(
        {reads(
             R"({"expected_revision":1,"target":$1,"slot":1})",
             R"({"expected_revision":1,"target":$1,"slot":1,"channel":null,"smoothness":null,"display_unit":null})"),
         fails(R"({"expected_revision":1,"target":$1,"slot":-1})",
               "invalid value: integer `-1`, expected usize")});
    // One wrong length is enough to pin the name used in messages, `Target`, and the count of
    // three fields.
    expect_record_cases<Record<WidgetTarget>>(
        {fails(R"([1,$1])", "invalid length 2, expected struct Target with 3 elements")});
}

TEST(RootCommandRecords, PageEventsAndTransfersReadTheirTables) {
    expect_record_cases<Record<AddDetector>>(detector_cases());
    expect_record_cases<Record<ConfigureDetector>>(configure_detector_cases());
    expect_record_cases<Record<Markers>>(markers_cases());
    expect_record_cases<Record<ReorderDetectors>>(
        {reads(R"([1,$1,[$2]])", R"({"expected_revision":1,"page":$1,"order":[$2]})")});
    // `index` is required here, whereas `MoveWidget` fills an absent one with null.
    expect_record_cases<Record<MoveRow>>(
        {reads(R"([1,$1,$2,0])", R"({"expected_revision":1,"target":$1,"page":$2,"index":0})"),
         fails(R"({"expected_revision":1,"target":$1,"page":$2})", "missing field `index`")});
    expect_record_cases<Record<MoveWidget>>(move_widget_cases());
}

TEST(RootCommandRecords, PageReadsQueriesAndComposedEventsReadTheirTables) {
    expect_record_cases<Record<ReadPage>>(read_page_cases());
    expect_record_cases<Record<Query>>(query_cases());
    expect_record_cases<Record<Events>>(events_cases());
    // A repeated key is tried outside the tables because the expected message carries a position
    // in the text. The second `show_markers` is refused, so neither value silently replaces the
    // other.
    const auto repeated =
        read_text_value<Record<Events>>(R"({"show_markers":true,"show_markers":false})");
    // Stops the test before `error()` is asked of a result that holds a value.
    ASSERT_FALSE(repeated.has_value());
    EXPECT_EQ(repeated.error(), "duplicate field `show_markers` at line 1 column 37");
}

// Absent `settings` become `{}`, but an explicit null is kept as null, so the default applies to
// absence alone. Each channel entry fills its own `smoothness` of 0.0 and empty `presentation`. An
// array with a third value is refused with a message about too many elements, not the one about a
// wrong struct length.
TEST(RootCommandRecords, ComposedAxesTakeEmptySettingsAndRefuseUnknownKeys) {
    expect_record_cases<Record<ComposedAxis>>({
        reads(R"({"channels":[{"channel":)" + speed + "}]}",
              R"({"settings":{},"channels":[{"channel":)" + speed +
                  R"(,"smoothness":0.0,"presentation":{}}]})"),
        reads(R"([null,[]])", R"({"settings":null,"channels":[]})"),
        fails(R"({"settings":{}})", "missing field `channels`"),
        fails(R"({"settings":{},"channels":[],"name":"A"})",
              "unknown field `name`, expected `settings` or `channels`"),
        fails(R"([{},[],1])", "invalid length 3, expected fewer elements in array"),
        fails(R"({"channels":[{"channel":)" + speed + R"(,"colour":1}]})",
              "unknown field `colour`, expected one of `channel`, `smoothness`, `presentation`"),
    });
}

// `expected_revision` and `target` are missing as well, yet the wrong type of `page` is what gets
// reported. Decoding wraps the reader's message unchanged in an `invalid_arguments` error, which
// callers can test by code.
TEST(RootCommandRecords, DecodingFailuresAreInvalidArguments) {
    const auto decoded =
        decode_operation_arguments<Record<RemoveFromPage>>(parse_input(R"({"page":1})"));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(decoded.error().message,
              "invalid type: integer `1`, expected a formatted UUID string");
}

// Runs each table function above against the schema of its record, so a case added to a table is
// compared here too. A new table has to be added to this list by hand. Records whose cases are
// written inside a test, such as `MoveRow` or `ComposedAxis`, are not compared.
TEST(RootCommandRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<DuplicatePage>>(duplicate_cases()),
        probe<Record<LoadPage>>(load_cases()),
        probe<Record<CreatePlot>>(create_plot_cases()),
        probe<Record<RemoveFromPage>>(remove_from_page_cases()),
        probe<Record<Reorder>>(reorder_cases()),
        probe<Record<ConfigureTrace>>(trace_cases()),
        probe<Record<CreateWidget>>(create_widget_cases()),
        probe<Record<AddDetector>>(detector_cases()),
        probe<Record<ConfigureDetector>>(configure_detector_cases()),
        probe<Record<Markers>>(markers_cases()),
        probe<Record<MoveWidget>>(move_widget_cases()),
        probe<Record<ReadPage>>(read_page_cases()),
        probe<Record<Query>>(query_cases()),
        probe<Record<Events>>(events_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::root_commands
