/*
 * Pins how workspace, page, layout, navigation and link records are read from JSON and written
 * back, including the exact text of read errors. Each record type has a list of cases: a readable
 * one pairs an input with the text it is written back as, and a failing one pairs an input with
 * its message. One test runs the lists through the readers and writers, and another hands many of
 * the same lists to the schema check, so a case added to a shared list counts in both. A separate
 * test writes a full published page and reads it back through the narrower page records.
 * Placeholders such as $1 stand for quoted ids.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/context_links/context_link_records.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/workspace/page_actions.hpp"
#include "kelvanor-application/records/workspace/page_edits.hpp"
#include "kelvanor-application/records/workspace/workspace_state.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// The strings at namespace scope are initialized in the order they are defined, so this one must
// stay above page_state, which is built from it. The case lists are static inside functions and
// are built on first call, after these strings exist.
const std::string settings =
    R"({"column_widths_rems": [1, 2, 3], "files_collapsed": false, "video_collapsed": true, "show_sectors": true})";
// The same settings as they are written back: no spaces, and the whole-number widths become floats
// such as 1.0.
const std::string settings_written =
    R"({"column_widths_rems":[1.0,2.0,3.0],"files_collapsed":false,"video_collapsed":true,"show_sectors":true})";

// A record also reads from an array holding its members in declared order, as the second case
// shows. All four settings are required here. A width list of the wrong length fails with
// different words depending on the side: two elements are reported against the expected three,
// while four are reported as too many.
const std::vector<RecordCase>& page_settings_cases() {
    static const std::vector<RecordCase> cases = {
        reads(settings, settings_written),
        reads(
            "[[21.5, 40, 20], true, false, false]",
            R"({"column_widths_rems":[21.5,40.0,20.0],"files_collapsed":true,"video_collapsed":false,"show_sectors":false})"),
        fails(
            R"({"column_widths_rems": [1, 2], "files_collapsed": false, "video_collapsed": true, "show_sectors": true})",
            "invalid length 2, expected an array of length 3"),
        fails(
            R"({"column_widths_rems": [1, 2, 3, 4], "files_collapsed": false, "video_collapsed": true, "show_sectors": true})",
            "invalid length 4, expected fewer elements in array"),
        fails(
            R"({"column_widths_rems": [1, 2, 3], "files_collapsed": false, "video_collapsed": true})",
            "missing field `show_sectors`"),
    };
    return cases;
}

// In a patch each setting may be missing, and null means the same as missing: neither is written
// back. The array form may stop early too, so [null, true] sets files_collapsed, the second
// member. With [true] the value lands on the widths and fails as a non-array. Unknown keys are
// refused, not skipped.
const std::vector<RecordCase>& patch_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", "{}"),
        reads("[]", "{}"),
        reads(R"({"files_collapsed": null, "show_sectors": false})", R"({"show_sectors":false})"),
        reads("[null, true]", R"({"files_collapsed":true})"),
        fails("[true]", "invalid type: boolean `true`, expected an array of length 3"),
        fails(R"({"name": "x"})",
              "unknown field `name`, expected one of `column_widths_rems`, `files_collapsed`, "
              "`video_collapsed`, `show_sectors`"),
    };
    return cases;
}

// For a record with two members the unknown-key message reads expected A or B; records with more
// members say expected one of. The revision is unsigned, so -3 fails on its value and not on its
// type.
const std::vector<RecordCase>& reorder_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 3, "order": [$1, $2]})",
              R"({"expected_revision":3,"order":[$1,$2]})"),
        fails(R"({"expected_revision": 3, "pages": []})",
              "unknown field `pages`, expected `expected_revision` or `order`"),
        fails(R"({"expected_revision": -3, "order": []})",
              "invalid value: integer `-3`, expected u64"),
    };
    return cases;
}

// The operation key selects the variant, and in array form it is the first element. The counts in
// the length errors leave that element out: ["configure_page", $1] has length 1 and the
// four-element array has length 3, both against 2 members. Unknown keys are refused, and the
// operation key is not listed among the expected ones. An id given as $U is read and written back
// in the form of $1.
const std::vector<RecordCase>& page_action_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"operation": "configure_page", "target": $1, "settings": {}})",
              R"({"operation":"configure_page","target":$1,"settings":{}})"),
        reads(R"(["configure_page", $1, {"show_sectors": true}])",
              R"({"operation":"configure_page","target":$1,"settings":{"show_sectors":true}})"),
        fails(
            R"(["configure_page", $1])",
            "invalid length 1, expected struct variant PageAction::ConfigurePage with 2 elements"),
        fails(R"(["configure_page", $1, {}, 4])",
              "invalid length 3, expected 2 elements in sequence"),
        // The widths are read from the action's held content, where a longer array counts the
        // elements in sequence as a record's does.
        fails(
            R"({"operation": "configure_page", "target": $1, "settings": {"column_widths_rems": [20, 40, 20, 4]}})",
            "invalid length 4, expected 3 elements in sequence"),
        fails(R"(["configure_page", $1, {"column_widths_rems": [20, 40]}])",
              "invalid length 2, expected an array of length 3"),
        fails(R"({"target": $1})", "missing field `operation`"),
        fails(R"({"operation": "delete_page"})",
              "unknown variant `delete_page`, expected one of `select_page`, `rename_page`, "
              "`reorder_pages`, `configure_page`"),
        fails(R"({"operation": "configure_page", "target": $1, "settings": {}, "name": "x"})",
              "unknown field `name`, expected `target` or `settings`"),
        fails(R"({"operation": "configure_page", "target": 5, "settings": {}})",
              "invalid type: integer `5`, expected a formatted UUID string"),
        fails(R"({"operation": "configure_page", "settings": {}})", "missing field `target`"),
        reads(R"({"operation": "rename_page", "target": $1, "name": "Laps"})",
              R"({"operation":"rename_page","target":$1,"name":"Laps"})"),
        reads(R"({"operation": "select_page", "target": $U})",
              R"({"operation":"select_page","target":$1})"),
        reads(R"({"operation": "reorder_pages", "order": []})",
              R"({"operation":"reorder_pages","order":[]})"),
    };
    return cases;
}

// A u64 refuses 3.0 even though its value is whole. With three members the message for an unknown
// key lists them all. The array form takes revision, target and name in that order.
const std::vector<RecordCase>& rename_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 1, "target": $1, "name": "x", "activate": true})",
              "unknown field `activate`, expected one of `expected_revision`, `target`, `name`"),
        fails(R"({"expected_revision": 3.0, "target": $1, "name": "x"})",
              "invalid type: floating point `3.0`, expected u64", whole_float),
        reads(R"([1, $1, "x"])", R"({"expected_revision":1,"target":$1,"name":"x"})"),
    };
    return cases;
}

// These cases run against the select record, which has a revision and a target and no settings.
const std::vector<RecordCase>& select_configure_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 1, "page": $1})",
              "unknown field `page`, expected `expected_revision` or `target`"),
        reads(R"({"expected_revision": 1, "target": $1})",
              R"({"expected_revision":1,"target":$1})"),
    };
    return cases;
}

// Settings must be present even though an empty patch is accepted: {} reads and changes nothing,
// while leaving the key out fails.
const std::vector<RecordCase>& configure_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 1, "target": $1})", "missing field `settings`"),
        reads(R"({"expected_revision": 1, "target": $1, "settings": {}})",
              R"({"expected_revision":1,"target":$1,"settings":{}})"),
    };
    return cases;
}

// An empty list of actions reads, so reading alone does not demand any work in a batch. An error
// inside an action comes out with that action's own message and no mention of its place in the
// list.
const std::vector<RecordCase>& batch_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1, "actions": []})",
              R"({"expected_revision":1,"actions":[]})"),
        fails(R"({"expected_revision": 1, "actions": {}})",
              "invalid type: map, expected a sequence"),
        fails(R"({"expected_revision": 1, "actions": [{"operation": "x"}]})",
              "unknown variant `x`, expected one of `select_page`, `rename_page`, `reorder_pages`, "
              "`configure_page`"),
    };
    return cases;
}

// One page text serves several records. It carries the union of what they need, and each record
// keeps its own members and skips the rest.
const std::string page_state = R"({"id": $1, "name": "A", "rows": 2, "settings": )" + settings +
                               R"(, "items": [], "expanded": null})";

// Unknown keys are skipped at both levels: name on the workspace, items and expanded on the page.
// A missing active_page is written back as null. In the failing case the empty settings would not
// read either, but reading stops at rows, which comes first.
const std::vector<RecordCase>& workspace_state_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"revision": 4, "pages": [)" + page_state +
                  R"(], "active_page": null, "name": "w"})",
              R"({"revision":4,"pages":[{"id":$1,"name":"A","rows":2,"settings":)" +
                  settings_written + R"(}],"active_page":null})"),
        reads(R"({"revision": 4, "pages": []})", R"({"revision":4,"pages":[],"active_page":null})"),
        fails(R"({"revision": 4, "pages": [{"id": $1, "name": "A", "rows": -1, "settings": {}}]})",
              "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

// The same input page read for creating and removing pages. It is written with rows after
// settings, and empty_configuration, missing from the input, comes back as false.
const std::vector<RecordCase>& pages_workspace_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"revision": 4, "pages": [)" + page_state + "]}",
              R"({"revision":4,"pages":[{"id":$1,"name":"A","settings":)" + settings_written +
                  R"(,"rows":2,"empty_configuration":false}],"active_page":null})"),
    };
    return cases;
}

// Navigation keeps the id, the expanded item and the items, and drops name, rows and settings. The
// one-element page [$1] is reported as length 2, not 1: expanded, the second member, may be left
// off, but items, the third, must stand.
const std::vector<RecordCase>& navigation_state_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"revision": 4, "pages": [)" + page_state + "]}",
            R"({"revision":4,"pages":[{"id":$1,"expanded":null,"items":[]}],"active_page":null})"),
        fails(R"({"revision": 4})", "missing field `pages`"),
        fails(R"({"revision": 4, "pages": [[$1]]})",
              "invalid length 2, expected struct Page with 3 elements"),
    };
    return cases;
}

// An unknown key is skipped here, but the settings must be there and are read in full, unlike the
// optional patch taken when a page is created.
const std::vector<RecordCase>& empty_page_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id": $1, "name": "A", "settings": )" + settings + R"(, "extra": 1})",
              R"({"id":$1,"name":"A","settings":)" + settings_written + "}"),
        fails(R"({"id": $1, "name": "A"})", "missing field `settings`"),
    };
    return cases;
}

// The two active ids may be missing when keys are used and are then written as null. The array
// form has no such leniency and needs all six elements, so four are refused. A boolean in quotes
// is not converted.
const std::vector<RecordCase>& page_change_cases() {
    const std::string page = R"({"id": $1, "name": "A", "settings": )" + settings + "}";
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"page": )" + page + R"(, "insert": true, "before_order": [], "after_order": [$1]})",
            R"({"page":{"id":$1,"name":"A","settings":)" + settings_written +
                R"(},"insert":true,"before_order":[],"after_order":[$1],"before_active":null,"after_active":null})"),
        fails("[" + page + ", true, [], []]",
              "invalid length 4, expected struct PageChange with 6 elements"),
        fails(
            R"({"page": )" + page + R"(, "insert": "true", "before_order": [], "after_order": []})",
            "invalid type: string \"true\", expected a boolean"),
    };
    return cases;
}

// Missing members get defaults: settings become an empty patch and activate becomes true. Null is
// not the same as missing for activate and is refused. The array form may stop before activate,
// which then takes its default as well.
const std::vector<RecordCase>& pages_create_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 2, "name": "Laps"})",
              R"({"expected_revision":2,"name":"Laps","settings":{},"activate":true})"),
        reads(R"({"expected_revision": 2, "name": "Laps", "activate": false})",
              R"({"expected_revision":2,"name":"Laps","settings":{},"activate":false})"),
        fails(R"({"expected_revision": 2, "name": "Laps", "activate": null})",
              "invalid type: null, expected a boolean"),
        reads(
            R"([2, "Laps", {"show_sectors": false}])",
            R"({"expected_revision":2,"name":"Laps","settings":{"show_sectors":false},"activate":true})"),
    };
    return cases;
}

// The text x has no hyphens, so the failure is about its length of 1 and not about the number of
// groups.
const std::vector<RecordCase>& remove_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 2, "target": "x"})",
              "UUID parsing failed: invalid length: found 1", uuid_text),
        reads(R"({"expected_revision": 2, "target": $1})",
              R"({"expected_revision":2,"target":$1})"),
    };
    return cases;
}

// A bare list of edits, each chosen by its kind key. With keys, a select may omit both sides,
// which are written back as null; in array form both must stand, so ["select"] alone has length 0.
// Kinds are case-sensitive. Where target and after are both missing, target is named, being the
// first in member order. Edits skip unknown keys, as the note on the reorder shows, but the
// settings patches inside a configure edit refuse them.
const std::vector<RecordCase>& page_edits_cases() {
    static const std::vector<RecordCase> cases = {
        reads("[]", "[]"),
        reads(R"([{"kind": "select"}])", R"([{"kind":"select","before":null,"after":null}])"),
        fails(R"([["select"]])",
              "invalid length 0, expected struct variant PageEdit::Select with 2 elements"),
        fails(R"([{"kind": "rename", "target": $1, "before": "a"}])", "missing field `after`"),
        fails(R"([{"kind": "rename", "before": "a"}])", "missing field `target`"),
        fails(
            R"([{"kind": "Rename"}])",
            "unknown variant `Rename`, expected one of `select`, `rename`, `reorder`, `configure`"),
        fails(R"([{"kind": 4}])", "invalid type: integer `4`, expected variant identifier"),
        fails(R"([{"before": null}])", "missing field `kind`"),
        fails(R"([["reorder", [], [], []]])", "invalid length 3, expected 2 elements in sequence"),
        reads(R"([{"kind": "reorder", "before": [$1], "after": [$1], "note": {"x": 1}}])",
              R"([{"kind":"reorder","before":[$1],"after":[$1]}])"),
        fails(R"([{"kind": "configure", "target": $1, "before": {"x": 1}, "after": {}}])",
              "unknown field `x`, expected one of `column_widths_rems`, `files_collapsed`, "
              "`video_collapsed`, `show_sectors`"),
        reads(R"([{"kind": "configure", "target": $1, "before": {}, "after": {}}])",
              R"([{"kind":"configure","target":$1,"before":{},"after":{}}])"),
        fails("{}", "invalid type: map, expected a sequence"),
        fails(R"(["select"])",
              "invalid type: string \"select\", expected internally tagged enum PageEdit"),
    };
    return cases;
}

// A layout item with one unknown key, which the written form below drops; the whole-number
// fraction comes back as 1.0.
const std::string item =
    R"({"id": $1, "parent": $2, "kind": "widget_row", "name": "Row", "fraction": 1, "extra": 0})";
const std::string item_written =
    R"({"id":$1,"parent":$2,"kind":"widget_row","name":"Row","fraction":1.0})";

// Missing items are written as null, which keeps them apart from an empty list. In array form the
// column may be left off but the items may not: [$1, "A", null] reads and [$1, "A"] fails at
// length 2. A column that is present must carry both its fraction and its items. The kind widget
// fails because it is not among the listed names.
const std::vector<RecordCase>& layout_page_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id": $1, "name": "A", "extra": [1]})",
              R"({"id":$1,"name":"A","items":null,"column":null})"),
        reads(R"([$1, "A", null])", R"({"id":$1,"name":"A","items":null,"column":null})"),
        fails(R"([$1, "A"])", "invalid length 2, expected struct LayoutPage with 4 elements"),
        fails(R"({"id": $1, "name": "A", "column": {"items": []}})",
              "missing field `video_fraction`"),
        reads(R"({"id": $1, "name": "A", "items": [)" + item +
                  R"(], "column": {"video_fraction": 1, "items": []}})",
              R"({"id":$1,"name":"A","items":[)" + item_written +
                  R"(],"column":{"video_fraction":1.0,"items":[]}})"),
        fails(R"({"id": $1, "name": "A", "column": {"video_fraction": "half", "items": []}})",
              "invalid type: string \"half\", expected f32"),
        fails(
            R"({"id": $1, "name": "A", "items": [{"id": $1, "parent": $2, "kind": "widget", "name": "", "fraction": 1}]})",
            "unknown variant `widget`, expected one of `plot`, `widget_row`, `value`, `table`, "
            "`histogram`, `scatter`, "
            "`track_map`, `events`, `axis`, `trace`, `stint`"),
    };
    return cases;
}

// Nested entries can use the array form too: [$2, 0.25] is an id and a fraction. 0.25 is exact in
// binary and comes back unchanged, while 0.1 is rounded to the nearest f32 and appears as
// 0.10000000149011612 once widened. An unknown key at the top level is skipped.
const std::vector<RecordCase>& geometry_change_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"([$1, true, false, [[$2, 0.25]], [{"id": $2, "fraction": 0.1}]])",
            R"({"container":$1,"widgets":true,"reorder":false,"before":[{"id":$2,"fraction":0.25}],"after":[{"id":$2,"fraction":0.10000000149011612}]})"),
        fails(R"([$1, true, false, []])",
              "invalid length 4, expected struct GeometryChange with 5 elements"),
        reads(
            R"({"container": $1, "widgets": false, "reorder": true, "before": [], "after": [], "x": 1})",
            R"({"container":$1,"widgets":false,"reorder":true,"before":[],"after":[]})"),
    };
    return cases;
}

// The strictness reaches the nested sizes: an extra key inside one size is refused. An empty list
// of sizes reads.
const std::vector<RecordCase>& resize_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1, "target": $1, "sizes": []})",
              R"({"expected_revision":1,"target":$1,"sizes":[]})"),
        fails(
            R"({"expected_revision": 1, "target": $1, "sizes": [{"id": $2, "fraction": 1, "x": 0}]})",
            "unknown field `x`, expected `id` or `fraction`"),
    };
    return cases;
}

// The page may be missing when keys are used, and null means none. In array form its place must be
// filled, so [null] reads and [] fails.
const std::vector<RecordCase>& layout_inspect_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", R"({"page":null})"),
        reads("[null]", R"({"page":null})"),
        fails("[]", "invalid length 0, expected struct Inspect with 1 element"),
    };
    return cases;
}

// Unknown keys are skipped. Read directly, missing pages give the plain missing-field text.
const std::vector<RecordCase>& snapshot_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"revision": 1, "pages": [], "more": true})", R"({"revision":1,"pages":[]})"),
        fails(R"({"revision": 1})", "missing field `pages`"),
    };
    return cases;
}

// With keys just the page is required, and the four other members are written back as null. The
// array form needs all five, even where they are null.
const std::vector<RecordCase>& view_change_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"page": $1})",
              R"({"page":$1,"before":null,"after":null,"before_active":null,"after_active":null})"),
        fails(R"({"before": null})", "missing field `page`"),
        fails(R"([$1, null, null, null])",
              "invalid length 4, expected struct ViewChange with 5 elements"),
    };
    return cases;
}

// The target may be missing and is written as null, while sources must be present, though it may
// be empty. The three-element array fails because sources is the fourth member.
const std::vector<RecordCase>& links_create_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1, "page": $1, "sources": []})",
              R"({"expected_revision":1,"page":$1,"target":null,"sources":[]})"),
        fails(R"({"expected_revision": 1, "page": $1})", "missing field `sources`"),
        fails(R"([1, $1, null])", "invalid length 3, expected struct Create with 4 elements"),
    };
    return cases;
}

// The bad letter is the last of 36 characters. Positions are counted from zero, so it is reported
// at 35.
const std::vector<RecordCase>& navigation_target_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 1, "target": "6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6g"})",
              "UUID parsing failed: invalid character: found `g` at 35", uuid_text),
        reads(R"({"expected_revision": 1, "target": $1})",
              R"({"expected_revision":1,"target":$1})"),
    };
    return cases;
}

// This text leaves its object open so that each case can append further keys and the closing
// brace. Being a local, it is rebuilt on each call, while the static list takes its contents on
// the first call.
const std::vector<RecordCase>& published_page_cases() {
    const std::string head = R"({"id": $1, "name": "A", "rows": 2, "settings": )" + settings;
    // The written counterpart, open as well. The settings must be the written form here, or the
    // compact output would not match.
    const std::string head_written =
        R"({"id":$1,"name":"A","rows":2,"settings":)" + settings_written;
    // Array elements follow the member order id, name, rows, settings, items, configurations,
    // empty_configuration, expanded, column. The seven-element case therefore stops just before
    // expanded and fails, while the eight-element one drops just the column. The last case lacks
    // several members, yet the negative rows is what gets reported.
    static const std::vector<RecordCase> cases = {
        // A key of the page's own is skipped; the items, expanded item and column stay none:
        // the items are then written null and the column is left out.
        reads(
            head + R"(, "configurations": [{"a": 1}, null], "empty_configuration": false, "x": 1})",
            head_written +
                R"(,"items":null,"configurations":[{"a":1},null],"empty_configuration":false,"expanded":null})"),
        reads(
            head + R"(, "items": [)" + item +
                R"(], "configurations": [], "empty_configuration": true, "expanded": $2, "column": {"video_fraction": 0.5, "items": []}})",
            head_written + R"(,"items":[)" + item_written +
                R"(],"configurations":[],"empty_configuration":true,"expanded":$2,"column":{"video_fraction":0.5,"items":[]}})"),
        // In the array form only the column may be left off; the items and the expanded
        // item must stand, null for none.
        reads(
            R"([$1, "A", 2, )" + settings + R"(, null, [], false, null])",
            head_written +
                R"(,"items":null,"configurations":[],"empty_configuration":false,"expanded":null})",
            positional_form),
        fails(R"([$1, "A", 2, )" + settings + R"(, null, [], false])",
              "invalid length 7, expected struct PublishedPage with 9 elements"),
        fails(head + R"(, "empty_configuration": true})", "missing field `configurations`"),
        fails(head + R"(, "configurations": []})", "missing field `empty_configuration`"),
        // The page settings inside refuse a key of their own.
        fails(
            R"({"id": $1, "name": "A", "rows": 0, "settings": {"column_widths_rems": [1, 2, 3], "files_collapsed": false, "video_collapsed": true, "show_sectors": true, "x": 1}})",
            "unknown field `x`, expected one of `column_widths_rems`, `files_collapsed`, "
            "`video_collapsed`, `show_sectors`"),
        fails(R"({"id": $1, "name": "A", "rows": -1})",
              "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

// Each list is paired with the codec that reads it. Records go through Record, the page action
// through TaggedEnum because its operation key picks the variant, and the edit list through its
// own PageEdits codec. A new list has no effect until it is paired here.
TEST(WorkspaceRecordsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<workspace::PageSettings>>(page_settings_cases());
    expect_record_cases<Record<workspace::PageSettingsPatch>>(patch_cases());
    expect_record_cases<Record<workspace::Reorder>>(reorder_cases());
    expect_record_cases<TaggedEnum<workspace::PageAction>>(page_action_cases());
    expect_record_cases<Record<workspace::Rename>>(rename_cases());
    expect_record_cases<Record<workspace::Select>>(select_configure_cases());
    expect_record_cases<Record<workspace::Configure>>(configure_cases());
    expect_record_cases<Record<workspace::Batch>>(batch_cases());
    expect_record_cases<Record<workspace::WorkspaceState>>(workspace_state_cases());
    expect_record_cases<Record<pages::Workspace>>(pages_workspace_cases());
    expect_record_cases<Record<navigation::State>>(navigation_state_cases());
    expect_record_cases<Record<pages::EmptyPage>>(empty_page_cases());
    expect_record_cases<Record<pages::PageChange>>(page_change_cases());
    expect_record_cases<Record<pages::Create>>(pages_create_cases());
    expect_record_cases<Record<pages::Remove>>(remove_cases());
    expect_record_cases<workspace::PageEdits>(page_edits_cases());
    expect_record_cases<Record<layout::LayoutPage>>(layout_page_cases());
    expect_record_cases<Record<workspace::PublishedPage>>(published_page_cases());
    expect_record_cases<Record<layout::GeometryChange>>(geometry_change_cases());
    expect_record_cases<Record<layout::Resize>>(resize_cases());
    expect_record_cases<Record<layout::Inspect>>(layout_inspect_cases());
    expect_record_cases<Record<layout::LayoutSnapshot>>(snapshot_cases());
    expect_record_cases<Record<navigation::ViewChange>>(view_change_cases());
    expect_record_cases<Record<context_links::Create>>(links_create_cases());
    expect_record_cases<Record<navigation::Target>>(navigation_target_cases());
}

// The published page is read back by narrower records, each taking only its own members: what
// the page publishes must read as every one of them, with and without its layout items, and with
// and without its side column.
TEST(WorkspaceRecordsTest, APublishedPageReadsAsEveryNarrowerPageRecord) {
    const Uuid page = *parse_uuid("6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f");
    const Uuid row = *parse_uuid("0b1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f");
    // The item names the page as its parent, as an item directly on the page does.
    const layout::LayoutItem item{.id = row,
                                  .parent = page,
                                  .kind = layout::LayoutKind::plot,
                                  .name = "Speed",
                                  .fraction = 1};
    // The optional members describe the published shapes. Items without a value stand for a page
    // whose layout is not published, which differs from a page with an empty list.
    struct Case {
        const char* page;
        std::optional<std::vector<layout::LayoutItem>> items;
        std::optional<layout::LayoutColumn> column;
        std::optional<Uuid> expanded;
    };
    // Together the cases cover items present and absent, a column present and absent, and an
    // expanded item set and unset.
    const Case cases[] = {
        {"a page of rows, one expanded", std::vector{item}, std::nullopt, row},
        {"a page beyond the layout limits", std::nullopt, std::nullopt, std::nullopt},
        {"a page with a side column", std::vector{item},
         layout::LayoutColumn{.video_fraction = 0.5F, .items = {item}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The object is rebuilt for each case. Members not taken from the case stay fixed, so the
        // checks below can compare them with constants.
        workspace::PublishedPage published{.id = page,
                                           .name = "Laps",
                                           .rows = 1,
                                           .settings = {},
                                           .items = c.items,
                                           .configurations = {Json::object()},
                                           .empty_configuration = false,
                                           .expanded = c.expanded,
                                           .column = c.column};
        const Json written = write_value<Record<workspace::PublishedPage>>(published);
        // contains looks at the key and not its value, so it holds for the second case, where
        // items is written as null.
        EXPECT_TRUE(written.contains("items")) << c.page << ": null, not left out";

        // The written page is read four times, so each reader is given a copy of its own.
        // ASSERT_TRUE leaves the whole test on failure, which keeps the lines below from
        // dereferencing a failed read; later cases are then not run.
        const auto state = read_value<Record<workspace::PageState>>(Json(written));
        ASSERT_TRUE(state) << c.page << ": " << state.error();
        EXPECT_EQ(state->id, page);
        EXPECT_EQ(state->name, "Laps");
        EXPECT_EQ(state->rows, 1U);
        // Settings are compared through their written JSON, so a difference in any written member
        // shows up.
        EXPECT_EQ(write_value<Record<workspace::PageSettings>>(state->settings),
                  write_value<Record<workspace::PageSettings>>(published.settings));

        const auto lifecycle = read_value<Record<pages::Page>>(Json(written));
        ASSERT_TRUE(lifecycle) << c.page << ": " << lifecycle.error();
        // The page's own members such as rows and empty_configuration must survive although this
        // record knows nothing of items, expanded or column.
        EXPECT_EQ(lifecycle->rows, 1U);
        EXPECT_FALSE(lifecycle->empty_configuration);

        const auto laid_out = read_value<Record<layout::LayoutPage>>(Json(written));
        ASSERT_TRUE(laid_out) << c.page << ": " << laid_out.error();
        // Presence is what matters here: null items must come back as none and not as an empty
        // list, and a column must not appear when none was published.
        EXPECT_EQ(laid_out->items.has_value(), c.items.has_value()) << c.page;
        EXPECT_EQ(laid_out->column.has_value(), c.column.has_value()) << c.page;

        const auto navigated = read_value<Record<navigation::Page>>(Json(written));
        ASSERT_TRUE(navigated) << c.page << ": " << navigated.error();
        // This compares optionals, so in the cases without an expanded item the result must be
        // empty as well.
        EXPECT_EQ(navigated->expanded, c.expanded) << c.page;
        EXPECT_EQ(navigated->items.has_value(), c.items.has_value()) << c.page;
    }
}

TEST(WorkspaceRecordsTest, SchemasAgreeWithTheReaders) {
    // The probes reuse the case lists above, setting what each schema accepts against what the
    // reader does with the same input. A rule changed in a reader therefore has to be matched in
    // the schema of that record. Not all types read in the first test are probed here, so a new
    // type needs its own entry to be covered.
    expect_schema_verdicts({
        probe<Record<workspace::PageSettings>>(page_settings_cases()),
        probe<Record<workspace::PageSettingsPatch>>(patch_cases()),
        probe<Record<workspace::Reorder>>(reorder_cases()),
        probe<TaggedEnum<workspace::PageAction>>(page_action_cases()),
        probe<Record<workspace::Rename>>(rename_cases()),
        probe<Record<workspace::Select>>(select_configure_cases()),
        probe<Record<workspace::Configure>>(configure_cases()),
        probe<Record<workspace::Batch>>(batch_cases()),
        probe<Record<workspace::WorkspaceState>>(workspace_state_cases()),
        probe<Record<workspace::PublishedPage>>(published_page_cases()),
        probe<Record<pages::Create>>(pages_create_cases()),
        probe<Record<pages::Remove>>(remove_cases()),
        probe<Record<layout::Resize>>(resize_cases()),
        probe<Record<layout::Inspect>>(layout_inspect_cases()),
        probe<Record<context_links::Create>>(links_create_cases()),
        probe<Record<navigation::Target>>(navigation_target_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
