/*
 * Drives the "configure" command for widget channels through a desk window and judges the outcome
 * by the page's saved JSON. ChannelsWindow holds the command features and the helpers that find a
 * widget in that JSON and send a command for one of its slots. A successful command returns a
 * summary with a forward and an inverse record, and replaying those is how redo and undo are
 * exercised. Refusals are checked by error code or message, in most tests together with a
 * comparison against a record taken earlier. Each test builds its own ChannelsWindow, so none
 * depends on the page another has edited.
 */
#include <gtest/gtest.h>

#include <functional>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/widget_channel_commands.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "script_library_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;

const Json speed = {{"predefined", "speed"}};
const Json throttle = {{"predefined", "throttle"}};

// The Basic Telemetry page, whose widget row holds the G-Forces scatter.
struct ChannelsWindow : DeskBridgeWindow {
    // The base class and the feature members are already constructed when this body runs, so app
    // is ready to take the adapter before a test issues its first command.
    ChannelsWindow() { add_page_change_adapter(app); }
    structural::WidgetChannelsFeature feature;
    structural::WidgetCommandsFeature widgets;

    // Reads the live page on each call and returns an independent JSON value. A test can therefore
    // hold one as a snapshot and compare it with a later call to detect a change anywhere in the
    // saved page.
    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    Json widget_row() {
        // The named copy must outlive the loop. Iterating over record()["rows"] directly would
        // walk a reference into a temporary, which a range-for does not keep alive before C++23.
        const Json saved = record();
        for (const Json& row : saved["rows"])
            if (row["type"] == "widgets")
                return row["row"];
        // ADD_FAILURE marks the test as failed without leaving the function, so a value still has
        // to be returned.
        ADD_FAILURE() << "no widget row";
        return Json::object();
    }
    // Matches on the entry's "type" tag, which sits beside the widget and not inside it, and
    // returns a copy of the first match. The copy does not follow later commands, so look the
    // widget up again after each change.
    Json widget_of_kind(std::string_view kind) {
        const Json row = widget_row();
        for (const Json& entry : row["widgets"])
            if (entry["type"] == kind)
                return entry["widget"];
        ADD_FAILURE() << "no " << kind << " widget";
        return Json::object();
    }
    std::string scatter_id() { return widget_of_kind("scatter")["id"]; }
    // The members of extra are merged over target and slot, so a repeated key would replace the
    // one set here. With slot 1 and extra {"smoothness": 0.5} the command receives target, slot
    // and smoothness.
    testing::CommandOutcome configure(const std::string& target, std::uint64_t slot, Json extra) {
        Json arguments = {{"target", target}, {"slot", slot}};
        arguments.update(extra);
        return run(feature, "configure", arguments);
    }
    // A table of two columns joins the widget row.
    std::string add_table() {
        // The order of the channels decides the slots: speed becomes column 0 and throttle column
        // 1.
        const auto created = run(widgets, "create",
                                 {{"page", page(0).read(app).id.to_string()},
                                  {"kind", "table"},
                                  {"channels", {speed, throttle}},
                                  {"row", widget_row()["id"]}});
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a string. After a failure here the lookup below still runs.
        EXPECT_TRUE(created.ok()) << created.message();
        return widget_of_kind("table")["id"];
    }
};

// A slot's channel changes and is undone to the saved page byte for byte, then redone; the
// widget keeps its identity and every other setting.
TEST(WidgetChannels, ASlotChangeIsUndoneExactlyAndTouchesNothingElse) {
    ChannelsWindow w;
    const Json scatter = w.widget_of_kind("scatter");
    const Json before = w.record();
    // Two settings of one slot change in a single command, so the single inverse record has to
    // restore both.
    const auto done = w.configure(scatter["id"], 1, {{"channel", speed}, {"smoothness", 0.5}});
    ASSERT_TRUE(done.ok()) << done.message();
    const Json changed = w.widget_of_kind("scatter");
    EXPECT_EQ(changed["id"], scatter["id"]);
    EXPECT_EQ(changed["x_channel"], scatter["x_channel"]);
    // A scatter saved in the older layout, with one Y channel and no Y axes, is read into one Y
    // axis holding that channel, which is slot 1.
    const Json& y = changed["y_axes"][0]["channel"];
    // The slot's channel object keeps its own id although the channel it shows is replaced. The
    // value 0.5 is exact in binary, so the smoothness can be compared for equality.
    EXPECT_EQ(y["id"], scatter["y_axes"][0]["channel"]["id"]);
    EXPECT_EQ(y["smoothness"], 0.5);
    EXPECT_NE(y["channel"], scatter["y_axes"][0]["channel"]["channel"]);
    EXPECT_FALSE(changed.contains("y_channel"));
    EXPECT_EQ(done.summary["forward"]["kind"], "scatter");
    EXPECT_EQ(done.summary["forward"]["slot"], 1);
    // The inverse is replayed on the page as the command left it, and the forward record on the
    // page as the undo left it. Keep this order, because a record is refused once the page differs
    // from the one it was read from.
    const Json after = w.record();
    ASSERT_TRUE(w.replay(w.feature, "configure", done.summary["inverse"]).ok());
    EXPECT_EQ(w.record(), before);
    ASSERT_TRUE(w.replay(w.feature, "configure", done.summary["forward"]).ok());
    EXPECT_EQ(w.record(), after);
}

TEST(WidgetChannels, ANewChannelResetsTheUnitUnlessOneIsGiven) {
    ChannelsWindow w;
    const std::string scatter = w.scatter_id();
    // The bounds of smoothness are inclusive: 1.0 is accepted here and 0.0 further down, while
    // 1.0000001 and -0.1 are refused in another test.
    ASSERT_TRUE(w.configure(scatter, 0, {{"smoothness", 1.0}}).ok());
    ASSERT_TRUE(w.configure(scatter, 0, {{"channel", speed}}).ok());
    Json x = w.widget_of_kind("scatter")["x_channel"];
    EXPECT_EQ(x["smoothness"], 1.0);  // kept
    EXPECT_TRUE(x["display_unit_override"].is_null());
    // A smoothness of 0.0 has to count as a given value and not as a missing one. The label
    // "automatic" is accepted here with no lap selected, unlike the explicit unit "g" among the
    // refusals.
    ASSERT_TRUE(w.configure(scatter, 0, {{"smoothness", 0.0}, {"display_unit", "automatic"}}).ok());
    EXPECT_EQ(w.widget_of_kind("scatter")["x_channel"]["smoothness"], 0.0);
}

// A table's slots are its columns in order.
TEST(WidgetChannels, ATableSlotIsItsColumn) {
    ChannelsWindow w;
    const std::string table = w.add_table();
    const Json columns = w.widget_of_kind("table")["metrics"];
    // Stops the test before the columns are indexed, since entries 0 and 1 are read below.
    ASSERT_EQ(columns.size(), 2U);
    ASSERT_TRUE(w.configure(table, 1, {{"smoothness", 0.5}}).ok());
    const Json changed = w.widget_of_kind("table")["metrics"];
    EXPECT_EQ(changed[0], columns[0]);
    // A column wraps its channel: the outer "channel" holds settings such as smoothness, and the
    // "channel" inside it names what is shown.
    EXPECT_EQ(changed[1]["channel"]["smoothness"], 0.5);
    EXPECT_EQ(changed[1]["channel"]["channel"], columns[1]["channel"]["channel"]);
    // Two columns give slots 0 and 1, so slot 2 is the first one past the end.
    const auto third = w.configure(table, 2, {{"smoothness", 0.5}});
    ASSERT_FALSE(third.ok());
    // The first 40 characters are exactly the opening sentence. The rest of the message, which
    // explains how slots are numbered, is compared in full in the next test.
    EXPECT_EQ(third.result.error().message.substr(0, 40),
              "This widget has no channel at that slot.");
}

TEST(WidgetChannels, RefusesWhatTheChecksDoNotAdmit) {
    ChannelsWindow w;
    const Json before = w.record();
    const std::string scatter = w.scatter_id();
    // Slots count from zero, so this count is also the first invalid slot: 0 is x, 1 is the Y
    // channel and 2 is refused.
    const std::size_t slots = 2;  // x and its one Y channel
    const std::uint64_t revision = w.document("workspace")["revision"];
    std::string plot;
    for (const Json& row : before["rows"])
        if (row["type"] == "plot" && plot.empty())
            plot = row["row"]["id"];
    // An empty message means that just the error code is compared for that case.
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    const std::string no_slot =
        "This widget has no channel at that slot. Slots are zero-based; scatter uses x then its Y "
        "axes, tables use column order and stints their axes in order.";
    // Some cases also fix the order of the checks. With slot 2 and no setting given, the expected
    // message is the one about the slot, so the slot is looked up before the command asks whether
    // there is anything to change. A plot's id and an id found nowhere also differ: the first is
    // an invalid argument, the second is reported as unavailable.
    const std::vector<Case> cases = {
        {"capitalised operation",
         "Configure",
         {{"target", scatter}, {"slot", 0}, {"smoothness", 0.5}},
         ErrorCode::invalid_arguments,
         "Unknown widget channel operation."},
        {"an undeclared member",
         "configure",
         {{"target", scatter}, {"slot", 0}, {"unit", "km/h"}},
         ErrorCode::invalid_arguments,
         ""},
        {"a plot as target",
         "configure",
         {{"target", plot}, {"slot", 0}, {"smoothness", 0.5}},
         ErrorCode::invalid_arguments,
         "Target is not a channel-bearing widget on this page."},
        {"an unknown identity",
         "configure",
         {{"target", application::Uuid::random_v4().to_string()}, {"slot", 0}, {"smoothness", 0.5}},
         ErrorCode::unavailable,
         "A coherent page configuration has not been published yet."},
        {"a slot past the Y axes",
         "configure",
         {{"target", scatter}, {"slot", slots}, {"smoothness", 0.5}},
         ErrorCode::invalid_arguments,
         no_slot},
        {"nothing to change",
         "configure",
         {{"target", scatter}, {"slot", 0}},
         ErrorCode::invalid_arguments,
         "Provide a channel, smoothness or display_unit."},
        {"nothing to change on a missing slot",
         "configure",
         {{"target", scatter}, {"slot", slots}},
         ErrorCode::invalid_arguments,
         no_slot},
        {"smoothness just above one",
         "configure",
         {{"target", scatter}, {"slot", 0}, {"smoothness", 1.0000001}},
         ErrorCode::invalid_arguments,
         "Smoothness must be between zero and one."},
        {"negative smoothness",
         "configure",
         {{"target", scatter}, {"slot", 0}, {"smoothness", -0.1}},
         ErrorCode::invalid_arguments,
         "Smoothness must be between zero and one."},
        {"label in another case",
         "configure",
         {{"target", scatter}, {"slot", 0}, {"display_unit", "Automatic"}},
         ErrorCode::invalid_arguments,
         "Unknown display-unit label. Inspect plot_channels.units."},
        {"explicit unit without a selected lap",
         "configure",
         {{"target", scatter}, {"slot", 0}, {"display_unit", "g"}},
         ErrorCode::invalid_arguments,
         "Select a lap containing this channel before setting an explicit display unit."},
        {"stale revision",
         "configure",
         {{"target", scatter},
          {"slot", 0},
          {"smoothness", 0.5},
          {"expected_revision", revision + 1}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
    };
    // The cases share one window. That works because a refused command must leave the page alone,
    // so each case meets the same page and the same revision.
    for (const auto& c : cases) {
        const auto refused = w.run(w.feature, c.operation, c.arguments);
        // Ends the test if a command is accepted, since the next line reads an error that a
        // success does not have.
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.result.error().code, c.code) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(refused.result.error().message, c.message) << c.name;
        }
    }
    // One comparison after the loop covers the whole table: a write by any case that was not
    // reversed would show here.
    EXPECT_EQ(w.record(), before);
}

// A replayed record is staged only when the page it leaves holds its target as a widget that
// reads as the record's kind; the page the record was read from is checked before that. Nothing
// is written.
TEST(WidgetChannels, AReplayedRecordMustLeaveItsWidgetOnThePage) {
    ChannelsWindow w;
    const Json scatter = w.widget_of_kind("scatter");
    const auto done = w.configure(scatter["id"], 1, {{"channel", speed}});
    ASSERT_TRUE(done.ok()) << done.message();
    const Json current = w.record();
    std::string plot;
    for (const Json& row : current["rows"])
        if (row["type"] == "plot" && plot.empty())
            plot = row["row"]["id"];
    const std::string not_a_widget = "Target is not a channel-bearing widget on this page.";
    // Each edit spoils a copy of a valid inverse record in its own way, so the refusal can be
    // traced to that edit.
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        ErrorCode code;
        std::string message;
    };
    // The kind decides how the widget is decoded. A scatter read as a "track_map" lacks
    // color_mode, and the decoder's own message is what comes back.
    const std::vector<Case> cases = {
        {"a target no widget holds",
         [](Json& record) { record["target"] = application::Uuid::random_v4().to_string(); },
         ErrorCode::invalid_arguments, not_a_widget},
        {"a plot as target", [&](Json& record) { record["target"] = plot; },
         ErrorCode::invalid_arguments, not_a_widget},
        {"a kind the widget does not read as", [](Json& record) { record["kind"] = "track_map"; },
         ErrorCode::invalid_arguments, "missing field `color_mode`"},
        {"a target no widget holds, read from a page that changed since",
         [](Json& record) {
             record["target"] = application::Uuid::random_v4().to_string();
             // This record is wrong twice, in its target and in the page it was read from. The
             // expected conflict, and not the invalid target, shows which check comes first.
             record["before"]["model"]["name"] = "Renamed elsewhere";
         },
         ErrorCode::conflict,
         "The page configuration changed. Inspect it before retrying this structural action."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = done.summary["inverse"];
        c.edit(record);
        const auto replayed = w.replay(w.feature, "configure", record);
        ASSERT_FALSE(replayed.ok());
        // A null summary tells a refusal at preparation from one at commit.
        EXPECT_TRUE(replayed.summary.is_null()) << "refused before it is staged";
        EXPECT_EQ(replayed.result.error().code, c.code);
        EXPECT_EQ(replayed.message(), c.message);
        EXPECT_EQ(w.record(), current);
    }
    // The unedited inverse still goes through, so the refusals above came from the edits and left
    // the page fit for undo.
    EXPECT_TRUE(w.replay(w.feature, "configure", done.summary["inverse"]).ok());
}

// A slot's channel changes only in settings its kind admits: a scatter whose saved X axis turned
// logarithmic (as a hand-edited file may give it) is refused with the scatter's own check.
TEST(WidgetChannels, AChangeStartsFromSettingsTheKindAdmits) {
    ChannelsWindow w;
    // The axis is changed in the live widgets and not through a command, so "configure" is the
    // first command to meet the setting.
    for (const PageRow& row : w.page(0).read(w.app).rows)
        if (row.kind == RowKind::Widgets && row.widgets)
            for (const auto& widget : row.widgets->read(w.app).widgets)
                w.app.update(widget, [](TelemetryWidget& held, kui::Context<TelemetryWidget>& cx) {
                    // get_if gives null for a widget of another kind, and such widgets are left as
                    // they are.
                    auto* scatter = std::get_if<application::records::widgets::SavedScatterWidget>(
                        &held.saved.value);
                    if (!scatter)
                        return;
                    // The saved axis is optional. One that is absent starts from default settings,
                    // so the flags below can be set in either case.
                    application::records::plot::AxisSettings axis =
                        scatter->x_axis.value_or(application::records::plot::AxisSettings{});
                    axis.logarithmic = true;
                    axis.min_auto = true;
                    axis.max_auto = true;
                    scatter->x_axis = axis;
                    cx.notify();
                });
    w.settle();
    // Confirms that the edit reached the saved page. Without it, a refusal below could not be tied
    // to the logarithmic axis.
    ASSERT_EQ(w.widget_of_kind("scatter")["x_axis"]["logarithmic"], true);
    const Json before = w.record();
    // The request is valid in itself, as slot 0 of a scatter takes a smoothness between 0 and 1.
    // It is refused for a setting that it does not mention.
    const auto refused = w.configure(w.scatter_id(), 0, {{"smoothness", 0.5}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.result.error().message, "The X axis of a scatter is not logarithmic.");
    EXPECT_EQ(w.record(), before);
}

// A script channel is bound against the published library; once the library is published
// again (even with the same scripts) the prepared change no longer commits.
TEST(WidgetChannels, AScriptChannelCommitsOnlyAgainstTheLibraryItWasBoundTo) {
    ChannelsWindow w;
    w.library = testing::one_script_library("doubled.luau", "return { name = \"Doubled\" }",
                                            telemetry::scripting::ScriptKind::Math);
    MathChannelRegistry registry;
    // The window and the registry start with the same shared library object, which the replacement
    // further down depends on.
    registry.scripts = w.library;
    auto entity = w.app.new_entity_with<MathChannelRegistry>(std::move(registry));
    w.app.set_global(MathChannelRegistryEntity{.entity = entity});
    const Json channel = {
        {"script", "doubled.luau"},
        {"script_revision", testing::source_revision("return { name = \"Doubled\" }")},
        {"arguments", Json::object()}};
    const std::string scatter = w.scatter_id();
    // Shows that the script channel is accepted while the library stays in place, so the later
    // refusal is not caused by the channel itself.
    ASSERT_TRUE(w.configure(scatter, 0, {{"channel", channel}}).ok());

    // Read after the commit to slot 0, so that the expected revision describes the page as that
    // commit left it.
    const std::uint64_t revision = w.document("workspace")["revision"];
    const Json arguments = {
        {"expected_revision", revision}, {"target", scatter}, {"slot", 1}, {"channel", channel}};
    // Preparing and committing are separate calls here, which leaves a gap in which the library
    // can be replaced.
    auto staged = w.feature.prepare_commit(
        w.published(),
        {.feature = "widget_channels", .operation = "configure", .arguments = arguments});
    ASSERT_TRUE(staged) << staged.error().message;
    // The new vector holds the same script pointers, so the scripts are equal and just the vector
    // object differs. The refusal below therefore depends on which publication was bound, not on
    // what the scripts contain.
    w.app.update(entity, [&](MathChannelRegistry& r, auto&) {
        r.scripts =
            std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(*w.library);
    });
    const Json before = w.record();
    // The arguments and revision are the ones used for preparing, so the library is what has
    // changed in between. The staged change is moved in and must not be used afterwards.
    const auto refused = w.commit({.feature = "widget_channels",
                                   .operation = "configure",
                                   .arguments = arguments,
                                   .expected_revision = revision,
                                   .prepared = std::move(*staged)});
    ASSERT_FALSE(refused);
    // A replaced library is reported with the same message as a changed page, although the page
    // was not edited after the preparation.
    EXPECT_EQ(refused.error().message,
              "The page configuration changed. Inspect it before retrying this structural action.");
    EXPECT_EQ(w.record(), before);
}

}  // namespace
}  // namespace kelvanor::desk
