// Page commands, page lifecycle and layout arguments, and the published pages
// the services read back before they act.
#include <gtest/gtest.h>

#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/state/state_records.hpp"
#include "kelvanor-application/records/workspace/page_actions.hpp"
#include "kelvanor-application/records/workspace/page_edits.hpp"
#include "kelvanor-application/records/workspace/workspace_state.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// The tail of the unknown-key message for page settings. It lists the keys in the order of the
// message, so a key added to the settings has to be added here too.
const char* const settings_keys =
    "expected one of `column_widths_rems`, `files_collapsed`, `video_collapsed`, `show_sectors`";

// With three known keys the message says "expected one of" and lists them; records with two keys
// say "`a` or `b`", and those with one key just name it. The key `color` is refused for its name,
// whatever its value.
const std::vector<RecordCase>& rename_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 4, "target": $1, "name": "Laps", "color": 1})",
              "unknown field `color`, expected one of `expected_revision`, `target`, `name`"),
        reads(R"({"expected_revision": 4, "target": $1, "name": ""})",
              R"({"expected_revision":4,"target":$1,"name":""})"),
    };
    return cases;
}

// A configure command has to carry `settings`, and null does not pass for an empty patch. Column
// widths come as exactly three numbers, so [20, 60] is refused with "invalid length 2".
const std::vector<RecordCase>& configure_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 4, "target": $1})", "missing field `settings`"),
        fails(R"({"expected_revision": 4, "target": $1, "settings": null})",
              "invalid type: null, expected struct PageSettingsPatch"),
        fails(
            R"({"expected_revision": 4, "target": $1, "settings": {"column_widths_rems": [20, 60]}})",
            "invalid length 2, expected an array of length 3"),
    };
    return cases;
}

// `operation` selects the variant, and the remaining keys are checked against that variant alone:
// `name` belongs to `rename_page` but is unknown to `select_page`, whose only key is `target`. In
// the array form the first element is the operation and the rest follow in field order, while the
// output is an object again. The action has no revision of its own, so `expected_revision` is
// refused here.
const std::vector<RecordCase>& page_action_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"operation": "select_page", "target": $1})",
              R"({"operation":"select_page","target":$1})"),
        fails(R"({"target": $1})", "missing field `operation`"),
        fails(R"({"operation": "select", "target": $1})",
              "unknown variant `select`, expected one of `select_page`, `rename_page`, "
              "`reorder_pages`, `configure_page`"),
        fails(R"({"operation": "select_page", "target": $1, "name": "x"})",
              "unknown field `name`, expected `target`"),
        reads(R"(["rename_page", $1, "Laps"])",
              R"({"operation":"rename_page","target":$1,"name":"Laps"})", positional_form),
        fails(R"({"operation": "select_page", "target": $1, "expected_revision": 3})",
              "unknown field `expected_revision`, expected `target`"),
    };
    return cases;
}

// Strictness changes with depth. At the page level `items`, `expanded` and `column` are dropped,
// but inside `settings` the unknown `zoom` is refused. Four widths give "expected fewer elements
// in array", a different message from the one for too few. `rows` is unsigned, so -1 is refused
// while reading.
const std::vector<RecordCase>& page_state_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"id": $1, "name": "P", "rows": 2, "items": [1], "expanded": {}, "column": "x",
                "settings": {"column_widths_rems": [1, 2, 3], "files_collapsed": false, "video_collapsed": true, "show_sectors": false}})",
            R"({"id":$1,"name":"P","rows":2,"settings":{"column_widths_rems":[1.0,2.0,3.0],"files_collapsed":false,"video_collapsed":true,"show_sectors":false}})",
            "the schema describes the page's own keys"),
        fails(
            R"({"id": $1, "name": "P", "rows": 2, "settings": {"column_widths_rems": [1, 2, 3], "files_collapsed": false, "video_collapsed": true, "show_sectors": false, "zoom": 1}})",
            std::string("unknown field `zoom`, ") + settings_keys),
        fails(
            R"({"id": $1, "name": "P", "rows": 2, "settings": {"column_widths_rems": [1, 2, 3, 4], "files_collapsed": false, "video_collapsed": true, "show_sectors": false}})",
            "invalid length 4, expected fewer elements in array"),
        fails(
            R"({"id": $1, "name": "P", "rows": -1, "settings": {"column_widths_rems": [1, 2, 3], "files_collapsed": false, "video_collapsed": true, "show_sectors": false}})",
            "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

// `kind` decides which keys are needed. A select edit may omit both sides, which are then written
// as null, whereas a reorder with only `before` is refused for its missing `after`.
const std::vector<RecordCase>& page_edit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"kind": "select"})", R"({"kind":"select","before":null,"after":null})"),
        fails(R"({"kind": "reorder", "before": []})", "missing field `after`"),
    };
    return cases;
}

// Leaving keys out gives defaults: `settings` becomes an empty patch and `activate` becomes true,
// so a new page is activated unless the caller says otherwise. The default covers absence only,
// and an explicit null for `settings` is still refused.
const std::vector<RecordCase>& create_page_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 7, "name": "Laps"})",
              R"({"expected_revision":7,"name":"Laps","settings":{},"activate":true})"),
        fails(R"({"expected_revision": 7, "name": "Laps", "settings": null})",
              "invalid type: null, expected struct PageSettingsPatch"),
        fails(R"({"expected_revision": 7, "name": "Laps", "select": true})",
              "unknown field `select`, expected one of `expected_revision`, `name`, `settings`, "
              "`activate`"),
    };
    return cases;
}

// The reader checks the shape of each size but not its range: the fraction 1 is written as 1.0 and
// -1 as -1.0, so code that uses the sizes cannot take a successful read as proof of a positive
// fraction. An unknown key inside one entry, such as `min`, refuses the whole command.
const std::vector<RecordCase>& layout_resize_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 2, "target": $1, "sizes": [{"id": $2, "fraction": 1}]})",
              R"({"expected_revision":2,"target":$1,"sizes":[{"id":$2,"fraction":1.0}]})"),
        fails(
            R"({"expected_revision": 2, "target": $1, "sizes": [{"id": $2, "fraction": 0.5, "min": 0.1}]})",
            "unknown field `min`, expected `id` or `fraction`"),
        reads(R"({"expected_revision": 2, "target": $1, "sizes": [{"id": $2, "fraction": -1}]})",
              R"({"expected_revision":2,"target":$1,"sizes":[{"id":$2,"fraction":-1.0}]})"),
    };
    return cases;
}

// The refusal of `chart` spells out the eleven accepted kinds in order, so adding, renaming or
// moving a kind changes this text. `parent` cannot simply be left out: its absence is an error,
// not read as null.
const std::vector<RecordCase>& layout_item_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"id": $1, "parent": $2, "kind": "chart", "name": "a", "fraction": 1})",
              "unknown variant `chart`, expected one of `plot`, `widget_row`, `value`, `table`, "
              "`histogram`, `scatter`, `track_map`, `events`, `axis`, `trace`, `stint`"),
        fails(R"({"id": $1, "kind": "plot", "name": "a", "fraction": 1})",
              "missing field `parent`"),
    };
    return cases;
}

// Only `id` is required. Absent `expanded` and `items` are written as null, and the extra `name`
// is dropped, which is why that row has a note about the schema.
const std::vector<RecordCase>& navigation_page_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id": $1})", R"({"id":$1,"expanded":null,"items":null})"),
        reads(R"({"id": $1, "expanded": null, "name": "P"})",
              R"({"id":$1,"expanded":null,"items":null})",
              "the schema describes the page's own keys"),
        fails(R"({"expanded": $2, "items": []})", "missing field `id`"),
    };
    return cases;
}

// Null and an empty list stay distinct for `features`: {} gives null, while [] is kept as [].
// `allow_older` defaults to false when absent but refuses null, although `snapshot_id` accepts it.
// A single feature name must still be wrapped in a list.
const std::vector<RecordCase>& state_inspect_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({})", R"({"snapshot_id":null,"allow_older":false,"features":null})"),
        reads(R"({"features": []})", R"({"snapshot_id":null,"allow_older":false,"features":[]})"),
        reads(R"({"snapshot_id": null, "allow_older": true})",
              R"({"snapshot_id":null,"allow_older":true,"features":null})"),
        fails(R"({"allow_older": null})", "invalid type: null, expected a boolean"),
        fails(R"({"features": "telemetry"})",
              R"(invalid type: string "telemetry", expected a sequence)"),
    };
    return cases;
}

// Page actions and page edits go through `TaggedEnum` because a key in the object, `operation` or
// `kind`, names their variant; the others are plain records with one fixed set of keys.
TEST(PageAndLayoutArgumentsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<workspace::Rename>>(rename_cases());
    expect_record_cases<Record<workspace::Configure>>(configure_cases());
    expect_record_cases<TaggedEnum<workspace::PageAction>>(page_action_cases());
    expect_record_cases<Record<workspace::PageState>>(page_state_cases());
    expect_record_cases<TaggedEnum<workspace::PageEdit>>(page_edit_cases());
    expect_record_cases<Record<pages::Create>>(create_page_cases());
    expect_record_cases<Record<layout::Resize>>(layout_resize_cases());
    expect_record_cases<Record<layout::LayoutItem>>(layout_item_cases());
    expect_record_cases<Record<navigation::Page>>(navigation_page_cases());
    expect_record_cases<Record<state::Inspect>>(state_inspect_cases());
}

// Covers the six tables of command arguments. Page states, page edits, layout items and navigation
// pages are checked against their readers only, so a change to their rows does not reach this
// test.
TEST(PageAndLayoutArgumentsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<workspace::Rename>>(rename_cases()),
        probe<Record<workspace::Configure>>(configure_cases()),
        probe<TaggedEnum<workspace::PageAction>>(page_action_cases()),
        probe<Record<pages::Create>>(create_page_cases()),
        probe<Record<layout::Resize>>(layout_resize_cases()),
        probe<Record<state::Inspect>>(state_inspect_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
