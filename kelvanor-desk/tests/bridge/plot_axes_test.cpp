/*
 * Drives the axis commands of a plot (add, reorder, remove) through a test desk window and judges
 * them by the page as it would be saved. The fixture reads the page anew from the app on each
 * call, so a check after a command sees its effect and not an earlier copy. A command goes in
 * through run; the inverse and forward records in its summary go back in through replay, which
 * stand for undo and redo. Refusals are checked by code and message, and comparing the full record
 * shows that the page stayed as it was.
 */
#include "kelvanor-desk/page/structural/plot_axes.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;

// The Basic Telemetry page; its first plot is the one the commands change.
struct AxesWindow : DeskBridgeWindow {
    AxesWindow() { add_page_change_adapter(app); }
    structural::PlotAxesFeature feature;

    // Two of these records comparing equal is what the tests mean by an unchanged page:
    // identities, order and settings all take part, not only the part a command aims at.
    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    // Returns a copy, so a value kept across a command is stale and has to be asked for again.
    // Without a plot row the test is marked failed but goes on with an empty object.
    Json first_plot() {
        Json saved = record();
        for (const Json& row : saved["rows"])
            if (row["type"] == "plot")
                return row["row"];
        ADD_FAILURE() << "no plot row";
        return Json::object();
    }
    std::string plot_id() { return first_plot()["id"]; }
    std::vector<std::string> axis_ids() {
        std::vector<std::string> ids;
        // The copy needs a name: looping straight over first_plot()["axes"] would leave the range
        // referring into a temporary that may already be destroyed.
        const Json plot = first_plot();
        for (const Json& axis : plot["axes"])
            ids.push_back(axis["id"]);
        return ids;
    }
    Json axis(std::size_t index) { return first_plot()["axes"][index]; }
    // Without an index the argument is left out altogether rather than sent as null, so the
    // feature picks the position itself.
    testing::CommandOutcome add(const std::string& name, std::optional<std::size_t> index = {}) {
        Json arguments = {{"target", plot_id()}, {"name", name}};
        if (index)
            arguments["index"] = *index;
        return run(feature, "add", arguments);
    }
};

// Each change lands on the page, is undone to the saved page byte for byte, and redone with
// the identities the first run drew.
TEST(PlotAxes, AddReorderAndRemoveAreUndoneExactly) {
    AxesWindow w;
    const auto first = w.axis_ids();
    ASSERT_EQ(first.size(), 1U);
    // Arguments and checks are functions because they need the identities that exist when the step
    // runs; the axis added by the first step has none while this list is built.
    struct Step {
        const char* name;
        std::string operation;
        std::function<Json()> arguments;
        std::function<void()> check;
    };
    std::vector<Step> steps = {
        {"add at the front", "add",
         [&] {
             return Json{{"target", w.plot_id()}, {"name", "Second"}, {"index", 0}};
         },
         [&] {
             ASSERT_EQ(w.axis_ids().size(), 2U);
             EXPECT_EQ(w.axis(0)["name"], "Second");
             // The colour comes from the insertion position, here 0, although the axis already on
             // the plot was there first.
             EXPECT_EQ(w.axis(0)["color_index"], 0);
             EXPECT_TRUE(w.axis(0)["channels"].empty());
             EXPECT_EQ(w.axis_ids()[1], first[0]);
         }},
        {"reorder", "reorder",
         [&] {
             // The order is now the new axis, then the original; swapping them puts the original
             // first again.
             auto ids = w.axis_ids();
             return Json{{"target", w.plot_id()}, {"order", {ids[1], ids[0]}}};
         },
         [&] { EXPECT_EQ(w.axis_ids()[0], first[0]); }},
        {"remove the axis with traces", "remove",
         [&] {
             return Json{{"target", first[0]}};
         },
         [&] {
             ASSERT_EQ(w.axis_ids().size(), 1U);
             // The original axis is gone, so the survivor is the one the first step added.
             EXPECT_NE(w.axis_ids()[0], first[0]);
         }},
    };
    for (auto& step : steps) {
        const Json before = w.record();
        const auto done = w.run(w.feature, step.operation, step.arguments());
        ASSERT_TRUE(done.ok()) << step.name << ": " << done.message();
        step.check();
        const Json after = w.record();
        // The inverse must give back the record from before the step, and the forward one the
        // record after it. Redo comes last on purpose: the next step builds on this result, as
        // reorder needs both axes present.
        ASSERT_TRUE(w.replay(w.feature, step.operation, done.summary["inverse"]).ok()) << step.name;
        EXPECT_EQ(w.record(), before) << step.name;
        ASSERT_TRUE(w.replay(w.feature, step.operation, done.summary["forward"]).ok()) << step.name;
        EXPECT_EQ(w.record(), after) << step.name;
    }
    // The last axis can go too; the plot then has none.
    ASSERT_TRUE(w.run(w.feature, "remove", {{"target", w.axis_ids()[0]}}).ok());
    EXPECT_TRUE(w.axis_ids().empty());
}

TEST(PlotAxes, ANewAxisTakesItsPositionAsColourAndAtMostFourFit) {
    AxesWindow w;
    // The plot starts with one axis, so index 1 is both its count and the end.
    ASSERT_TRUE(w.add("appended", 1).ok());  // an index equal to the count appends
    EXPECT_EQ(w.axis(1)["color_index"], 1);
    // This goes in ahead of "appended". Its colour is 1 again, from the index; taken from the
    // number of axes it would be 2.
    ASSERT_TRUE(w.add("", 1).ok());  // an empty name is a name
    EXPECT_EQ(w.axis(1)["color_index"], 1);
    // With three axes present and no index given, the new one lands at position 3, the fourth and
    // last place.
    ASSERT_TRUE(w.add("last").ok());
    EXPECT_EQ(w.axis(3)["color_index"], 3);
    EXPECT_EQ(w.axis(3)["min_auto"], true);
    EXPECT_EQ(w.axis(3)["max"], 1.0);
    const Json full = w.record();
    // No index is sent, yet the refusal speaks of one: a full plot and a bad index share a single
    // message.
    const auto fifth = w.add("fifth");
    ASSERT_FALSE(fifth.ok());
    EXPECT_EQ(fifth.result.error().message,
              "Choose a valid insertion index in a plot with fewer than four axes.");
    EXPECT_EQ(w.record(), full);
}

TEST(PlotAxes, AnUnchangedOrderCommitsNothing) {
    AxesWindow w;
    ASSERT_TRUE(w.add("Second").ok());
    const Json before = w.record();
    const std::uint64_t revision = w.document("workspace")["revision"];
    // The order sent is the current one. Success with changed false is expected, and the revision
    // is compared as well as the record, since a commit of identical content would not show in the
    // record alone.
    const auto same =
        w.run(w.feature, "reorder", {{"target", w.plot_id()}, {"order", w.axis_ids()}});
    ASSERT_TRUE(same.ok()) << same.message();
    EXPECT_FALSE(same.result->changed);
    EXPECT_EQ(w.record(), before);
    EXPECT_EQ(std::uint64_t(w.document("workspace")["revision"]), revision);
}

TEST(PlotAxes, RefusesWhatTheChecksDoNotAdmit) {
    AxesWindow w;
    const std::string plot = w.plot_id();
    const std::string axis = w.axis_ids()[0];
    const std::uint64_t revision = w.document("workspace")["revision"];
    const Json before = w.record();
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        ErrorCode code;
        // An empty message means that only the code is compared.
        std::string message;
    };
    // The kind of target is judged before the operation's name: "rename" on an axis gets this
    // message, while on a plot it gets as far as "Unknown axis operation."
    const std::string kind =
        "Use an axis identity for removal, or a plot identity for add/reorder.";
    const std::string order = "Provide each current axis identity exactly once.";
    // The plot has one axis, so indices 0 and 1 are valid and 2 is the first past the end. The
    // stale case expects a revision one above the current one, and a random identity counts as not
    // published rather than as a bad argument.
    const std::vector<Case> cases = {
        {"remove a plot", "remove", {{"target", plot}}, ErrorCode::invalid_arguments, kind},
        {"add onto an axis",
         "add",
         {{"target", axis}, {"name", "x"}},
         ErrorCode::invalid_arguments,
         kind},
        {"unknown operation on an axis",
         "rename",
         {{"target", axis}},
         ErrorCode::invalid_arguments,
         kind},
        {"unknown operation on a plot",
         "rename",
         {{"target", plot}},
         ErrorCode::invalid_arguments,
         "Unknown axis operation."},
        {"insert past the end",
         "add",
         {{"target", plot}, {"name", "x"}, {"index", 2}},
         ErrorCode::invalid_arguments,
         "Choose a valid insertion index in a plot with fewer than four axes."},
        {"a tab in the name",
         "add",
         {{"target", plot}, {"name", "a\tb"}},
         ErrorCode::invalid_arguments,
         "Axis labels must be at most 256 bytes without control characters."},
        {"a C1 control in the name",
         "add",
         {{"target", plot}, {"name", "a\u0085b"}},
         ErrorCode::invalid_arguments,
         "Axis labels must be at most 256 bytes without control characters."},
        {"257 bytes of name",
         "add",
         {{"target", plot}, {"name", std::string(257, 'n')}},
         ErrorCode::invalid_arguments,
         "Axis labels must be at most 256 bytes without control characters."},
        {"repeated in the order",
         "reorder",
         {{"target", plot}, {"order", {axis, axis}}},
         ErrorCode::invalid_arguments,
         order},
        {"missing from the order",
         "reorder",
         {{"target", plot}, {"order", Json::array()}},
         ErrorCode::invalid_arguments,
         order},
        {"unknown in the order",
         "reorder",
         {{"target", plot}, {"order", {application::Uuid::random_v4().to_string()}}},
         ErrorCode::invalid_arguments,
         order},
        {"unknown target",
         "remove",
         {{"target", application::Uuid::random_v4().to_string()}},
         ErrorCode::unavailable,
         "A coherent page configuration has not been published yet."},
        {"target not a UUID", "remove", {{"target", "axis"}}, ErrorCode::invalid_arguments, ""},
        {"stale revision",
         "remove",
         {{"target", axis}, {"expected_revision", revision + 1}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
    };
    // The cases share one window. That works only while each is refused, because the identities
    // and the revision taken above must still hold for the next one.
    for (const auto& c : cases) {
        const auto refused = w.run(w.feature, c.operation, c.arguments);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.result.error().code, c.code) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(refused.result.error().message, c.message) << c.name;
        }
    }
    EXPECT_EQ(w.record(), before);
    // 256 bytes of name are accepted.
    EXPECT_TRUE(w.add(std::string(256, 'n')).ok());
}

// An undo applies only while the page is as the change left it.
TEST(PlotAxes, UndoIsRefusedOnceThePageChanged) {
    AxesWindow w;
    const auto removed = w.run(w.feature, "remove", {{"target", w.axis_ids()[0]}});
    ASSERT_TRUE(removed.ok()) << removed.message();
    // Adding to the emptied plot moves the page away from the state the removal left, which is the
    // state its inverse expects to find.
    ASSERT_TRUE(w.add("meanwhile").ok());
    const Json changed = w.record();
    const auto undo = w.replay(w.feature, "remove", removed.summary["inverse"]);
    ASSERT_FALSE(undo.ok());
    EXPECT_EQ(undo.result.error().code, ErrorCode::conflict);
    EXPECT_EQ(undo.result.error().message,
              "The page configuration changed. Inspect it before retrying this structural action.");
    // The refused undo must neither bring the removed axis back nor drop the one added meanwhile.
    EXPECT_EQ(w.record(), changed);
}

}  // namespace
}  // namespace kelvanor::desk
