/*
 * Runs the page operations duplicate, remove, load and replace against a desk window and checks
 * the pages, the refusal messages and the recorded edits that come out. A test takes the JSON
 * record of a live page, alters a copy in one place and hands it back as a configuration. A
 * successful run carries a summary whose inverse and forward edits go to replay for undo and redo,
 * and such an edit applies while the page list is the one it was made for. The construction limits
 * and the edit records are also tested by direct calls, without running an operation. Refusals are
 * compared word for word, so a change to a message has to be made here as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// Registers the page change adapter in its constructor, so it is in place before a test body runs
// its first operation. Each test makes its own window and starts from a single page.
struct PagesWindow : DeskBridgeWindow {
    PagesWindow() { add_page_change_adapter(app); }
    structural::PageCommandsFeature feature;

    // Writes the live page out anew at each call. A record kept from earlier is therefore a
    // snapshot, and comparing it with a later call shows any change in the persisted state, ids
    // included.
    Json record(std::size_t index) {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(index).read(app).to_persisted(app));
    }
    std::string id(std::size_t index) { return page(index).read(app).id.to_string(); }
    std::size_t active() { return root().active_page(); }
    Json workspace() { return document("workspace"); }
};

// Duplicating a page puts a copy with fresh identities after it; undo takes it away and redo
// brings the same copy back.
TEST(PageCommands, DuplicateCopiesThePageAndUndoAndRedoReplayIt) {
    PagesWindow w;
    ASSERT_EQ(w.root().pages().size(), 1U);
    const Json source = w.record(0);
    const auto done = w.run(w.feature, "duplicate", {{"target", w.id(0)}});
    ASSERT_TRUE(done.ok()) << done.message();
    ASSERT_EQ(w.root().pages().size(), 2U);
    // No name was passed, so the copy takes the source's name with " copy" added. A name argument
    // takes the place of this default, as the removal test does with "Laps".
    EXPECT_EQ(w.page_names().at(1), w.page_names().at(0) + " copy");
    EXPECT_EQ(w.active(), 1U);
    const Json copy = w.record(1);
    // The page and its rows get new ids while the content, here an axis name, stays equal. Shared
    // ids would clash with the rule that an object id belongs to one page.
    EXPECT_NE(copy["id"], source["id"]);
    ASSERT_EQ(copy["rows"].size(), source["rows"].size());
    EXPECT_NE(copy["rows"][0]["row"]["id"], source["rows"][0]["row"]["id"]);
    EXPECT_EQ(copy["rows"][0]["row"]["axes"][0]["name"],
              source["rows"][0]["row"]["axes"][0]["name"]);

    const auto undone = w.replay(w.feature, "duplicate", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    ASSERT_EQ(w.root().pages().size(), 1U);
    EXPECT_EQ(w.record(0), source);
    // Redo replays the recorded edit instead of duplicating again. A second duplicate would draw
    // new ids, and the comparison with the first copy, which includes them, would fail.
    const auto redone = w.replay(w.feature, "duplicate", done.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    ASSERT_EQ(w.root().pages().size(), 2U);
    EXPECT_EQ(w.record(1), copy);
}

// Removing the active last page makes the new last page active; undo puts the whole page back
// where it stood, and an undo prepared against an older page list is refused.
TEST(PageCommands, RemoveKeepsThePageForUndoAndRefusesAStaleUndo) {
    PagesWindow w;
    ASSERT_TRUE(w.run(w.feature, "duplicate", {{"target", w.id(0)}, {"name", "Laps"}}).ok());
    // Record and id are taken before the removal, because afterwards there is no live page to read
    // them from.
    const Json removed = w.record(1);
    const std::string removed_id = w.id(1);
    const auto done = w.run(w.feature, "remove", {{"target", removed_id}});
    ASSERT_TRUE(done.ok()) << done.message();
    ASSERT_EQ(w.root().pages().size(), 1U);
    EXPECT_EQ(w.active(), 0U);
    // A removal is written as an edit with insert false and no replacement member. The missing
    // member is what tells it from a replace, which has insert false too.
    EXPECT_EQ(done.summary["forward"]["insert"], false);
    EXPECT_FALSE(done.summary["forward"].contains("replacement"));

    // The window is down to one page here, and the last page cannot be removed.
    const auto only = w.run(w.feature, "remove", {{"target", w.id(0)}});
    EXPECT_EQ(only.message(), "Keep at least one analysis page.");

    // The inverse was made for a list holding just the first page. The extra page makes the list
    // two long, so replaying it now is refused.
    ASSERT_TRUE(w.run(w.feature, "duplicate", {{"target", w.id(0)}}).ok());
    const auto stale = w.replay(w.feature, "remove", done.summary["inverse"]);
    EXPECT_EQ(stale.message(),
              "The page configuration changed. Inspect it before retrying this structural action.");
    // Taking the extra page away brings the list back to what the inverse expects, and the same
    // edit then applies. What counts is the state of the page list, not how many changes happened
    // in between.
    ASSERT_TRUE(w.run(w.feature, "remove", {{"target", w.id(1)}}).ok());

    const auto undone = w.replay(w.feature, "remove", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    ASSERT_EQ(w.root().pages().size(), 2U);
    EXPECT_EQ(w.id(1), removed_id);
    EXPECT_EQ(w.record(1), removed);
    EXPECT_EQ(w.active(), 1U);
}

// A saved configuration loads as a new page with fresh identities at the given place; replacing
// a page's configuration keeps its place and the active page, and undo restores the old one.
TEST(PageCommands, LoadAddsASavedPageAndReplaceSwapsAConfigurationInPlace) {
    PagesWindow w;
    const Json saved = w.record(0);
    // Index 0 puts the new page in front, so the old one moves to index 1. Since activate is false
    // the old page stays active, and the active index goes from 0 to 1 without a change of page.
    // The name argument also wins over the name inside the configuration.
    const auto loaded =
        w.run(w.feature, "load",
              {{"configuration", saved}, {"name", "Loaded"}, {"index", 0}, {"activate", false}});
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    ASSERT_EQ(w.root().pages().size(), 2U);
    EXPECT_EQ(w.page_names().at(0), "Loaded");
    EXPECT_NE(w.record(0)["id"], saved["id"]);
    EXPECT_EQ(w.active(), 1U);

    // Starts from the record of the page to be replaced, so the page id is kept. A replace with a
    // different page id is refused.
    Json edited = w.record(1);
    edited["name"] = "Edited";
    edited["rows"].erase(edited["rows"].begin());
    // Read from the live page, not from the edited copy, so it still holds the old name and all
    // the rows for the comparison after undo.
    const Json before = w.record(1);
    const auto replaced =
        w.run(w.feature, "replace", {{"target", w.id(1)}, {"configuration", edited}});
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    EXPECT_EQ(w.page_names(), (std::vector<std::string>{"Loaded", "Edited"}));
    EXPECT_EQ(w.active(), 1U);
    EXPECT_EQ(w.record(1)["rows"].size(), before["rows"].size() - 1);
    const auto undone = w.replay(w.feature, "replace", replaced.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.record(1), before);

    // The given name names a configuration that has none of its own.
    Json unnamed = saved;
    // Here the argument is the sole source of a name. Without it the load would be refused with "A
    // page needs a name."
    unnamed.erase("name");
    const auto named = w.run(w.feature, "load", {{"configuration", unnamed}, {"name", "Named"}});
    ASSERT_TRUE(named.ok()) << named.message();
    EXPECT_EQ(w.page_names().back(), "Named");
}

// A page replaced by the configuration it already has lands nowhere: the revision stays, the
// page keeps its view, and nothing is saved; a change of its name still lands.
TEST(PageCommands, AReplaceByThePageAsItStandsChangesNothing) {
    PagesWindow w;
    int recorded = 0;
    // Counts the calls to the recorder, so that a save can be seen without looking at storage. It
    // is installed before the first replace, so the count covers both of them.
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++recorded; }});
    const Json before = w.record(0);
    // This is the identity of the view object, not the page id in the record. A rebuilt page could
    // have an equal record and still lose its view, which the record comparison alone would not
    // show.
    const auto view = w.page(0).id();
    const auto revision = w.workspace()["revision"];
    const auto same = w.run(w.feature, "replace", {{"target", w.id(0)}, {"configuration", before}});
    ASSERT_TRUE(same.ok()) << same.message();
    // A replace that changes nothing is a success with changed set to false, not a refusal. It
    // still reports a revision, namely the one the workspace already had.
    EXPECT_FALSE(same.result->changed);
    EXPECT_EQ(same.result->revision, revision.get<std::uint64_t>());
    EXPECT_EQ(w.workspace()["revision"], revision);
    EXPECT_EQ(w.page(0).id(), view) << "the page was built again";
    EXPECT_EQ(recorded, 0) << "the page was saved again";
    EXPECT_EQ(w.record(0), before);

    // The name is the single difference, which shows that the comparison of configurations takes
    // the name into account. One such change gives one recorded save and a new revision.
    Json renamed = before;
    renamed["name"] = "Renamed";
    const auto changed =
        w.run(w.feature, "replace", {{"target", w.id(0)}, {"configuration", renamed}});
    ASSERT_TRUE(changed.ok()) << changed.message();
    EXPECT_TRUE(changed.result->changed);
    EXPECT_NE(w.workspace()["revision"], revision);
    EXPECT_EQ(recorded, 1);
}

// Gathers refusals that depend on the other pages, on ids or on the arguments. The duplicate made
// first supplies a second page whose row id can be borrowed, and it makes the page count 2
// throughout.
TEST(PageCommands, RefusesWhatTheChecksDoNotAdmit) {
    PagesWindow w;
    ASSERT_TRUE(w.run(w.feature, "duplicate", {{"target", w.id(0)}}).ok());
    const Json record = w.record(0);
    Json foreign = record;  // a row id of the other page
    foreign["rows"][0]["row"]["id"] = w.record(1)["rows"][0]["row"]["id"];
    Json moved = record;
    // A well-formed new UUID, so the refusal is about the page's identity and not about the form
    // of the id.
    moved["id"] = application::Uuid::random_v4().to_string();
    Json retyped = record;  // a plot row's id reused for a widget row
    for (Json& row : retyped["rows"]) {
        if (row["type"] == "widgets")
            row["row"]["id"] = record["rows"][0]["row"]["id"];
    }
    // The widget row now carries the first row's id, so the first row is dropped. Otherwise the id
    // would occur twice in the configuration, and the case would no longer be about the changed
    // kind alone.
    retyped["rows"].erase(retyped["rows"].begin());
    Json eleven = record;
    // The added rows are copies of the first and repeat its id, yet the refusal expected is the
    // one for the number of rows.
    while (eleven["rows"].size() < 11)
        eleven["rows"].push_back(record["rows"][0]);
    Json unnamed_page = record;
    unnamed_page.erase("name");
    // Ids that are text but no UUID: a plot row's, a widget row's and a detector's.
    Json bad_plot_id = record;
    bad_plot_id["rows"][0]["row"]["id"] = "ab-cd";
    Json bad_row_id = record;
    for (Json& row : bad_row_id["rows"]) {
        if (row["type"] == "widgets")
            row["row"]["id"] = "ab-cd";
    }
    Json bad_detector_id = record;
    bad_detector_id["events"]["detectors"] = Json::array({{{"id", "ab-cd"}, {"enabled", true}}});
    // The text "ab-cd" splits at its hyphen into two groups where a UUID has five, hence "expected
    // 5, found 2". The three malformed ids share this message, which names neither the row nor the
    // detector at fault.
    const std::string not_a_uuid = "UUID parsing failed: invalid group count: expected 5, found 2";
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::string refusal;
    };
    // With two pages open, index 3 lies beyond even the place after the last page, which is 2. The
    // stale case passes revision 0 explicitly, while the other cases leave the revision to the
    // helper that runs them.
    const std::vector<Case> cases = {
        {"index past the end",
         "load",
         {{"configuration", record}, {"index", 3}},
         "Page insertion index is invalid."},
        {"eleven rows", "load", {{"configuration", eleven}}, "Use at most ten rows per page."},
        {"no name", "load", {{"configuration", unnamed_page}}, "A page needs a name."},
        {"a plot id that is no UUID", "load", {{"configuration", bad_plot_id}}, not_a_uuid},
        {"a widget row id that is no UUID", "load", {{"configuration", bad_row_id}}, not_a_uuid},
        {"a detector id that is no UUID", "load", {{"configuration", bad_detector_id}}, not_a_uuid},
        {"no name in the replacement",
         "replace",
         {{"target", w.id(0)}, {"configuration", unnamed_page}},
         "A page needs a name."},
        {"bad name",
         "duplicate",
         {{"target", w.id(0)}, {"name", ""}},
         "Use a nonempty page name of at most 256 bytes without control characters."},
        {"stale",
         "duplicate",
         {{"target", w.id(0)}, {"expected_revision", 0}},
         "The object changed; inspect it before retrying."},
        {"another page's id",
         "replace",
         {{"target", w.id(0)}, {"configuration", foreign}},
         "Page object IDs must be unique, non-nil and must not belong to another page."},
        {"page id changed",
         "replace",
         {{"target", w.id(0)}, {"configuration", moved}},
         "Keep the existing page ID when replacing its configuration."},
        {"kind changed",
         "replace",
         {{"target", w.id(0)}, {"configuration", retyped}},
         "Changing an object's kind requires a new object ID."},
    };
    // The cases share one window, so a refusal has to leave it untouched: a page added or altered
    // by one case would spoil the starting point of the next. That is why the page count and the
    // first page's record are checked after each.
    for (const Case& c : cases) {
        const auto done = w.run(w.feature, c.operation, c.arguments);
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_EQ(done.message(), c.refusal) << c.name;
        EXPECT_EQ(w.root().pages().size(), 2U) << c.name;
        EXPECT_EQ(w.record(0), record) << c.name;
    }
    // A load must name the revision it was prepared against.
    auto unnamed = w.feature.prepare_commit(
        w.published(),
        {.feature = "pages", .operation = "load", .arguments = {{"configuration", record}}});
    // Calls prepare_commit directly, because a load through run succeeds without the test naming a
    // revision and could not show this refusal.
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().message, "expected_revision is required.");
}

// A loaded configuration passes the page limits before it becomes a page: its name, its rows'
// heights, its widgets' number and shares, its side column, its traces' styling and smoothing,
// its detectors and its column widths, each refused in words that say what to change.
TEST(PageCommands, ALoadedConfigurationIsRefusedWhereItBreaksAPageLimit) {
    PagesWindow w;
    const Json record = w.record(0);
    std::size_t widget_row = 0;
    // Finds the first widget row by its type, so the test does not depend on where the starting
    // page puts it. If there is none the index ends equal to the row count, and the assertion
    // stops the test before the index is used.
    while (widget_row < record["rows"].size() && record["rows"][widget_row]["type"] != "widgets")
        ++widget_row;
    ASSERT_LT(widget_row, record["rows"].size()) << "the first page has a widget row";
    ASSERT_EQ(record["rows"][0]["type"], "plot");
    ASSERT_FALSE(record["rows"][0]["row"]["axes"][0]["channels"].empty());
    const Json widget = record["rows"][widget_row]["row"]["widgets"][0];
    using Change = std::function<void(Json&)>;
    // The return type has to be written as a reference. With the type left to deduction the lambda
    // would return a copy, and the edits made through it would not reach the configuration. The
    // same holds for first_trace below.
    const auto widgets_of = [&](Json& page) -> Json& {
        return page["rows"][widget_row]["row"]["widgets"];
    };
    const auto first_trace = [](Json& page) -> Json& {
        return page["rows"][0]["row"]["axes"][0]["channels"][0];
    };
    // Written from a default record, so it has the members a saved detector needs. The cases copy
    // it and change what they are about.
    Json detector = application::write_value<
        application::Record<application::records::script_settings::SavedDetector>>({});
    const std::string fractions =
        "Layout fractions must be finite, positive, within the native minimum and at most 100.";
    // One broken limit per case: the change is applied to a copy of a configuration that is
    // otherwise the first page's own.
    struct Case {
        const char* name;
        Change change;
        std::string refusal;
    };
    // Most values sit just past their limit, so that a limit moved by one shows up: height 101
    // against 100, six widgets against five, five column rows against four, seventeen detectors
    // against sixteen.
    const std::vector<Case> cases = {
        {"blank name", [](Json& p) { p["name"] = " \t"; },
         "Use a nonempty page name of at most 256 bytes without control characters."},
        {"row too low", [](Json& p) { p["rows"][0]["row"]["height"] = 0.01; }, fractions},
        {"row too high", [](Json& p) { p["rows"][0]["row"]["height"] = 101; }, fractions},
        {"six widgets",
         [&](Json& p) {
             widgets_of(p) = Json::array();
             for (int i = 0; i < 6; ++i)
                 widgets_of(p).push_back(widget);
         },
         "Use at most five widgets per row."},
        {"widget of no width", [&](Json& p) { widgets_of(p)[0]["widget"]["width"] = 0; },
         fractions},
        {"a sliver of a widget",
         [&](Json& p) {
             // Widths count as shares of their sum: 1 of 21 is about 0.048, below the 0.1
             // required, although 1 by itself is an acceptable width.
             widgets_of(p) = Json::array({widget, widget});
             widgets_of(p)[0]["widget"]["width"] = 1;
             widgets_of(p)[1]["widget"]["width"] = 20;
         },
         "Normalized widget widths must be at least 0.1."},
        {"five rows beside the page",
         [&](Json& p) {
             p["column"]["rows"] = Json::array();
             for (int i = 0; i < 5; ++i)
                 p["column"]["rows"].push_back(p["rows"][widget_row]);
         },
         "Use at most four rows in the column beside a page."},
        {"opaque beyond full", [&](Json& p) { first_trace(p)["fill_opacity"] = 3; },
         "Fill opacity must be between 0 and 1."},
        {"smoothing beyond one", [&](Json& p) { first_trace(p)["smoothness"] = 2; },
         "Smoothness must be between zero and one."},
        {"a widget's channel smoothed beyond one",
         [&](Json& p) {
             // Where a widget keeps its channels depends on its kind, so the kind is asked for the
             // place of channel 0 instead of a member name being written here. A plot trace then
             // goes into that place with its smoothness set to 2, which shows that the limit
             // reaches channels inside widgets too.
             Json& shown = widgets_of(p)[0];
             const auto* kind = find_widget_kind(widget_kinds(), shown["type"].get<std::string>());
             // A fatal assertion inside a lambda leaves just the lambda. The loop would go on with
             // the configuration unchanged, and its own check that the load fails would then stop
             // the test.
             ASSERT_NE(kind, nullptr);
             const auto slot = kind->slots.locate(shown["widget"], 0);
             ASSERT_TRUE(slot.has_value()) << "the first widget has a channel";
             Json channel = first_trace(p);
             channel["smoothness"] = 2;
             shown["widget"][*slot] = channel;
         },
         "Smoothness must be between zero and one."},
        {"seventeen detectors",
         [&](Json& p) {
             p["events"]["detectors"] = Json::array();
             for (int i = 0; i < 17; ++i)
                 p["events"]["detectors"].push_back(detector);
         },
         "Use at most sixteen detectors per page."},
        {"detector outside the library",
         [&](Json& p) {
             Json outside = detector;
             // Resolved, this path would still lie inside the library. It is the ".." step that
             // makes it not normalized, and that is enough for the refusal.
             outside["script_name"] = "events/../lift.luau";
             p["events"]["detectors"] = Json::array({outside});
         },
         "Detector scripts must use normalized library-relative paths."},
        {"column too wide", [](Json& p) { p["layout"]["column_widths_rems"][1] = 5000; },
         "Column widths must be finite, positive and at most 4096 rem."},
        // A plot's axes pass the axis settings' own checks.
        {"axis colour past the palette",
         [](Json& p) { p["rows"][0]["row"]["axes"][0]["color_index"] = 300; },
         "Color index exceeds palette capacity."},
        {"axis limits crossed",
         [](Json& p) {
             Json& axis = p["rows"][0]["row"]["axes"][0];
             // The limits are equal, not reversed: 5 does not exceed 5, so a range of no extent is
             // refused as well. Both automatic flags are cleared so that the limits are stated as
             // fixed ones.
             axis["min"] = 5.0;
             axis["max"] = 5.0;
             axis["min_auto"] = false;
             axis["max_auto"] = false;
         },
         "The maximum must exceed the minimum."},
        {"axis with seventeen lines",
         [](Json& p) {
             Json& lines = p["rows"][0]["row"]["axes"][0]["reference_lines"];
             lines = Json::array();
             // Runs from 0 to 16, which makes seventeen lines, one over the limit.
             for (int i = 0; i < 17; ++i)
                 lines.push_back(
                     {{"value", i}, {"unit", nullptr}, {"label", ""}, {"color_index", nullptr}});
         },
         "An axis has at most 16 reference lines."},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one broken limit does not carry over and hide the
        // next.
        Json configuration = record;
        c.change(configuration);
        const auto done = w.run(w.feature, "load", {{"configuration", configuration}});
        ASSERT_FALSE(done.ok()) << c.name;
        // The code is checked along with the text: a limit broken by the caller's configuration
        // counts as invalid arguments, not as a stale or internal state.
        EXPECT_EQ(done.result.error().code, application::ErrorCode::invalid_arguments) << c.name;
        EXPECT_EQ(done.message(), c.refusal) << c.name;
        EXPECT_EQ(w.root().pages().size(), 1U) << c.name;
    }
    // A detector in a library folder and widths that share out evenly are admitted; a loaded
    // page keeps its widgets' shares of the row.
    Json admitted = record;
    Json inside = detector;
    inside["script_name"] = "events/lift.luau";
    admitted["events"]["detectors"] = Json::array({inside});
    widgets_of(admitted) = Json::array({widget, widget});
    // Widths 1 and 3 add up to 4, so the loaded page has to hold 0.25 and 0.75.
    widgets_of(admitted)[0]["widget"]["width"] = 1;
    widgets_of(admitted)[1]["widget"]["width"] = 3;
    const auto loaded = w.run(w.feature, "load", {{"configuration", admitted}});
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    // Index 1, because a load without an index puts the page after the existing one.
    const Json shares = w.record(1)["rows"][widget_row]["row"]["widgets"];
    ASSERT_EQ(shares.size(), 2U);
    EXPECT_FLOAT_EQ(shares[0]["widget"]["width"].get<float>(), 0.25F);
    EXPECT_FLOAT_EQ(shares[1]["widget"]["width"].get<float>(), 0.75F);
}

// A loaded page's widgets bring settings their kinds' own checks admit: a table sorted by a
// column it lacks, a mistitled value, a histogram without buckets, a track map line too wide and
// an events filter whose bounds cross are each refused in the kind's words, and nothing is built.
TEST(PageCommands, ALoadedWidgetsSettingsPassTheirKindsChecks) {
    PagesWindow w;
    const Json record = w.record(0);
    application::records::plot::PersistedTelemetryPlotChannel channel;
    channel.channel = telemetry::scripting::Channel(telemetry::ChannelName{"Logger", "Speed"});
    // Makes a valid widget of a kind with the given number of channels, each a copy of the one
    // above. If construction fails, the expectation is recorded and an empty value comes back, so
    // the helper itself does not end the test.
    const auto built = [&](std::string_view kind, std::size_t channels) {
        auto widget = find_widget_kind(widget_kinds(), kind)
                          ->construct(Json::object(), WidgetChannels(channels, channel), nullptr);
        EXPECT_TRUE(widget.has_value()) << kind;
        return widget ? *widget : Json();
    };
    using Change = std::function<void(Json&)>;
    // The kind and channel count say which valid widget to start from, and the change then breaks
    // one setting of it. Keeping the two apart lets the end of the test use the same list to build
    // unbroken widgets.
    struct Case {
        const char* name;
        std::string_view kind;
        std::size_t channels;
        Change change;
        std::string refusal;
    };
    // Metric indexes start at 0, so a table of two channels has columns 0 and 1, and sorting by
    // metric 2 is one past the end. In a table without channels even index 0 is missing.
    const std::vector<Case> cases = {
        {"table sorted by a missing column", "table", 2,
         [](Json& t) {
             t["sort"] = {
                 {"column", {{"metric", {{"metric_index", 2}, {"aggregation", "current"}}}}},
                 {"direction", "descending"}};
         },
         "The sort column or aggregation is not present in this table."},
        {"table without columns sorted by one", "table", 0,
         [](Json& t) {
             t["sort"] = {
                 {"column", {{"metric", {{"metric_index", 0}, {"aggregation", "current"}}}}},
                 {"direction", "descending"}};
         },
         "The sort column or aggregation is not present in this table."},
        {"value titled with a tab", "value", 1, [](Json& v) { v["name"] = "a\tb"; },
         "Widget labels must be at most 256 bytes without control characters."},
        {"histogram without buckets", "histogram", 1, [](Json& h) { h["buckets"] = 0; },
         "Histogram buckets must be between 1 and 512."},
        {"track map line too wide", "track_map", 1, [](Json& m) { m["channel_line_width"] = 100; },
         "Channel line width must be between 0.2 and 16."},
        {"events bounds crossed", "events", 0,
         [](Json& e) {
             e["filter"]["event"] = Json::array({{{"types", Json::array()},
                                                  {"text", ""},
                                                  {"min_value", 5.0},
                                                  {"max_value", 1.0},
                                                  {"unit", nullptr}}});
         },
         "The minimum event value cannot exceed the maximum."},
        // Before the filters, the source the filter names must be one the widget knows.
        {"events of an unknown source with bounds crossed", "events", 0,
         [](Json& e) {
             e["filter"]["source"] = 9;
             e["filter"]["event"] = Json::array({{{"types", Json::array()},
                                                  {"text", ""},
                                                  {"min_value", 5.0},
                                                  {"max_value", 1.0},
                                                  {"unit", nullptr}}});
         },
         "Unknown event source."},
        {"scatter with points too large", "scatter", 2, [](Json& s) { s["point_radius"] = 9.0; },
         "Point styling is outside the native control range."},
        {"stint of five axes", "stint", 1,
         [](Json& s) {
             // Four copies added to the axis the widget was built with make five, one over the
             // limit of four.
             for (int i = 0; i < 4; ++i)
                 s["axes"].push_back(s["axes"][0]);
         },
         "A stint has at most four axes and eight channels."},
    };
    for (const Case& c : cases) {
        Json widget = built(c.kind, c.channels);
        // The change is given the inner settings object. The outer object holds the widget's type
        // beside it and stays as built, so the kind's checks are still found by that type.
        c.change(widget["widget"]);
        Json configuration = record;
        // The widget goes into a row of its own behind the existing ones, so the rest of the page
        // stays acceptable. The new row has no id, which a load admits: the row without one at the
        // end of this test loads too.
        configuration["rows"].push_back(
            {{"type", "widgets"}, {"row", {{"height", 1.0}, {"widgets", Json::array({widget})}}}});
        const auto done = w.run(w.feature, "load", {{"configuration", configuration}});
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_EQ(done.result.error().code, application::ErrorCode::invalid_arguments) << c.name;
        EXPECT_EQ(done.message(), c.refusal) << c.name;
        EXPECT_EQ(w.root().pages().size(), 1U) << c.name;
    }
    // The same widgets as built load.
    Json configuration = record;
    Json row = {{"height", 1.0}, {"widgets", Json::array()}};
    // Stops at five widgets, the most a row takes. These are the unbroken widgets of the first
    // five cases: two tables, a value, a histogram and a track map. Their loading shows that the
    // refusals above came from the changes and not from the way the widgets were built.
    for (const Case& c : cases)
        if (row["widgets"].size() < 5)
            row["widgets"].push_back(built(c.kind, c.channels));
    configuration["rows"].push_back({{"type", "widgets"}, {"row", row}});
    const auto loaded = w.run(w.feature, "load", {{"configuration", configuration}});
    EXPECT_TRUE(loaded.ok()) << loaded.message();
}

// The bounded construction of one page, counted over its rows and its side column.
TEST(PageCommands, ConstructionLimitsCountViewsChannelsAndTraces) {
    PagesWindow w;
    const Json record = w.record(0);
    Json plot_row;
    // Goes through all the rows without stopping, so the last plot row is the one kept.
    for (const Json& row : record["rows"]) {
        if (row["type"] == "plot")
            plot_row = row;
    }
    ASSERT_FALSE(plot_row.is_null());
    const Json trace = plot_row["row"]["axes"][0]["channels"][0];
    // Builds a page with one plot row, one axis and the given number of traces. The other axes and
    // rows are dropped so that they cannot add to the count; the traces are copies of one another,
    // and each copy counts.
    auto with_traces = [&](std::size_t count) {
        Json page = record;
        Json row = plot_row;
        row["row"]["axes"] = Json::array({row["row"]["axes"][0]});
        row["row"]["axes"][0]["channels"] = Json::array();
        for (std::size_t i = 0; i < count; ++i)
            row["row"]["axes"][0]["channels"].push_back(trace);
        page["rows"] = Json::array({row});
        return page;
    };
    // Eight traces are admitted and nine are not, which pins the limit to the exact number.
    EXPECT_TRUE(structural::check_construction_limits(with_traces(8)));
    const auto nine = structural::check_construction_limits(with_traces(9));
    ASSERT_FALSE(nine);
    EXPECT_EQ(nine.error().message,
              "This plot exceeds the staged recovery limit of 4 axes and 8 traces.");
    Json many = with_traces(1);
    // Sixteen rows in the side column on top of the page's own row take the views past 16. With
    // one trace each, these seventeen rows bring 17 channels, well under 32, so it is the number
    // of views that is refused.
    for (int i = 0; i < 16; ++i)
        many["column"]["rows"].push_back(with_traces(1)["rows"][0]);
    const auto views = structural::check_construction_limits(many);
    ASSERT_FALSE(views);
    EXPECT_EQ(views.error().message,
              "Page recovery supports at most 32 channels and 16 views per operation. Split larger "
              "layouts across pages.");
}

// A widget counts the channels its kind binds: two plots of four traces and three tables of eight
// columns (a table's most) make 32 channels over 5 views, and a value widget's one more is too
// many.
TEST(PageCommands, ConstructionLimitsCountTheChannelsEachWidgetKindBinds) {
    PagesWindow w;
    const Json record = w.record(0);
    Json plot_row;
    for (const Json& row : record["rows"]) {
        if (row["type"] == "plot")
            plot_row = row;
    }
    ASSERT_FALSE(plot_row.is_null());
    const Json trace = plot_row["row"]["axes"][0]["channels"][0];
    // Keeps a single axis with four traces, so the row counts as exactly 4 channels however many
    // axes the starting page has.
    plot_row["row"]["axes"] = Json::array({plot_row["row"]["axes"][0]});
    plot_row["row"]["axes"][0]["channels"] = Json::array({trace, trace, trace, trace});
    const auto kinds = widget_kinds();
    // The table is constructed with one default channel to obtain a well-formed column, which is
    // then repeated as often as asked. Writing the columns into the JSON lets the same helper also
    // produce a table of nine, more than its kind takes.
    auto table = [&](std::size_t columns) {
        Json widget =
            find_widget_kind(kinds, "table")->construct(Json::object(), {{}}, nullptr).value();
        const Json column = widget["widget"]["metrics"][0];
        widget["widget"]["metrics"] = Json::array();
        for (std::size_t i = 0; i < columns; ++i)
            widget["widget"]["metrics"].push_back(column);
        widget["widget"]["width"] = 0.5;
        return widget;
    };
    auto page_with = [&](bool value_widget) {
        Json page = record;
        Json listed = Json::array({table(8), table(8), table(8)});
        if (value_widget) {
            listed.push_back(
                find_widget_kind(kinds, "value")->construct(Json::object(), {{}}, nullptr).value());
            // Together with three tables of 0.5 the row adds up to 1.75, so this widget's share is
            // about 0.14 and stays above the smallest share a page allows, 0.1.
            listed.back()["widget"]["width"] = 0.25;
        }
        Json widgets = {{"type", "widgets"},
                        {"row",
                         {{"id", application::Uuid::random_v4().to_string()},
                          {"height", 0.2},
                          {"widgets", std::move(listed)}}}};
        page["rows"] = Json::array({plot_row, plot_row, widgets});
        // The same plot row is listed twice, so the second gets its own id to keep the ids within
        // the page distinct.
        page["rows"][1]["row"]["id"] = application::Uuid::random_v4().to_string();
        return page;
    };
    const auto fits = structural::check_construction_limits(page_with(false));
    // The message after the check is evaluated just when the check fails, so the error is not read
    // from a result that holds none.
    EXPECT_TRUE(fits.has_value()) << fits.error().message;
    // The value widget makes 33 channels but just 6 views, so the shared message is given here
    // because of the channels.
    const auto over = structural::check_construction_limits(page_with(true));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message,
              "Page recovery supports at most 32 channels and 16 views per operation. Split larger "
              "layouts across pages.");
    // A table past its kind's channel bound does not restore: the page is refused with that.
    Json nine = page_with(false);
    // The page now has 8 + 9 + 16 = 33 channels, which is over the total as well. The refusal
    // expected is the table's own, so the bound of the kind is reported ahead of the page's total.
    nine["rows"][2]["row"]["widgets"][0] = table(9);
    const auto refused = structural::check_construction_limits(nine);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "table needs 0\u20138 channels, in the documented order.");
}

// Works on edit values alone, with no window. The sample edit inserts page b after a and moves the
// active page from a to b; its inverse must exchange the two orders and the two active pages and
// turn the insertion into a removal.
TEST(PageCommands, EditInverseExchangesOrdersAndSwapsAReplacement) {
    const application::Uuid a = application::Uuid::random_v4();
    const application::Uuid b = application::Uuid::random_v4();
    structural::Edit added{.page = {{"id", b.to_string()}},
                           .view = {{"id", b.to_string()}},
                           .insert = true,
                           .before_order = {a},
                           .after_order = {a, b},
                           .before_active = a,
                           .after_active = b};
    const structural::Edit removal = added.inverse();
    EXPECT_FALSE(removal.insert);
    EXPECT_EQ(removal.before_order, added.after_order);
    EXPECT_EQ(removal.after_active, a);
    EXPECT_EQ(structural::decode_edit(structural::edit_to_json(removal)), removal);
    // Seven members: page, view, insert, the two orders and the two active pages. An absent
    // replacement is left out, not written as null.
    EXPECT_EQ(structural::edit_to_json(removal).size(), 7U);

    // In a replace the new page and the previous one change places, and insert stays false in both
    // directions, where an insertion would turn into a removal. Inverting twice has to give the
    // first edit back, since undo and redo rest on it.
    structural::Edit replaced = added;
    replaced.insert = false;
    replaced.replacement = structural::PreviousPage{
        .page = {{"id", b.to_string()}, {"name", "old"}}, .view = {{"id", b.to_string()}}};
    const structural::Edit back = replaced.inverse();
    EXPECT_FALSE(back.insert);
    EXPECT_EQ(back.page["name"], "old");
    EXPECT_EQ(back.replacement->page, replaced.page);
    EXPECT_EQ(back.inverse(), replaced);
}

// A recorded page edit is read by its record: the reader names a missing or mistyped member, a
// null replacement is none and the array form reads.
TEST(PageCommands, ARecordedPageEditIsReadByItsRecord) {
    const application::Uuid a = application::Uuid::random_v4();
    // The first page of an empty list: the earlier order is empty and there was no active page.
    // The edit therefore also shows that an absent active page survives being written and read.
    const structural::Edit added{.page = {{"id", a.to_string()}},
                                 .view = {{"id", a.to_string()}},
                                 .insert = true,
                                 .before_order = {},
                                 .after_order = {a},
                                 .before_active = std::nullopt,
                                 .after_active = a};
    const Json written = structural::edit_to_json(added);
    Json with_null = written;
    // The writer leaves the member out, so the null has to be put in by hand. Both forms must read
    // as the same edit.
    with_null["replacement"] = nullptr;
    EXPECT_EQ(structural::decode_edit(with_null), added);
    Json positional = Json::array();
    // Keeps the values and drops the keys, in the order items() gives them. The array reads back
    // correctly only if that is the order in which the record lists its members. It has seven
    // entries, as the replacement is absent here too.
    for (const auto& [key, value] : written.items())
        positional.push_back(value);
    EXPECT_EQ(structural::decode_edit(positional), added);
    struct Case {
        const char* name;
        Json edit;
        std::string message;
    };
    // Removes one member from a copy of the valid edit, so the missing member is the one thing the
    // reader can object to.
    const auto without = [&](const char* key) {
        Json edit = written;
        edit.erase(key);
        return edit;
    };
    // The last case shows that a replacement, once present, is read as strictly as the edit around
    // it: it needs its own view, even though the edit has one.
    const std::vector<Case> cases = {
        {"without after_order", without("after_order"), "missing field `after_order`"},
        {"without view", without("view"), "missing field `view`"},
        {"a text insert",
         [&] {
             Json edit = written;
             edit["insert"] = "yes";
             return edit;
         }(),
         R"(invalid type: string "yes", expected a boolean)"},
        {"a replacement without view",
         [&] {
             Json edit = written;
             edit["replacement"] = {{"page", 1}};
             return edit;
         }(),
         "missing field `view`"},
    };
    for (const Case& c : cases) {
        const auto read = structural::decode_edit(c.edit);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().code, application::ErrorCode::invalid_arguments) << c.name;
        EXPECT_EQ(read.error().message, c.message) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
