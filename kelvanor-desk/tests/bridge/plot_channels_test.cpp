/*
 * Exercises the trace commands of a plot axis (add, configure, reorder, remove) in a test desk
 * window, along with the feature's published list of units. Commands enter through run and their
 * recorded changes through replay, and the saved form of the page is compared around them. Several
 * tests edit that JSON by hand, either in a recorded change or in a page loaded back into the
 * view, to reach states the commands themselves refuse to make. Together they fix the order of the
 * checks: which refusal wins when more than one would apply.
 */
#include "kelvanor-desk/page/structural/plot_channels.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/display_unit_labels.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;

// Names the channel by key alone, so it can be added in this window, where no lap is selected.
const Json speed = {{"predefined", "speed"}};

// The Basic Telemetry page; its first plot's first axis is the one the commands change.
struct ChannelsWindow : DeskBridgeWindow {
    ChannelsWindow() { add_page_change_adapter(app); }
    structural::PlotChannelsFeature feature;

    // The page as a save would write it. The tests compare whole records, so a stray change
    // anywhere on the page shows up.
    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    // Returns a reference into the caller's JSON, so writing through it edits that JSON, and the
    // argument must outlive the result. It works on any object with a page's rows, which is why it
    // also serves the model inside a recorded change. Without a plot row it fails the test and
    // hands back its argument.
    Json& first_axis(Json& saved) {
        for (Json& row : saved["rows"])
            if (row["type"] == "plot")
                return row["row"]["axes"][0];
        ADD_FAILURE() << "no plot row";
        return saved;
    }
    std::string axis_id() {
        // Held in a variable because first_axis takes a modifiable reference and returns one into
        // it.
        Json saved = record();
        return first_axis(saved)["id"];
    }
    std::vector<std::string> trace_ids() {
        Json saved = record();
        std::vector<std::string> ids;
        for (const Json& trace : first_axis(saved)["channels"])
            ids.push_back(trace["id"]);
        return ids;
    }
    // Gives a copy of the trace at that position in the saved order; ask again after a command.
    Json trace(std::size_t index) {
        Json saved = record();
        return first_axis(saved)["channels"][index];
    }
};

// Each change lands on the page, is undone to the saved page byte for byte, and redone.
TEST(PlotChannels, AddConfigureReorderAndRemoveAreUndoneExactly) {
    ChannelsWindow w;
    const auto first = w.trace_ids();
    ASSERT_EQ(first.size(), 1U);
    // Both functions run late, when the step is reached, so they see the identities that earlier
    // steps drew.
    struct Step {
        const char* name;
        std::string operation;
        std::function<Json()> arguments;
        std::function<void()> check;
    };
    std::vector<Step> steps = {
        {"add at the front", "add",
         [&] {
             return Json{{"target", w.axis_id()}, {"channel", speed}, {"index", 0}};
         },
         [&] {
             ASSERT_EQ(w.trace_ids().size(), 2U);
             // Inserting at 0 moves the original trace to position 1 and keeps its identity.
             EXPECT_EQ(w.trace_ids()[1], first[0]);
         }},
        {"configure", "configure",
         [&] {
             // The target is the trace added at the front by the step before, not the original
             // one.
             return Json{
                 {"target", w.trace_ids()[0]}, {"smoothness", 0.5}, {"display_unit", "automatic"}};
         },
         [&] {
             EXPECT_EQ(w.trace(0)["smoothness"], 0.5);
             // "automatic" is stored as no override, so null is expected and not the word itself.
             EXPECT_TRUE(w.trace(0)["display_unit_override"].is_null());
         }},
        {"reorder", "reorder",
         [&] {
             // Swaps the added trace and the original, which brings the original back to the
             // front.
             auto ids = w.trace_ids();
             return Json{{"target", w.axis_id()}, {"order", {ids[1], ids[0]}}};
         },
         [&] { EXPECT_EQ(w.trace_ids()[0], first[0]); }},
        {"remove the last one left", "remove",
         [&] {
             return Json{{"target", first[0]}};
         },
         [&] { EXPECT_EQ(w.trace_ids().size(), 1U); }},
    };
    for (auto& step : steps) {
        const Json before = w.record();
        const auto done = w.run(w.feature, step.operation, step.arguments());
        ASSERT_TRUE(done.ok()) << step.name << ": " << done.message();
        step.check();
        const Json after = w.record();
        // Undo is compared with the record before the step, redo with the one after it. Ending on
        // redo leaves the page as the next step expects it.
        ASSERT_TRUE(w.replay(w.feature, step.operation, done.summary["inverse"]).ok()) << step.name;
        EXPECT_EQ(w.record(), before) << step.name;
        ASSERT_TRUE(w.replay(w.feature, step.operation, done.summary["forward"]).ok()) << step.name;
        EXPECT_EQ(w.record(), after) << step.name;
    }
    // An axis without traces stays and takes a new one.
    const auto last = w.trace_ids();
    ASSERT_TRUE(w.run(w.feature, "remove", {{"target", last[0]}}).ok());
    EXPECT_TRUE(w.trace_ids().empty());
    // The axis identity can still be read after its last trace went, which shows that the axis was
    // not removed along with it.
    EXPECT_TRUE(w.run(w.feature, "add", {{"target", w.axis_id()}, {"channel", speed}}).ok());
    EXPECT_EQ(w.trace_ids().size(), 1U);
}

// A recorded trace change is read by its record: a trace it leaves out is none, so the undo of
// an added trace replays without `previous`; a missing member is named by the reader.
TEST(PlotChannels, ARecordedTraceChangeIsReadByItsRecord) {
    ChannelsWindow w;
    const Json before = w.record();
    const auto done =
        w.run(w.feature, "add", Json{{"target", w.axis_id()}, {"channel", speed}, {"index", 0}});
    ASSERT_TRUE(done.ok()) << done.message();
    const Json after = w.record();
    // Works on a copy, as the intact inverse is needed again for the second half of the test.
    Json missing = done.summary["inverse"];
    missing.erase("order_after");
    const auto refused = w.replay(w.feature, "add", missing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.message(), "missing field `order_after`");
    // The record is rejected while it is being read, so the added trace is still on the page.
    EXPECT_EQ(w.record(), after);
    Json inverse = done.summary["inverse"];
    // In the undo of an add, the state to reach has no such trace, so next is null. Erasing the
    // member must then mean the same as that null, and the undo still succeeds.
    ASSERT_TRUE(inverse["next"].is_null());
    inverse.erase("next");
    const auto undone = w.replay(w.feature, "add", inverse);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.record(), before);
}

TEST(PlotChannels, RefusesWhatTheChecksDoNotAdmit) {
    ChannelsWindow w;
    const Json before = w.record();
    const std::string axis = w.axis_id();
    const std::string trace = w.trace_ids()[0];
    const std::uint64_t revision = w.document("workspace")["revision"];
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    // Shared by the cases whose target is of the wrong kind for the operation, such as adding onto
    // a trace or removing an axis.
    const std::string kind = "The target must be a trace, or an axis for add/reorder.";
    // The axis holds one trace, so index 2 is the first invalid one. Smoothness is tried just
    // outside its range, at 1.01 and -0.01. The label "km/h" is refused for want of a lap, with a
    // message other than the one for an unknown label, and labels are matched by exact case.
    const std::vector<Case> cases = {
        {"add onto a trace",
         "add",
         {{"target", trace}, {"channel", speed}},
         ErrorCode::invalid_arguments,
         kind},
        {"remove an axis", "remove", {{"target", axis}}, ErrorCode::invalid_arguments, kind},
        {"insert past the end",
         "add",
         {{"target", axis}, {"channel", speed}, {"index", 2}},
         ErrorCode::invalid_arguments,
         "Trace insertion index is invalid."},
        {"repeated in the order",
         "reorder",
         {{"target", axis}, {"order", {trace, trace}}},
         ErrorCode::invalid_arguments,
         "List each current trace identity exactly once."},
        {"missing from the order",
         "reorder",
         {{"target", axis}, {"order", Json::array()}},
         ErrorCode::invalid_arguments,
         "List each current trace identity exactly once."},
        {"nothing to configure",
         "configure",
         {{"target", trace}},
         ErrorCode::invalid_arguments,
         "Provide a channel, smoothness or display_unit."},
        {"smoothness above one",
         "configure",
         {{"target", trace}, {"smoothness", 1.01}},
         ErrorCode::invalid_arguments,
         "Smoothness must be between zero and one."},
        {"smoothness below zero",
         "configure",
         {{"target", trace}, {"smoothness", -0.01}},
         ErrorCode::invalid_arguments,
         "Smoothness must be between zero and one."},
        {"label in another case",
         "configure",
         {{"target", trace}, {"display_unit", "Automatic"}},
         ErrorCode::invalid_arguments,
         "Unknown display-unit label. Inspect plot_channels.units."},
        {"explicit unit without a selected lap",
         "configure",
         {{"target", trace}, {"display_unit", "km/h"}},
         ErrorCode::invalid_arguments,
         "Select a lap containing this channel before setting an explicit display unit."},
        {"unknown operation",
         "rename",
         {{"target", trace}},
         ErrorCode::invalid_arguments,
         "Unknown plot channel operation."},
        {"unknown target",
         "remove",
         {{"target", application::Uuid::random_v4().to_string()}},
         ErrorCode::unavailable,
         "A coherent page configuration has not been published yet."},
        {"stale revision",
         "remove",
         {{"target", trace}, {"expected_revision", revision + 1}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
    };
    // The cases run in one window and rely on each being refused, so that the trace, axis and
    // revision read above stay current.
    for (const auto& c : cases) {
        const auto refused = w.run(w.feature, c.operation, c.arguments);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.result.error().code, c.code) << c.name;
        EXPECT_EQ(refused.result.error().message, c.message) << c.name;
    }
    // Compared here, ahead of the accepted commands below, because those may change the page.
    EXPECT_EQ(w.record(), before);
    // Smoothness at its bounds and "automatic" are accepted.
    for (const Json& arguments : {Json{{"target", trace}, {"smoothness", 0.0}},
                                  Json{{"target", trace}, {"smoothness", 1.0}},
                                  Json{{"target", trace}, {"display_unit", "automatic"}}})
        EXPECT_TRUE(w.run(w.feature, "configure", arguments).ok()) << arguments.dump();
}

TEST(PlotChannels, APlotHoldsAtMostEightTraces) {
    ChannelsWindow w;
    // The axis starts with one trace, so seven adds bring it to eight. The count is read anew on
    // each turn, and a failed add ends the test instead of looping forever.
    while (w.trace_ids().size() < structural::max_plot_traces)
        ASSERT_TRUE(w.run(w.feature, "add", {{"target", w.axis_id()}, {"channel", speed}}).ok());
    const Json full = w.record();
    const auto ninth = w.run(w.feature, "add", {{"target", w.axis_id()}, {"channel", speed}});
    ASSERT_FALSE(ninth.ok());
    // A full plot has a code of its own, limit_exceeded, unlike a bad index, which is
    // invalid_arguments.
    EXPECT_EQ(ninth.result.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(ninth.result.error().message,
              "This plot exceeds the staged recovery limit of 4 axes and 8 traces.");
    EXPECT_EQ(w.record(), full);
}

// A recorded change replayed on a page that no longer stands as it found it is refused for that
// first, before the plot it would leave is measured against its bound.
TEST(PlotChannels, AReplayOnAChangedPageIsRefusedBeforeThePlotsBound) {
    ChannelsWindow w;
    // Once this has run, the page already holds the new trace, so replaying the forward record
    // finds a page that differs from its starting state.
    const auto done = w.run(w.feature, "add", {{"target", w.axis_id()}, {"channel", speed}});
    ASSERT_TRUE(done.ok()) << done.message();
    // The record's page, one trace past the bound after the change.
    Json past_bound = done.summary["forward"];
    // Refers into past_bound, so the traces pushed below end up in the recorded change itself.
    Json& channels = w.first_axis(past_bound["after"]["model"])["channels"];
    // Runs while the count is at most the bound and so stops one above it: from two traces to
    // nine, with a bound of eight.
    while (channels.size() <= structural::max_plot_traces) {
        Json copy = channels[0];
        // A fresh identity keeps the copies from being duplicates of one trace, which could be
        // refused for another reason.
        copy["id"] = application::Uuid::random_v4().to_string();
        channels.push_back(std::move(copy));
    }
    // Copied after the traces were pushed, so both cases carry a plot past the bound and either
    // could have been refused for that.
    Json elsewhere = past_bound;
    const std::string gone = application::Uuid::random_v4().to_string();
    // Both versions get the same unknown page identity, so the record agrees with itself and
    // differs only in naming a page that is not there.
    for (const char* version : {"before", "after"})
        elsewhere[version]["model"]["id"] = gone;
    struct Case {
        const char* name;
        Json recorded;
        ErrorCode code;
        std::string message;
    };
    // Neither case may answer limit_exceeded, though the recorded plot has nine traces: first the
    // page must exist, then it must match, and only after that would the bound count.
    const std::vector<Case> cases = {
        {"the page moved on", past_bound, ErrorCode::conflict,
         "The page configuration changed. Inspect it before retrying this structural action."},
        {"the page is gone", elsewhere, ErrorCode::not_found, "Page no longer exists."},
    };
    const Json before = w.record();
    for (const auto& c : cases) {
        const auto refused = w.replay(w.feature, "add", c.recorded);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.result.error().code, c.code) << c.name;
        EXPECT_EQ(refused.message(), c.message) << c.name;
    }
    EXPECT_EQ(w.record(), before);
}

// The recorded change keeps the page's view as it was published, not one drawn anew from the
// changed model; the model carries the new trace.
TEST(PlotChannels, TheRecordKeepsThePublishedView) {
    ChannelsWindow w;
    const auto done = w.run(w.feature, "add", {{"target", w.axis_id()}, {"channel", speed}});
    ASSERT_TRUE(done.ok()) << done.message();
    const Json& forward = done.summary["forward"];
    EXPECT_EQ(forward["after"]["view"], forward["before"]["view"]);
    const Json& items = forward["before"]["view"]["items"];
    // Looping over null would run zero times and pass without checking anything, so the list is
    // required to be an array first.
    ASSERT_TRUE(items.is_array());
    for (const Json& item : items)
        EXPECT_NE(item["id"], forward["target"]) << "the new trace was never published before";
    // A copy, because the record is const here and first_axis needs something it may modify.
    Json model = forward["after"]["model"];
    // The original trace and the added one: the model moved on while the view beside it did not.
    EXPECT_EQ(w.first_axis(model)["channels"].size(), 2U);
}

// The published arguments of remove describe no member, as those of reorder.
TEST(PlotChannels, TheRemoveArgumentsCarryNoDescriptions) {
    // The descriptor comes from a bare feature; no window or page is needed to read it.
    const structural::PlotChannelsFeature feature;
    for (const auto& operation : feature.descriptor().operations) {
        if (operation.name != "remove")
            continue;
        const Json& properties = operation.input_schema["properties"];
        // Pins the number of members, so the loop below cannot pass just because the schema is
        // empty.
        ASSERT_EQ(properties.size(), 2U) << properties.dump();
        for (const auto& [name, property] : properties.items())
            EXPECT_FALSE(property.contains("description")) << name;
        // Leaving here means the operation was found; running out of the loop instead is the
        // failure below.
        return;
    }
    ADD_FAILURE() << "no remove operation";
}

// A plot loaded with more traces than a change may leave can still lose one: only the page the
// change leaves is bounded.
TEST(PlotChannels, APlotLoadedPastItsBoundCanLoseATrace) {
    ChannelsWindow w;
    Json saved = w.record();
    // Refers into saved, so the copies pushed below become part of the page that is loaded.
    Json& channels = w.first_axis(saved)["channels"];
    // Starts from one trace and stops at nine, one past the bound of eight.
    while (channels.size() <= structural::max_plot_traces) {
        Json copy = channels[0];
        copy["id"] = application::Uuid::random_v4().to_string();
        channels.push_back(std::move(copy));
    }
    // The page goes through the record reader and then straight into the view, a path on which the
    // extra trace is accepted, while the add command would refuse it.
    auto loaded = application::read_value<application::Record<PersistedTelemetryPage>>(Json(saved));
    ASSERT_TRUE(loaded);
    w.app.update(w.page(0), [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
        view.apply_persisted_page(*loaded, cx);
    });
    // Lets the window catch up with the loaded page before a command is run against it.
    w.settle();
    ASSERT_EQ(w.trace_ids().size(), structural::max_plot_traces + 1);
    const auto removed = w.run(w.feature, "remove", {{"target", w.trace_ids()[0]}});
    ASSERT_TRUE(removed.ok()) << removed.message();
    // Removing one of nine leaves eight, which is just within the bound, so the command is
    // allowed.
    EXPECT_EQ(w.trace_ids().size(), structural::max_plot_traces);
    // At the bound, it takes no trace more.
    const auto added = w.run(w.feature, "add", {{"target", w.axis_id()}, {"channel", speed}});
    ASSERT_FALSE(added.ok());
    // The same bound now refuses an add, since that would leave nine again.
    EXPECT_EQ(added.result.error().code, ErrorCode::limit_exceeded);
}

// A page past its layout limits lists no items; a trace in its side column is not addressed
// either, and the page is left as it is.
TEST(PlotChannels, APageListingNoItemsIsPassedOverWithItsSideColumn) {
    ChannelsWindow w;
    // Both identities are taken before the page is rebuilt; moving the plot to the column keeps
    // them.
    const std::string trace = w.trace_ids()[0];
    const std::string axis = w.axis_id();
    Json saved = w.record();
    Json& rows = saved["rows"];
    Json column_rows = Json::array();
    Json widgets;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only the first plot moves: once column_rows holds it, later plots stay where they are.
        if (rows[i]["type"] == "plot" && column_rows.empty()) {
            column_rows.push_back(rows[i]);
            // After the erase the next row slides into this index, so i steps back to avoid
            // skipping it. At index 0 the unsigned value wraps around, and the loop's increment
            // brings it back to 0.
            rows.erase(i--);
        } else if (rows[i]["type"] == "widgets") {
            widgets = rows[i];
        }
    }
    // The filler rows below are copies of this one, so a page without a widgets row ends the test
    // here.
    ASSERT_TRUE(widgets.is_object());
    // Emptied so that the copies do not repeat the identities of the widgets inside.
    widgets["row"]["widgets"] = Json::array();
    // Fills the page up to eleven rows, with a new identity for each one added.
    while (rows.size() <= 10) {
        widgets["row"]["id"] = application::Uuid::random_v4().to_string();
        rows.push_back(widgets);
    }
    // The column is added once the rows are no longer held: adding a key may move them.
    saved["column"]["rows"] = std::move(column_rows);
    auto loaded = application::read_value<application::Record<PersistedTelemetryPage>>(Json(saved));
    ASSERT_TRUE(loaded) << loaded.error();
    w.app.update(w.page(0), [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
        view.apply_persisted_page(*loaded, cx);
    });
    w.settle();
    const Json page = w.document("workspace")["pages"][0];
    // Confirms the setup: the page really is in the state where its items are withheld, otherwise
    // the refusals below would prove nothing.
    ASSERT_TRUE(page["items"].is_null()) << page.dump();
    // The column still lists its items, so the trace can be seen there, and the commands must
    // refuse it all the same.
    ASSERT_FALSE(page["column"]["items"].empty());
    const Json before = w.record();
    // Each is refused as unpublished before its arguments are looked at.
    const std::vector<std::pair<std::string, Json>> commands = {
        {"remove", {{"target", trace}}},
        {"configure", {{"target", trace}}},
        {"remove", {{"target", axis}}},
        {"add", {{"target", axis}, {"channel", speed}, {"index", 5}}},
    };
    // On a normal page these would fail differently: configure has nothing to set, an axis cannot
    // be removed, and index 5 is past the end. Getting unavailable for them shows that the target
    // is looked up first.
    for (const auto& [operation, arguments] : commands) {
        const auto refused = w.run(w.feature, operation, arguments);
        ASSERT_FALSE(refused.ok()) << arguments.dump();
        EXPECT_EQ(refused.result.error().code, ErrorCode::unavailable) << arguments.dump();
        EXPECT_EQ(refused.message(), "A coherent page configuration has not been published yet.");
    }
    EXPECT_EQ(w.record(), before);
}

TEST(PlotChannels, UnitsListEveryLabel) {
    const structural::PlotChannelsFeature feature;
    // The null document and missing page state are enough, because the list of units does not
    // depend on what is open.
    const auto listed = feature.read_published("units", Json(), nullptr, Json::object());
    ASSERT_TRUE(listed) << listed.error().message;
    const Json& units = (*listed)["units"];
    ASSERT_EQ(units.size(), 40U);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(units.front(), (Json{{"label", "m/s"}, {"canonical_unit", "Speed"}}));
    EXPECT_EQ(units.back(), (Json{{"label", ""}, {"canonical_unit", "Custom"}}));
    // An empty array passes for no arguments, just like the empty object above; an object with a
    // member is refused.
    EXPECT_TRUE(feature.read_published("units", Json(), nullptr, Json::array()));
    const auto refused = feature.read_published("units", Json(), nullptr, {{"kind", "Speed"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    // The first unit with the label wins: "g" is the acceleration, the empty text the count.
    using telemetry::CanonicalUnit;
    EXPECT_EQ(structural::display_unit_of_label("g").value()->kind(), CanonicalUnit::Acceleration);
    // The list above ends with an empty label for Custom, yet looking up the empty text gives
    // Count, so a label alone does not always lead back to its own entry.
    EXPECT_EQ(structural::display_unit_of_label("").value()->kind(), CanonicalUnit::Count);
    // Here the lookup succeeds but holds no unit: "automatic" is a known label that stands for
    // having no override.
    EXPECT_FALSE(structural::display_unit_of_label("automatic").value().has_value());
}

}  // namespace
}  // namespace kelvanor::desk
